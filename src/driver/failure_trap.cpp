#include "driver/failure_trap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tidewell::driver {

namespace {

// The program's module name and the segment of its code address in the untrapped message.
constexpr const char* kModuleName = "TIDEWELL";
constexpr unsigned kCodeSegment = 0x1C5A;

// Whether a code is one the trap can take; the bookkeeping failures lie outside this range.
bool Trappable(FailureCode code) { return code > 0 && code < 256; }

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

namespace {

// How much a run sets aside: enough for the raised failure and its report.
constexpr std::size_t kReserveSize = 64 * 1024;

// The reserve of the run under way, for the allocation-failure handler.
MemoryReserve* activeReserve = nullptr;

}  // namespace

// The reserve comes from malloc: even the nothrow form of new raises inside, and raising
// is what an exhausted heap cannot do.
MemoryReserve::MemoryReserve() : block_(static_cast<char*>(std::malloc(kReserveSize))) {
  if (block_ == nullptr) return;
  activeReserve = this;
  previous_ = std::set_new_handler(&MemoryReserve::Release);
}

MemoryReserve::~MemoryReserve() {
  if (activeReserve == this) {
    std::set_new_handler(previous_);
    activeReserve = nullptr;
  }
  std::free(block_);
}

void MemoryReserve::Release() {
  MemoryReserve* reserve = activeReserve;
  if (reserve == nullptr) throw std::bad_alloc();
  std::free(reserve->block_);
  reserve->block_ = nullptr;
  std::set_new_handler(reserve->previous_);
  activeReserve = nullptr;
  throw std::bad_alloc();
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
  // Memory may be what failed, so the message is formed in fixed storage; the console may
  // be what failed too: whatever fails now is let go, the run ends anyway.
  std::array<char, 128> message{};
  const int length = std::snprintf(
      message.data(), message.size(), "\r\n%s in line %u of module %s at address %04X:%04X\r\n",
      FailureMessage(code), unsigned{mark}, kModuleName, kCodeSegment, unsigned{mark});
  if (length > 0) {
    Attempt([&] {
      system_.WriteOutput(std::string_view(
          message.data(), std::min(static_cast<std::size_t>(length), message.size() - 1)));
    });
  }
  if (!system_.StdinIsRedirected() && system_.StdoutIsConsole()) {
    Attempt([&] {
      system_.WriteOutput("\r\nHit any key to return to system");
      system_.WaitForKey();
      system_.WriteOutput("\r\n");
    });
  }
}

}  // namespace tidewell::driver
