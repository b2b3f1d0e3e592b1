#include "driver/failure_explanation.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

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

// The explanation formed for a failure over `system`.
std::string Explanation(Status failure, const FailureSubject& subject,
                        const platform::System& system) {
  std::array<char, kExplanationCapacity> text{};
  return std::string(FormExplanation(failure, subject, system, text));
}

// A subject: a step, a name and, where `year` is not 0, a date.
FailureSubject Subject(FailureStep step, std::string_view name, std::int16_t year = 0,
                       std::int16_t month = 0, std::int16_t day = 0) {
  FailureSubject subject;
  subject.Set(step, name);
  if (year != 0) subject.SetDate(year, month, day);
  return subject;
}

constexpr SystemError kNoCause{};

// Every code the run can raise has its words; where a step or the cause decides them, the
// rows show each. The fake system gives "system error N" for a code of its own.
TEST(FailureExplanationTest, EveryFailureCodeIsExplainedInWords) {
  struct Case {
    FailureCode code;
    FailureStep step;
    const char* name;
    SystemError cause;
    std::int16_t year;
    const char* line;
  };
  constexpr SystemError kErrno13{SystemErrorKind::kErrno, 13};
  const Case cases[] = {
      {6, FailureStep::kCheck, "NODELIST.1E9", kNoCause, 0,
       "The suffix of NODELIST.1E9 could not be read: it is a number too large; nothing was "
       "deleted."},
      {6, FailureStep::kDate, "NODELIST.100", kNoCause, 0,
       "The date of NODELIST.100 could not be read: a number is too large; nothing was "
       "deleted."},
      {13, FailureStep::kCheck, "NODELIST.%12", kNoCause, 0,
       "The suffix of NODELIST.%12 could not be read: its suffix is not a number of the kind "
       "its last character gives; nothing was deleted."},
      {14, FailureStep::kRecord, "NODELIST.100", kNoCause, 0,
       "NODELIST.100 could not be recorded: the run has no memory left for it; nothing was "
       "deleted."},
      {14, FailureStep::kDelete, "NODELIST.100", kNoCause, 0,
       "NODELIST.100 was not deleted: the run has no memory left for it; nothing after it was "
       "handled."},
      {24, FailureStep::kReport, "NODELIST.101", kNoCause, 0,
       "The report of NODELIST.101 could not be written: the device did not answer in time; "
       "nothing after it was handled."},
      {25, FailureStep::kReport, "NODELIST.101", kNoCause, 0,
       "The report of NODELIST.101 could not be written: the device could not complete a "
       "write; nothing after it was handled."},
      {27, FailureStep::kNoFilesReport, "", kNoCause, 0,
       "The report could not be written: the output device has no room for more; nothing was "
       "deleted."},
      {30, FailureStep::kDate, "NODELIST.248", kNoCause, 2031,
       "NODELIST.248 is dated 2031-07-04, after today: the clock is wrong or the file's date "
       "is false; nothing was deleted."},
      {30, FailureStep::kDate, "NODELIST.248", kNoCause, 0,
       "NODELIST.248 is dated after today: the clock is wrong or the file's date is false; "
       "nothing was deleted."},
      {31, FailureStep::kDate, "NODELIST.248", kNoCause, 0,
       "The time zone cannot be read: without it no file's local date is known; nothing was "
       "deleted."},
      {32,
       FailureStep::kSearch,
       "/srv/nodes/NODELIST.*",
       {SystemErrorKind::kErrno, 75},
       0,
       "The search for /srv/nodes/NODELIST.* failed: the system answered in a way the run does "
       "not expect (system error 75); nothing was deleted."},
      {53, FailureStep::kDelete, "NODELIST.100", kNoCause, 0,
       "NODELIST.100 was not deleted: it is gone or is no longer the file that was dated; "
       "nothing after it was handled."},
      {53,
       FailureStep::kDate,
       "NODELIST.100",
       {SystemErrorKind::kDosError, 6},
       0,
       "The date of NODELIST.100 could not be read: it was not found (invalid handle); nothing "
       "was deleted."},
      {57,
       FailureStep::kSearch,
       "NODELIST.*",
       {SystemErrorKind::kInt24, 0x0C},
       0,
       "The search for NODELIST.* failed: the device reported an error reading or writing "
       "(general failure); nothing was deleted."},
      {64, FailureStep::kDelete, "NODELIST.100", kNoCause, 0,
       "NODELIST.100 was not deleted: the system cannot take its name; nothing after it was "
       "handled."},
      {68,
       FailureStep::kSearch,
       "X:NODELIST.*",
       {SystemErrorKind::kInt24, 0x01},
       0,
       "The search for X:NODELIST.* failed: the drive or device does not exist (unknown unit); "
       "nothing was deleted."},
      {70, FailureStep::kSearch, "NODELIST.*", kErrno13, 0,
       "The search for NODELIST.* failed: the directory may not be read, or it is locked "
       "(system error 13); nothing was deleted."},
      {70,
       FailureStep::kDelete,
       "NODELIST.100",
       {SystemErrorKind::kInt24, 0x00},
       0,
       "NODELIST.100 was not deleted: it is locked or in use, or the disk is write-protected "
       "(disk write-protected); nothing after it was handled."},
      {71,
       FailureStep::kDate,
       "A:NODELIST.100",
       {SystemErrorKind::kInt24, 0x02},
       0,
       "The date of A:NODELIST.100 could not be read: the disk is not ready (drive not ready); "
       "nothing was deleted."},
      {72, FailureStep::kSearch, "A:NODELIST.*", kNoCause, 0,
       "The search for A:NODELIST.* failed: the disk is of a kind the drive cannot read, or "
       "was changed; nothing was deleted."},
      {75, FailureStep::kDelete, "NODELIST.248", kNoCause, 0,
       "NODELIST.248 was not deleted: it is read-only, or no ordinary file; nothing after it "
       "was handled."},
      {75, FailureStep::kDelete, "NODELIST.248", kErrno13, 0,
       "NODELIST.248 was not deleted: the system refused to delete it (system error 13); "
       "nothing after it was handled."},
      {75, FailureStep::kSearch, "NODELIST.*", kNoCause, 0,
       "The search for NODELIST.* failed: access to it was denied; nothing was deleted."},
      {99, FailureStep::kDelete, "NODELIST.100", kNoCause, 0,
       "NODELIST.100 was not deleted: the failure has no description; nothing after it was "
       "handled."},
  };
  FakeSystem system;
  for (const Case& c : cases) {
    const FailureSubject subject = Subject(c.step, c.name, c.year, 7, 4);
    EXPECT_EQ(Explanation(Status::Failed(c.code, c.cause), subject, system), c.line)
        << c.code << " " << c.name;
  }
}

// The system's own words: strerror on a POSIX system, the system's message on Windows.
TEST(FailureExplanationTest, TheNativeSystemGivesItsOwnWordsForItsErrors) {
  const std::unique_ptr<platform::System> system = platform::MakeNativeSystem();
  const FailureSubject subject = Subject(FailureStep::kDelete, "NODELIST.248");
#ifdef _WIN32
  const Status failure = Status::Failed(75, {SystemErrorKind::kWin32, 5});  // access denied
#else
  const Status failure = Status::Failed(75, {SystemErrorKind::kErrno, EACCES});
#endif
  const std::string line = Explanation(failure, subject, *system);
  const std::string lead = "NODELIST.248 was not deleted: the system refused to delete it (";
  ASSERT_EQ(line.substr(0, lead.size()), lead) << line;
  const std::string words = line.substr(lead.size(), line.find(')') - lead.size());
#ifdef _WIN32
  EXPECT_NE(words.find("denied"), std::string::npos) << line;
#else
  EXPECT_EQ(words, "Permission denied");
#endif
  EXPECT_EQ(line.substr(line.find(')')), "); nothing after it was handled.");
}

// A name longer than the subject keeps, and a line longer than its storage, are cut, not
// written past their storage.
TEST(FailureExplanationTest, OverlongNamesAndLinesAreCut) {
  const std::string longName(300, 'N');
  FakeSystem system;
  const FailureSubject subject = Subject(FailureStep::kSearch, longName);
  EXPECT_EQ(subject.name(), longName.substr(0, FailureSubject::kNameCapacity));
  std::array<char, 40> small{};
  EXPECT_EQ(FormExplanation(Status::Failed(75), subject, system, small),
            "The search for " + longName.substr(0, 25));
}

// End to end over the fake: the explanation follows the report, whose bytes are unchanged,
// as one line of its own through the console writer.
TEST(FailureExplanationTest, TheLineFollowsTheReportOfARun) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.101", 1995, 5, 8);
  system.hook = FailOnce(FakeCall::kRemove, codes::kPathFileAccessError);
  system.hookCause = {SystemErrorKind::kErrno, 1};
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output,
            Banner() + Report(75, 1090) +
                "NODELIST.100 was not deleted: the system refused to delete it (system error "
                "1); nothing after it was handled.\r\n");

  // On a console narrower than the line, the writer carries it on to the next rows.
  FakeSystem narrow;
  narrow.console = true;
  narrow.columns = 40;
  narrow.hook = FailOnce(FakeCall::kOpenDirectory, codes::kDiskNotReady);
  narrow.hookCause = {SystemErrorKind::kInt24, 2};
  EXPECT_EQ(RunTidewell(narrow, "/srv/nodes/"), 1);
  const std::string line =
      "The search for /srv/nodes/NODELIST.* failed: the disk is not ready (drive not ready); "
      "nothing was deleted.";
  std::string rows;
  for (std::size_t at = 0; at < line.size(); at += 40) {
    rows += line.substr(at, 40) + (at + 40 < line.size() ? "\r\n" : "");
  }
  const std::size_t start = narrow.output.find("The search");
  ASSERT_NE(start, std::string::npos) << narrow.output;
  EXPECT_EQ(narrow.output.substr(start - 4, 4), "\r\n\r\n");  // after the report's empty line
  EXPECT_EQ(narrow.output.substr(start), rows + "\r\n");
}

// A failure while the explanation is written cannot be trapped again: it ends the run with
// the untrapped message, as one while the report is written does.
TEST(FailureExplanationTest, AFailureWhileTheLineIsWrittenIsUntrapped) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.101", 1995, 5, 8);
  system.hook = [struck = false](FakeCall call, std::string_view argument) mutable {
    if (call == FakeCall::kRemove) return codes::kPathFileAccessError;
    if (!struck && call == FakeCall::kWrite && argument.find("was not deleted") != argument.npos) {
      struck = true;
      return codes::kDeviceFault;
    }
    return codes::kNone;
  };
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Report(75, 1090) +
                               "\r\nDevice fault in line 1090 of module TIDEWELL at address "
                               "1C5A:0442\r\n");
}

}  // namespace
}  // namespace tidewell::driver
