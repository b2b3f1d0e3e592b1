// An issue dated after the day after today (by the system's own clock) stops every run
// before anything is deleted, in a dry run too: one such file would otherwise be kept as
// the newest by every run until the clock reached its date, and every new issue deleted.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

using FutureDateTest = E2eTest;

// The failure report for an issue dated in the future (code 30 at mark 1090).
constexpr std::string_view kReport30At1090 =
    "\r\n"
    "               Unexpected Error  30  at  1090 \r\n"
    "\r\n";

// The local day `days` after today, at noon.
Date DaysFromToday(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Date date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday + days};
  // mktime carries a day past the month's end into the next month.
  const std::time_t then = LocalTime(date);
  localtime_r(&then, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Makes the files, or skips the test when the file system cannot hold a date.
void MakeFiles(const TempDir& dir, const std::vector<DatedFile>& files) {
  for (const DatedFile& file : files) MakeFile(dir / file.name, file.date);
}

// The line after the failure report that names the file from the future and its date.
std::string FutureExplained(const std::string& name, const Date& date) {
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", date.year, date.month, date.day);
  return name + " is dated " + day +
         ", after today: the clock is wrong or the file's date is false; nothing was "
         "deleted.\r\n";
}

TEST_F(FutureDateTest, IssueDatedAfterTomorrowStopsTheRunAndTheDryRun) {
  // Three days ahead: the clock passing midnight during the test cannot bring it within
  // the day of grace.
  const std::set<std::string> all{"NODELIST.100", "NODELIST.101", "NODELIST.102"};
  const Date future = DaysFromToday(3);
  try {
    MakeFiles(dir_, {{"NODELIST.100", DaysFromToday(-10)},
                     {"NODELIST.101", future},
                     {"NODELIST.102", DaysFromToday(0)}});
  } catch (const DateNotHeld& e) {
    GTEST_SKIP() << e.what();
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
    SCOPED_TRACE(args.empty() ? "real run" : "dry run");
    const RunResult run = RunTidewell(dir_.path(), args);
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kReport30At1090) +
                           FutureExplained("NODELIST.101", future));
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
    EXPECT_EQ(Entries(dir_.path()), all);
  }
}

// Dates past 2107 count as its last day rather than wrap round to an early year: such a
// file is in the future, not an old issue to delete.
TEST_F(FutureDateTest, DatesAfter2107AreFutureNotWrappedRound) {
  const std::set<std::string> all{"NODELIST.001", "NODELIST.002", "NODELIST.003"};
  try {
    MakeFiles(dir_, {{"NODELIST.001", {2107, 12, 31}},
                     {"NODELIST.002", {2120, 6, 1}},
                     {"NODELIST.003", DaysFromToday(0)}});
  } catch (const DateNotHeld& e) {
    GTEST_SKIP() << e.what();
  }
  // The first of the two in directory order is named, with the last day a date word holds.
  std::string first;
  for (const std::string& name : ReaddirOrder(dir_.path())) {
    if (name != "NODELIST.003") {
      first = name;
      break;
    }
  }
  const RunResult run = RunTidewell(dir_.path());
  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kReport30At1090) +
                         FutureExplained(first, {2107, 12, 31}));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), all);
}

// A file written tomorrow by the system's clock (another zone's today) is no sign of a
// wrong date: it is the newest issue, and the older one goes.
TEST_F(FutureDateTest, IssueDatedTomorrowIsKept) {
  try {
    MakeFiles(dir_, {{"NODELIST.100", DaysFromToday(-1)}, {"NODELIST.101", DaysFromToday(1)}});
  } catch (const DateNotHeld& e) {
    GTEST_SKIP() << e.what();
  }
  const RunResult run = RunTidewell(dir_.path());
  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.101 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.101"}));
}

}  // namespace
}  // namespace tidewell::e2e
