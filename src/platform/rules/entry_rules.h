#pragma once

#include <cstdint>

#include "platform/rules/dos_format.h"

// The rules by which every build judges a directory entry from its attribute bits and the
// identity MS-DOS gives of it: one home, applied by the emulation's hosts and by the
// native MS-DOS layer alike.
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

// What MS-DOS tells of an entry's identity: no file number, only its directory entry.
struct DosEntryStamp {
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
};

// Whether the entry found now is still the one dated: the same attributes, date, time and
// size. A file replaced by another with all four the same cannot be told apart.
constexpr bool IsSameEntry(const DosEntryStamp& dated, const DosEntryStamp& now) {
  return dated.attributes == now.attributes && dated.time == now.time && dated.date == now.date &&
         dated.size == now.size;
}

}  // namespace tidewell::platform
