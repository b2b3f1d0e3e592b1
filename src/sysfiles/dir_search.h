#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/failure.h"
#include "platform/system.h"
#include "sysfiles/bounded_copy.h"

namespace tidewell::sysfiles {

// Walks the directory entries that match a pattern, one at a time, through the system's
// find services, in a find record of its own; the caller's current transfer record is left
// as it was after every call. Raises nothing of its own: outcomes come back as results,
// and a critical error that the system reports during a search step is handed on as the
// step's failed Status.
class DirectorySearch {
 public:
  // Size of the private find record.
  static constexpr std::size_t kFindRecordSize = platform::kTransferRecordSize;
  // Most characters of a pattern's name part (all of a pattern without a directory part)
  // that the search uses; the rest are cut off. A directory part is never cut.
  static constexpr std::size_t kPatternNameLimit = kNameCopyLimit;
  // Size of the pattern buffer: a directory part as long as the system takes any path, a
  // name part of up to kPatternNameLimit characters, and a NUL.
  static constexpr std::size_t kPatternBufferSize = platform::kMaxPathLength + kPatternNameLimit;
  // Length a name buffer needs at least.
  static constexpr std::size_t kNameBufferLength = platform::kLongestName;

  // A search over the given system's find services; the find record starts zero-filled.
  explicit DirectorySearch(platform::System& system);

  // Starts a new search: result 0 when an entry was found, the system's code otherwise,
  // -1 for an empty pattern. The pattern ends at a NUL; its directory part is used whole
  // (result 3 when it is longer than any path the system takes) and its name part cut
  // to 79 characters.
  Status DirFindFirst(std::string_view pattern, const std::int16_t& attributeMask,
                      std::int16_t& result);
  // Steps to the next matching entry; result as for DirFindFirst.
  Status DirFindNext(std::int16_t& result);
  // Copies the entry's name into the buffer's first characters; length -1 for a buffer
  // shorter than 12 characters, which is then left alone.
  void DirGetName(std::span<char> buffer, std::int16_t& length);
  // The entry's attribute byte, widened as a signed byte.
  void DirGetAttr(std::int16_t& attribute);
  // The entry's size as its raw low and high 16-bit words.
  void DirGetSize(std::int16_t& low, std::int16_t& high);
  // The entry's size as one 32-bit value.
  void DirGetSizeLong(std::int32_t& size);
  // The entry's last-write time, decoded and not checked against the clock.
  void DirGetTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second);
  // The entry's last-write date, decoded and not checked against the calendar.
  void DirGetDate(std::int16_t& month, std::int16_t& day, std::int16_t& year);

 private:
  // Runs one find service with the find record current, then puts the caller's back,
  // whatever the outcome; writes the service's code as the result.
  template <typename Service>
  Status WithFindRecord(std::int16_t& result, Service service);

  platform::System& system_;
  std::array<std::uint8_t, kFindRecordSize> findRecord_{};
  std::array<char, kPatternBufferSize> patternBuffer_{};
};

}  // namespace tidewell::sysfiles
