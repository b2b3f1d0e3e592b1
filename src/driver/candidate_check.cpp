#include <string>

#include "driver/run.h"
#include "textio/number_text.h"

namespace tidewell::driver {

namespace {

// The suffix used when the name has no three-character suffix; it reads as 0.
constexpr const char* kNoSuffix = "ZZZ";

// A date part as written for the key: the integer text without its sign position.
std::string DatePartText(std::int16_t value) {
  return textio::TrimLeadingBlanks(textio::TrimTrailingBlanks(textio::WriteInteger(value)));
}

// A month or day text, padded to two digits.
std::string TwoDigitText(std::int16_t value) {
  std::string text = DatePartText(value);
  if (text.size() != 2) text = "0" + text;
  return text;
}

}  // namespace

void Run::EntryHandler() {
  std::int16_t length = 0;
  search_.DirGetName(nameBuffer_, length);
  entryName_ = nameBuffer_.substr(0, length < 0 ? 0 : static_cast<std::size_t>(length));

  // A suffix whose type character does not fit its number is absorbed by the trap, which
  // resumes at the end of the check: the entry stays passed over and the scan goes on.
  if (const auto failure = Attempt([&] { CandidateCheck(); })) {
    if (*failure != codes::kTypeMismatch) RaiseFailure(*failure);
    if (trap_.Take(*failure, kMarkScan) != FailureTrap::Resumption::EndOfCandidateCheck) {
      RaiseFailure(*failure);
    }
  }
  if (passedOver_) return;

  candidateTable_.push_back(Candidate{entryName_, DateKeyOf(entryName_)});
}

void Run::CandidateCheck() {
  passedOver_ = true;
  // The suffix is what follows the first ".": a name without one has no suffix and is never
  // an issue, whatever its first characters read as (2023, 100BASE).
  const std::size_t dot = entryName_.find('.');
  std::string serialSuffix;
  if (dot != std::string::npos) {
    serialSuffix =
        textio::TrimLeadingBlanks(textio::TrimTrailingBlanks(entryName_.substr(dot + 1, 3)));
  }
  if (serialSuffix.size() != 3) serialSuffix = kNoSuffix;
  const std::int16_t serial = textio::RoundToInteger(textio::ReadNumber(serialSuffix));
  if (serial > 0) passedOver_ = false;
}

std::optional<double> Run::DateKeyOf(const std::string& name) {
  std::int16_t month = 0;
  std::int16_t day = 0;
  std::int16_t year = 0;
  stamp_.FileGetDate(name, month, day, year);
  // A file whose date cannot be read has no key: it is neither kept by date nor deleted.
  if (month == -1) return std::nullopt;
  const std::string keyText = DatePartText(year) + TwoDigitText(month) + TwoDigitText(day);
  return textio::ReadNumber(keyText);
}

}  // namespace tidewell::driver
