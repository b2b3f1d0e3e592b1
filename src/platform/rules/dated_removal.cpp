#include "platform/rules/dated_removal.h"

#include <optional>

#include "platform/rules/dos_names.h"

namespace tidewell::platform {

Status DatingSystem::NoteDated(std::string_view name, const FileIdentity& identity) {
  if (!notes_.Note(name, identity)) return Status::Failed(codes::kOutOfStringSpace);
  return Status();
}

Status DatingSystem::Remove(std::string_view name, bool remove) {
  BeforeRemoval();
  // Exactly the entry of this name in the bare-name directory: no path, no pattern.
  if (!IsValidDosName(name, NameLeadBytes())) return Status::Failed(codes::kBadFileName);
  const std::optional<FileIdentity> expected = notes_.Find(name);
  if (!expected) return Status::Failed(codes::kFileNotFound);
  TIDEWELL_TRY(RemoveDatedEntry(name, *expected, remove));
  if (remove) notes_.Forget(name);
  return Status();
}

}  // namespace tidewell::platform
