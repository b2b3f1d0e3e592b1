#include "sysfiles/file_stamp.h"

#include "sysfiles/stamp_words.h"

namespace tidewell::sysfiles {

FileStamp::FileStamp(platform::System& system) : system_(system) {}

bool FileStamp::ReadStamp(const std::string& name, std::uint16_t& time, std::uint16_t& date) {
  if (name.empty()) return false;
  std::size_t copied = 0;
  while (copied < name.size() && copied < kNameBufferSize - 1 && name[copied] != '\0') {
    nameBuffer_[copied] = name[copied];
    ++copied;
  }
  nameBuffer_[copied] = '\0';

  // Systems before version 3 know no sharing modes.
  const std::uint8_t mode =
      system_.GetVersion().major < 3 ? platform::kOpenReadCompat : platform::kOpenReadDenyNone;
  const platform::FileHandle handle = system_.OpenForReading(nameBuffer_.data(), mode);
  if (handle == platform::kNoHandle) return false;
  try {
    system_.GetFileDateTime(handle, time, date);
  } catch (...) {
    // No handle outlives the call, whatever happens.
    system_.Close(handle);
    throw;
  }
  system_.Close(handle);
  return true;
}

void FileStamp::FileGetDate(const std::string& name, std::int16_t& month, std::int16_t& day,
                            std::int16_t& year) {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  if (!ReadStamp(name, time, date)) {
    month = -1;
    return;
  }
  const DateFields fields = DecodeDate(date);
  day = fields.day;
  year = fields.year;
  month = fields.month;
}

void FileStamp::FileGetTime(const std::string& name, std::int16_t& hour, std::int16_t& minute,
                            std::int16_t& second) {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  if (!ReadStamp(name, time, date)) {
    hour = -1;
    return;
  }
  const TimeFields fields = DecodeTime(time);
  hour = fields.hour;
  second = fields.second;
  minute = fields.minute;
}

}  // namespace tidewell::sysfiles
