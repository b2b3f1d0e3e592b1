// Directory parts as the Windows build reads them ("\", "/" and a drive's ":" separate),
// command tails it cannot spell in its code page, device paths, and the daylight-saving
// rule of each file's own year.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

using WindowsPathsTest = E2eTest;

// Issues in `dir`: an older NODELIST.100 and a newer NODELIST.200.
void MakeIssues(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  MakeFile(dir / "NODELIST.100", {2020, 1, 1});
  MakeFile(dir / "NODELIST.200", {2024, 5, 8});
}

const std::set<std::string> kBoth = {"NODELIST.100", "NODELIST.200"};
const std::set<std::string> kNewest = {"NODELIST.200"};

// Only the name after the last separator is upper-cased, so the lower-case directory of
// a pair of twins that differ only in case is the one pruned.
TEST_F(WindowsPathsTest, OnlyTheNameAfterTheLastSeparatorIsUpperCased) {
  TIDEWELL_SKIP_UNLESS_WINDOWS();
  MakeIssues(dir_ / "t13");
  MakeIssues(dir_ / "T13");
  MakeIssues(dir_ / "a" / "b");
  MakeIssues(dir_ / "A" / "B");
  // The drive's root is the root of the Linux file system under wine.
  const std::string mixed = "Z:" + dir_.path().string() + "\\a/b\\nodelist";
  struct Case {
    std::string base;
    std::filesystem::path pruned;
    std::filesystem::path twin;
  };
  const Case cases[] = {
      {"t13\\nodelist", dir_ / "t13", dir_ / "T13"},
      {mixed, dir_ / "a" / "b", dir_ / "A" / "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    RunResult run = RunTidewell(dir_.path(), {c.base});
    EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(c.pruned), kNewest);
    EXPECT_EQ(Entries(c.twin), kBoth);
  }
  // A drive with no directory part: that drive's current directory.
  MakeIssues(dir_ / "here");
  RunResult run = RunTidewell(dir_ / "here", {"Z:nodelist"});
  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(Entries(dir_ / "here"), kNewest);
}

// A directory part with a character the code page cannot spell is searched as typed,
// never as a look-alike in which the character lost its accent.
TEST_F(WindowsPathsTest, UnspellableDirectoryIsUsedAsTypedNeverALookAlike) {
  TIDEWELL_SKIP_UNLESS_WINDOWS();
  MakeIssues(dir_ / "n\u0101me");
  MakeIssues(dir_ / "name");
  RunResult run = RunTidewell(dir_.path(), {"n\u0101me/nodelist"});
  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_ / "n\u0101me"), kNewest);
  EXPECT_EQ(Entries(dir_ / "name"), kBoth);

  // A name part it cannot spell matches no name, not the look-alike NODELIST.
  MakeIssues(dir_ / "here");
  run = RunTidewell(dir_ / "here", {"nod\u0113list"});
  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles));
  EXPECT_EQ(Entries(dir_ / "here"), kBoth);
}

// A device given as the directory part names no directory: nothing matches.
TEST_F(WindowsPathsTest, DevicePathsFindNoFiles) {
  MakeIssues(dir_.path());
  for (const char* base :
       {"\\\\.\\NUL\\nodelist", "\\\\.\\CON\\nodelist", "\\\\.\\PIPE\\nodelist"}) {
    SCOPED_TRACE(base);
    RunResult run = RunTidewell(dir_.path(), {base});
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(dir_.path()), kBoth);
  }
}

// Two issues written on one local day under the daylight-saving rule of their own year,
// which is not today's: both are kept. In New York, daylight saving time began on 2 April
// in 2006 but on the second Sunday of March from 2007 on, so 20 March 2006 04:30 UTC was
// 23:30 on the 19th, not 00:30 on the 20th.
TEST_F(WindowsPathsTest, LocalDaysFollowTheRuleOfTheirOwnYear) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) {
    GTEST_SKIP() << "no time zone data";
  }
  const auto setTime = [](const std::filesystem::path& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  MakeFile(dir_ / "NODELIST.101", {2006, 3, 1});
  MakeFile(dir_ / "NODELIST.102", {2006, 3, 1});
  MakeFile(dir_ / "NODELIST.103", {2006, 3, 1});
  setTime(dir_ / "NODELIST.101", 1142829000);  // 04:30 UTC
  setTime(dir_ / "NODELIST.102", 1142823600);  // 03:00 UTC
  RunOptions options;
  options.cwd = dir_.path();
  options.env = {{"TZ", "America/New_York"}};
  RunResult run = RunWith(options);
  EXPECT_EQ(run.out,
            std::string(kBanner) + SavedLines(dir_.path(), {"NODELIST.101", "NODELIST.102"}));
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.101", "NODELIST.102"}));
}

}  // namespace
}  // namespace tidewell::e2e
