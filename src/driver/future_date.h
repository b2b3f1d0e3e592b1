#pragma once

#include "driver/candidate_table.h"
#include "platform/rules/dos_format.h"

namespace tidewell::driver {

// Whether `year` of the Gregorian calendar has a 29 February.
constexpr bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The number of days of `month` (1 to 12) in `year`.
constexpr int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

// The date key of the day after `today`: the latest day an issue may carry. A file's day
// is its local day where it was written, and the zone it was written in may already be a
// day ahead of the system's, so one day after today is still no sign of a wrong date.
constexpr DateKey LatestAllowedDateKey(const platform::DateFields& today) {
  int year = today.year;
  int month = today.month;
  int day = today.day + 1;
  if (day > DaysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return static_cast<DateKey>(year) * 10000 + month * 100 + day;
}

}  // namespace tidewell::driver
