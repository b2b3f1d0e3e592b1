#include "driver/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/driver_test_support.h"
#include "platform/fake/fake_system.h"
#include "platform/system_test_support.h"

namespace tidewell::driver {
namespace {

using namespace tidewell::driver::testing;
using platform::FakeCall;
using platform::FakeSystem;
using Names = std::vector<std::string>;

TEST(BaseNameTest, FromTheCommandTail) {
  struct Case {
    std::string tail;
    std::string base;
  };
  const Case cases[] = {
      {"", "NODELIST"},
      {"    ", "NODELIST"},
      {"nodediff", "NODEDIFF"},
      {"  nodediff  ", "NODEDIFF  "},
      {"n?de*x", "N?DE*X"},
      {"\xe9t\xe9", "\xe9T\xe9"},
      {"issues/nodelist", "issues/NODELIST"},
      {"/srv/Nodes/nodelist", "/srv/Nodes/NODELIST"},
  };
  const FakeSystem system;
  for (const Case& c : cases) {
    OwnedText base;
    ASSERT_TRUE(FormBaseName(c.tail, system, base).ok());
    EXPECT_EQ(base.view(), c.base) << c.tail;
  }
}

// In a double-byte code page only letters of their own are upper-cased: the second byte of
// ピ (83 73) stays "s", so ピ never becomes ゴ (83 53). Byte by byte it does.
TEST(BaseNameTest, DoubleByteCharactersAreNeverUpperCased) {
  struct Case {
    std::string tail;
    std::string singleByte;
    std::string cp932;
  };
  const Case cases[] = {
      {"\x83\x73", "\x83\x53", "\x83\x73"},
      {"a\x83\x73"
       "b",
       "A\x83\x53"
       "B",
       "A\x83\x73"
       "B"},
      {"j/\x83\x73", "j/\x83\x53", "j/\x83\x73"},
      {"\x83/\x83\x73", "\x83/\x83\x53", "\x83/\x83\x73"},  // 83 2F is one character
      {"ab\x83", "AB\x83", "AB\x83"},                       // a lead byte at the end
      {"  \x83s\x83s", "\x83S\x83S", "\x83s\x83s"},
  };
  FakeSystem singleByte;
  FakeSystem cp932;
  cp932.leadBytes = platform::testing::kCodePage932;
  for (const Case& c : cases) {
    OwnedText base;
    ASSERT_TRUE(FormBaseName(c.tail, singleByte, base).ok());
    EXPECT_EQ(base.view(), c.singleByte) << c.tail;
    ASSERT_TRUE(FormBaseName(c.tail, cp932, base).ok());
    EXPECT_EQ(base.view(), c.cp932) << c.tail;
  }
}

// A run in code page 932 prunes the series asked for alone: ピ and ゴ are two series, and
// ソ (whose second byte is "\") is a name of its own.
TEST(RunTest, DoubleByteSeriesArePrunedApart) {
  const std::string pi = "\x83\x73";
  const std::string go = "\x83\x53";
  const std::string so = "\x83\x5C";
  struct Case {
    std::string tail;
    std::string saved;
    Names left;
  };
  const Case cases[] = {
      {go, go + ".300", {pi + ".100", pi + ".200", go + ".300", so + ".100", so + ".200"}},
      {pi, pi + ".200", {pi + ".200", go + ".300", so + ".100", so + ".200"}},
      {so, so + ".200", {pi + ".100", pi + ".200", go + ".300", so + ".200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    FakeSystem system;
    system.leadBytes = platform::testing::kCodePage932;
    system.AddFile(pi + ".100", 1995, 5, 1);
    system.AddFile(pi + ".200", 1995, 5, 8);
    system.AddFile(go + ".300", 1995, 5, 3);
    system.AddFile(so + ".100", 1995, 5, 1);
    system.AddFile(so + ".200", 1995, 5, 8);
    EXPECT_EQ(RunTidewell(system, c.tail), 0);
    EXPECT_EQ(system.output, Banner() + Saved(c.saved));
    EXPECT_EQ(system.Names(), c.left);
  }
}

TEST(RunTest, EmptyDirectoryWritesTheNoFilesReportAndSucceeds) {
  FakeSystem system;
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner() + NoFiles());
}

TEST(RunTest, SearchPatternIsTheBaseNameWithAnyExtension) {
  FakeSystem system;
  RunTidewell(system, "  nodediff ");
  EXPECT_EQ(system.patterns, (Names{"NODEDIFF .*"}));
}

TEST(RunTest, TypicalRunKeepsTheNewestAndDeletesTheOlder) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 1995, 5, 1);
  system.AddFile("NODELIST.130", 1995, 5, 8);
  system.AddFile("NODELIST.ZIP", 1995, 5, 9);
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.130"));
  EXPECT_EQ(system.Names(), (Names{"NODELIST.130", "NODELIST.ZIP"}));
}

TEST(RunTest, EntriesButNoCandidatesWriteNothingAfterTheBanner) {
  FakeSystem system;
  system.AddFile("NODELIST", 1995, 5, 1);
  system.AddFile("NODELIST.ZIP", 1995, 5, 1);
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner());
  EXPECT_TRUE(system.deleted.empty());
}

TEST(RunTest, CandidateCheckByTheSuffixOfTheName) {
  struct Case {
    std::string name;
    bool candidate;
  };
  const Case cases[] = {
      {"NODELIST.123", true},  {"NODELIST.001", true},  {"NODELIST.000", false},
      {"NODELIST.ZIP", false}, {"NODELIST.A12", false}, {"NODELIST.12A", true},
      {"NODELIST.-12", false}, {"NODELIST.12", false},  {"NODELIST", false},
      {"NODELIST.1E2", true},  {"NODELIST.&H1", true},  {"NODELIST.&HG", false},
      {"NODELIST.1E%", false}, {"NODELIST.&17", true},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.AddFile(c.name, 1995, 5, 1);
    RunTidewell(system, "");
    EXPECT_EQ(system.output, Banner() + (c.candidate ? Saved(c.name) : "")) << c.name;
  }
}

// The date key spells year, two-digit month and two-digit day: unpadded, 1980-10-01 would
// read as 1980101 and lose to 1980-09-30's 1980930; the year is never padded.
TEST(RunTest, DateKeySpellsYearMonthDay) {
  const struct {
    int newer[3];
    int older[3];
  } cases[] = {
      {{1980, 10, 1}, {1980, 9, 30}},
      {{1980, 12, 31}, {1980, 5, 8}},
      {{2107, 1, 1}, {2106, 12, 31}},
      {{1990, 1, 10}, {1989, 12, 31}},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    system.AddFile("NODELIST.001", c.older[0], c.older[1], c.older[2]);
    system.AddFile("NODELIST.002", c.newer[0], c.newer[1], c.newer[2]);
    EXPECT_EQ(RunTidewell(system, ""), 0);
    EXPECT_EQ(system.output, Banner() + Saved("NODELIST.002")) << c.newer[0] << c.newer[1];
    EXPECT_EQ(system.deleted, (Names{"NODELIST.001"}));
  }
}

TEST(RunTest, SameDayIssuesAreAllKeptAndReportedInTableOrder) {
  FakeSystem system;
  system.AddFile("NODELIST.200", 1995, 5, 8);
  system.AddFile("NODELIST.100", 1995, 5, 1);
  system.AddFile("NODELIST.150", 1995, 5, 8);
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.200") + Saved("NODELIST.150"));
  EXPECT_EQ(system.deleted, (Names{"NODELIST.100"}));
}

TEST(RunTest, SuffixNumberPlaysNoPartInTheChoice) {
  FakeSystem system;
  system.AddFile("NODELIST.365", 1995, 5, 1);
  system.AddFile("NODELIST.001", 1995, 6, 1);
  RunTidewell(system, "");
  EXPECT_EQ(system.Names(), (Names{"NODELIST.001"}));
}

TEST(RunTest, DeletionAndReportInterleaveRowByRow) {
  FakeSystem system;
  system.AddFile("NODELIST.010", 1995, 5, 8);
  system.AddFile("NODELIST.005", 1995, 5, 1);
  system.AddFile("NODELIST.011", 1995, 5, 8);
  std::vector<std::string> events;
  system.hook = [&](FakeCall call, std::string_view argument) {
    if (call == FakeCall::kRemove) events.push_back("delete " + std::string(argument));
    if (call == FakeCall::kWrite && argument == " saved.\r\n") events.push_back("saved");
    return codes::kNone;
  };
  RunTidewell(system, "");
  EXPECT_EQ(events, (Names{"saved", "delete NODELIST.005", "saved"}));
}

TEST(RunTest, CandidateWithoutAReadableDateIsNeitherDeletedNorReported) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1);
  platform::FakeEntry locked{"NODELIST.101"};
  locked.openable = false;
  system.AddEntry(locked);
  system.AddFile("NODELIST.102", 1995, 5, 8);
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.102"));
  EXPECT_EQ(system.Names(), (Names{"NODELIST.101", "NODELIST.102"}));
}

TEST(RunTest, OnlyUndatableCandidatesLeaveEverythingInPlace) {
  FakeSystem system;
  platform::FakeEntry locked{"NODELIST.101"};
  locked.openable = false;
  system.AddEntry(locked);
  EXPECT_EQ(RunTidewell(system, ""), 0);
  EXPECT_EQ(system.output, Banner());
  EXPECT_TRUE(system.deleted.empty());
}

TEST(RunTest, ManyCandidatesArePrunedInOneRun) {
  FakeSystem system;
  for (int i = 1; i <= 1500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d.%03d", i, i % 999 + 1);
    system.AddFile(name, 1980 + i % 100, i % 12 + 1, i % 28 + 1);
  }
  system.AddFile("NEWEST.001", 2100, 1, 1);
  EXPECT_EQ(RunTidewell(system, "*"), 0);
  EXPECT_EQ(system.deleted.size(), 1500u);
  EXPECT_EQ(system.Names(), (Names{"NEWEST.001"}));
  EXPECT_EQ(system.output, Banner() + Saved("NEWEST.001"));
}

// An older issue replaced after it was dated (a new file moved over it, or the same file
// rewritten) may now be the newest: it stays, and the run stops there as for a vanished
// file, leaving the rows after it alone.
TEST(RunTest, IssueReplacedAfterItWasDatedSurvivesAndStopsTheRun) {
  struct Case {
    const char* label;
    std::function<void(FakeSystem&)> change;
  };
  const Case cases[] = {
      {"moved over",
       [](FakeSystem& system) {
         system.RemoveEntry("NODELIST.100");
         system.AddFile("NODELIST.100", 1995, 5, 9);
       }},
      {"rewritten in place",
       [](FakeSystem& system) { system.EntryNamed("NODELIST.100")->date += 8; }},
      {"same date, another file",
       [](FakeSystem& system) {
         const platform::FakeEntry old = *system.EntryNamed("NODELIST.100");
         system.RemoveEntry("NODELIST.100");
         platform::FakeEntry other = old;
         other.file = 0;
         system.AddEntry(other);
       }},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.AddFile("NODELIST.200", 1995, 5, 8);
    system.AddFile("NODELIST.100", 1995, 5, 1);
    system.AddFile("NODELIST.101", 1995, 5, 1);
    system.hook = [&](FakeCall call, std::string_view argument) {
      if (call == FakeCall::kRemove && argument == "NODELIST.100") c.change(system);
      return codes::kNone;
    };
    EXPECT_EQ(RunTidewell(system, ""), 1) << c.label;
    EXPECT_EQ(system.output, Banner() + Saved("NODELIST.200") + Report(53, 1090)) << c.label;
    EXPECT_TRUE(system.deleted.empty()) << c.label;
    EXPECT_EQ(system.Names().size(), 3u) << c.label;
  }
}

// A directory read in slot order can yield a name twice while another program replaces
// the file: the old one removed, another file made in its slot, a new one under the old
// name in a slot not read yet. Each sighting may be another file, so neither is deleted on
// the strength of the other's date, in either order: the run stops there and the file
// stays.
TEST(RunTest, NameSeenTwiceAsTwoFilesIsNeverDeleted) {
  struct Case {
    const char* label;
    int firstYear;   // the file yielded first under NODELIST.100
    int secondYear;  // the other file yielded later under the same name
    std::string output;
  };
  const Case cases[] = {
      {"old, then the newest", 1990, 1999, Banner() + Report(53, 1090)},
      {"the newest, then old", 1999, 1990, Banner() + Saved("NODELIST.100") + Report(53, 1090)},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.AddFile("NODELIST.200", 1995, 5, 8);
    system.AddFile("NODELIST.100", c.firstYear, 5, 1);
    system.AddFile("P.TXT", 1995, 5, 1);
    int reads = 0;
    system.hook = [&](FakeCall call, std::string_view) {
      if (call == FakeCall::kNextEntry && ++reads == 3) {
        system.EntryNamed("NODELIST.100")->name = "OTHER.TXT";
        system.AddFile("NODELIST.100", c.secondYear, 5, 1);
      }
      return codes::kNone;
    };
    EXPECT_EQ(RunTidewell(system, "*"), 1) << c.label;
    EXPECT_EQ(system.output, c.output) << c.label;
    EXPECT_EQ(system.deleted, (Names{"NODELIST.200"})) << c.label;
    ASSERT_NE(system.EntryNamed("NODELIST.100"), nullptr) << c.label;
    EXPECT_EQ(system.EntryNamed("NODELIST.100")->date,
              platform::testing::DateWord(c.secondYear, 5, 1))
        << c.label;
  }
}

// A name already deleted in this run stands for no file: when the scan yielded it twice,
// the second row's deletion never removes what has arrived under the name since.
TEST(RunTest, NameDeletedOnceIsNeverDeletedAgainInTheSameRun) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1990, 5, 1);
  system.AddFile("NODELIST.200", 1995, 5, 8);
  system.AddFile("P.TXT", 1995, 5, 1);
  int reads = 0;
  system.hook = [&](FakeCall call, std::string_view argument) {
    // The same file yielded again at the end of the scan.
    if (call == FakeCall::kNextEntry && ++reads == 3) {
      system.AddEntry(*system.EntryNamed("NODELIST.100"));
    }
    // After the first row's deletion, a new file arrives under the name.
    if (call == FakeCall::kWrite && argument == "NODELIST.200") {
      system.RemoveEntry("NODELIST.100");
      system.AddFile("NODELIST.100", 1999, 5, 1);
    }
    return codes::kNone;
  };
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.200") + Report(53, 1090));
  EXPECT_EQ(system.deleted, (Names{"NODELIST.100"}));
  ASSERT_NE(system.EntryNamed("NODELIST.100"), nullptr);
  EXPECT_EQ(system.EntryNamed("NODELIST.100")->date, platform::testing::DateWord(1999, 5, 1));
}

TEST(RunTest, DirectoryPartSearchesThatDirectoryAndDeletesThere) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1, platform::kAttrArchive, "issues");
  system.AddFile("NODELIST.101", 1995, 5, 8, platform::kAttrArchive, "issues");
  system.AddFile("NODELIST.100", 1995, 5, 1);
  EXPECT_EQ(RunTidewell(system, "issues/nodelist"), 0);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.101"));
  EXPECT_EQ(system.Names("issues"), (Names{"NODELIST.101"}));
  EXPECT_EQ(system.Names(), (Names{"NODELIST.100"}));
}

TEST(RunTest, MissingDirectoryPartGivesTheNoFilesReport) {
  FakeSystem system;
  EXPECT_EQ(RunTidewell(system, "nowhere/nodelist"), 0);
  EXPECT_EQ(system.output, Banner() + NoFiles());
}

TEST(RunTest, InterruptKeyIsIgnoredForTheWholeRunAndPutBackAfter) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1);
  bool ignoredDuringSearch = false;
  system.hook = [&](FakeCall call, std::string_view) {
    if (call == FakeCall::kOpenDirectory) ignoredDuringSearch = system.interruptsIgnored;
    return codes::kNone;
  };
  RunTidewell(system, "");
  EXPECT_TRUE(ignoredDuringSearch);
  EXPECT_FALSE(system.interruptsIgnored);
}

}  // namespace
}  // namespace tidewell::driver
