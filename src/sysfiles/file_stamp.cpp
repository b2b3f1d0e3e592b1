#include "sysfiles/file_stamp.h"

#include "sysfiles/bounded_copy.h"

namespace tidewell::sysfiles {

namespace {

// Closes a handle when it goes out of scope: no handle outlives a call, whatever happens.
class HandleGuard {
 public:
  HandleGuard(platform::System& system, platform::FileHandle handle)
      : system_(system), handle_(handle) {}
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  ~HandleGuard() { system_.Close(handle_); }

 private:
  platform::System& system_;
  platform::FileHandle handle_;
};

}  // namespace

FileStamp::FileStamp(platform::System& system) : system_(system) {}

Status FileStamp::ReadStamp(std::string_view name, bool& opened, std::uint16_t& time,
                            std::uint16_t& date) {
  opened = false;
  if (name.empty()) return Status();
  CopyUntilNul(name, kNameBufferSize - 1, nameBuffer_.data());

  // Systems before version 3 know no sharing modes.
  const std::uint8_t mode =
      system_.GetVersion().major < 3 ? platform::kOpenReadCompat : platform::kOpenReadDenyNone;
  const Result<platform::FileHandle> handle = system_.OpenForReading(nameBuffer_.data(), mode);
  TIDEWELL_TRY(handle);
  if (handle.value() == platform::kNoHandle) return Status();
  const HandleGuard guard(system_, handle.value());
  TIDEWELL_TRY(system_.GetFileDateTime(handle.value(), time, date));
  opened = true;
  return Status();
}

Status FileStamp::FileGetDate(std::string_view name, std::int16_t& month, std::int16_t& day,
                              std::int16_t& year) {
  bool opened = false;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  TIDEWELL_TRY(ReadStamp(name, opened, time, date));
  if (!opened) {
    month = -1;
    return Status();
  }
  const platform::DateFields fields = platform::UnpackDate(date);
  day = static_cast<std::int16_t>(fields.day);
  year = static_cast<std::int16_t>(fields.year);
  month = static_cast<std::int16_t>(fields.month);
  return Status();
}

Status FileStamp::FileGetTime(std::string_view name, std::int16_t& hour, std::int16_t& minute,
                              std::int16_t& second) {
  bool opened = false;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  TIDEWELL_TRY(ReadStamp(name, opened, time, date));
  if (!opened) {
    hour = -1;
    return Status();
  }
  const platform::TimeFields fields = platform::UnpackTime(time);
  hour = static_cast<std::int16_t>(fields.hour);
  second = static_cast<std::int16_t>(fields.second);
  minute = static_cast<std::int16_t>(fields.minute);
  return Status();
}

}  // namespace tidewell::sysfiles
