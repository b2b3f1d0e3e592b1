#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/failure.h"
#include "platform/system.h"
#include "textio/console_writer.h"

namespace tidewell::driver {

// What the run was doing when a failure struck: it decides how the explanation opens and
// what it says was left undone.
enum class FailureStep : std::uint8_t {
  kSearch,         // searching the directory for the series (the name is the pattern)
  kCheck,          // reading the suffix of a file found
  kDate,           // reading the date of a file found
  kRecord,         // recording a file found as a candidate
  kNoFilesReport,  // writing the report that nothing was found
  kDelete,         // deleting an older issue
  kReport,         // writing the report of a kept issue
  kClock,          // reading the system's date, to check the candidates' dates by
};

// The file a failure concerns, what the run was doing with it and, once read, its date.
// The run keeps it up to date as it goes, so that whichever step fails, the explanation
// can name what it was working on.
class FailureSubject {
 public:
  // The longest name kept; a longer one is cut.
  static constexpr std::size_t kNameCapacity = 160;

  // Working on `name` (copied) in `step`; no date is known yet.
  void Set(FailureStep step, std::string_view name);
  // The date of the file being worked on.
  void SetDate(std::int16_t year, std::int16_t month, std::int16_t day);

  FailureStep step() const { return step_; }
  std::string_view name() const { return std::string_view(name_.data(), length_); }
  bool dated() const { return dated_; }
  std::int16_t year() const { return year_; }
  std::int16_t month() const { return month_; }
  std::int16_t day() const { return day_; }

 private:
  FailureStep step_ = FailureStep::kSearch;
  std::array<char, kNameCapacity> name_{};
  std::size_t length_ = 0;
  bool dated_ = false;
  std::int16_t year_ = 0;
  std::int16_t month_ = 0;
  std::int16_t day_ = 0;
};

// The longest explanation line; the rest of a longer one is cut off.
inline constexpr std::size_t kExplanationCapacity = 400;

// The sentence that says in words what `failure` was: what failed (naming the subject's
// file), why, the system's own words for its error where it carried one, and what was left
// undone; without a line end. Formed in `text`, in fixed storage, since memory may be what
// failed.
std::string_view FormExplanation(Status failure, const FailureSubject& subject,
                                 const platform::System& system, std::span<char> text);

// Writes that sentence as one line through the writer.
Status WriteExplanation(textio::ConsoleWriter& writer, Status failure,
                        const FailureSubject& subject, const platform::System& system);

}  // namespace tidewell::driver
