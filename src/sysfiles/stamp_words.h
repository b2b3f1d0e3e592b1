#pragma once

#include <cstdint>

namespace tidewell::sysfiles {

// The fields of a packed date word, not checked against the calendar.
struct DateFields {
  std::int16_t month;  // bits 8 to 5
  std::int16_t day;    // bits 4 to 0
  std::int16_t year;   // bits 15 to 9, plus 1980
};

// The fields of a packed time word, not checked against the clock.
struct TimeFields {
  std::int16_t hour;    // bits 15 to 11
  std::int16_t minute;  // bits 10 to 5
  std::int16_t second;  // bits 4 to 0, doubled
};

// Unpacks a date word.
constexpr DateFields DecodeDate(std::uint16_t word) {
  return {static_cast<std::int16_t>((word >> 5) & 0x0F), static_cast<std::int16_t>(word & 0x1F),
          static_cast<std::int16_t>(1980 + (word >> 9))};
}

// Unpacks a time word.
constexpr TimeFields DecodeTime(std::uint16_t word) {
  return {static_cast<std::int16_t>(word >> 11), static_cast<std::int16_t>((word >> 5) & 0x3F),
          static_cast<std::int16_t>((word & 0x1F) * 2)};
}

}  // namespace tidewell::sysfiles
