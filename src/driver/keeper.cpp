#include "driver/run.h"
#include "textio/number_text.h"

namespace tidewell::driver {

using textio::Comparison;
using textio::ItemEnding;

Status Run::NewestIssueKeeper() {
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
      if (request_ == TailRequest::kDryRun) {
        // A dry run says what it would delete, where it would delete it, and deletes nothing.
        trap_.subject().Set(FailureStep::kReport, candidate.Name());
        TIDEWELL_TRY(writer_.WriteText(candidate.Name(), ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(" would be deleted.", ItemEnding::LineEnd));
      } else {
        // Exactly the entry the search yielded, by its exact name, in the searched directory.
        trap_.subject().Set(FailureStep::kDelete, candidate.Name());
        TIDEWELL_TRY(system_.RemoveFile(candidate.Name()));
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
