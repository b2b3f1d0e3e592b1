// Help and version tails: the banner and the usage text, or the banner alone, exit
// status 0, and no search at all: no file is deleted where the user stands, nor in the
// root that "/?" would name if it were read as a base name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

// Issues that each word would reach if it were read as a base name where the user stands
// ("-h" the -H series, "-?" every two-character one starting with "-", "--help" the
// --HELP series), and the NODELIST series that an empty base name would reach.
void MakeIssuesTheWordsWouldReach(const std::filesystem::path& dir) {
  for (const char* base : {"-A", "-H", "--HELP", "NODELIST"}) {
    MakeFile(dir / (std::string(base) + ".001"), {2024, 5, 1});
    MakeFile(dir / (std::string(base) + ".002"), {2024, 5, 8});
  }
}

// One-letter issues, the series "/?" names in the root when it is read as a base name.
void MakeOneLetterIssues(const std::filesystem::path& dir) {
  MakeFile(dir / "A.001", {2024, 5, 1});
  MakeFile(dir / "B.002", {2024, 5, 8});
  MakeFile(dir / "X.003", {2024, 5, 2});
}

struct HelpCase {
  std::string label;
  std::vector<std::string> args;
  bool help;  // the usage text follows the banner; otherwise the banner alone
};

// Names the case in failure messages.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.label; }

class HelpTailTest : public E2eTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTailTest, WritesTheTextAndTouchesNoFile) {
  const HelpCase& c = GetParam();
  // A Windows program gets the command line as typed: a blank or empty argument reaches it
  // in quotes, which are part of the tail.
  for (const std::string& arg : c.args) {
    if (arg.empty() || arg.find(' ') != std::string::npos) {
      if (HasDrives() && !OnDos()) GTEST_SKIP() << "a blank argument reaches wine's program quoted";
    }
  }
  MakeIssuesTheWordsWouldReach(dir_.path());
  MakeOneLetterIssues(dir_.path());
  const std::set<std::string> before = Entries(dir_.path());

  RunResult run = RunTidewell(dir_.path(), c.args);

  EXPECT_EQ(run.out, std::string(kBanner) + (c.help ? Usage() : ""));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, HelpTailTest,
    ::testing::Values(
        HelpCase{"SlashQuestionMark", {"/?"}, true}, HelpCase{"DashQuestionMark", {"-?"}, true},
        HelpCase{"DashH", {"-h"}, true}, HelpCase{"DashUpperH", {"-H"}, true},
        HelpCase{"DoubleDashHelp", {"--help"}, true},
        HelpCase{"DoubleDashUpperHelp", {"--HELP"}, true},
        // The arguments "" and "/?" join to " /?", whose leading blank goes.
        HelpCase{"LeadingBlank", {"", "/?"}, true}, HelpCase{"TrailingBlanks", {"/?  "}, true},
        HelpCase{"Version", {"--version"}, false}, HelpCase{"UpperVersion", {"--VERSION"}, false}),
    [](const ::testing::TestParamInfo<HelpCase>& info) { return info.param.label; });

// On a build with drives "/" and "\" name the root of the current drive, so "/?" read as
// a base name is the root's one-letter series: the run is given a root of the test's own,
// from a directory under it, as a user who types /? in C:\ISSUES. A dry run of "\?" there
// shows that the root's issues are within reach.
TEST_F(E2eTest, HelpLeavesTheDriveRootAlone) {
  if (!HasDrives()) GTEST_SKIP() << "Linux has no drives (HelpOpensNoDirectory covers it)";
  MakeOneLetterIssues(dir_.path());
  std::filesystem::create_directory(dir_ / "ISSUES");
  MakeIssuesTheWordsWouldReach(dir_ / "ISSUES");
  const std::set<std::string> root = Entries(dir_.path());
  const std::set<std::string> issues = Entries(dir_ / "ISSUES");
  RunOptions options;
  options.cwd = dir_ / "ISSUES";
  options.driveRoot = dir_.path();

  for (const char* tail : {"/?", "-?", "--help", "--version"}) {
    SCOPED_TRACE(tail);
    options.args = {tail};
    RunResult run = RunWith(options);
    EXPECT_EQ(run.out,
              std::string(kBanner) + (std::string_view(tail) == "--version" ? "" : Usage()));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(dir_.path()), root);
    EXPECT_EQ(Entries(dir_ / "ISSUES"), issues);
  }

  options.args = {"-n", "\\?"};
  RunResult run = RunWith(options);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "A.001 would be deleted.\r\nB.002 saved.\r\nX.003 would be deleted.\r\n");
  EXPECT_EQ(Entries(dir_.path()), root);
}

// The lines of a system-call trace that read or change a directory: opening one, reading
// its entries, removing an entry.
std::vector<std::string> DirectoryCalls(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) {
    for (const char* sign : {"O_DIRECTORY", "getdents", "unlink", "rmdir"}) {
      if (line.find(sign) != std::string::npos) {
        calls.push_back(line);
        break;
      }
    }
  }
  return calls;
}

// On Linux "/" is the machine's root, where a test puts nothing: the system calls show
// that help and version open no directory at all, the root included, while the dry run
// of "//?" (what "/?" read as a base name would do) opens the root.
TEST_F(E2eTest, HelpOpensNoDirectory) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  MakeIssuesTheWordsWouldReach(dir_.path());
  const std::set<std::string> before = Entries(dir_.path());
  TempDir traces;
  RunOptions options;
  options.cwd = dir_.path();
  // LeakSanitizer cannot work under ptrace; the sanitizer build's other runs look for leaks.
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const auto traced = [&](const std::vector<std::string>& args) {
    const std::filesystem::path trace = traces / "trace";
    options.tracer = {"strace", "-f",
                      "-o",     trace.string(),
                      "-e",     "trace=open,openat,getdents,getdents64,unlink,unlinkat,rmdir"};
    options.args = args;
    const RunResult run = RunWith(options);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    return DirectoryCalls(trace);
  };

  for (const char* tail : {"/?", "-?", "-h", "--help", "--version"}) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(traced({tail}), std::vector<std::string>{});
    EXPECT_EQ(Entries(dir_.path()), before);
  }
  const std::vector<std::string> dryRun = traced({"-n", "//?"});
  ASSERT_FALSE(dryRun.empty());
  EXPECT_NE(dryRun.front().find("\"//\""), std::string::npos) << dryRun.front();
}

}  // namespace
}  // namespace tidewell::e2e
