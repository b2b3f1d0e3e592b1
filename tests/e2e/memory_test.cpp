// Runs with little memory: whatever step runs out, the program ends with one of its own
// failure messages and exit status 1, never by a signal or an uncaught exception.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

// The message of a failure before the trap is armed: memory ran out at the start.
constexpr std::string_view kUntrapped14 =
    "\r\nOut of string space in line 0 of module TIDEWELL at address 1C5A:0000\r\n";

// The failure report of exhausted memory at a mark, between its two empty lines.
std::string Report14(int mark) {
  return "\r\n               Unexpected Error  14  at  " + std::to_string(mark) + " \r\n\r\n";
}

// How a run under a memory limit ended.
enum class Ending { kNormal, kFailureMessage, kOther };

// Whether `out` is some first part of the normal output followed by `ending`.
bool NormalUntil(const std::string& out, const std::string& normal, std::string_view ending) {
  if (out.size() < ending.size() || !out.ends_with(ending)) return false;
  const std::size_t before = out.size() - ending.size();
  return normal.compare(0, before, out, 0, before) == 0;
}

// Sorts a run that wrote something: the normal output, one of the program's two failure
// forms after some first part of the normal output (the untrapped message, or the failure
// report after at least the banner), or anything else, a signal included.
Ending Classify(const RunResult& run, const std::string& normal) {
  if (run.term_signal != 0 || run.timed_out) return Ending::kOther;
  if (run.exit_code == 0) return run.out == normal ? Ending::kNormal : Ending::kOther;
  if (run.exit_code != 1) return Ending::kOther;
  if (NormalUntil(run.out, normal, kUntrapped14)) return Ending::kFailureMessage;
  // The report is followed by one line that says memory ran out.
  const std::size_t lineStart = run.out.rfind("\r\n", run.out.size() - 3);
  if (!run.out.ends_with("\r\n") || lineStart == std::string::npos) return Ending::kOther;
  const std::string line = run.out.substr(lineStart + 2);
  if (line.find(": the run has no memory left for it; ") == std::string::npos) {
    return Ending::kOther;
  }
  const std::string reported = run.out.substr(0, lineStart + 2);
  for (const int mark : {0, 1090}) {
    if (reported.size() >= kBanner.size() + Report14(mark).size() &&
        NormalUntil(reported, normal, Report14(mark))) {
      return Ending::kFailureMessage;
    }
  }
  return Ending::kOther;
}

// GCC says AddressSanitizer is on by __SANITIZE_ADDRESS__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TIDEWELL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIDEWELL_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(E2eTest, RunsOutOfMemoryOnlyWithItsOwnFailureMessages) {
#if defined(TIDEWELL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
  // wine itself needs far more address space than the program does.
  TIDEWELL_SKIP_UNLESS_POSIX();
  // Many issues of one day: all are kept, so every run meets the same files, and the
  // candidate table grows during the scan.
  for (int i = 1; i <= 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d.%03d", i, i % 999 + 1);
    MakeFile(dir_ / name, {2024, 5, 8});
  }
  const RunResult free = RunTidewell(dir_.path(), {"*"});
  ASSERT_EQ(free.exit_code, 0) << Describe(free);
  const std::string normal = free.out;

  const auto runWithin = [&](std::size_t limit) {
    RunOptions options;
    options.cwd = dir_.path();
    options.args = {"*"};
    options.addressSpaceLimit = limit;
    return RunWith(options);
  };
  // The least address space in which the run completes (to 16 KiB).
  std::size_t low = 0;
  std::size_t high = 256u << 20;
  ASSERT_EQ(Classify(runWithin(high), normal), Ending::kNormal);
  while (high - low > (16u << 10)) {
    const std::size_t middle = (low + high) / 2;
    (Classify(runWithin(middle), normal) == Ending::kNormal ? high : low) = middle;
  }

  // Below the least that suffices, memory runs out at one step or another, ever earlier.
  int failures = 0;
  for (std::size_t limit = high + (64u << 10); limit + (2u << 20) > high && limit > (16u << 10);
       limit -= 16u << 10) {
    const RunResult run = runWithin(limit);
    if (run.out.empty()) {
      // Nothing written: the C library itself could not set the process up before the
      // program's first step (a shared library or its own first blocks found no room).
      // The loader then exits with 127, and a fully static C library may even fault; an
      // abort (an uncaught exception) is never the C library's.
      EXPECT_TRUE(run.exit_code == 127 || run.term_signal == SIGSEGV)
          << "limit " << limit << ": " << Describe(run);
      continue;
    }
    const Ending ending = Classify(run, normal);
    EXPECT_NE(ending, Ending::kOther) << "limit " << limit << ": " << Describe(run) << "\n"
                                      << run.out.substr(0, 400);
    if (ending == Ending::kFailureMessage) ++failures;
  }
  EXPECT_GT(failures, 0) << "no limit below " << high << " bytes made the program run out";
}

}  // namespace
}  // namespace tidewell::e2e
