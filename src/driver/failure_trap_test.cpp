#include "driver/failure_trap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "driver/driver_test_support.h"
#include "driver/run.h"
#include "platform/fake/fake_system.h"
#include "platform/native_system.h"

namespace tidewell::driver {
namespace {

using namespace tidewell::driver::testing;
using platform::FailOnce;
using platform::FakeCall;
using platform::FakeSystem;
using Names = std::vector<std::string>;

// An older and a newer issue: the run deletes one and reports the other.
void AddTwoIssues(FakeSystem& system) {
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.101", 1995, 5, 8);
}

// The untrapped-failure message for a code and a mark.
std::string Untrapped(const std::string& message, int mark, const std::string& address) {
  return "\r\n" + message + " in line " + std::to_string(mark) + " of module TIDEWELL at address " +
         address + "\r\n";
}

TEST(FailureTrapTest, MessageTextsOfTheCodes) {
  const std::pair<int, const char*> cases[] = {
      {6, "Overflow"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {64, "Bad file name"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {1, "Unprintable error"},
      {99, "Unprintable error"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_STREQ(FailureMessage(static_cast<FailureCode>(code)), text);
  }
}

// A fault raised by the system at the first request of one kind (for writes: the first
// write holding `writeText`), and the mark the report must carry.
struct FaultCase {
  const char* where;
  FakeCall call;
  std::string writeText;
  int mark;
  std::string opening;  // how the explanation line opens
  std::string undone;   // and how it ends
};

TEST(FailureTrapTest, EveryCriticalErrorStrikingEveryStepIsReportedWithItsMark) {
  const FaultCase sites[] = {
      {"find first", FakeCall::kOpenDirectory, "", 0,
       "The search for NODELIST.* failed: ", "; nothing was deleted."},
      {"find next", FakeCall::kNextEntry, "", 0,
       "The search for NODELIST.* failed: ", "; nothing was deleted."},
      {"stamp open", FakeCall::kLookUp, "", 0,
       "The date of NODELIST.100 could not be read: ", "; nothing was deleted."},
      {"deletion", FakeCall::kRemove, "", 1090,
       "NODELIST.100 was not deleted: ", "; nothing after it was handled."},
      {"keeper line", FakeCall::kWrite, " saved.", 1090,
       "The report of NODELIST.101 could not be written: ", "; nothing after it was handled."},
  };
  const FailureCode criticalCodes[] = {70, 68, 27, 25, 24, 57, 71, 72};
  for (const FaultCase& site : sites) {
    for (const FailureCode code : criticalCodes) {
      FakeSystem system;
      AddTwoIssues(system);
      system.listingIdentifies = false;  // so that every open asks for the file's status
      const auto struck = std::make_shared<bool>(false);
      system.hook = FailOnce(site.call, code, site.writeText, struck);
      EXPECT_EQ(RunTidewell(system, ""), 1) << site.where << " " << code;
      EXPECT_TRUE(*struck);
      const std::string expected = Banner() +
                                   (site.call == FakeCall::kWrite ? "NODELIST.101" : "") +
                                   Report(code, site.mark);
      // The report, then one line that names the step's file and what was left undone (the
      // words of each code are the explanation's own table test).
      ASSERT_EQ(system.output.substr(0, expected.size()), expected) << site.where << " " << code;
      const std::string line = system.output.substr(expected.size());
      EXPECT_EQ(line.substr(0, site.opening.size()), site.opening) << line;
      const std::string end = site.undone + "\r\n";
      ASSERT_GE(line.size(), end.size()) << line;
      EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
      EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
      // A failure during the scan deletes nothing; one in the keeper stops at its row.
      EXPECT_EQ(system.deleted.size(), site.mark == 0 || site.call == FakeCall::kRemove ? 0u : 1u)
          << site.where;
      EXPECT_EQ(system.OpenHandles(), 0);
    }
  }
}

TEST(FailureTrapTest, FailureInTheNoFilesReportCarriesTheKeeperMark) {
  FakeSystem system;
  system.hook = FailOnce(FakeCall::kWrite, codes::kDeviceIoError, "No Files");
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output,
            Banner() + "\r\n" + std::string(14, ' ') + Report(57, 1090) +
                Explained("The report could not be written: the device reported an error "
                          "reading or writing; nothing was deleted."));
}

TEST(FailureTrapTest, OverflowDuringTheScanEndsTheRunWithNothingDeleted) {
  FakeSystem system;
  AddTwoIssues(system);
  system.AddFile("NODELIST.1E9", 1995, 5, 9);
  system.AddFile("NODELIST.102", 1995, 5, 10);
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Report(6, 0) +
                               Explained("The suffix of NODELIST.1E9 could not be read: it is a "
                                         "number too large; nothing was deleted."));
  EXPECT_TRUE(system.deleted.empty());  // candidates were recorded, but the keeper never ran
}

TEST(FailureTrapTest, TypeMismatchesArePassedOverAndALaterFailureIsStillTrapped) {
  FakeSystem system;
  system.AddFile("NODELIST.1E%", 1995, 5, 1);
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.%12", 1995, 5, 1);
  system.AddFile("NODELIST.&&&", 1995, 5, 1);
  system.AddFile("NODELIST.101", 1995, 5, 8);
  system.AddFile("NODELIST.4E4", 1995, 5, 9);
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Report(6, 0) +
                               Explained("The suffix of NODELIST.4E4 could not be read: it is a "
                                         "number too large; nothing was deleted."));

  FakeSystem clean;
  clean.AddFile("NODELIST.1E%", 1995, 5, 1);
  clean.AddFile("NODELIST.100", 1995, 5, 1);
  clean.AddFile("NODELIST.&H%", 1995, 5, 1);
  clean.AddFile("NODELIST.101", 1995, 5, 8);
  EXPECT_EQ(RunTidewell(clean, ""), 0);
  EXPECT_EQ(clean.output, Banner() + Saved("NODELIST.101"));
  EXPECT_EQ(clean.Names(), (Names{"NODELIST.1E%", "NODELIST.&H%", "NODELIST.101"}));
}

TEST(FailureTrapTest, ReadOnlyOlderIssueStopsTheKeeperAtItsRow) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.105", 1995, 5, 9);
  system.AddFile("NODELIST.101", 1995, 5, 2, platform::kAttrReadOnly | platform::kAttrArchive);
  system.AddFile("NODELIST.102", 1995, 5, 3);
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.105") + Report(75, 1090) +
                               Explained("NODELIST.101 was not deleted: it is read-only, or no "
                                         "ordinary file; nothing after it was handled."));
  EXPECT_EQ(system.Names(), (Names{"NODELIST.105", "NODELIST.101", "NODELIST.102"}));
}

TEST(FailureTrapTest, IssueThatVanishedBeforeItsDeletionGivesFileNotFound) {
  FakeSystem system;
  AddTwoIssues(system);
  system.hook = [&](FakeCall call, std::string_view argument) {
    if (call == FakeCall::kRemove) system.DropEntry(std::string(argument));
    return codes::kNone;
  };
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Report(53, 1090) +
                               Explained("NODELIST.100 was not deleted: it is gone or is no "
                                         "longer the file that was dated; nothing after it was "
                                         "handled."));
}

TEST(FailureTrapTest, ExhaustedStorageIsOutOfStringSpaceAtTheStepsMark) {
  const std::tuple<FakeCall, int, std::string> sites[] = {
      {FakeCall::kLookUp, 0,
       "The date of NODELIST.100 could not be read: the run has no memory left for it; nothing "
       "was deleted."},
      {FakeCall::kRemove, 1090,
       "NODELIST.100 was not deleted: the run has no memory left for it; nothing after it was "
       "handled."}};
  for (const auto& [site, mark, line] : sites) {
    FakeSystem system;
    AddTwoIssues(system);
    system.listingIdentifies = false;  // so that every open asks for the file's status
    system.hook = [site = site](FakeCall call, std::string_view) {
      if (call == site) return codes::kOutOfStringSpace;
      return codes::kNone;
    };
    EXPECT_EQ(RunTidewell(system, ""), 1);
    EXPECT_EQ(system.output, Banner() + Report(14, mark) + Explained(line));
  }
}

TEST(FailureTrapTest, FailureWhileTheBannerIsWrittenIsUntrappedAtMarkZero) {
  FakeSystem system;
  AddTwoIssues(system);
  system.hook = FailOnce(FakeCall::kWrite, codes::kDeviceFault);
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Untrapped("Device fault", 0, "1C5A:0000"));
  EXPECT_TRUE(system.deleted.empty());
  EXPECT_EQ(system.calls[FakeCall::kOpenDirectory], 0);
}

TEST(FailureTrapTest, FailureWhileTheTrapRunsIsUntrappedAtTheTrapsMark) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1, platform::kAttrReadOnly);
  system.AddFile("NODELIST.101", 1995, 5, 8);
  system.hook = FailOnce(FakeCall::kWrite, codes::kDeviceIoError, "Unexpected");
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + "\r\n" + std::string(14, ' ') +
                               Untrapped("Device I/O error", 1090, "1C5A:0442"));
}

TEST(FailureTrapTest, KeyPromptOnlyAfterAnUntrappedFailureAtAnInteractiveConsole) {
  struct Case {
    bool console;
    bool stdinRedirected;
    bool trapped;
    bool prompt;
  };
  const Case cases[] = {
      {true, false, false, true},
      {true, true, false, false},
      {false, false, false, false},
      {true, false, true, false},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.console = c.console;
    system.stdinRedirected = c.stdinRedirected;
    system.AddFile("NODELIST.100", 1995, 5, 1, platform::kAttrReadOnly);
    system.AddFile("NODELIST.101", 1995, 5, 8);
    if (!c.trapped) {
      system.hook = [done = false](FakeCall call, std::string_view) mutable {
        if (!done && call == FakeCall::kWrite) {
          done = true;
          return codes::kDeviceFault;
        }
        return codes::kNone;
      };
    }
    EXPECT_EQ(RunTidewell(system, ""), 1);
    const std::string prompt = "\r\nHit any key to return to system\r\n";
    EXPECT_EQ(system.output.ends_with(prompt), c.prompt) << c.console << c.stdinRedirected;
    EXPECT_EQ(system.keyWaits, c.prompt ? 1 : 0);
  }
}

#ifndef _WIN32  // POSIX signals; Windows has no SIGINT to deliver

// A fake whose interrupt-key handling is the real system's, so that a real SIGINT can be
// delivered in the middle of a run.
class FakeWithRealInterrupts : public FakeSystem {
 public:
  void ApplyRunSettings() override { real_->ApplyRunSettings(); }
  void RestoreRunSettings() override { real_->RestoreRunSettings(); }

 private:
  std::unique_ptr<platform::System> real_ = platform::MakeNativeSystem();
};

volatile std::sig_atomic_t interruptsSeen = 0;
void CountInterrupt(int) { interruptsSeen = interruptsSeen + 1; }

TEST(FailureTrapTest, InterruptDeliveredBetweenTwoEntriesChangesNothing) {
  struct sigaction counting {};
  counting.sa_handler = CountInterrupt;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGINT, &counting, &previous), 0);
  interruptsSeen = 0;

  FakeWithRealInterrupts system;
  AddTwoIssues(system);
  system.hook = [](FakeCall call, std::string_view) {
    if (call == FakeCall::kNextEntry) std::raise(SIGINT);
    return codes::kNone;
  };
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.101"));
  EXPECT_EQ(interruptsSeen, 0);

  // The disposition found at the start is back once the run has ended.
  std::raise(SIGINT);
  EXPECT_EQ(interruptsSeen, 1);
  sigaction(SIGINT, &previous, nullptr);
}

#endif  // _WIN32

}  // namespace
}  // namespace tidewell::driver
