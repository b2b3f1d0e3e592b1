// Last-write times in the local time of their own day, under the zone's rules.
#pragma once

#include "platform/windows/windows_api.h"

#include <array>
#include <cstddef>
#include <ctime>

namespace tidewell::platform {

// Where the rules of the local time zone come from.
class ZoneSource {
 public:
  virtual ~ZoneSource() = default;
  // The zone's rule for `year`; false when none can be had for it.
  virtual bool RuleOfYear(WORD year, TIME_ZONE_INFORMATION& rule) = 0;
  // The zone's rule of today; false when none can be had.
  virtual bool CurrentRule(TIME_ZONE_INFORMATION& rule) = 0;
};

// The system's own rules. Each is asked once: asking for a year's rule takes a look into
// the registry, which costs more than the whole of an entry's other work.
class SystemZoneSource final : public ZoneSource {
 public:
  bool RuleOfYear(WORD year, TIME_ZONE_INFORMATION& rule) override;
  bool CurrentRule(TIME_ZONE_INFORMATION& rule) override;

 private:
  struct Known {
    WORD year = 0;
    bool found = false;
    TIME_ZONE_INFORMATION rule{};
  };
  std::array<Known, 8> years_{};  // the years asked last
  std::size_t next_ = 0;          // the slot the next year asked takes
  bool currentAsked_ = false;
  bool currentFound_ = false;
  TIME_ZONE_INFORMATION current_{};
};

// A last-write time in the local time that the clock showed at that moment: under the rule
// the zone keeps for the year of that date, or its rule of today when it keeps none that
// can be had. A time before the earliest the system can hold (1601) gives that earliest
// date, so that it packs to the lowest date like every other early one; a time that no
// rule can turn into local time keeps its UTC date.
std::tm LocalTimeOf(const FILETIME& lastWrite, ZoneSource& zones);

}  // namespace tidewell::platform
