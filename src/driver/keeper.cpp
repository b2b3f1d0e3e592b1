#include "driver/run.h"
#include "textio/number_text.h"

namespace tidewell::driver {

using textio::Comparison;
using textio::ItemEnding;

void Run::NewestIssueKeeper() {
  double newest = 0;
  for (const Candidate& candidate : candidateTable_) {
    if (candidate.dateKey &&
        textio::CompareNumbers(*candidate.dateKey, newest) == Comparison::kGreater) {
      newest = *candidate.dateKey;
    }
  }
  // Deletion and report interleave: each row is handled before the next is looked at.
  for (const Candidate& candidate : candidateTable_) {
    if (!candidate.dateKey) continue;
    std::string keptName = candidate.name;
    if (textio::CompareNumbers(*candidate.dateKey, newest) != Comparison::kEqual) {
      // Exactly the entry the search yielded, by its exact name, in the searched directory.
      system_.DeleteFile(candidate.name);
      keptName.clear();
    }
    if (!keptName.empty()) {
      writer_.WriteText(keptName, ItemEnding::StayOnLine);
      writer_.WriteText(" saved.", ItemEnding::LineEnd);
    }
  }
}

}  // namespace tidewell::driver
