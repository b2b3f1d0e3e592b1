#include <string_view>

#include "driver/run.h"
#include "textio/number_text.h"

namespace tidewell::driver {

namespace {

// The suffix used when the name has no three-character suffix; it reads as 0.
constexpr std::string_view kNoSuffix = "ZZZ";

// A date part as written for the key: the integer text without its sign position.
std::string_view DatePartText(const textio::IntegerText& written) {
  return textio::TrimLeadingBlanks(textio::TrimTrailingBlanks(written.view()));
}

// Appends a month or day to the key text, padded to two digits.
void AppendTwoDigits(std::int16_t value, textio::ShortText<8>& keyText) {
  const textio::IntegerText written = textio::WriteInteger(value);
  const std::string_view text = DatePartText(written);
  if (text.size() != 2) keyText.Append("0");
  keyText.Append(text);
}

}  // namespace

Status Run::EntryHandler() {
  std::int16_t length = 0;
  search_.DirGetName(nameBuffer_, length);
  entryName_ = textio::ShortText<platform::kLongestName>();
  entryName_.Append(
      std::string_view(nameBuffer_.data(), length < 0 ? 0 : static_cast<std::size_t>(length)));

  trap_.subject().Set(FailureStep::kCheck, entryName_.view());
  // A suffix whose type character does not fit its number is absorbed by the trap, which
  // resumes at the end of the check: the entry stays passed over and the scan goes on.
  if (const Status failure = CandidateCheck(); !failure.ok()) {
    if (failure.code() != codes::kTypeMismatch ||
        trap_.Take(failure.code(), kMarkUntilCheckEnd) !=
            FailureTrap::Resumption::EndOfCandidateCheck) {
      return failure;
    }
  }
  if (passedOver_) return Status();

  Candidate candidate;
  candidate.length = static_cast<std::uint8_t>(entryName_.size());
  for (std::size_t i = 0; i < entryName_.size(); ++i) candidate.name[i] = entryName_.view()[i];
  std::int16_t month = 0;
  std::int16_t day = 0;
  std::int16_t year = 0;
  trap_.subject().Set(FailureStep::kDate, entryName_.view());
  TIDEWELL_TRY(stamp_.FileGetDate(entryName_.view(), month, day, year));
  // A file whose date cannot be read has no key: it is neither kept by date nor deleted.
  if (month != -1) {
    trap_.subject().SetDate(year, month, day);
    textio::ShortText<8> keyText;
    const textio::IntegerText yearText = textio::WriteInteger(year);
    keyText.Append(DatePartText(yearText));
    AppendTwoDigits(month, keyText);
    AppendTwoDigits(day, keyText);
    const Result<double> dateKey = textio::ReadNumber(keyText.view());
    TIDEWELL_TRY(dateKey);
    candidate.dated = true;
    candidate.dateKey = dateKey.value();
  }
  trap_.subject().Set(FailureStep::kRecord, entryName_.view());
  return candidateTable_.Add(candidate);
}

Status Run::CandidateCheck() {
  passedOver_ = true;
  // The suffix is what follows the first ".": a name without one has no suffix and is never
  // an issue, whatever its first characters read as (2023, 100BASE).
  const std::string_view name = entryName_.view();
  const std::size_t dot = name.find('.');
  std::string_view serialSuffix;
  if (dot != std::string_view::npos) {
    serialSuffix = textio::TrimLeadingBlanks(textio::TrimTrailingBlanks(name.substr(dot + 1, 3)));
  }
  if (serialSuffix.size() != 3) serialSuffix = kNoSuffix;
  const Result<double> read = textio::ReadNumber(serialSuffix);
  TIDEWELL_TRY(read);
  const Result<std::int16_t> serial = textio::RoundToInteger(read.value());
  TIDEWELL_TRY(serial);
  if (serial.value() > 0) passedOver_ = false;
  return Status();
}

}  // namespace tidewell::driver
