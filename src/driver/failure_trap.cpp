#include "driver/failure_trap.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <utility>

namespace tidewell::driver {

namespace {

// The program's module name and the segment of its code address in the untrapped message.
constexpr const char* kModuleName = "TIDEWELL";
constexpr unsigned kCodeSegment = 0x1C5A;

// Whether a code is one the trap can take; the bookkeeping failures lie outside this range.
bool Trappable(FailureCode code) { return code > 0 && code < 256; }

// A message formed in fixed storage; what does not fit is cut off.
class FixedMessage {
 public:
  // Appends text.
  void Add(std::string_view text) {
    for (const char c : text) {
      if (length_ < chars_.size()) chars_[length_++] = c;
    }
  }
  // Appends `value` in decimal.
  void AddDecimal(unsigned value) {
    std::array<char, 12> digits{};
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    Add(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  // Appends `value` as four upper-case hexadecimal digits.
  void AddHexWord(unsigned value) {
    static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
      Add(kHexDigits.substr((value >> shift) & 0xF, 1));
    }
  }
  // The text.
  std::string_view view() const { return std::string_view(chars_.data(), length_); }

 private:
  std::array<char, 128> chars_{};
  std::size_t length_ = 0;
};

}  // namespace

const char* FailureMessage(FailureCode code) {
  static constexpr std::array<std::pair<FailureCode, const char*>, 14> kMessages{{
      {codes::kOverflow, "Overflow"},
      {codes::kTypeMismatch, "Type mismatch"},
      {codes::kOutOfStringSpace, "Out of string space"},
      {codes::kDeviceTimeout, "Device timeout"},
      {codes::kDeviceFault, "Device fault"},
      {codes::kOutOfPaper, "Out of paper"},
      {codes::kFileNotFound, "File not found"},
      {codes::kDeviceIoError, "Device I/O error"},
      {codes::kBadFileName, "Bad file name"},
      {codes::kDeviceUnavailable, "Device unavailable"},
      {codes::kPermissionDenied, "Permission denied"},
      {codes::kDiskNotReady, "Disk not ready"},
      {codes::kDiskMediaError, "Disk-media error"},
      {codes::kPathFileAccessError, "Path/File access error"},
  }};
  for (const auto& [known, text] : kMessages) {
    if (known == code) return text;
  }
  return "Unprintable error";
}

FailureTrap::FailureTrap(platform::System& system, textio::ConsoleWriter& writer)
    : system_(system), writer_(writer) {}

void FailureTrap::ArmFailureTrap() { state_ = State::Armed; }

FailureTrap::Resumption FailureTrap::Take(FailureCode code, LocationMark mark) {
  return Take(Status::Failed(code), mark);
}

FailureTrap::Resumption FailureTrap::Take(Status failure, LocationMark mark) {
  const FailureCode code = failure.code();
  if (state_ != State::Armed || !Trappable(code)) {
    UntrappedFailureMessage(code, mark);
    return Resumption::EndOfRun;
  }
  state_ = State::Running;
  if (code == codes::kTypeMismatch) {
    state_ = State::Armed;
    return Resumption::EndOfCandidateCheck;
  }
  // A failure while the report or its explanation is written cannot be trapped again: it
  // ends the run with the untrapped message at the trap's own mark.
  Status again = FailureReport(code, mark);
  if (again.ok()) again = WriteExplanation(writer_, failure, subject_, system_);
  if (!again.ok()) {
    UntrappedFailureMessage(again.code(), kMarkFromCheckEnd);
    return Resumption::EndOfRun;
  }
  failed_ = true;
  state_ = State::Armed;
  return Resumption::EndOfRun;
}

Status FailureTrap::FailureReport(FailureCode code, LocationMark mark) {
  using textio::ItemEnding;
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::LineEnd));
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::ZoneAdvance));
  TIDEWELL_TRY(writer_.WriteText(" Unexpected Error ", ItemEnding::StayOnLine));
  TIDEWELL_TRY(writer_.WriteInt16(code, ItemEnding::StayOnLine));
  TIDEWELL_TRY(writer_.WriteText(" at ", ItemEnding::StayOnLine));
  TIDEWELL_TRY(writer_.WriteInt32(mark, ItemEnding::LineEnd));
  return writer_.WriteText("", ItemEnding::LineEnd);
}

void FailureTrap::UntrappedFailureMessage(FailureCode code, LocationMark mark) {
  failed_ = true;
  // Memory may be what failed, so the message is formed in fixed storage; the console may
  // be what failed too: whatever fails now is let go, the run ends anyway.
  FixedMessage message;
  message.Add("\r\n");
  message.Add(FailureMessage(code));
  message.Add(" in line ");
  message.AddDecimal(mark);
  message.Add(" of module ");
  message.Add(kModuleName);
  message.Add(" at address ");
  message.AddHexWord(kCodeSegment);
  message.Add(":");
  message.AddHexWord(mark);
  message.Add("\r\n");
  static_cast<void>(system_.WriteOutput(message.view()));
  if (!system_.StdinIsRedirected() && system_.StdoutIsConsole()) {
    if (system_.WriteOutput("\r\nHit any key to return to system").ok()) {
      system_.WaitForKey();
      static_cast<void>(system_.WriteOutput("\r\n"));
    }
  }
}

}  // namespace tidewell::driver
