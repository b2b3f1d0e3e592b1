#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// The facts of the MS-DOS formats that every build shares: the sizes of an 8.3 name, the
// attribute bits of a directory entry, and the layout of the packed date and time words.
// Each is written here and nowhere else.
namespace tidewell::platform {

// An 8.3 name: up to 8 characters, a ".", up to 3; 12 in all.
inline constexpr std::size_t kNamePartLength = 8;
inline constexpr std::size_t kExtensionLength = 3;
inline constexpr std::size_t kLongestName = kNamePartLength + 1 + kExtensionLength;
// Room for the longest name and its NUL.
inline constexpr std::size_t kNameBufferSize = kLongestName + 1;

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// The first year a date word holds; its seven year bits count the years after it.
inline constexpr int kFirstYear = 1980;
inline constexpr int kLastYear = kFirstYear + 127;

// The fields of a date word, not checked against the calendar.
struct DateFields {
  int year;   // bits 15 to 9, plus 1980
  int month;  // bits 8 to 5
  int day;    // bits 4 to 0
};

// The fields of a time word, not checked against the clock.
struct TimeFields {
  int hour;    // bits 15 to 11
  int minute;  // bits 10 to 5
  int second;  // bits 4 to 0, doubled
};

// Unpacks a date word.
constexpr DateFields UnpackDate(std::uint16_t word) {
  return {kFirstYear + (word >> 9), (word >> 5) & 0x0F, word & 0x1F};
}

// Unpacks a time word.
constexpr TimeFields UnpackTime(std::uint16_t word) {
  return {word >> 11, (word >> 5) & 0x3F, (word & 0x1F) * 2};
}

// Packs a date whose year lies from 1980 to 2107; each field is cut to its bits.
constexpr std::uint16_t PackDate(const DateFields& date) {
  return static_cast<std::uint16_t>(((date.year - kFirstYear) << 9) | ((date.month & 0x0F) << 5) |
                                    (date.day & 0x1F));
}

// Packs a time of day; the seconds are halved, each field is cut to its bits.
constexpr std::uint16_t PackTime(const TimeFields& time) {
  return static_cast<std::uint16_t>(((time.hour & 0x1F) << 11) | ((time.minute & 0x3F) << 5) |
                                    ((time.second / 2) & 0x1F));
}

// A packed time word and date word.
struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// Packs a broken-down local time, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
inline DosStamp PackDosStamp(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) {
    return DosStamp{PackTime({0, 0, 0}), PackDate({kFirstYear, 1, 1})};
  }
  if (year > kLastYear) {
    return DosStamp{PackTime({23, 59, 58}), PackDate({kLastYear, 12, 31})};
  }
  return DosStamp{PackTime({local.tm_hour, local.tm_min, local.tm_sec}),
                  PackDate({year, local.tm_mon + 1, local.tm_mday})};
}

}  // namespace tidewell::platform
