#include "driver/future_date.h"
#include "driver/run.h"
#include "textio/number_text.h"

namespace tidewell::driver {

using textio::Comparison;
using textio::ItemEnding;

Status Run::FutureDateCheck() {
  // Once, before anything is deleted, and in a dry run too: an issue dated after tomorrow
  // would be kept as the newest and every later issue deleted on arrival, by this run and
  // every run after it, until the clock reached that date. Nothing is pruned until the
  // dates and the clock agree. With no candidate there is no date to check the clock by.
  if (candidateTable_.size() == 0) return Status();
  trap_.subject().Set(FailureStep::kClock, {});
  const Result<platform::DateFields> today = system_.GetDate();
  TIDEWELL_TRY(today);
  const DateKey latest = LatestAllowedDateKey(today.value());
  for (std::size_t row = 0; row < candidateTable_.size(); ++row) {
    const Candidate candidate = candidateTable_.At(row);
    if (candidate.dated &&
        textio::CompareNumbers(candidate.dateKey, latest) == Comparison::kGreater) {
      // The explanation names the file and the date its key spells (year, month, day).
      const auto key = static_cast<std::int32_t>(candidate.dateKey);
      trap_.subject().Set(FailureStep::kDate, candidate.Name());
      trap_.subject().SetDate(static_cast<std::int16_t>(key / 10000),
                              static_cast<std::int16_t>(key / 100 % 100),
                              static_cast<std::int16_t>(key % 100));
      return Status::Failed(codes::kFutureDate);
    }
  }
  return Status();
}

Status Run::NewestIssueKeeper() {
  TIDEWELL_TRY(FutureDateCheck());
  DateKey newest = 0;
  for (std::size_t row = 0; row < candidateTable_.size(); ++row) {
    const Candidate candidate = candidateTable_.At(row);
    if (candidate.dated &&
        textio::CompareNumbers(candidate.dateKey, newest) == Comparison::kGreater) {
      newest = candidate.dateKey;
    }
  }
  // Deletion and report interleave: each row is handled before the next is looked at.
  for (std::size_t row = 0; row < candidateTable_.size(); ++row) {
    const Candidate candidate = candidateTable_.At(row);
    if (!candidate.dated) continue;
    std::string_view keptName = candidate.Name();
    if (textio::CompareNumbers(candidate.dateKey, newest) != Comparison::kEqual) {
      if (reading_.dryRun) {
        // A dry run says what it would delete, where it would delete it, and deletes nothing;
        // it stops where the real run would stop, at a deletion it can see would be refused.
        trap_.subject().Set(FailureStep::kDelete, candidate.Name());
        TIDEWELL_TRY(system_.CheckRemoval(candidate.Name()));
        trap_.subject().Set(FailureStep::kReport, candidate.Name());
        TIDEWELL_TRY(writer_.WriteText(candidate.Name(), ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(" would be deleted.", ItemEnding::LineEnd));
      } else {
        // Exactly the entry the search yielded, by its exact name, in the searched directory.
        trap_.subject().Set(FailureStep::kDelete, candidate.Name());
        TIDEWELL_TRY(system_.RemoveFile(candidate.Name()));
        if (reading_.verbose) {
          TIDEWELL_TRY(writer_.WriteText(candidate.Name(), ItemEnding::StayOnLine));
          TIDEWELL_TRY(writer_.WriteText(" deleted.", ItemEnding::LineEnd));
        }
      }
      keptName = {};
    }
    if (!keptName.empty()) {
      trap_.subject().Set(FailureStep::kReport, keptName);
      TIDEWELL_TRY(writer_.WriteText(keptName, ItemEnding::StayOnLine));
      TIDEWELL_TRY(writer_.WriteText(" saved.", ItemEnding::LineEnd));
    }
  }
  return Status();
}

}  // namespace tidewell::driver
