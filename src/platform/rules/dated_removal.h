#pragma once

#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "platform/rules/entry_rules.h"
#include "platform/rules/file_identity.h"
#include "platform/rules/identity_notes.h"
#include "platform/system.h"

// The removal of a dated name, written once for every build: which file each name was
// dated as, and the sequence by which a deletion takes only that file. Each system gives
// its own primitives.
namespace tidewell::platform {

// What a fresh look at an entry, just before its removal, found.
struct EntryNow {
  std::uint8_t attributes = 0;
  FileIdentity identity;
};

// The removal sequence over a system that can look an entry up and delete it by name: the
// entry of exactly `name` (no case folding, no pattern) is looked up now and compared with
// `expected`, then deleted (only when `remove`) or refused. 53 when there is no such entry
// or it is another file now, 75 when it may not be deleted at all; success when it went
// (or, without `remove`, would go). `steps` gives the system's own primitives:
//   Result<bool> LookUpNow(std::string_view name, EntryNow& now): the entry as it is now,
//     false when there is none;
//   Status DeleteNow(std::string_view name): deletes it; success, or the system's refusal
//     or critical error.
// A template, so that each system's steps are plain calls.
template <class Steps>
Status RemoveIfStill(Steps& steps, std::string_view name, const FileIdentity& expected,
                     bool remove) {
  EntryNow now;
  const Result<bool> found = steps.LookUpNow(name, now);
  TIDEWELL_TRY(found);
  if (!found.value()) return Status::Failed(codes::kFileNotFound);
  TIDEWELL_TRY(Status::Failed(RemovalRefusal(now.attributes, now.identity == expected)));
  return remove ? steps.DeleteNow(name) : Status();
}

// The services' part that decides what RemoveFile and CheckRemoval may take: a name
// never dated, dated as two different files, or already deleted in this run has no one
// file it stands for, and stays; one dated goes only while its entry is still the file
// dated. One moved over it or rewritten since is newer than its date says, and may be the
// newest issue.
class DatingSystem : public System {
 public:
  Status RemoveFile(std::string_view name) final { return Remove(name, true); }
  Status CheckRemoval(std::string_view name) final { return Remove(name, false); }

 protected:
  // Notes that `name` was dated as the file `identity`; 14 when no memory is left for a
  // new note.
  Status NoteDated(std::string_view name, const FileIdentity& identity);
  // Forgets every note and gives back their memory.
  void ReleaseNotes() { notes_.Release(); }

  // What a removal ends first, whatever it then decides: state that holds only until the
  // next request (the entry a search step has just yielded).
  virtual void BeforeRemoval() {}
  // The system's own removal of `name`, taken only while it is still the file `expected`
  // (only the checks when `remove` is false): success, 53, 75 or a critical error.
  virtual Status RemoveDatedEntry(std::string_view name, const FileIdentity& expected,
                                  bool remove) = 0;

 private:
  Status Remove(std::string_view name, bool remove);

  IdentityNotes notes_;
};

}  // namespace tidewell::platform
