#include "driver/failure_trap.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tidewell::driver {

namespace {

// The program's module name and the segment of its code address in the untrapped message.
constexpr const char* kModuleName = "TIDEWELL";
constexpr unsigned kCodeSegment = 0x1C5A;

// Whether a code is one the trap can take; the bookkeeping failures lie outside this range.
bool Trappable(FailureCode code) { return code > 0 && code < 256; }

}  // namespace

std::string FailureMessage(FailureCode code) {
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
  if (state_ != State::Armed || !Trappable(code)) {
    UntrappedFailureMessage(code, mark);
    return Resumption::EndOfRun;
  }
  state_ = State::Running;
  if (code == codes::kTypeMismatch) {
    state_ = State::Armed;
    return Resumption::EndOfCandidateCheck;
  }
  // A failure while the report is written cannot be trapped again: it ends the run with
  // the untrapped message at the trap's own mark.
  if (const auto again = Attempt([&] { FailureReport(code, mark); })) {
    UntrappedFailureMessage(*again, kMarkKeeper);
    return Resumption::EndOfRun;
  }
  failed_ = true;
  state_ = State::Armed;
  return Resumption::EndOfRun;
}

void FailureTrap::FailureReport(FailureCode code, LocationMark mark) {
  using textio::ItemEnding;
  writer_.WriteText("", ItemEnding::LineEnd);
  writer_.WriteText("", ItemEnding::ZoneAdvance);
  writer_.WriteText(" Unexpected Error ", ItemEnding::StayOnLine);
  writer_.WriteInt16(code, ItemEnding::StayOnLine);
  writer_.WriteText(" at ", ItemEnding::StayOnLine);
  writer_.WriteInt32(mark, ItemEnding::LineEnd);
  writer_.WriteText("", ItemEnding::LineEnd);
}

void FailureTrap::UntrappedFailureMessage(FailureCode code, LocationMark mark) {
  failed_ = true;
  // The console, or the memory the message needs, may be what failed: whatever fails now
  // is let go, the run ends anyway.
  Attempt([&] {
    std::array<char, 16> address{};
    std::snprintf(address.data(), address.size(), "%04X:%04X", kCodeSegment, unsigned{mark});
    system_.WriteOutput("\r\n" + FailureMessage(code) + " in line " + std::to_string(mark) +
                        " of module " + kModuleName + " at address " + address.data() + "\r\n");
  });
  if (!system_.StdinIsRedirected() && system_.StdoutIsConsole()) {
    Attempt([&] {
      system_.WriteOutput("\r\nHit any key to return to system");
      system_.WaitForKey();
      system_.WriteOutput("\r\n");
    });
  }
}

}  // namespace tidewell::driver
