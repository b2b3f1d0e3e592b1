// Directory parts as the Windows build reads them ("\", "/" and a drive's ":" separate),
// command tails it cannot spell in its code page, names in a double-byte code page, device
// paths, and the daylight-saving rule of each file's own year.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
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

// A run in the Japanese locale, whose code page is 932: wine then converts names, the
// command tail and the output in it. The locale comes from the folder that
// TIDEWELL_JA_LOCPATH names, made with localedef (scripts/check-windows.sh makes it).
RunResult RunInCodePage932(const std::filesystem::path& cwd, const std::string& base) {
  const char* locales = std::getenv("TIDEWELL_JA_LOCPATH");
  if (locales == nullptr) {
    ADD_FAILURE() << "TIDEWELL_JA_LOCPATH names no folder with the ja_JP.UTF-8 locale";
    return RunResult{};
  }
  RunOptions options;
  options.args = {base};
  options.cwd = cwd;
  options.env = {{"LOCPATH", locales}, {"LC_ALL", "ja_JP.UTF-8"}};
  return RunWith(options);
}

// In code page 932 ピ is 83 73, ゴ 83 53 and ソ 83 5C: the second bytes are "s", "S" and
// "\", and none of them is read as a letter or a separator. The base names are typed in
// UTF-8 on the Linux side, and the output comes in 932.
TEST_F(WindowsPathsTest, DoubleByteCodePageReadsNamesByCharacter) {
  TIDEWELL_SKIP_UNLESS_WINDOWS();
  const std::string pi = "\x83\x73";
  const std::string go = "\x83\x53";
  const std::string so = "\x83\x5C";

  // ピ and ゴ are two series: each prunes only its own.
  struct SeriesCase {
    std::string base;
    std::string saved;
    std::set<std::string> left;
  };
  const SeriesCase series[] = {
      {"j\\ゴ", go + ".300", {"ピ.100", "ピ.200", "ゴ.300"}},
      {"j\\ピ", pi + ".200", {"ピ.200", "ゴ.300"}},
  };
  for (const SeriesCase& c : series) {
    SCOPED_TRACE(c.saved);
    const TempDir dir;
    std::filesystem::create_directory(dir / "j");
    MakeFile(dir / "j" / "ピ.100", {2026, 5, 1});
    MakeFile(dir / "j" / "ピ.200", {2026, 5, 8});
    MakeFile(dir / "j" / "ゴ.300", {2026, 5, 3});
    const RunResult run = RunInCodePage932(dir.path(), c.base);
    EXPECT_EQ(run.out, std::string(kBanner) + c.saved + " saved.\r\n");
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(dir / "j"), c.left);
  }

  // ソ* is a name part: it searches here, where only the folder ソ starts with ソ, and never
  // in ソ.
  std::filesystem::create_directory(dir_ / "ソ");
  MakeFile(dir_ / "ソ" / "AREA.001", {2026, 5, 1});
  MakeFile(dir_ / "ソ" / "BOOK.002", {2026, 5, 8});
  RunResult run = RunInCodePage932(dir_.path(), "ソ*");
  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_ / "ソ"), (std::set<std::string>{"AREA.001", "BOOK.002"}));

  // A directory part that ends in ソ\ ends at that "\".
  MakeIssues(dir_ / "ソ");
  run = RunInCodePage932(dir_.path(), "ソ\\nodelist");
  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(Entries(dir_ / "ソ"), (std::set<std::string>{"AREA.001", "BOOK.002", "NODELIST.200"}));

  // ソ is a name of its own, of one character.
  const TempDir here;
  MakeFile(here / "ソ.100", {2026, 5, 1});
  MakeFile(here / "ソ.200", {2026, 5, 8});
  run = RunInCodePage932(here.path(), "ソ");
  EXPECT_EQ(run.out, std::string(kBanner) + so + ".200 saved.\r\n");
  EXPECT_EQ(Entries(here.path()), (std::set<std::string>{"ソ.200"}));
}

// A device given as the directory part names no directory: nothing matches, and the run
// says that the directory does not exist.
TEST_F(WindowsPathsTest, DevicePathsFindNoFiles) {
  MakeIssues(dir_.path());
  for (const std::string device : {"\\\\.\\NUL\\", "\\\\.\\CON\\", "\\\\.\\PIPE\\"}) {
    SCOPED_TRACE(device);
    RunResult run = RunTidewell(dir_.path(), {device + "nodelist"});
    // Where "\\" is no separator, the whole is a base name that matches nothing.
    const std::string missing =
        HasDrives() ? "The directory " + device + " does not exist.\r\n" : "";
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles) + missing);
    EXPECT_EQ(run.exit_code, HasDrives() ? 1 : 0) << Describe(run);
    EXPECT_EQ(Entries(dir_.path()), kBoth);
  }
}

// Outside the \\?\ form a path holds MAX_PATH (260) characters with its NUL: a directory
// in which a found name's path (the directory, 12 characters of name, the NUL) would be
// longer finds nothing, typed absolute or relative; in the \\?\ form it is pruned.
TEST_F(WindowsPathsTest, DirectoryTooLongForFoundNamesFindsNothingOutsideTheVerbatimForm) {
  TIDEWELL_SKIP_UNLESS_WINDOWS();
  // The drive's root is the root of the Linux file system under wine.
  std::string windowsDir = "Z:" + dir_.path().string();
  for (char& c : windowsDir) {
    if (c == '/') c = '\\';
  }
  struct Case {
    std::size_t length;  // of the directory as Windows makes it absolute, closing "\" included
    bool verbatim;
    bool relative;
    bool pruned;
  };
  const Case cases[] = {
      {247, false, false, true}, {248, false, false, false}, {247, false, true, true},
      {248, false, true, false}, {248, true, false, true},   {300, true, false, true},
  };
  int serial = 0;
  for (const Case& c : cases) {
    // Components of up to 200 characters (Linux takes 255) that bring the directory to its
    // length: "Z:...\\NNNxxxx\\xxxx\\".
    std::string relative = std::to_string(serial++);
    const std::size_t wanted = c.length - windowsDir.size() - 2;
    while (relative.size() < wanted) {
      if (relative.size() % 201 == 200 && wanted - relative.size() > 1) {
        relative += '/';
      } else {
        relative += 'x';
      }
    }
    const std::filesystem::path issues = dir_ / relative;
    MakeIssues(issues);
    std::string typed = relative;
    for (char& ch : typed) {
      if (ch == '/') ch = '\\';
    }
    std::string base = windowsDir + "\\" + typed + "\\nodelist";
    if (c.verbatim) base = "\\\\?\\" + base;
    if (c.relative) base = typed + "\\nodelist";
    SCOPED_TRACE(base);
    ASSERT_EQ(windowsDir.size() + 1 + typed.size() + 1, c.length);
    RunResult run = RunTidewell(dir_.path(), {base});
    EXPECT_EQ(run.out, std::string(kBanner) +
                           (c.pruned ? "NODELIST.200 saved.\r\n" : std::string(kNoFiles)));
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(Entries(issues), c.pruned ? kNewest : kBoth);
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
