#include "platform/windows/windows_time.h"

namespace tidewell::platform {

bool SystemZoneSource::RuleOfYear(WORD year, TIME_ZONE_INFORMATION& rule) {
  for (const Known& known : years_) {
    if (known.year == year) {
      rule = known.rule;
      return known.found;
    }
  }
  Known& known = years_[next_];
  next_ = (next_ + 1) % years_.size();
  known.year = year;
  known.found = GetTimeZoneInformationForYear(year, nullptr, &known.rule) != 0;
  rule = known.rule;
  return known.found;
}

bool SystemZoneSource::CurrentRule(TIME_ZONE_INFORMATION& rule) {
  if (!currentAsked_) {
    currentAsked_ = true;
    currentFound_ = GetTimeZoneInformation(&current_) != TIME_ZONE_ID_INVALID;
  }
  rule = current_;
  return currentFound_;
}

namespace {

// `utc` in local time under the zone's rule for `year`, or under its rule of today when
// the rule for that year cannot be had or cannot convert it. False when neither does.
bool ToLocal(const SYSTEMTIME& utc, WORD year, ZoneSource& zones, SYSTEMTIME& local) {
  TIME_ZONE_INFORMATION rule{};
  if (zones.RuleOfYear(year, rule) && SystemTimeToTzSpecificLocalTime(&rule, &utc, &local) != 0) {
    return true;
  }
  return zones.CurrentRule(rule) && SystemTimeToTzSpecificLocalTime(&rule, &utc, &local) != 0;
}

}  // namespace

std::tm LocalTimeOf(const FILETIME& lastWrite, ZoneSource& zones) {
  std::tm broken{};
  SYSTEMTIME utc{};
  if (FileTimeToSystemTime(&lastWrite, &utc) == 0) {
    // Only a file time with its top bit set is refused: one before 1601, counted back
    // from the start of the system's range. It is the earliest date there is.
    broken.tm_year = 1601 - 1900;
    broken.tm_mday = 1;
    return broken;
  }
  // No rule converts a time whose local time would fall outside the system's range (in
  // 1601 west of Greenwich, or in 30828); its UTC date is as far outside the packed range.
  SYSTEMTIME local = utc;
  // Near the turn of the year the local year decides.
  WORD year = utc.wYear;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SYSTEMTIME converted{};
    if (!ToLocal(utc, year, zones, converted)) break;
    local = converted;
    if (local.wYear == year) break;
    year = local.wYear;
  }
  broken.tm_year = local.wYear - 1900;
  broken.tm_mon = local.wMonth - 1;
  broken.tm_mday = local.wDay;
  broken.tm_hour = local.wHour;
  broken.tm_min = local.wMinute;
  broken.tm_sec = local.wSecond;
  return broken;
}

}  // namespace tidewell::platform
