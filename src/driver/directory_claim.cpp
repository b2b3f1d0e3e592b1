#include <array>
#include <cstddef>
#include <string_view>

#include "driver/run.h"

namespace tidewell::driver {

using platform::Leftover;
using textio::ItemEnding;

namespace {

// A short text formed in fixed storage; what does not fit is cut off.
class Phrase {
 public:
  Phrase& operator<<(std::string_view text) {
    for (const char c : text) {
      if (length_ < chars_.size()) chars_[length_++] = c;
    }
    return *this;
  }
  std::string_view view() const { return std::string_view(chars_.data(), length_); }

 private:
  std::array<char, 2 + 2 * platform::kLongestName + 64> chars_{};
  std::size_t length_ = 0;
};

}  // namespace

Status Run::ClaimDirectory(bool& busy) {
  const Result<bool> claimed = system_.ClaimDirectory(baseName_.view(), !reading_.dryRun);
  TIDEWELL_TRY(claimed);
  busy = !claimed.value();
  if (!busy) return Status();
  return writer_.WriteText("Another run is working in this directory; nothing was done.",
                           ItemEnding::LineEnd);
}

Status Run::LeftoverReport() {
  Leftover leftover;
  if (!system_.LeftoverAt(0, leftover)) return Status();
  TIDEWELL_TRY(writer_.WriteText("From an interrupted run:", ItemEnding::StayOnLine));
  for (std::size_t index = 0; system_.LeftoverAt(index, leftover); ++index) {
    // Each file's part is one item, so that a line too long for the console breaks
    // between files.
    Phrase phrase;
    phrase << " ";
    switch (leftover.outcome) {
      case Leftover::Outcome::kPutBack:
        phrase << leftover.name << " put back";
        break;
      case Leftover::Outcome::kWouldPutBack:
        phrase << leftover.name << " would be put back";
        break;
      case Leftover::Outcome::kNameTaken:
        phrase << leftover.privateName << " stays, its name taken";
        break;
      case Leftover::Outcome::kNotRenamed:
        phrase << leftover.privateName << " stays, not renamed";
        break;
    }
    phrase << (system_.LeftoverAt(index + 1, leftover) ? "," : ".");
    TIDEWELL_TRY(writer_.WriteText(phrase.view(), ItemEnding::StayOnLine));
  }
  return writer_.WriteText("", ItemEnding::LineEnd);
}

}  // namespace tidewell::driver
