// Failures during a run: a refused deletion ends the run where it strikes, an overflowing
// suffix ends it before anything is deleted, and a type mismatch only passes its entry
// over. Every failure report leaves exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

using FailureTest = E2eTest;

std::size_t PositionOf(const std::vector<std::string>& order, const std::string& name) {
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}

TEST_F(FailureTest, ReadOnlyOlderIssueStopsTheKeeperAtItsRow) {
  for (const char* name :
       {"NODELIST.001", "NODELIST.002", "NODELIST.003", "NODELIST.004", "NODELIST.005"}) {
    MakeFile(dir_ / name, {2024, 5, 1});
  }
  // Give the roles by the directory's order, so that the read-only row has rows on
  // both sides of it: a deletion and a report before, a deletion and a report after.
  const std::vector<std::string> order = ReaddirOrder(dir_.path());
  ASSERT_EQ(order.size(), 5u);
  SetDate(dir_ / order[0], {2024, 5, 1});
  SetDate(dir_ / order[1], {2024, 5, 8});
  SetDate(dir_ / order[2], {2024, 5, 2});
  MakeReadOnly(dir_ / order[2]);
  SetDate(dir_ / order[3], {2024, 5, 3});
  SetDate(dir_ / order[4], {2024, 5, 8});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + order[1] + " saved.\r\n" +
                         "\r\n"
                         "               Unexpected Error  75  at  1090 \r\n"
                         "\r\n" +
                         ReadOnlyExplained(order[2]));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{order[1], order[2], order[3], order[4]}));
}

TEST_F(FailureTest, ReadOnlyNewestIssueIsSimplyKept) {
  MakeFile(dir_ / "NODELIST.001", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.002", {2024, 5, 8});
  MakeReadOnly(dir_ / "NODELIST.002");

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.002 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.002"}));
}

TEST_F(FailureTest, OverflowingSuffixEndsTheRunWithNothingDeleted) {
  for (const char* name : {"NODELIST.001", "NODELIST.002", "NODELIST.003", "NODELIST.004",
                           "NODELIST.005", "NODELIST.006", "NODELIST.007", "NODELIST.008"}) {
    MakeFile(dir_ / name, {2024, 5, 1});
  }
  MakeFile(dir_ / "NODELIST.900", {2024, 5, 8});
  // Each of these suffixes reads far beyond the 16-bit range. Keep one that the directory
  // yields neither first nor last, so candidates are recorded both before and after it.
  std::string overflow;
  for (const char* name : {"NODELIST.1E9", "NODELIST.2E9", "NODELIST.3E9", "NODELIST.4E9",
                           "NODELIST.5E9", "NODELIST.6E9", "NODELIST.7E9"}) {
    MakeFile(dir_ / name, {2024, 5, 8});
    const std::vector<std::string> order = ReaddirOrder(dir_.path());
    const std::size_t at = PositionOf(order, name);
    if (at != 0 && at + 1 != order.size()) {
      overflow = name;
      break;
    }
    std::filesystem::remove(dir_ / name);
  }
  ASSERT_FALSE(overflow.empty()) << "no overflow name landed inside the directory's order";
  const std::set<std::string> before = Entries(dir_.path());

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) +
                         "\r\n"
                         "               Unexpected Error  6  at  0 \r\n"
                         "\r\n" +
                         OverflowExplained(overflow));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), before);
}

// Suffixes whose type character does not fit their number; each is passed over.
constexpr const char* kMismatchNames[] = {"NODELIST.1E%", "NODELIST.2E%", "NODELIST.5D%"};

TEST_F(FailureTest, TypeMismatchEntriesArePassedOverAndTheRunGoesOn) {
  for (const char* name : kMismatchNames) MakeFile(dir_ / name, {2024, 5, 9});
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.1E%", "NODELIST.2E%",
                                                         "NODELIST.5D%", "NODELIST.200"}));
}

TEST_F(FailureTest, FailureAfterTypeMismatchesIsStillReported) {
  for (const char* name : kMismatchNames) MakeFile(dir_ / name, {2024, 5, 9});
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeReadOnly(dir_ / "NODELIST.100");
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  const std::vector<std::string> order = ReaddirOrder(dir_.path());
  // The newest issue is reported only if the directory yields it before the refused one.
  const bool newest_first = PositionOf(order, "NODELIST.200") < PositionOf(order, "NODELIST.100");
  const std::set<std::string> before = Entries(dir_.path());

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + (newest_first ? "NODELIST.200 saved.\r\n" : "") +
                         std::string(kReport75At1090) + ReadOnlyExplained("NODELIST.100"));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), before);
}

// An older issue replaced after the scan dated it and before its deletion (a new issue
// moved over it, or the file rewritten) stays: the run stops at its row with failure 53.
// The run is held at the report of the newest issue, put first in directory order, by an
// output pipe with room for the banner only, while the test replaces the older one.
TEST_F(FailureTest, IssueReplacedDuringTheRunIsNotDeleted) {
  // Under a runner the program's writes to the pipe do not hold it up.
  TIDEWELL_SKIP_UNLESS_POSIX();
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "rewritten in place" : "moved over");
    TempDir dir;
    MakeFile(dir / "NODELIST.100", {2024, 5, 1});
    MakeFile(dir / "NODELIST.200", {2024, 5, 1});
    const std::vector<std::string> order = ReaddirOrder(dir.path());
    const std::string& newest = order[0];
    const std::string& older = order[1];
    SetDate(dir / newest, {2024, 5, 8});
    RunOptions options;
    options.cwd = dir.path();
    options.out = Stream::NearlyFull(kBanner.size());
    options.whenOutputBlocks = [&] {
      if (inPlace) {
        std::ofstream(dir / older, std::ios::app) << "rewritten\n";
        SetDate(dir / older, {2024, 5, 20});
      } else {
        MakeFile(dir / "incoming", {2024, 5, 20});
        std::filesystem::rename(dir / "incoming", dir / older);
      }
    };

    RunResult run = RunWith(options);

    EXPECT_EQ(run.out, std::string(kBanner) + newest + " saved.\r\n" +
                           "\r\n               Unexpected Error  53  at  1090 \r\n\r\n" +
                           GoneExplained(older));
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{newest, older}));
    EXPECT_EQ(std::filesystem::last_write_time(dir / older),
              std::filesystem::last_write_time(dir / newest) + std::chrono::days(12));
  }
}

}  // namespace
}  // namespace tidewell::e2e
