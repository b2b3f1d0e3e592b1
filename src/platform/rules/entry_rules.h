#pragma once

#include <cstdint>

#include "base/failure.h"
#include "platform/rules/dos_format.h"

// The rules by which every build judges a directory entry from its attribute bits: one
// home, applied by the emulation's hosts and by the native MS-DOS layer alike.
namespace tidewell::platform {

// Whether an entry with `attributes` qualifies for a search with `mask`: hidden, system
// and directory entries only when the mask asks for them, volume labels only when asked
// for; read-only and archive never shut an entry out.
constexpr bool QualifiesByAttributes(std::uint8_t attributes, std::uint16_t mask) {
  constexpr std::uint8_t kGuarded = kAttrHidden | kAttrSystem | kAttrDirectory;
  if ((attributes & kAttrVolumeLabel) != 0) return (mask & kAttrVolumeLabel) != 0;
  return (attributes & kGuarded & ~mask) == 0;
}

// Whether an entry with `attributes` may be deleted: an ordinary file that is not marked
// read-only. A directory, a volume label and a system entry (on the hosts, anything that
// is neither file nor directory: a FIFO, a device) never are, and read-only is how an
// issue is protected, even where the system itself would let the owner remove it.
constexpr bool IsDeletable(std::uint8_t attributes) {
  return (attributes & (kAttrReadOnly | kAttrDirectory | kAttrVolumeLabel | kAttrSystem)) == 0;
}

// What the look at a dated entry just before its removal decides: kNone when it may go; 75
// when it may not be deleted at all (read-only, a directory, a label, a system entry),
// whatever else has changed; 53 when it is no longer the file that was dated.
constexpr FailureCode RemovalRefusal(std::uint8_t attributes, bool stillTheFileDated) {
  if (!IsDeletable(attributes)) return codes::kPathFileAccessError;
  return stillTheFileDated ? codes::kNone : codes::kFileNotFound;
}

}  // namespace tidewell::platform
