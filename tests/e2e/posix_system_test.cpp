// How the Linux build meets what its system can do to a run: a zone that cannot be loaded,
// a file-size limit on the report, system calls that are missing or fail (injected with
// strace), names holding control characters of the locale's character set, and other
// users' files in a shared sticky directory.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mounted.h"
#include "run_helpers.h"
#include "traced_runs.h"

namespace tidewell::e2e {
namespace {

namespace fs = std::filesystem;

#define TIDEWELL_NEED(program)                                                 \
  do {                                                                         \
    TIDEWELL_SKIP_UNLESS_POSIX();                                              \
    if (!Have(program)) GTEST_SKIP() << "needs " << program << " on the PATH"; \
  } while (false)

// The failure report for code `code` at mark `mark`.
std::string Report(int code, int mark) {
  return "\r\n               Unexpected Error  " + std::to_string(code) + "  at  " +
         std::to_string(mark) + " \r\n\r\n";
}

// Sets a file's last write to `seconds` since the epoch, whatever the test's own zone.
void SetEpochTime(const fs::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Runs the binary through `bash -c SCRIPT`, the script ending in `exec "$0" "$@"`.
std::vector<std::string> BashScript(const std::string& script) { return {"bash", "-c", script}; }

// --- The zone ---

const char* const kAucklandFile = "/usr/share/zoneinfo/Pacific/Auckland";

// In Auckland (UTC+13 in March), 00:30 and 23:30 of 5 March 2024 are one local day and
// two UTC days: dated in UTC, the earlier issue would be deleted.
class ZoneTest : public E2eTest {
 protected:
  void SetUp() override {
    TIDEWELL_NEED("bash");
    if (!fs::exists(kAucklandFile)) GTEST_SKIP() << "needs the zone file " << kAucklandFile;
    fs::create_directories(zones_ / "Pacific");
    fs::copy_file(kAucklandFile, zones_ / "Pacific" / "Auckland");
    MakeIssues();
  }

  // Makes the three issues afresh.
  void MakeIssues() {
    fs::remove_all(issues_);
    fs::create_directory(issues_);
    MakeFile(issues_ / "NODELIST.152", {2024, 3, 5});
    MakeFile(issues_ / "NODELIST.153", {2024, 3, 5});
    MakeFile(issues_ / "NODELIST.141", {2024, 2, 1});
    SetEpochTime(issues_ / "NODELIST.152", Utc(2024, 3, 4, 11, 30));
    SetEpochTime(issues_ / "NODELIST.153", Utc(2024, 3, 5, 10, 30));
    SetEpochTime(issues_ / "NODELIST.141", Utc(2024, 2, 1, 0, 0));
  }

  RunResult Run(const std::string& tz, const std::vector<std::string>& tracer) {
    RunOptions options;
    options.cwd = issues_;
    options.env = {{"TZ", tz}, {"TZDIR", zones_.string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.tracer = tracer;
    return RunWith(options);
  }

  fs::path zones_ = dir_ / "zones";
  fs::path issues_ = dir_ / "issues";
};

// The fewest descriptors a run needs: the standard streams and the directory, and with the
// readdir reader a copy of the directory's.
int FewestDescriptors() { return BinaryReadsWithReaddir() ? 5 : 4; }

// With the fewest descriptors the directory took the zone file's descriptor, and the run
// dated in UTC; a rule string needs no file and dates the same.
TEST_F(ZoneTest, ZoneLoadsBeforeTheDirectoryTakesADescriptor) {
  TIDEWELL_SKIP_WHEN_SANITIZED();
  for (const std::string tz :
       {"Pacific/Auckland", ":Pacific/Auckland", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    MakeIssues();
    // Descriptors the test itself was given are closed first: the program has 0 to 3.
    const RunResult run =
        Run(tz, BashScript("for fd in /proc/$$/fd/*; do fd=${fd##*/}; "
                           "[ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; "
                           "ulimit -n " +
                           std::to_string(FewestDescriptors()) + " && exec \"$0\" \"$@\""));
    EXPECT_EQ(run.out, std::string(kBanner) + SavedLines(issues_, {"NODELIST.152", "NODELIST.153"}))
        << tz;
    EXPECT_EQ(run.exit_code, 0) << tz << ": " << Describe(run);
    EXPECT_EQ(Entries(issues_), (std::set<std::string>{"NODELIST.152", "NODELIST.153"})) << tz;
  }
}

// A zone that TZ names but that cannot be read, or that the C library failed to load,
// stops the run before its search, with the reason on standard error: nothing is dated in
// UTC, nothing is deleted.
TEST_F(ZoneTest, ZoneThatCannotBeReadStopsTheRunBeforeTheSearch) {
  fs::create_directories(zones_ / "Broken" / "Directory");
  std::ofstream(zones_ / "Broken" / "Text") << "not a zone\n";
  const std::string zoneFile = (zones_ / "Pacific" / "Auckland").string();
  struct Case {
    const char* what;
    std::string tz;
    std::vector<std::string> tracer;
    bool needsStrace;
    std::string why;  // the system's words in the explanation, where it gave an error
  };
  const Case cases[] = {
      {"a zone that is not there", "Pacific/Nowhere", {}, false, " (No such file or directory)"},
      {"a path that is not there", ":/nonexistent/zone", {}, false, " (No such file or directory)"},
      {"a directory", "Broken/Directory", {}, false, " (Is a directory)"},
      {"a file that is no zone file", "Broken/Text", {}, false, ""},
      {"an open that fails",
       "Pacific/Auckland",
       {"strace", "-o", "/dev/null", "-P", zoneFile, "-e", "inject=openat:error=EMFILE:when=1"},
       true,
       " (Too many open files)"},
      {"a read that fails",
       "Pacific/Auckland",
       {"strace", "-o", "/dev/null", "-P", zoneFile, "-e", "inject=read:error=EIO:when=1"},
       true,
       " (Input/output error)"},
      {"the C library's own open failing",
       "Pacific/Auckland",
       {"strace", "-o", "/dev/null", "-P", zoneFile, "-e", "inject=openat:error=EMFILE:when=2"},
       true,
       ""},
  };
  for (const Case& c : cases) {
    if (c.needsStrace && !Have("strace")) continue;
    const RunResult run = Run(c.tz, c.tracer);
    EXPECT_EQ(run.out, std::string(kBanner) + Report(31, 0) +
                           "The time zone cannot be read: without it no file's local date is "
                           "known" +
                           c.why + "; nothing was deleted.\r\n")
        << c.what;
    EXPECT_EQ(run.exit_code, 1) << c.what << ": " << Describe(run);
    EXPECT_NE(run.err.find("time zone"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(Entries(issues_),
              (std::set<std::string>{"NODELIST.141", "NODELIST.152", "NODELIST.153"}))
        << c.what;
  }
}

// --- The file-size limit ---

// With the report redirected to a file and a limit of one block, the writes past the
// limit fail like writes to a full disk: the run still makes every deletion, and the file
// holds what fitted.
TEST_F(E2eTest, FileSizeLimitOnTheReportEndsNoRunHalfway) {
  TIDEWELL_NEED("bash");
  fs::create_directory(dir_ / "issues");
  const fs::path issues = dir_ / "issues";
  std::set<std::string> kept;
  for (int n = 1; n <= 200; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "NODELIST.%03d", n);
    const bool newest = n % 2 == 0;
    MakeFile(issues / name, newest ? Date{2024, 5, 8} : Date{2024, 5, 1});
    if (newest) kept.insert(name);
  }
  const std::string whole = std::string(kBanner) + SavedLines(issues, kept);
  ASSERT_GT(whole.size(), 1024u);
  const fs::path report = dir_ / "report.txt";
  RunOptions options;
  options.cwd = issues;
  options.env = {{"REPORT", report.string()}};
  options.tracer = BashScript("ulimit -f 1 && exec \"$0\" \"$@\" >\"$REPORT\"");

  const RunResult run = RunWith(options);

  EXPECT_EQ(run.term_signal, 0) << Describe(run);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(issues), kept);
  std::ifstream in(report, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, whole.substr(0, 1024));
}

// --- System calls that are missing or fail ---

// Two issues: NODELIST.200, the newest, and NODELIST.100, older. Each case injects a
// fault with strace and says how the run ends.
TEST_F(E2eTest, StampQueriesAndReportWritesThatFail) {
  TIDEWELL_NEED("strace");
  struct Case {
    const char* what;
    std::string inject;
    std::string out;      // what follows the banner
    int status;           // the exit status
    bool olderIssueGone;  // whether NODELIST.100 was deleted
  };
  const std::string saved = "NODELIST.200 saved.\r\n";
  const Case cases[] = {
      // Without statx the statuses come from fstatat: the run is the same.
      {"statx missing", "statx:error=ENOSYS", saved, 0, true},
      {"statx refused by a seccomp filter", "statx:error=EPERM", saved, 0, true},
      // An answer that does not say the entry is gone stops the run; nothing is deleted.
      {"a stale handle", "statx:error=ESTALE:when=1",
       Report(32, 0) + "The search for NODELIST.* failed: the system answered in a way the run "
                       "does not expect (Stale file handle); nothing was deleted.\r\n",
       1, false},
      {"a number too large", "statx:error=EOVERFLOW:when=2",
       Report(32, 0) +
           "The search for NODELIST.* failed: the system answered in a way the run does not expect "
           "(Value too large for defined data type); nothing was deleted.\r\n",
       1, false},
      {"a loop where no link is followed", "statx:error=ELOOP:when=1",
       Report(32, 0) +
           "The search for NODELIST.* failed: the system answered in a way the run does not expect "
           "(Too many levels of symbolic links); nothing was deleted.\r\n",
       1, false},
      {"no memory", "statx:error=ENOMEM:when=1",
       Report(14, 0) + "The search for NODELIST.* failed: the run has no memory left for it "
                       "(Cannot allocate memory); nothing was deleted.\r\n",
       1, false},
      {"an I/O error", "statx:error=EIO:when=1",
       Report(57, 0) + "The search for NODELIST.* failed: the device reported an error reading or "
                       "writing (Input/output error); nothing was deleted.\r\n",
       1, false},
      // The check just before the deletion.
      {"a stale handle before the deletion", "statx:error=ESTALE:when=3",
       Report(32, 1090) +
           "NODELIST.100 was not deleted: the system answered in a way the run does not expect "
           "(Stale file handle); nothing after it was handled.\r\n",
       1, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeFile(dir / "NODELIST.100", {2024, 5, 1});
    MakeFile(dir / "NODELIST.200", {2024, 5, 8});
    RunOptions options;
    options.cwd = dir.path();
    options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    options.tracer = {"strace", "-o", "/dev/null", "-e", "inject=" + c.inject};
    const RunResult run = RunWith(options);
    std::string out = c.out;
    // A report made before the deletion follows the kept issue's line.
    if (c.status != 0 && c.out.find("1090") != std::string::npos) {
      out = (ReaddirOrder(dir.path())[0] == "NODELIST.200" ? saved : "") + c.out;
    }
    EXPECT_EQ(run.out, std::string(kBanner) + out) << c.what;
    EXPECT_EQ(run.exit_code, c.status) << c.what << ": " << Describe(run);
    EXPECT_TRUE(fs::exists(dir / "NODELIST.200")) << c.what;
    EXPECT_EQ(fs::exists(dir / "NODELIST.100"), !c.olderIssueGone) << c.what;
  }
}

// A device error on the report's write is a failure, reported once the stream takes
// writes again, with exit status 1; the kept issue stays.
TEST_F(E2eTest, DeviceErrorOnTheReportIsAFailure) {
  TIDEWELL_SKIP_WHEN_SANITIZED();
  TIDEWELL_NEED("strace");
  MakeFile(dir_ / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  RunOptions options;
  options.cwd = dir_.path();
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  // Writes 1 and 2 are the banner's; write 3 is the kept issue's name.
  options.tracer = {
      "strace", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:error=EIO:when=3"};
  const RunResult run = RunWith(options);
  // The write that failed ends the keeper's step; the report follows the banner.
  EXPECT_EQ(run.out, std::string(kBanner) + Report(57, 1090) +
                         "The report of NODELIST.200 could not be written: the device reported an "
                         "error reading or writing (Input/output error); nothing after it was "
                         "handled.\r\n");
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_TRUE(fs::exists(dir_ / "NODELIST.200"));
}

// --- Control characters ---

// Whether the C library has the locale `name`.
bool HaveLocale(const char* name) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

// A name with a control character of the locale's character set takes no part: beside it
// NODELIST.900, older, is the newest issue and stays. A name without one takes part.
TEST_F(E2eTest, NamesWithControlCharactersOfTheLocaleTakeNoPart) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  struct Case {
    const char* locale;
    std::string name;
    bool takesPart;
  };
  const Case cases[] = {
      {"C",
       "\x9b"
       "8m.200",
       false},
      {"C", "A\x85.200", false},
      {"C", "CAF\xc3\x89.200", false},  // 89h is a C1 control in a single-byte set
      {"C", "CAF\xc9.200", true},
      {"C.UTF-8",
       "\xc2\x9b"
       "2J.153",
       false},
      {"C.UTF-8", "A\xc2\x85.200", false},
      {"C.UTF-8",
       "\x9b"
       "8m.200",
       false},                            // no UTF-8
      {"C.UTF-8", "CAF\xc9.200", false},  // no UTF-8
      {"C.UTF-8", "CAF\xc3\x89.200", true},
  };
  for (const Case& c : cases) {
    if (!HaveLocale(c.locale)) {
      ADD_FAILURE() << "the C library has no locale " << c.locale;
      continue;
    }
    TempDir dir;
    MakeFile(dir / c.name, {2024, 5, 8});
    MakeFile(dir / "NODELIST.900", {2024, 5, 1});
    RunOptions options;
    options.cwd = dir.path();
    options.args = {"*"};
    options.env = {{"LC_ALL", c.locale}};
    const RunResult run = RunWith(options);
    const std::string kept = c.takesPart ? c.name : "NODELIST.900";
    EXPECT_EQ(run.out, std::string(kBanner) + kept + " saved.\r\n") << c.locale << " " << c.name;
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    const std::set<std::string> left =
        c.takesPart ? std::set<std::string>{c.name} : std::set<std::string>{c.name, "NODELIST.900"};
    EXPECT_EQ(Entries(dir.path()), left) << c.locale << " " << c.name;
  }
}

// --- Sticky directories ---

// In a shared directory with the sticky bit, another user's file takes no part, even dated
// far in the future: it is neither kept, nor deleted, nor reported. The directory owner's
// files and the user's own take part.
TEST_F(E2eTest, OtherUsersFilesInAStickyDirectoryTakeNoPart) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kOther = 64021;
  constexpr uid_t kDirOwner = 64022;
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chown(shared.c_str(), kDirOwner, kDirOwner), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  MakeFile(shared / "NODELIST.100", {2024, 5, 1});
  MakeFile(shared / "NODELIST.200", {2024, 5, 8});
  MakeFile(shared / "NODELIST.300", {2024, 5, 3});
  MakeFile(shared / "NODELIST.050", {2024, 4, 1});
  MakeFile(shared / "NODELIST.999", {2024, 5, 8});
  try {
    SetDate(shared / "NODELIST.999", {2107, 12, 31});
  } catch (const DateNotHeld&) {
    GTEST_SKIP() << "the file system holds no date in 2107";
  }
  ASSERT_EQ(lchown((shared / "NODELIST.300").c_str(), kDirOwner, kDirOwner), 0);
  ASSERT_EQ(lchown((shared / "NODELIST.050").c_str(), kOther, kOther), 0);
  ASSERT_EQ(lchown((shared / "NODELIST.999").c_str(), kOther, kOther), 0);

  const RunResult run = RunTidewell(shared);

  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(shared),
            (std::set<std::string>{"NODELIST.050", "NODELIST.200", "NODELIST.999"}));
}

}  // namespace
}  // namespace tidewell::e2e
