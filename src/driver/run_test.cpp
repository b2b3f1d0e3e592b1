#include "driver/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver_test_support.h"
#include "platform/fake/fake_system.h"
#include "platform/native_system.h"
#include "platform/system_test_support.h"

namespace tidewell::driver {
namespace {

using namespace tidewell::driver::testing;
using platform::FailOnce;
using platform::FakeCall;
using platform::FakeSystem;
using Names = std::vector<std::string>;

// Each case gives the base name under the rule of a system whose only separator is "/"
// and under that of a system with drives, where "\\", "/" and a drive's ":" separate.
TEST(BaseNameTest, FromTheCommandTail) {
  struct Case {
    std::string tail;
    std::string slash;
    std::string drive;
  };
  const Case cases[] = {
      {"", "NODELIST", "NODELIST"},
      {"    ", "NODELIST", "NODELIST"},
      {"nodediff", "NODEDIFF", "NODEDIFF"},
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"  nodediff  ", "NODEDIFF  ", "NODEDIFF  "},
      {"\t nodediff", "NODEDIFF", "NODEDIFF"},
      {"n?de*x", "N?DE*X", "N?DE*X"},
      {"\xe9t\xe9", "\xe9T\xe9", "\xe9T\xe9"},
      {"issues/nodelist", "issues/NODELIST", "issues/NODELIST"},
      {"/srv/Nodes/nodelist", "/srv/Nodes/NODELIST", "/srv/Nodes/NODELIST"},
      {"Issues\\nodelist", "ISSUES\\NODELIST", "Issues\\NODELIST"},
      {"a:nodelist", "A:NODELIST", "a:NODELIST"},
      // A directory alone, by each system's rule, is the NODELIST series in it; a name
      // part of blanks alone counts as none.
      {"/srv/Nodes/nodelist/", "/srv/Nodes/nodelist/NODELIST", "/srv/Nodes/nodelist/NODELIST"},
      {"  issues/  ", "issues/NODELIST", "issues/NODELIST"},
      {"/", "/NODELIST", "/NODELIST"},
      {"A:\\Issues\\", "A:\\ISSUES\\", "A:\\Issues\\NODELIST"},
      {"a:", "A:", "a:NODELIST"},
      {"\\", "\\", "\\NODELIST"},
      {"issues/ x", "issues/ X", "issues/ X"},
  };
  const FakeSystem slashSystem;
  for (const Case& c : cases) {
    OwnedText base;
    ASSERT_TRUE(FormBaseName(c.tail, slashSystem, base).ok());
    EXPECT_EQ(base.view(), c.slash) << c.tail;
#ifdef _WIN32
    ASSERT_TRUE(FormBaseName(c.tail, platform::NativeSystem(), base).ok());
    EXPECT_EQ(base.view(), c.drive) << c.tail;
#endif
  }
}

TEST(TailReadingTest, OptionWordsAndTheTextTheBaseNameIsFormedFrom) {
  constexpr TailRequest kPrune = TailRequest::kPrune;
  constexpr TailRequest kHelp = TailRequest::kHelp;
  constexpr TailRequest kVersion = TailRequest::kVersion;
  constexpr TailRequest kError = TailRequest::kUsageError;
  constexpr UsageFault kNone = UsageFault::kNone;
  constexpr UsageFault kUnknown = UsageFault::kUnknown;
  constexpr UsageFault kTwice = UsageFault::kRepeated;
  constexpr UsageFault kNotAlone = UsageFault::kNotAlone;
  struct Case {
    std::string tail;
    TailRequest request;
    bool dryRun;
    bool verbose;
    std::string baseText;  // for a usage error, the word named
    UsageFault fault = kNone;
  };
  const Case cases[] = {
      {"", kPrune, false, false, ""},
      {" \t  ", kPrune, false, false, ""},
      // Blanks and tabs at both ends go; inner ones stay in the base name.
      {" nodediff", kPrune, false, false, "nodediff"},
      {"nodediff \t ", kPrune, false, false, "nodediff"},
      {"\tnode diff\t", kPrune, false, false, "node diff"},
      {"node\tdiff", kPrune, false, false, "node\tdiff"},
      // Help and the version: exactly one of their words, in any case, as the whole tail.
      {"/?", kHelp, false, false, ""},
      {"-?", kHelp, false, false, ""},
      {"-h", kHelp, false, false, ""},
      {"-H", kHelp, false, false, ""},
      {"--HeLp", kHelp, false, false, ""},
      {" \t/?\t ", kHelp, false, false, ""},
      {"--version", kVersion, false, false, ""},
      {" --VERSION ", kVersion, false, false, ""},
      {"--help extra", kError, false, false, "--help", kNotAlone},
      {"/? nodelist", kError, false, false, "/?", kNotAlone},
      {"-n --version", kError, false, false, "--version", kNotAlone},
      // Options, in any order, any case, any of their spellings, each at most once.
      {"--dry-run", kPrune, true, false, ""},
      {"-N nodediff", kPrune, true, false, "nodediff"},
      {"/n\tnodediff ", kPrune, true, false, "nodediff"},
      {"-n\tx", kPrune, true, false, "x"},
      {"/N", kPrune, true, false, ""},
      {"--verbose", kPrune, false, true, ""},
      {"-V issues/", kPrune, false, true, "issues/"},
      {"/v -n *", kPrune, true, true, "*"},
      {"--DRY-RUN --Verbose nodelist", kPrune, true, true, "nodelist"},
      {"-n -N", kError, false, false, "-N", kTwice},
      {"--dry-run /N", kError, false, false, "/N", kTwice},
      {"-v -n --verbose", kError, false, false, "--verbose", kTwice},
      // Any other word shaped like an option is refused, as typed.
      {"--keep 3", kError, false, false, "--keep", kUnknown},
      {"--keep=3", kError, false, false, "--keep=3", kUnknown},
      {"-k", kError, false, false, "-k", kUnknown},
      {"/X", kError, false, false, "/X", kUnknown},
      {"/??", kError, false, false, "/??", kUnknown},
      {"/?*", kError, false, false, "/?*", kUnknown},
      {"/?\xc2\xa0", kError, false, false, "/?\xc2\xa0", kUnknown},
      {"/?\xa0", kError, false, false, "/?\xa0", kUnknown},
      {"--dry-run=x", kError, false, false, "--dry-run=x", kUnknown},
      {"-nv", kError, false, false, "-nv", kUnknown},
      {"-", kError, false, false, "-", kUnknown},
      {"--", kError, false, false, "--", kUnknown},
      {"-n -x nodelist", kError, false, false, "-x", kUnknown},
      {"/srv", kError, false, false, "/srv", kUnknown},
      // A path is no option: a "/" alone, or one with a further separator.
      {"/", kPrune, false, false, "/"},
      {"/srv/nodes/", kPrune, false, false, "/srv/nodes/"},
      {"/srv/nodes/nodelist", kPrune, false, false, "/srv/nodes/nodelist"},
      {"/N/", kPrune, false, false, "/N/"},
      {"/N\\x", kPrune, false, false, "/N\\x"},
      {"-n /srv/nodes/", kPrune, true, false, "/srv/nodes/"},
      {"\\?", kPrune, false, false, "\\?"},
      // From the first word that is no option on, the tail is the base name.
      {"nodelist -n", kPrune, false, false, "nodelist -n"},
      {"-n nodelist /X", kPrune, true, false, "nodelist /X"},
  };
  for (const Case& c : cases) {
    const TailReading reading = ReadCommandTail(c.tail);
    EXPECT_EQ(reading.request, c.request) << "'" << c.tail << "'";
    EXPECT_EQ(reading.fault, c.fault) << "'" << c.tail << "'";
    if (c.request == kError) {
      EXPECT_EQ(reading.word, c.baseText) << "'" << c.tail << "'";
      continue;
    }
    EXPECT_EQ(reading.dryRun, c.dryRun) << "'" << c.tail << "'";
    EXPECT_EQ(reading.verbose, c.verbose) << "'" << c.tail << "'";
    EXPECT_EQ(reading.baseText, c.baseText) << "'" << c.tail << "'";
  }
  // In a double-byte code page the second byte of a character is no separator: "/" and a
  // character whose second byte is "\\" is a word shaped like an option.
  const platform::LeadBytes shiftJis =
      platform::LeadBytes::FromTable({0x81, 0x9F, 0xE0, 0xFC, 0, 0});
  EXPECT_EQ(ReadCommandTail("/\x95\x5c", shiftJis).request, kError);
  EXPECT_EQ(ReadCommandTail("/\x95\x5c").request, kPrune);
}

// Files that a help or version tail read as a base name would reach: one-letter issues in
// the root (for /?), issues named after the words themselves, and the NODELIST series.
void AddFilesTheWordsWouldReach(FakeSystem& system) {
  system.AddFile("A.001", 1995, 5, 1, platform::kAttrArchive, "/");
  system.AddFile("B.002", 1995, 5, 8, platform::kAttrArchive, "/");
  for (const char* base : {"-A", "-H", "--HELP", "NODELIST"}) {
    system.AddFile(std::string(base) + ".001", 1995, 5, 1);
    system.AddFile(std::string(base) + ".002", 1995, 5, 8);
  }
}

TEST(RunTest, HelpAndVersionSearchNothingAndDeleteNothing) {
  for (const char* tail : {"/?", "-?", "-h", "--HELP", " /?  ", "--version"}) {
    SCOPED_TRACE(tail);
    FakeSystem system;
    AddFilesTheWordsWouldReach(system);
    const auto names = system.Names();
    EXPECT_EQ(RunTidewell(system, tail), 0);
    EXPECT_TRUE(system.patterns.empty());
    EXPECT_EQ(system.calls[FakeCall::kOpenDirectory], 0);
    EXPECT_EQ(system.calls[FakeCall::kLookUp], 0);
    EXPECT_TRUE(system.deleted.empty());
    EXPECT_EQ(system.Names(), names);
    EXPECT_EQ(system.Names("/"), (Names{"A.001", "B.002"}));
    if (std::string_view(tail) == "--version") {
      EXPECT_EQ(system.output, Banner());
    } else {
      // The banner, then the usage text, every line of it ending in CR LF.
      ASSERT_TRUE(system.output.starts_with(Banner() + "Usage: tidewell [OPTION]..."));
      EXPECT_TRUE(system.output.ends_with("The manual: man tidewell\r\n"));
    }
  }
  // The same files are within reach: read as a base name, "//?" is the root's one-letter
  // series.
  FakeSystem system;
  AddFilesTheWordsWouldReach(system);
  EXPECT_EQ(RunTidewell(system, "-n //?"), 0);
  EXPECT_EQ(system.output, Banner() + "A.001 would be deleted.\r\n" + Saved("B.002"));
}

TEST(RunTest, UsageTextFollowsTheSystemsPathRule) {
  FakeSystem system;
  textio::ConsoleWriter writer(system);
  ASSERT_TRUE(WriteUsage(system, writer).ok());
  EXPECT_NE(system.output.find("tidewell /srv/nodes/\r\n"), std::string::npos);
  EXPECT_EQ(system.output.find('\\'), std::string::npos);
  // Every line fits 80 columns with room for the cursor, and ends in CR LF.
  std::size_t start = 0;
  while (start < system.output.size()) {
    const std::size_t end = system.output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(end - start, 80u) << system.output.substr(start, end - start);
    EXPECT_EQ(system.output.substr(start, end - start).find('\n'), std::string::npos);
    start = end + 2;
  }
#ifdef _WIN32
  platform::FakeSystem output;
  textio::ConsoleWriter driveWriter(output);
  ASSERT_TRUE(WriteUsage(platform::NativeSystem(), driveWriter).ok());
  EXPECT_NE(output.output.find("tidewell C:\\NODES\\\r\n"), std::string::npos);
#endif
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
  // Blanks and tabs at the ends of the tail are no part of it; inner ones stay.
  RunTidewell(system, " \t nodediff \t ");
  EXPECT_EQ(system.patterns, (Names{"NODEDIFF.*"}));
  FakeSystem inner;
  RunTidewell(inner, "node diff\t");
  EXPECT_EQ(inner.patterns, (Names{"NODE DIFF.*"}));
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
         system.DropEntry("NODELIST.100");
         system.AddFile("NODELIST.100", 1995, 5, 9);
       }},
      {"rewritten in place",
       [](FakeSystem& system) { system.EntryNamed("NODELIST.100")->date += 8; }},
      {"same date, another file",
       [](FakeSystem& system) {
         const platform::FakeEntry old = *system.EntryNamed("NODELIST.100");
         system.DropEntry("NODELIST.100");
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
    EXPECT_EQ(system.output,
              Banner() + Saved("NODELIST.200") + Report(53, 1090) +
                  Explained("NODELIST.100 was not deleted: it is gone or is no longer the file "
                            "that was dated; nothing after it was handled."))
        << c.label;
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
      {"old, then the newest", 1990, 1999,
       Banner() + Report(53, 1090) +
           Explained("NODELIST.100 was not deleted: it is gone or is no longer the file that was "
                     "dated; nothing after it was handled.")},
      {"the newest, then old", 1999, 1990,
       Banner() + Saved("NODELIST.100") + Report(53, 1090) +
           Explained("NODELIST.100 was not deleted: it is gone or is no longer the file that was "
                     "dated; nothing after it was handled.")},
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
      system.DropEntry("NODELIST.100");
      system.AddFile("NODELIST.100", 1999, 5, 1);
    }
    return codes::kNone;
  };
  EXPECT_EQ(RunTidewell(system, ""), 1);
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.200") + Report(53, 1090) +
                               Explained("NODELIST.100 was not deleted: it is gone or is no longer "
                                         "the file that was dated; nothing after it was handled."));
  EXPECT_EQ(system.deleted, (Names{"NODELIST.100"}));
  ASSERT_NE(system.EntryNamed("NODELIST.100"), nullptr);
  EXPECT_EQ(system.EntryNamed("NODELIST.100")->date, platform::testing::DateWord(1999, 5, 1));
}

// Several series, a wildcard, a tie on the newest day and files that are no issues.
void AddMixedIssues(FakeSystem& system) {
  system.AddFile("NODELIST.123", 1995, 5, 1);
  system.AddFile("README.1ST", 1995, 4, 1);
  system.AddFile("NODEDIFF.130", 1995, 5, 8);
  system.AddFile("NODELIST.ZIP", 1995, 4, 1);
  system.AddFile("GAME.1UP", 1995, 5, 2);
  system.AddFile("NODELIST.130", 1995, 5, 8);
  system.AddFile("NODEDIFF.123", 1995, 5, 1);
}

TEST(RunTest, DryRunReportsWhatARealRunDeletesInItsOrderAndDeletesNothing) {
  for (const char* base : {"*", "nodelist", "issues/"}) {
    SCOPED_TRACE(base);
    const bool inIssues = std::string_view(base) == "issues/";
    FakeSystem dry;
    FakeSystem real;
    for (FakeSystem* system : {&dry, &real}) {
      if (inIssues) system->MakeDirectory("issues");
      AddMixedIssues(*system);
      if (inIssues) {
        for (const std::string& name : system->Names()) {
          if (name == "issues") continue;
          const platform::FakeEntry entry = *system->EntryNamed(name);
          system->DropEntry(name);
          system->AddEntry(entry, "issues");
        }
      }
    }
    const Names before = dry.Names(inIssues ? "issues" : "");

    EXPECT_EQ(RunTidewell(dry, std::string("--dry-run ") + base), 0);
    EXPECT_EQ(RunTidewell(real, base), 0);

    EXPECT_TRUE(dry.deleted.empty());
    EXPECT_EQ(dry.Names(inIssues ? "issues" : ""), before);
    // The dry run's lines are the real run's, each deletion in its place as a line.
    std::string expected = Banner();
    std::size_t nextDeleted = 0;
    for (const std::string& name : before) {
      if (nextDeleted < real.deleted.size() && real.deleted[nextDeleted] == name) {
        expected += name + " would be deleted.\r\n";
        ++nextDeleted;
      } else if (real.output.find(Saved(name)) != std::string::npos) {
        expected += Saved(name);
      }
    }
    EXPECT_EQ(nextDeleted, real.deleted.size());
    EXPECT_EQ(dry.output, expected);
    EXPECT_FALSE(real.deleted.empty());
  }
  // With the wildcard every numbered file competes, README.1ST and GAME.1UP included.
  FakeSystem system;
  AddMixedIssues(system);
  RunTidewell(system, "-n *");
  EXPECT_EQ(system.output, Banner() + "NODELIST.123 would be deleted.\r\n" +
                               "README.1ST would be deleted.\r\n" + Saved("NODEDIFF.130") +
                               "GAME.1UP would be deleted.\r\n" + Saved("NODELIST.130") +
                               "NODEDIFF.123 would be deleted.\r\n");
}

TEST(RunTest, DryRunReportsFailuresAsARealRunDoes) {
  struct Case {
    const char* label;
    std::function<void(FakeSystem&)> setUp;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"suffix too large mid-scan",
       [](FakeSystem& system) {
         system.AddFile("NODELIST.100", 1995, 5, 1);
         system.AddFile("NODELIST.1E9", 1995, 5, 2);
         system.AddFile("NODELIST.101", 1995, 5, 8);
       },
       1,
       Banner() + Report(6, 0) +
           Explained("The suffix of NODELIST.1E9 could not be read: it is a number too large; "
                     "nothing was deleted.")},
      {"disk not ready mid-scan",
       [](FakeSystem& system) {
         system.AddFile("NODELIST.100", 1995, 5, 1);
         system.AddFile("NODELIST.101", 1995, 5, 8);
         int steps = 0;
         system.hook = [steps](FakeCall call, std::string_view) mutable {
           return call == FakeCall::kNextEntry && ++steps == 2 ? codes::kDiskNotReady
                                                               : codes::kNone;
         };
       },
       1,
       Banner() + Report(71, 0) +
           Explained("The search for NODELIST.* failed: the disk is not ready; nothing was "
                     "deleted.")},
      {"no files", [](FakeSystem& system) { system.AddFile("NODEDIFF.100", 1995, 5, 1); }, 0,
       Banner() + NoFiles()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSystem dry;
    c.setUp(dry);
    const Names before = dry.Names();
    EXPECT_EQ(RunTidewell(dry, "--dry-run"), c.status);
    EXPECT_EQ(dry.output, c.output);
    EXPECT_EQ(dry.Names(), before);
    FakeSystem real;
    c.setUp(real);
    EXPECT_EQ(RunTidewell(real, ""), c.status);
    EXPECT_EQ(real.output, c.output);
  }
}

// A refusal the dry run can see (a read-only issue, a directory or volume that refuses the
// removal) stops it at the row where the real run stops, with the same report and status;
// the rows before it are listed as the real run deletes them.
TEST(RunTest, DryRunStopsWhereTheRealRunStops) {
  struct Case {
    std::string label;
    std::uint8_t attributes;  // of NODELIST.101, the second of three
    FailureCode hooked;       // a refusal the host gives for NODELIST.101, or kNone
    int code;
    std::string why;  // the explanation's reason
  };
  const Case cases[] = {
      {"ReadOnly", platform::kAttrArchive | platform::kAttrReadOnly, codes::kNone, 75,
       "it is read-only, or no ordinary file"},
      {"DirectoryRefuses", platform::kAttrArchive, codes::kPathFileAccessError, 75,
       "it is read-only, or no ordinary file"},
      {"ReadOnlyVolume", platform::kAttrArchive, codes::kPermissionDenied, 70,
       "it is locked or in use, or the disk is write-protected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSystem dry;
    FakeSystem real;
    for (FakeSystem* system : {&dry, &real}) {
      system->AddFile("NODELIST.100", 1995, 5, 1);
      system->AddFile("NODELIST.101", 1995, 5, 2);
      system->AddFile("NODELIST.102", 1995, 5, 8);
      system->EntryNamed("NODELIST.101")->attributes = c.attributes;
    }
    if (c.hooked != codes::kNone) {
      dry.hook = FailOnce(FakeCall::kCheckRemoval, c.hooked, "NODELIST.101");
      real.hook = FailOnce(FakeCall::kRemove, c.hooked, "NODELIST.101");
    }
    // Both name the file the real run would stop at, for the same reason.
    const std::string explained =
        Explained("NODELIST.101 was not deleted: " + c.why + "; nothing after it was handled.");
    EXPECT_EQ(RunTidewell(dry, "-n"), 1);
    EXPECT_EQ(dry.output,
              Banner() + "NODELIST.100 would be deleted.\r\n" + Report(c.code, 1090) + explained);
    EXPECT_TRUE(dry.deleted.empty());
    EXPECT_EQ(RunTidewell(real, ""), 1);
    EXPECT_EQ(real.output, Banner() + Report(c.code, 1090) + explained);
    EXPECT_EQ(real.deleted, (Names{"NODELIST.100"}));
  }
}

// With --verbose each deletion is reported after it was made, in table order with the saved
// lines; a dry run's lines stay as they are.
TEST(RunTest, VerboseNamesEachDeletion) {
  const auto fill = [](FakeSystem& system) {
    system.AddFile("NODELIST.100", 1995, 5, 1);
    system.AddFile("NODELIST.102", 1995, 5, 8);
    system.AddFile("NODELIST.101", 1995, 5, 2);
    system.AddFile("NODELIST.103", 1995, 5, 8);
  };
  FakeSystem real;
  fill(real);
  std::string seenAtSecondDeletion;
  real.hook = [&](FakeCall call, std::string_view name) {
    if (call == FakeCall::kRemove && name == "NODELIST.101") seenAtSecondDeletion = real.output;
    return codes::kNone;
  };
  EXPECT_EQ(RunTidewell(real, "-v"), 0);
  EXPECT_EQ(real.output, Banner() + "NODELIST.100 deleted.\r\n" + Saved("NODELIST.102") +
                             "NODELIST.101 deleted.\r\n" + Saved("NODELIST.103"));
  // The line follows the deletion, never comes before it.
  EXPECT_EQ(seenAtSecondDeletion, Banner() + "NODELIST.100 deleted.\r\n" + Saved("NODELIST.102"));
  EXPECT_EQ(real.deleted, (Names{"NODELIST.100", "NODELIST.101"}));

  FakeSystem dry;
  fill(dry);
  EXPECT_EQ(RunTidewell(dry, "/V /N"), 0);
  EXPECT_EQ(dry.output, Banner() + "NODELIST.100 would be deleted.\r\n" + Saved("NODELIST.102") +
                            "NODELIST.101 would be deleted.\r\n" + Saved("NODELIST.103"));

  // A refused deletion has no line of its own: the report follows the last one made.
  FakeSystem refused;
  fill(refused);
  refused.EntryNamed("NODELIST.101")->attributes |= platform::kAttrReadOnly;
  EXPECT_EQ(RunTidewell(refused, "--verbose"), 1);
  EXPECT_EQ(refused.output,
            Banner() + "NODELIST.100 deleted.\r\n" + Saved("NODELIST.102") + Report(75, 1090) +
                Explained("NODELIST.101 was not deleted: it is read-only, or no ordinary file; "
                          "nothing after it was handled."));
}

// A word shaped like an option that is none here: the banner, the word, the usage text,
// status 2, and no search.
TEST(RunTest, UsageErrorNamesTheWordAndSearchesNothing) {
  FakeSystem usage;
  textio::ConsoleWriter writer(usage);
  ASSERT_TRUE(WriteUsage(usage, writer).ok());
  struct Case {
    std::string tail;
    std::string line;
  };
  const Case cases[] = {
      {"-k 3", "Unknown option: -k"},
      {"  /?? ", "Unknown option: /??"},
      {"-n -n", "Option given twice: -n"},
      {"-v /v nodelist", "Option given twice: /v"},
      {"--help nodelist", "Option --help goes alone, without other words."},
      // Control characters of the word are shown, not acted on.
      {"-\x1b[2J\a", "Unknown option: -?[2J?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    FakeSystem system;
    AddFilesTheWordsWouldReach(system);
    const auto names = system.Names();
    EXPECT_EQ(RunTidewell(system, c.tail), 2);
    EXPECT_EQ(system.output, Banner() + c.line + "\r\n" + usage.output);
    EXPECT_TRUE(system.patterns.empty());
    EXPECT_EQ(system.calls[FakeCall::kOpenDirectory], 0);
    EXPECT_EQ(system.Names(), names);
  }
}

// A name part that names a directory, as typed or upper-cased ("." and ".." included), is
// refused with a line that says how to name the issues in it; nothing is searched. With its
// closing separator, with wildcards, or naming a file, it is a base name as before.
TEST(RunTest, NamePartThatNamesADirectoryIsRefused) {
  struct Case {
    std::string tail;
    std::string line;  // empty: a run as before
  };
  const Case cases[] = {
      {"nodelist", "nodelist is a directory; for the issues in it write nodelist/"},
      {"issues", "issues is a directory; for the issues in it write issues/"},
      {"-n Issues", "Issues is a directory; for the issues in it write Issues/"},
      {"/srv/nodes", "/srv/nodes is a directory; for the issues in it write /srv/nodes/"},
      {".", ". is a directory; for the issues in it write ./"},
      {"..", ".. is a directory; for the issues in it write ../"},
      {"ISSUES/..", "ISSUES/.. is a directory; for the issues in it write ISSUES/../"},
      {"NODEDIFF", ""},
      {"issues/", ""},
      {"issue?", ""},
      {"nodelis*", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    FakeSystem system;
    system.MakeDirectory("nodelist");
    system.MakeDirectory("ISSUES");
    system.MakeDirectory("/srv");
    system.MakeDirectory("/srv/nodes");
    system.AddFile("NODELIST.100", 1995, 5, 1);
    system.AddFile("NODELIST.101", 1995, 5, 8);
    system.AddFile("NODEDIFF", 1995, 5, 8);
    const int status = RunTidewell(system, c.tail);
    if (c.line.empty()) {
      EXPECT_FALSE(system.patterns.empty());
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(system.output, Banner() + c.line + "\r\n");
    EXPECT_TRUE(system.patterns.empty());
    EXPECT_TRUE(system.deleted.empty());
  }
  // A failure of the look-up is reported as a failure of the scan would be.
  FakeSystem failing;
  failing.hook = FailOnce(FakeCall::kNamesDirectory, codes::kDeviceIoError);
  EXPECT_EQ(RunTidewell(failing, "nodelist"), 1);
  EXPECT_EQ(failing.output, Banner() + Report(57, 0) +
                                Explained("The search for NODELIST failed: the device reported "
                                          "an error reading or writing; nothing was deleted."));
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

TEST(RunTest, DirectoryAloneIsItsNodelistSeries) {
  FakeSystem system;
  system.AddFile("NODELIST.100", 1995, 5, 1, platform::kAttrArchive, "issues");
  system.AddFile("NODELIST.101", 1995, 5, 8, platform::kAttrArchive, "issues");
  system.AddFile("NODEDIFF.100", 1995, 5, 1, platform::kAttrArchive, "issues");
  system.AddFile("NODELIST.100", 1995, 5, 1);
  EXPECT_EQ(RunTidewell(system, "issues/"), 0);
  EXPECT_EQ(system.patterns, (Names{"issues/NODELIST.*"}));
  EXPECT_EQ(system.output, Banner() + Saved("NODELIST.101"));
  EXPECT_EQ(system.Names("issues"), (Names{"NODELIST.101", "NODEDIFF.100"}));
  EXPECT_EQ(system.Names(), (Names{"NODELIST.100"}));
}

// A directory part that names no directory is a mistake, which the run reports after the
// no-files report, with status 1; an existing directory without issues stays a quiet end.
TEST(RunTest, MissingDirectoryIsNamedAndEndsWithStatusOne) {
  FakeSystem system;
  system.MakeDirectory("empty");
  EXPECT_EQ(RunTidewell(system, "nowhere/nodelist"), 1);
  EXPECT_EQ(system.output, Banner() + NoFiles() + "The directory nowhere/ does not exist.\r\n");

  FakeSystem existing;
  existing.MakeDirectory("empty");
  EXPECT_EQ(RunTidewell(existing, "empty/"), 0);
  EXPECT_EQ(existing.output, Banner() + NoFiles());

  FakeSystem gone;
  gone.currentDirectory = "removed";
  EXPECT_EQ(RunTidewell(gone, ""), 1);
  EXPECT_EQ(gone.output, Banner() + NoFiles() + "The current directory does not exist.\r\n");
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
