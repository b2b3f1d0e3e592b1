#include "driver/run.h"

namespace tidewell::driver {

using platform::Leftover;
using textio::ItemEnding;

Status Run::ClaimDirectory(bool& busy) {
  const Result<bool> claimed =
      system_.ClaimDirectory(baseName_.view(), request_ != TailRequest::kDryRun);
  TIDEWELL_TRY(claimed);
  busy = !claimed.value();
  if (!busy) return Status();
  return writer_.WriteText("Another run is working in this directory; nothing was done.",
                           ItemEnding::LineEnd);
}

Status Run::LeftoverReport() {
  Leftover leftover;
  for (std::size_t index = 0; system_.LeftoverAt(index, leftover); ++index) {
    TIDEWELL_TRY(writer_.WriteText(index == 0 ? "Left by an interrupted run: " : ",",
                                   ItemEnding::StayOnLine));
    if (index != 0) TIDEWELL_TRY(writer_.WriteText(" ", ItemEnding::StayOnLine));
    switch (leftover.outcome) {
      case Leftover::Outcome::kPutBack:
        TIDEWELL_TRY(writer_.WriteText(leftover.name, ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(" put back", ItemEnding::StayOnLine));
        break;
      case Leftover::Outcome::kWouldPutBack:
        TIDEWELL_TRY(writer_.WriteText(leftover.name, ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(" would be put back", ItemEnding::StayOnLine));
        break;
      case Leftover::Outcome::kNameTaken:
      case Leftover::Outcome::kNotRenamed:
        TIDEWELL_TRY(writer_.WriteText(leftover.privateName, ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(" stays (", ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(leftover.name, ItemEnding::StayOnLine));
        TIDEWELL_TRY(writer_.WriteText(leftover.outcome == Leftover::Outcome::kNameTaken
                                           ? " is taken)"
                                           : " cannot be renamed)",
                                       ItemEnding::StayOnLine));
        break;
    }
  }
  if (!system_.LeftoverAt(0, leftover)) return Status();
  return writer_.WriteText(".", ItemEnding::LineEnd);
}

}  // namespace tidewell::driver
