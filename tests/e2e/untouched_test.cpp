// Entries that never take part in a run, whatever their names or dates: named pipes,
// directories (also through a link), dangling links, hidden names, and names that are
// not short names (too long, two dots, characters a short name may not hold).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

// Every entry here is older than the reference issues; if the run took any of them for
// an issue it would try to delete it. Several would read as good suffixes.
void MakeUntouchables(const TempDir& dir) {
  const Date old{2020, 1, 1};
  MakeFifo(dir / "NODELIST.001", old);
  MakeSubdir(dir / "NODELIST.002", old);
  MakeSymlink("NODELIST.002", dir / "NODELIST.003");
  MakeSymlink("no-such-target", dir / "NODELIST.004");
  for (const char* name :
       {"NODELIST.0005", "NODELISTS.006", "NODELIST.007.gz", ".008", ".NODELIST.009",
        "NODELIST.1 2", "NODELIST.1=2", "NODELIST.1*2", "NODELIST.1\t2", "NODE+LST.010"}) {
    MakeFile(dir / name, old);
  }
}

struct UntouchedCase {
  std::string label;
  std::vector<std::string> args;
  bool with_issues;  // two real issues stand beside the untouchable entries
};

// Names the case in failure messages.
void PrintTo(const UntouchedCase& c, std::ostream* os) { *os << c.label; }

class UntouchedTest : public E2eTest, public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(UntouchedTest, OnlyShortRegularFilesTakePart) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  const UntouchedCase& c = GetParam();
  MakeUntouchables(dir_);
  if (c.with_issues) {
    MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
    MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  }
  std::set<std::string> left = Entries(dir_.path());
  left.erase("NODELIST.100");

  RunResult run = RunTidewell(dir_.path(), c.args);

  // Without the two issues nothing is even found: the no-files report, not silence.
  EXPECT_EQ(run.out, std::string(kBanner) + (c.with_issues ? std::string("NODELIST.200 saved.\r\n")
                                                           : std::string(kNoFiles)));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_FALSE(run.timed_out) << "the run blocked, perhaps opening the named pipe";
  EXPECT_EQ(Entries(dir_.path()), left);
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ / "NODELIST.001").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat((dir_ / "NODELIST.003").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, UntouchedTest,
    ::testing::Values(UntouchedCase{"BesideIssues", {}, true},
                      UntouchedCase{"BesideIssuesEverythingMatched", {"*"}, true},
                      UntouchedCase{"Alone", {}, false},
                      UntouchedCase{"AloneEverythingMatched", {"*"}, false}),
    [](const ::testing::TestParamInfo<UntouchedCase>& info) { return info.param.label; });

}  // namespace
}  // namespace tidewell::e2e
