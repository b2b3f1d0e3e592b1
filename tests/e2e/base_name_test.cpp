// The base name taken from the arguments: leading blanks dropped, letters upper-cased,
// NODELIST when empty; and a base name with a directory part, which prunes that
// directory and nothing where the user stands.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

struct FamilyCase {
  std::string label;
  std::vector<std::string> args;
  std::set<std::string> kept;     // reported and left
  std::set<std::string> deleted;  // gone after the run
};

// Names the case in failure messages.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.label; }

class CommandTailTest : public E2eTest, public ::testing::WithParamInterface<FamilyCase> {};

// Three families of issues side by side; the tail picks which one is pruned. AZ holds the
// first and the last letter, which a base name typed in lower case must reach as well.
TEST_P(CommandTailTest, TailPicksTheFamilyPruned) {
  const FamilyCase& c = GetParam();
  // A Windows program gets the command line as typed: blank and empty arguments reach it
  // in quotes, so their tail is another text.
  for (const std::string& arg : c.args) {
    if (arg.empty() || arg.find(' ') != std::string::npos) TIDEWELL_SKIP_UNLESS_POSIX();
  }
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  MakeFile(dir_ / "NODEDIFF.100", {2024, 5, 1});
  MakeFile(dir_ / "NODEDIFF.200", {2024, 5, 8});
  MakeFile(dir_ / "AZ.100", {2024, 5, 1});
  MakeFile(dir_ / "AZ.200", {2024, 5, 8});
  std::set<std::string> left = Entries(dir_.path());
  for (const std::string& name : c.deleted) left.erase(name);
  const std::string expected =
      std::string(kBanner) +
      (c.kept.empty() ? std::string(kNoFiles) : SavedLines(dir_.path(), c.kept));

  RunResult run = RunTidewell(dir_.path(), c.args);

  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), left);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(
        FamilyCase{"Empty", {}, {"NODELIST.200"}, {"NODELIST.100"}},
        FamilyCase{"BlanksOnly", {"   "}, {"NODELIST.200"}, {"NODELIST.100"}},
        FamilyCase{"LowerCase", {"nodediff"}, {"NODEDIFF.200"}, {"NODEDIFF.100"}},
        FamilyCase{"MixedCase", {"NoDeDiff"}, {"NODEDIFF.200"}, {"NODEDIFF.100"}},
        FamilyCase{"LowerCaseAToZ", {"az"}, {"AZ.200"}, {"AZ.100"}},
        // The arguments "" and "nodediff" join to " nodediff", whose leading blank goes.
        FamilyCase{"LeadingBlank", {"", "nodediff"}, {"NODEDIFF.200"}, {"NODEDIFF.100"}},
        // Joined with a blank, "node" and "diff" name no file at all.
        FamilyCase{"ArgumentsJoinedByABlank", {"node", "diff"}, {}, {}},
        // A wildcard widens the search: both families compete in one newest-date choice.
        FamilyCase{"Wildcard",
                   {"node*"},
                   {"NODELIST.200", "NODEDIFF.200"},
                   {"NODELIST.100", "NODEDIFF.100"}}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.label; });

// Issues in a subdirectory named with lower-case letters (so upper-casing the directory
// part would miss it), and a same-named file in the current directory that is newer
// than all of them (so querying or deleting there would show).
class DirectoryPartTest : public E2eTest {
 protected:
  void SetUp() override {
    TIDEWELL_SKIP_ON_DOS(DosLimit::kFatNames);
    MakeSubdir(dir_ / "Issues", {2024, 5, 1});
    MakeFile(dir_ / "Issues" / "NODELIST.123", {2024, 5, 1});
    MakeFile(dir_ / "Issues" / "NODELIST.130", {2024, 5, 8});
    MakeFile(dir_ / "NODELIST.123", {2024, 5, 20});
  }

  void ExpectOnlyTheSubdirectoryPruned(const RunResult& run) {
    EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.130 saved.\r\n");
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(dir_ / "Issues"), (std::set<std::string>{"NODELIST.130"}));
    EXPECT_TRUE(EntryExists(dir_ / "NODELIST.123"));
  }
};

TEST_F(DirectoryPartTest, RelativeDirectoryPartIsSearchedAndPruned) {
  ExpectOnlyTheSubdirectoryPruned(RunTidewell(dir_.path(), {"Issues/nodelist"}));
}

TEST_F(DirectoryPartTest, AbsoluteDirectoryPartIsSearchedAndPruned) {
  // Run from elsewhere: that directory holds an older issue that must stay too.
  TempDir elsewhere;
  MakeFile(elsewhere / "NODELIST.123", {2024, 4, 1});
  const std::string base = (dir_ / "Issues" / "nodelist").string();

  ExpectOnlyTheSubdirectoryPruned(RunTidewell(elsewhere.path(), {base}));

  EXPECT_EQ(Entries(elsewhere.path()), (std::set<std::string>{"NODELIST.123"}));
}

TEST_F(DirectoryPartTest, ParentDirectoryPartReachesOutOfTheCurrentDirectory) {
  MakeSubdir(dir_ / "work", {2024, 5, 1});
  MakeFile(dir_ / "work" / "NODELIST.123", {2024, 4, 1});

  ExpectOnlyTheSubdirectoryPruned(RunTidewell(dir_ / "work", {"../Issues/nodelist"}));

  EXPECT_EQ(Entries(dir_ / "work"), (std::set<std::string>{"NODELIST.123"}));
}

// A directory alone, with no name after its last separator, is the NODELIST series in
// that directory: never the current directory's, nor another series there.
TEST_F(E2eTest, DirectoryAloneIsItsNodelistSeries) {
  MakeSubdir(dir_ / "ISSUES", {2024, 5, 1});
  MakeFile(dir_ / "ISSUES" / "NODELIST.123", {2024, 5, 1});
  MakeFile(dir_ / "ISSUES" / "NODELIST.130", {2024, 5, 8});
  MakeFile(dir_ / "ISSUES" / "NODEDIFF.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.123", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.124", {2024, 5, 20});
  const std::set<std::string> here = Entries(dir_.path());
  const std::set<std::string> pruned = {"NODELIST.130", "NODEDIFF.100"};
  std::vector<std::string> tails = {"ISSUES/"};
  if (HasDrives()) tails.push_back("ISSUES\\");
  if (!OnDos()) tails.push_back((dir_ / "ISSUES").string() + "/");
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    const std::filesystem::path issues = dir_ / "ISSUES";
    MakeFile(issues / "NODELIST.123", {2024, 5, 1});

    RunResult dry = RunTidewell(dir_.path(), {"-n", tail});
    EXPECT_EQ(dry.out, std::string(kBanner) + "NODELIST.123 would be deleted.\r\n" +
                           "NODELIST.130 saved.\r\n");
    RunResult run = RunTidewell(dir_.path(), {tail});

    EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.130 saved.\r\n");
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(issues), pruned);
    EXPECT_EQ(Entries(dir_.path()), here);
  }
  // A drive alone is that drive's current directory: the one the run starts in.
  if (HasDrives()) {
    const std::string drive = OnDos() ? "C:" : "Z:";
    MakeFile(dir_ / "ISSUES" / "NODELIST.123", {2024, 5, 1});
    RunResult run = RunTidewell(dir_ / "ISSUES", {drive});
    EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.130 saved.\r\n");
    EXPECT_EQ(Entries(dir_ / "ISSUES"), pruned);
  }
  // A directory alone that does not exist finds nothing, here or anywhere, and says so.
  RunResult run = RunTidewell(dir_.path(), {"NOWHERE/"});
  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles) +
                         "The directory NOWHERE/ does not exist.\r\n");
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), here);
}

// A directory part that makes the pattern longer than 79 characters is used whole: cut
// short, it once named the parent directory, whose look-alike ISSUES.202 was pruned. The
// lengths are those of the absolute directory holding "issues.2024": at 68 characters the
// cut pattern named the parent's files, at 69 nothing at all; 300 needs several levels
// (and is past what Windows takes outside the \\?\ form).
TEST_F(E2eTest, LongDirectoryPartIsSearchedWholeAndNothingElse) {
  TIDEWELL_SKIP_ON_DOS(DosLimit::kImageOnly);
  for (const std::size_t length : {68u, 69u, 300u}) {
    SCOPED_TRACE(length);
    TempDir top;
    std::filesystem::path parent = top.path();
    while (parent.string().size() + 1 < length) {
      const std::size_t room = length - parent.string().size() - 1;
      parent /= std::string(room > 200 ? 100 : room, 'p');
    }
    if (parent.string().size() != length) GTEST_SKIP() << "temporary directory too long";
    std::filesystem::create_directories(parent / "issues.2024");
    MakeFile(parent / "issues.2024" / "NODELIST.123", {2024, 5, 1});
    MakeFile(parent / "issues.2024" / "NODELIST.130", {2024, 5, 8});
    MakeFile(parent / "ISSUES.202", {2024, 1, 1});
    MakeFile(parent / "issues.202", {2024, 3, 1});
    const std::set<std::string> parentEntries = Entries(parent);

    // The Windows build, given a path outside the \\?\ form, finds nothing where a found
    // name's path ("Z:", the directory, "\\", 12 characters, the NUL) would pass MAX_PATH.
    const bool pastWindowsLimit =
        HasDrives() && !OnDos() && 2 + (parent / "issues.2024").string().size() + 14 > 260;
    const std::set<std::string> issues = Entries(parent / "issues.2024");

    RunResult run = RunTidewell(top.path(), {(parent / "issues.2024" / "nodelist").string()});

    EXPECT_EQ(run.out, std::string(kBanner) +
                           (pastWindowsLimit ? std::string(kNoFiles) : "NODELIST.130 saved.\r\n"));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(parent / "issues.2024"),
              pastWindowsLimit ? issues : std::set<std::string>{"NODELIST.130"});
    EXPECT_EQ(Entries(parent), parentEntries);
  }
}

// A base name longer than 8 plus 3 characters names no series: cut to fit, a mistyped
// one would prune another series.
TEST_F(E2eTest, OverlongBaseNameMatchesNothing) {
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  MakeFile(dir_ / "NODEDIFF.100", {2024, 5, 1});
  MakeFile(dir_ / "NODEDIFF.200", {2024, 5, 8});
  const std::set<std::string> all = Entries(dir_.path());
  for (const char* base : {"nodelist_old", "nodediffs", "nodelist?", "?????????"}) {
    SCOPED_TRACE(base);
    RunResult run = RunTidewell(dir_.path(), {base});
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(dir_.path()), all);
  }
  // Eight characters, or a wildcard, still reach the series.
  RunResult run = RunTidewell(dir_.path(), {"n*"});
  EXPECT_EQ(run.out,
            std::string(kBanner) + SavedLines(dir_.path(), {"NODELIST.200", "NODEDIFF.200"}));
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.200", "NODEDIFF.200"}));
}

}  // namespace
}  // namespace tidewell::e2e
