#include "driver/future_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver_test_support.h"
#include "driver/run.h"
#include "platform/fake/fake_system.h"

namespace tidewell::driver {
namespace {

using namespace tidewell::driver::testing;
using platform::DateFields;
using platform::FakeSystem;
using Names = std::vector<std::string>;

TEST(FutureDateTest, LatestAllowedDayIsTheDayAfterToday) {
  struct Case {
    DateFields today;
    DateKey latest;
  };
  const Case cases[] = {
      {{2026, 5, 8}, 20260509},   {{2026, 4, 30}, 20260501},  // a 30-day month
      {{2026, 5, 31}, 20260601},                              // a 31-day month
      {{2026, 12, 31}, 20270101},                             // the year's end
      {{2026, 2, 28}, 20260301},                              // no 29 February
      {{2024, 2, 28}, 20240229},                              // a leap year
      {{2024, 2, 29}, 20240301},                              //
      {{2100, 2, 28}, 21000301},                              // a century is no leap year
      {{2000, 2, 28}, 20000229},                              // unless it is a fourth one
      {{1980, 1, 1}, 19800102},                               // the first day a date word holds
      {{2107, 12, 31}, 21080101},  // its last: no file can be after the day after it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LatestAllowedDateKey(c.today), c.latest)
        << c.today.year << "-" << c.today.month << "-" << c.today.day;
  }
}

// Every case runs with the clock at 8 May 1995 and the issues given, in a real run and in
// a dry run: an issue dated after 9 May stops either before anything is deleted.
TEST(FutureDateTest, IssueAfterTheDayAfterTodayStopsTheRunBeforeAnyDeletion) {
  struct File {
    const char* name;
    DateFields date;
  };
  struct Case {
    const char* label;
    std::vector<File> files;
    bool stops;        // failure 30, nothing deleted
    Names left;        // after a real run
    std::string kept;  // the real run's lines when it does not stop, else the file and date
                       // the explanation names
  };
  const Case cases[] = {
      {"today and the day after are no future",
       {{"NODELIST.100", {1995, 5, 1}},
        {"NODELIST.101", {1995, 5, 8}},
        {"NODELIST.102", {1995, 5, 9}}},
       false,
       {"NODELIST.102"},
       Saved("NODELIST.102")},
      {"two days ahead, last in the table",
       {{"NODELIST.100", {1995, 5, 1}},
        {"NODELIST.101", {1995, 5, 8}},
        {"NODELIST.102", {1995, 5, 10}}},
       true,
       {"NODELIST.100", "NODELIST.101", "NODELIST.102"},
       "NODELIST.102 is dated 1995-05-10"},
      {"far ahead, first in the table",
       {{"NODELIST.999", {2107, 12, 31}}, {"NODELIST.100", {1995, 5, 1}}},
       true,
       {"NODELIST.999", "NODELIST.100"},
       "NODELIST.999 is dated 2107-12-31"},
      {"a single issue is checked as well",
       {{"NODELIST.100", {1996, 1, 1}}},
       true,
       {"NODELIST.100"},
       "NODELIST.100 is dated 1996-01-01"},
      {"a file that is no issue never counts",
       {{"NODELIST.ZIP", {2107, 12, 31}}, {"NODELIST.100", {1995, 5, 1}}},
       false,
       {"NODELIST.ZIP", "NODELIST.100"},
       Saved("NODELIST.100")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(dry ? "dry run" : "real run");
      FakeSystem system;
      system.today = {1995, 5, 8};
      Names before;
      for (const File& file : c.files) {
        system.AddFile(file.name, file.date.year, file.date.month, file.date.day);
        before.push_back(file.name);
      }
      const int status = RunTidewell(system, dry ? "--dry-run" : "");
      if (c.stops) {
        EXPECT_EQ(status, kExitFailure);
        EXPECT_EQ(
            system.output,
            Banner() + Report(codes::kFutureDate, kMarkFromCheckEnd) +
                Explained(c.kept + ", after today: the clock is wrong or the file's date is false; "
                                   "nothing was deleted."));
        EXPECT_EQ(system.Names(), before);
      } else {
        EXPECT_EQ(status, kExitNormal);
        EXPECT_EQ(system.Names(), dry ? before : c.left);
        if (!dry) {
          EXPECT_EQ(system.output, Banner() + c.kept);
        }
      }
    }
  }
}

TEST(FutureDateTest, ClockThatCannotBeReadStopsTheRunBeforeAnyDeletion) {
  FakeSystem system;
  system.clockFailure = codes::kUnexpectedSystemError;
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.101", 1995, 5, 8);
  EXPECT_EQ(RunTidewell(system, ""), kExitFailure);
  EXPECT_EQ(system.output, Banner() + Report(codes::kUnexpectedSystemError, kMarkFromCheckEnd) +
                               Explained("The system's date could not be read: the system "
                                         "answered in a way the run does not expect; nothing "
                                         "was deleted."));
  EXPECT_TRUE(system.deleted.empty());
  // With no issue to check the clock against, it is not read at all.
  FakeSystem none;
  none.clockFailure = codes::kUnexpectedSystemError;
  none.AddFile("NODELIST.ZIP", 1995, 5, 1);
  EXPECT_EQ(RunTidewell(none, ""), kExitNormal);
  EXPECT_EQ(none.output, Banner());
}

}  // namespace
}  // namespace tidewell::driver
