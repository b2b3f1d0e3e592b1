#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "platform/system.h"
#include "sysfiles/bounded_copy.h"

namespace tidewell::sysfiles {

// Tells a named file's last-write date or time: opens it for reading, asks for its date
// and time words, decodes them and closes it again. Signals a failure with -1 in the first
// result and leaves the other results untouched; a critical error that the system reports
// during one of its requests is handed on as the call's failed Status.
class FileStamp {
 public:
  // Size of the name copy buffer: up to kNameCopyLimit characters and a NUL.
  static constexpr std::size_t kNameBufferSize = kNameCopyLimit + 1;

  // A query over the given system's file services.
  explicit FileStamp(platform::System& system);

  // The file's last-write date; month -1 when the name is empty or the open fails.
  Status FileGetDate(std::string_view name, std::int16_t& month, std::int16_t& day,
                     std::int16_t& year);
  // The file's last-write time; hour -1 when the name is empty or the open fails.
  Status FileGetTime(std::string_view name, std::int16_t& hour, std::int16_t& minute,
                     std::int16_t& second);

 private:
  // Reads the time and date words of the named file into `time` and `date`; `opened` false
  // when it cannot be opened.
  Status ReadStamp(std::string_view name, bool& opened, std::uint16_t& time, std::uint16_t& date);

  platform::System& system_;
  std::array<char, kNameBufferSize> nameBuffer_{};
};

}  // namespace tidewell::sysfiles
