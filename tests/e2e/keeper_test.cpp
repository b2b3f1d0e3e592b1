// The whole job: every numbered issue whose last-write day is not the newest is deleted,
// and each issue kept is reported, in the order the directory yields them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

using KeeperTest = E2eTest;

TEST_F(KeeperTest, TypicalRunKeepsTheNewestIssueOnly) {
  MakeFile(dir_ / "NODELIST.123", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.130", {2024, 5, 8});
  MakeFile(dir_ / "NODELIST.ZIP", {2024, 5, 9});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out,
            "Tidewell 2.0  Copyright (c) 2026 the Tidewell developers\r\n"
            "\r\n"
            "NODELIST.130 saved.\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.130", "NODELIST.ZIP"}));
}

// A directory of issues, which of them the run keeps (and reports) and which it deletes.
// Files in neither set are not candidates and must be left alone.
struct KeeperCase {
  std::string label;
  std::vector<DatedFile> files;
  std::set<std::string> kept;
  std::set<std::string> deleted;
};

// Names the case in failure messages.
void PrintTo(const KeeperCase& c, std::ostream* os) { *os << c.label; }

class KeeperTableTest : public E2eTest, public ::testing::WithParamInterface<KeeperCase> {};

TEST_P(KeeperTableTest, DeletesOlderIssuesAndReportsKeptOnesInDirectoryOrder) {
  const KeeperCase& c = GetParam();
  std::set<std::string> left;
  for (const DatedFile& file : c.files) {
    try {
      MakeFile(dir_ / file.name, file.date);
    } catch (const DateNotHeld& e) {
      GTEST_SKIP() << e.what();
    }
    if (!c.deleted.contains(file.name)) left.insert(file.name);
  }
  const std::string expected = std::string(kBanner) + SavedLines(dir_.path(), c.kept);

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), left);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, KeeperTableTest,
    ::testing::Values(
        KeeperCase{"OneCandidate", {{"NODELIST.123", {2024, 5, 1}}}, {"NODELIST.123"}, {}},
        // Times of day play no part: one day is one key.
        KeeperCase{"SameDayIssuesAllKept",
                   {{"NODELIST.123", {2024, 5, 1, 23, 59}},
                    {"NODELIST.130", {2024, 5, 8, 0, 30}},
                    {"NODELIST.137", {2024, 5, 8, 12}},
                    {"NODELIST.144", {2024, 5, 8, 23, 30}}},
                   {"NODELIST.130", "NODELIST.137", "NODELIST.144"},
                   {"NODELIST.123"}},
        KeeperCase{"SuffixNumberPlaysNoPart",
                   {{"NODELIST.001", {2024, 5, 8}},
                    {"NODELIST.365", {2024, 5, 1}},
                    {"NODELIST.200", {2024, 5, 3}}},
                   {"NODELIST.001"},
                   {"NODELIST.365", "NODELIST.200"}},
        KeeperCase{"YearOutweighsMonthAndDay",
                   {{"NODELIST.100", {2023, 12, 31}}, {"NODELIST.101", {2024, 1, 1}}},
                   {"NODELIST.101"},
                   {"NODELIST.100"}},
        // 1 October must beat 30 September: month and day each take two digits.
        KeeperCase{"MonthAndDayTakeTwoDigits",
                   {{"NODELIST.102", {2024, 10, 1}}, {"NODELIST.103", {2024, 9, 30}}},
                   {"NODELIST.102"},
                   {"NODELIST.103"}},
        KeeperCase{"DatesBefore1980CountAsItsFirstDay",
                   {{"NODELIST.001", {1975, 6, 1}},
                    {"NODELIST.002", {1979, 12, 31}},
                    {"NODELIST.003", {1980, 1, 1}}},
                   {"NODELIST.001", "NODELIST.002", "NODELIST.003"},
                   {}},
        KeeperCase{"SecondDayOf1980BeatsEarlierDates",
                   {{"NODELIST.001", {1975, 6, 1}},
                    {"NODELIST.002", {1980, 1, 1}},
                    {"NODELIST.004", {1980, 1, 2}}},
                   {"NODELIST.004"},
                   {"NODELIST.001", "NODELIST.002"}},
        // Dates past 2107 (after the day after today): future_date_test.cpp.
        // Non-candidates never take part, however new.
        KeeperCase{"NonCandidatesNeitherCompeteNorGo",
                   {{"NODELIST.123", {2024, 5, 1}},
                    {"NODELIST.130", {2024, 5, 8}},
                    {"NODELIST", {2024, 6, 1}},
                    {"NODELIST.ZIP", {2024, 6, 1}},
                    {"NODELIST.000", {2024, 6, 1}}},
                   {"NODELIST.130"},
                   {"NODELIST.123"}}),
    [](const ::testing::TestParamInfo<KeeperCase>& info) { return info.param.label; });

// Two issues whose names differ only in case are two files; only the older one goes, and
// the kept one is reported with its name as it stands in the directory.
struct TwinCase {
  std::string label;
  std::string older;
  std::string newer;
};

// Names the case in failure messages.
void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.label; }

class CaseTwinsTest : public E2eTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(CaseTwinsTest, OnlyTheOlderTwinIsDeleted) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  const TwinCase& c = GetParam();
  MakeFile(dir_ / c.older, {2024, 5, 1});
  MakeFile(dir_ / c.newer, {2024, 5, 8});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + c.newer + " saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{c.newer}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaseTwinsTest,
    ::testing::Values(TwinCase{"UpperCaseOlder", "NODELIST.123", "nodelist.123"},
                      TwinCase{"LowerCaseOlder", "nodelist.123", "NODELIST.123"},
                      TwinCase{"MixedCaseOlder", "NodeList.123", "NODELIST.123"}),
    [](const ::testing::TestParamInfo<TwinCase>& info) { return info.param.label; });

// Sets TZ for this process (and so for the children it starts) and puts it back after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(KeeperTest, DaysAreLocalDays) {
  // Fourteen hours east of UTC, the local 8 May runs from 7 May 10:00 to 8 May 10:00 UTC:
  // a program that took UTC days would split the two 8 May issues.
  ScopedTimeZone zone("<+14>-14");
  MakeFile(dir_ / "NODELIST.001", {2024, 5, 8, 0, 30});
  MakeFile(dir_ / "NODELIST.002", {2024, 5, 8, 23, 30});
  MakeFile(dir_ / "NODELIST.003", {2024, 5, 7, 23, 30});
  const std::string expected =
      std::string(kBanner) + SavedLines(dir_.path(), {"NODELIST.001", "NODELIST.002"});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.001", "NODELIST.002"}));
}

TEST_F(KeeperTest, FifteenHundredCandidatesArePrunedInOneRun) {
  TIDEWELL_SKIP_ON_DOS(DosLimit::kFatNames);
  // 999 upper-case and 501 lower-case names: all match, all are distinct files.
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "NODELIST.%03d", n);
    MakeFile(dir_ / name, {2024, 5, 1});
  }
  for (int n = 1; n <= 501; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "nodelist.%03d", n);
    MakeFile(dir_ / name, {2024, 5, 1});
  }
  // Make one issue early in the directory's order and one far past the thousandth the
  // newest ones, so that rows on both sides of any fixed table size are exercised.
  const std::vector<std::string> order = ReaddirOrder(dir_.path());
  ASSERT_EQ(order.size(), 1500u);
  const std::set<std::string> kept = {order[10], order[1400]};
  for (const std::string& name : kept) SetDate(dir_ / name, {2024, 5, 8});
  const std::string expected = std::string(kBanner) + SavedLines(dir_.path(), kept);

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), kept);
}

// A symbolic link is dated by the file it points to; deleting it removes the link alone.
TEST_F(KeeperTest, LinkToAnOlderFileIsRemovedAndItsTargetKept) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  // The link itself was made just now, newer than everything; its target is older.
  MakeFile(dir_ / "older-issue-target", {2024, 5, 1});
  MakeSymlink("older-issue-target", dir_ / "NODELIST.100");
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.200", "older-issue-target"}));
}

TEST_F(KeeperTest, LinkToTheNewestFileIsKeptAndReported) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  // The link itself is dated older than everything; only its target's date may count.
  MakeFile(dir_ / "newer-issue-target", {2024, 5, 9});
  MakeSymlink("newer-issue-target", dir_ / "NODELIST.300");
  SetLinkDate(dir_ / "NODELIST.300", {2024, 4, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.300 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.300", "newer-issue-target"}));
}

}  // namespace
}  // namespace tidewell::e2e
