// How a command tail is read, as users type it: option words in any order and spelling,
// words that look like options and are none (a usage error that searches nothing and
// deletes nothing), blanks and tabs at its ends, a name part that names a directory, and a
// directory that does not exist.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

// What a run writes for each issue of the fixture, after its name.
constexpr std::string_view kSaved = " saved.";
constexpr std::string_view kDeleted = " deleted.";
constexpr std::string_view kWouldBe = " would be deleted.";

// The separator of the build's own path syntax.
std::string Separator() { return HasDrives() ? "\\" : "/"; }

// A no-break space after "/?", in the code page the build reads its tail in: UTF-8 on
// Linux; on Windows and MS-DOS the console's OEM code page, 437 or 850 (FFh in both), into
// which the Windows build turns its command line.
struct TypedText {
  std::string given;
  std::string named;
};
TypedText HelpWithNoBreakSpace() {
  if (OnDos()) return {"/?\xff", "/?\xff"};
  if (HasDrives()) return {"/?\xc2\xa0", "/?\xff"};
  return {"/?\xc2\xa0", "/?\xc2\xa0"};
}

struct TailCase {
  std::string label;
  std::vector<std::string> args;
  // For a run: what it writes after each issue's name that it reports, and which it
  // deletes. For a usage error: empty, with `refused` the line that names the word.
  std::map<std::string, std::string_view> lines;
  std::set<std::string> deleted;
  std::string refused;
  bool blanksInArguments = false;  // a Windows program would get them in quotes
};

// Names the case in failure messages.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.label; }

class TailTableTest : public E2eTest, public ::testing::WithParamInterface<TailCase> {};

// Two series side by side, and files that a slip read as a base name would reach where the
// user stands: an -X series (for "-k", "-"), a --KEEP series, one-letter issues (for "/??"
// on a build with drives, where "/" is the current drive's root, which is this directory's
// parent only in name).
TEST_P(TailTableTest, ReadsTheTailAsTyped) {
  const TailCase& c = GetParam();
  if (c.blanksInArguments && HasDrives() && !OnDos()) {
    GTEST_SKIP() << "a Windows program gets an argument with blanks in quotes";
  }
  for (const char* base : {"NODELIST", "NODEDIFF", "-K", "-"}) {
    MakeFile(dir_ / (std::string(base) + ".100"), {2024, 5, 1});
    MakeFile(dir_ / (std::string(base) + ".200"), {2024, 5, 8});
  }
  MakeFile(dir_ / "X.100", {2024, 5, 1});
  MakeFile(dir_ / "X.200", {2024, 5, 8});
  std::set<std::string> left = Entries(dir_.path());
  for (const std::string& name : c.deleted) left.erase(name);
  std::string expected(kBanner);
  if (c.refused.empty()) {
    for (const std::string& name : ReaddirOrder(dir_.path())) {
      if (const auto line = c.lines.find(name); line != c.lines.end() && !line->second.empty()) {
        expected += name + std::string(line->second) + "\r\n";
      }
    }
  } else {
    expected += c.refused + "\r\n" + Usage();
  }

  RunResult run = RunTidewell(dir_.path(), c.args);

  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, c.refused.empty() ? 0 : 2) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), left);
}

// The lines of a run over NODELIST (or NODEDIFF): the older issue with `older` after it
// (none when empty), the newer one saved.
std::map<std::string, std::string_view> Lines(const std::string& base, std::string_view older) {
  return {{base + ".100", older}, {base + ".200", kSaved}};
}

INSTANTIATE_TEST_SUITE_P(
    Tails, TailTableTest,
    ::testing::Values(
        TailCase{"DryRunLong", {"--dry-run", "nodediff"}, Lines("NODEDIFF", kWouldBe), {}, ""},
        TailCase{"DryRunSlashN", {"/N", "nodediff"}, Lines("NODEDIFF", kWouldBe), {}, ""},
        TailCase{"DryRunSlashLowerN", {"/n"}, Lines("NODELIST", kWouldBe), {}, ""},
        TailCase{"Verbose", {"-v"}, Lines("NODELIST", kDeleted), {"NODELIST.100"}, ""},
        TailCase{
            "VerboseSlashV", {"/V", "nodediff"}, Lines("NODEDIFF", kDeleted), {"NODEDIFF.100"}, ""},
        TailCase{
            "VerboseLongUpper", {"--VERBOSE"}, Lines("NODELIST", kDeleted), {"NODELIST.100"}, ""},
        // A dry run is the same with --verbose: it deletes nothing to report.
        TailCase{"VerboseDryRun", {"-v", "-n"}, Lines("NODELIST", kWouldBe), {}, ""},
        TailCase{
            "DryRunVerboseSlashes", {"/n", "/v", "nodediff"}, Lines("NODEDIFF", kWouldBe), {}, ""},
        // Blanks and tabs at the end of the tail are no part of the base name.
        TailCase{
            "TrailingBlanks", {"nodediff   "}, Lines("NODEDIFF", {}), {"NODEDIFF.100"}, "", true},
        TailCase{"TrailingTab", {"nodediff\t"}, Lines("NODEDIFF", {}), {"NODEDIFF.100"}, "", true},
        TailCase{"TabAfterOption", {"-n\tnodediff\t"}, Lines("NODEDIFF", kWouldBe), {}, "", true},
        // Words that look like options and are none: "-v" was once a base name.
        TailCase{"UnknownShort", {"-k"}, {}, {}, "Unknown option: -k"},
        TailCase{"UnknownWithValue", {"--keep", "3"}, {}, {}, "Unknown option: --keep"},
        TailCase{"UnknownJoinedValue", {"--keep=3"}, {}, {}, "Unknown option: --keep=3"},
        TailCase{"DryRunWithValue", {"--dry-run=x"}, {}, {}, "Unknown option: --dry-run=x"},
        TailCase{"UnknownSlash", {"/X"}, {}, {}, "Unknown option: /X"},
        TailCase{"HelpSlip", {"/??"}, {}, {}, "Unknown option: /??"},
        TailCase{"HelpSlipWildcard", {"/?*"}, {}, {}, "Unknown option: /?*"},
        TailCase{"HelpWithNoBreakSpace",
                 {HelpWithNoBreakSpace().given},
                 {},
                 {},
                 "Unknown option: " + HelpWithNoBreakSpace().named},
        TailCase{"DashAlone", {"-"}, {}, {}, "Unknown option: -"},
        TailCase{"UnknownAfterOption", {"-n", "-k", "nodediff"}, {}, {}, "Unknown option: -k"},
        TailCase{"DryRunTwice", {"-n", "--dry-run"}, {}, {}, "Option given twice: --dry-run"},
        TailCase{"VerboseTwice", {"/V", "-v"}, {}, {}, "Option given twice: -v"},
        TailCase{"HelpWithBaseName",
                 {"--help", "nodediff"},
                 {},
                 {},
                 "Option --help goes alone, without other words."},
        TailCase{"VersionAfterOption",
                 {"-v", "--version"},
                 {},
                 {},
                 "Option --version goes alone, without other words."}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return info.param.label; });

// The parent's own issues, and the series that a directory's name would name there: a run
// that read the name of a directory as a base name would prune the parent's NODELIST
// series and leave the directory's issues alone.
class DirectoryNameTest : public E2eTest {
 protected:
  void MakeIssues(const std::filesystem::path& dir) {
    MakeFile(dir / "NODELIST.360", {2024, 5, 8});
    MakeFile(dir / "NODELIST.361", {2024, 5, 1});
  }
  // Runs with the tail and expects the refusal that names `typed` as a directory.
  void ExpectRefused(const std::vector<std::string>& args, const std::string& typed,
                     const std::filesystem::path& cwd) {
    const std::set<std::string> here = Entries(cwd);
    RunResult run = RunTidewell(cwd, args);
    EXPECT_EQ(run.out, std::string(kBanner) + typed +
                           " is a directory; for the issues in it write " + typed + Separator() +
                           "\r\n");
    EXPECT_EQ(run.exit_code, 2) << Describe(run);
    EXPECT_EQ(Entries(cwd), here);
  }
};

// The name of a directory without its closing separator, as typed and upper-cased: the
// run is refused, and nothing goes, neither here nor in the directory.
TEST_F(DirectoryNameTest, NameOfADirectoryIsRefused) {
  MakeIssues(dir_.path());
  MakeSubdir(dir_ / "NODELIST", {2024, 5, 1});
  MakeIssues(dir_ / "NODELIST");
  const std::set<std::string> inside = Entries(dir_ / "NODELIST");
  // Upper-cased to find it on a system that tells case apart; as typed on the others.
  ExpectRefused({"nodelist"}, "nodelist", dir_.path());
  ExpectRefused({"-n", "NODELIST"}, "NODELIST", dir_.path());
  // An absolute path: under wine the run's current drive is the Linux root's.
  if (!OnDos()) {
    ExpectRefused({"-v", (dir_ / "NODELIST").string()}, (dir_ / "NODELIST").string(), dir_.path());
  }
  ExpectRefused({"."}, ".", dir_ / "NODELIST");
  ExpectRefused({".."}, "..", dir_ / "NODELIST");
  EXPECT_EQ(Entries(dir_ / "NODELIST"), inside);
  // A longer name is another name, though MS-DOS would cut it down to the directory's.
  RunResult longer = RunTidewell(dir_.path(), {"nodelistx"});
  EXPECT_EQ(longer.out, std::string(kBanner) + std::string(kNoFiles));
  EXPECT_EQ(longer.exit_code, 0) << Describe(longer);
  // With its closing separator, the directory's issues are pruned, and the parent's stay.
  RunResult run = RunTidewell(dir_.path(), {"NODELIST" + Separator()});
  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.360 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_ / "NODELIST"), (std::set<std::string>{"NODELIST.360"}));
  EXPECT_EQ(Entries(dir_.path()),
            (std::set<std::string>{"NODELIST", "NODELIST.360", "NODELIST.361"}));
}

// On a system that tells case apart a directory is found as typed too: a lower-case one.
TEST_F(DirectoryNameTest, LowerCaseDirectoryIsFoundAsTyped) {
  TIDEWELL_SKIP_ON_DOS(DosLimit::kFatNames);
  MakeIssues(dir_.path());
  MakeSubdir(dir_ / "nodes", {2024, 5, 1});
  ExpectRefused({"nodes"}, "nodes", dir_.path());
  // A name with wildcards names a series, never a directory.
  RunResult run = RunTidewell(dir_.path(), {"-n", "node*"});
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
}

// A directory part that names no directory: no issue was there to find, and the run says
// which directory is missing, with status 1.
TEST_F(E2eTest, MissingDirectoryIsNamed) {
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  const std::string missing = "NODES" + Separator();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{missing}, {"-n", missing + "nodelist"}, {"-v", missing}}) {
    SCOPED_TRACE(args.back());
    RunResult run = RunTidewell(dir_.path(), args);
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles) + "The directory " + missing +
                           " does not exist.\r\n");
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
  }
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
}

// The bytes of a verbose run: each deletion's line right after it, in table order with the
// saved lines, every line ending in CR LF.
TEST_F(E2eTest, VerboseOutputBytes) {
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.101", {2024, 5, 8});
  MakeFile(dir_ / "NODELIST.102", {2024, 5, 2});
  std::string expected(kBanner);
  for (const std::string& name : ReaddirOrder(dir_.path())) {
    expected += name + (name == "NODELIST.101" ? " saved.\r\n" : " deleted.\r\n");
  }
  RunResult run = RunTidewell(dir_.path(), {"--verbose"});
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.101"}));
}

// A read-only older issue stops the dry run where it stops the real run, with the same
// report and status; what the dry run lists before it is what the real run deletes.
TEST_F(E2eTest, DryRunStopsAtAReadOnlyIssueAsTheRealRunDoes) {
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.101", {2024, 5, 2});
  MakeFile(dir_ / "NODELIST.102", {2024, 5, 3});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  MakeReadOnly(dir_ / "NODELIST.101");
  std::string before;
  std::set<std::string> deletedBefore;
  for (const std::string& name : ReaddirOrder(dir_.path())) {
    if (name == "NODELIST.101") break;
    if (name == "NODELIST.200") {
      before += name + " saved.\r\n";
    } else {
      deletedBefore.insert(name);
      before += name + " would be deleted.\r\n";
    }
  }
  const std::set<std::string> all = Entries(dir_.path());

  RunResult dry = RunTidewell(dir_.path(), {"-n"});
  EXPECT_EQ(dry.out, std::string(kBanner) + before + std::string(kReport75At1090) +
                         ReadOnlyExplained("NODELIST.101"));
  EXPECT_EQ(dry.exit_code, 1) << Describe(dry);
  EXPECT_EQ(Entries(dir_.path()), all);

  RunResult real = RunTidewell(dir_.path(), {});
  EXPECT_EQ(real.exit_code, 1) << Describe(real);
  std::string saved = before;
  for (const std::string& name : deletedBefore) {
    const std::string line = name + " would be deleted.\r\n";
    saved.erase(saved.find(line), line.size());
  }
  EXPECT_EQ(real.out, std::string(kBanner) + saved + std::string(kReport75At1090) +
                          ReadOnlyExplained("NODELIST.101"));
  std::set<std::string> left = all;
  for (const std::string& name : deletedBefore) left.erase(name);
  EXPECT_EQ(Entries(dir_.path()), left);
}

// A directory whose entries the user may not remove: one the user may not write, and one
// with the sticky bit whose issues belong to another user. The dry run stops at the first
// issue it would delete, with the report the real run gives there, and nothing goes. Run as
// root, the program runs as nobody (through setpriv), for whom root's files are another's.
TEST_F(E2eTest, DryRunStopsWhereTheDirectoryRefusesTheRemoval) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  const bool root = ::geteuid() == 0;
  if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs setpriv to run as another user than root";
  }
  namespace fs = std::filesystem;
  struct Case {
    std::string label;
    fs::perms mode;
    bool needsRoot;
    std::string why;  // the system's words for the refusal
  };
  const Case cases[] = {
      {"NotWritable",
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
       false, "Permission denied"},
      {"StickyAndAnothersIssues", fs::perms::all | fs::perms::sticky_bit, true,
       "Operation not permitted"},
  };
  fs::permissions(dir_.path(), fs::perms::all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsRoot && !root) continue;  // only root can make another user's files
    const fs::path nodes = dir_ / c.label;
    fs::create_directory(nodes);
    MakeFile(nodes / "NODELIST.100", {2024, 5, 1});
    MakeFile(nodes / "NODELIST.200", {2024, 5, 8});
    fs::permissions(nodes, c.mode);
    std::string saved;
    for (const std::string& name : ReaddirOrder(nodes)) {
      if (name == "NODELIST.100") break;
      saved += name + " saved.\r\n";
    }
    RunOptions options;
    options.cwd = dir_.path();
    if (root) {
      options.tracer = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    options.args = {"-n", c.label + "/"};
    const RunResult dry = RunWith(options);
    options.args = {c.label + "/"};
    const RunResult real = RunWith(options);
    fs::permissions(nodes, fs::perms::all);
    EXPECT_EQ(dry.out, std::string(kBanner) + saved + std::string(kReport75At1090) +
                           "NODELIST.100 was not deleted: the system refused to delete it (" +
                           c.why + "); nothing after it was handled.\r\n");
    EXPECT_EQ(dry.exit_code, 1) << Describe(dry);
    EXPECT_EQ(real.out, dry.out);
    EXPECT_EQ(real.exit_code, 1) << Describe(real);
    EXPECT_EQ(Entries(nodes), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
  }
}

// The path of the binary under test as the Windows build sees it: wine's drive Z: is the
// root of the Linux file system.
std::string WindowsPathOf(const std::filesystem::path& path) {
  std::string text = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// The binary under test: TIDEWELL_BINARY when set (the Windows or MS-DOS build), else the
// one built with the suite.
std::filesystem::path BinaryUnderTest() {
  const char* binary = std::getenv("TIDEWELL_BINARY");
  return binary != nullptr && *binary != '\0' ? binary : TIDEWELL_BINARY;
}

// cmd.exe keeps the blanks before a redirection in the tail it hands the program, as it
// keeps those at the end of a batch line: "tidewell nodediff > prune.log" is the tail
// " nodediff ". Each such line prunes its series; the statuses come back through files.
TEST_F(E2eTest, CmdLinesWithRedirectionsPruneTheirSeries) {
  TIDEWELL_SKIP_UNLESS_WINDOWS();
  for (const char* base : {"NODELIST", "NODEDIFF"}) {
    MakeFile(dir_ / (std::string(base) + ".100"), {2024, 5, 1});
    MakeFile(dir_ / (std::string(base) + ".200"), {2024, 5, 8});
  }
  TempDir work;
  const std::string program = "\"" + WindowsPathOf(BinaryUnderTest()) + "\"";
  const auto out = [&](int n) { return work / ("out" + std::to_string(n) + ".txt"); };
  const auto level = [&](int n) { return work / ("level" + std::to_string(n) + ".txt"); };
  const std::vector<std::string> commands = {
      program + " -n nodediff > \"" + WindowsPathOf(out(1)) + "\"",
      program + " nodediff  \t> \"" + WindowsPathOf(out(2)) + "\"",
      program + " -v nodelist 2>NUL >\"" + WindowsPathOf(out(3)) + "\"",
      program + " /?? > \"" + WindowsPathOf(out(4)) + "\"",
  };
  std::string batch = "@echo off\r\n";
  for (std::size_t i = 0; i < commands.size(); ++i) {
    batch += commands[i] + "\r\n";
    // The redirection first: "echo 2>file" would redirect standard error.
    batch += ">\"" + WindowsPathOf(level(static_cast<int>(i) + 1)) + "\" echo %ERRORLEVEL%\r\n";
  }
  std::ofstream(work / "T.BAT", std::ios::binary) << batch;
  RunOptions options;
  options.cwd = dir_.path();
  // The binary's path that RunWith adds after the tracer's words is the batch file's %1,
  // which it does not use.
  options.tracer = {ForeignRunner(), "cmd", "/c", WindowsPathOf(work / "T.BAT")};
  const RunResult run = RunWith(options);

  EXPECT_EQ(Contents(out(1)),
            std::string(kBanner) + "NODEDIFF.100 would be deleted.\r\nNODEDIFF.200 saved.\r\n")
      << Describe(run);
  EXPECT_EQ(Contents(out(2)), std::string(kBanner) + "NODEDIFF.200 saved.\r\n");
  EXPECT_EQ(Contents(out(3)),
            std::string(kBanner) + "NODELIST.100 deleted.\r\nNODELIST.200 saved.\r\n");
  EXPECT_EQ(Contents(out(4)), std::string(kBanner) + "Unknown option: /??\r\n" + Usage());
  const std::string levels[] = {"0\r\n", "0\r\n", "0\r\n", "2\r\n"};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Contents(level(n)), levels[n - 1]) << n;
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.200", "NODEDIFF.200"}));
}

// COMMAND.COM hands the program what follows its name on the line as it stands: a switch
// written straight after the name (TIDEWELL/N), a tab after the name, the blanks at the end
// of a batch line. The runner writes the line with the tail exactly as given.
TEST_F(E2eTest, DosTailsAsCommandComGivesThem) {
  if (!OnDos()) GTEST_SKIP() << "needs the MS-DOS build in DOSBox";
  struct Case {
    std::string label;
    std::string tail;  // written straight after the program's name
    std::string lines;
  };
  const Case cases[] = {
      {"SwitchAfterTheName", "/N", "NODELIST.100 would be deleted.\r\nNODELIST.200 saved.\r\n"},
      {"SwitchAndBaseName", "/n nodediff",
       "NODEDIFF.100 would be deleted.\r\nNODEDIFF.200 saved.\r\n"},
      {"SwitchesAfterTheName", "/V/N", ""},
      {"TabAfterTheName", "\t-n nodediff",
       "NODEDIFF.100 would be deleted.\r\nNODEDIFF.200 saved.\r\n"},
      {"BlanksAtTheLineEnd", " /N nodediff   ",
       "NODEDIFF.100 would be deleted.\r\nNODEDIFF.200 saved.\r\n"},
  };
  for (const char* base : {"NODELIST", "NODEDIFF", "N", "V"}) {
    MakeFile(dir_ / (std::string(base) + ".100"), {2024, 5, 1});
    MakeFile(dir_ / (std::string(base) + ".200"), {2024, 5, 8});
  }
  const std::set<std::string> all = Entries(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.cwd = dir_.path();
    options.env = {{"TIDEWELL_RUNNER_TAIL", c.tail}};
    const RunResult run = RunWith(options);
    if (c.lines.empty()) {
      // "/V/N" is one word that holds a further "/": a path, which names no directory.
      EXPECT_EQ(run.exit_code, 1) << Describe(run);
    } else {
      EXPECT_EQ(run.out, std::string(kBanner) + c.lines);
      EXPECT_EQ(run.exit_code, 0) << Describe(run);
    }
    EXPECT_EQ(Entries(dir_.path()), all);
  }
}

}  // namespace
}  // namespace tidewell::e2e
