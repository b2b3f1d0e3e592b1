// A deletion on a POSIX system first moves the older issue to a private name in its
// directory (".NAME.tidewell-PID"), checks it there and removes it there, so that a file
// moved in under the issue's name meanwhile is never the one removed. These cases hold a
// run inside a deletion (strace's delay at a system call) while another program moves
// files, kill a run there, start runs at once, and look at what a later run does with a
// file an interrupted run left. The cases on mounted file systems need root and the
// file system's tools; each says why it is skipped.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mounted.h"
#include "run_helpers.h"
#include "traced_runs.h"

namespace tidewell::e2e {
namespace {

// Skips unless the binary runs natively with strace on the PATH.
#define TIDEWELL_NEED_STRACE()                                       \
  do {                                                               \
    TIDEWELL_SKIP_UNLESS_POSIX();                                    \
    if (!Have("strace")) GTEST_SKIP() << "needs strace on the PATH"; \
  } while (false)

// The entries of `dir` whose names are private names of a deletion.
std::set<std::string> PrivateNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const std::string& name : Entries(dir)) {
    if (name.starts_with('.') && name.find(".tidewell-") != std::string::npos) names.insert(name);
  }
  return names;
}

// Whether the directory lists `first` before `second`.
bool ListedBefore(const fs::path& dir, const std::string& first, const std::string& second) {
  for (const std::string& name : ReaddirOrder(dir)) {
    if (name == first) return true;
    if (name == second) return false;
  }
  return false;
}

// Writes `text` as the whole of a file, last written on `date`.
void WriteFile(const fs::path& file, const std::string& text, const Date& date) {
  std::ofstream(file, std::ios::binary) << text;
  SetDate(file, date);
}

// A run of the binary in `cwd` under strace, held for a while at the entry of each call of
// `call` (from the `first`-th on): at each hold `atHold` is called with the run's process
// number and the hold's number (from 1), while the run waits. Gives the run's result and
// the number of holds met.
struct HeldRun {
  RunResult run;
  int holds = 0;
};
HeldRun RunHeldAt(const fs::path& cwd, const std::string& call, int first,
                  const std::function<void(pid_t, int)>& atHold,
                  std::vector<std::string> args = {}) {
  TempDir traceDir;
  const fs::path trace = traceDir / "trace";
  RunOptions options;
  options.cwd = cwd;
  options.args = std::move(args);
  options.tracer = {
      "strace", "-f",
      "-o",     trace.string(),
      "-e",     "trace=" + call,
      "-e",     "inject=" + call + ":delay_enter=400000:when=" + std::to_string(first) + "+"};
  // LeakSanitizer cannot work under a tracer.
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  options.timeout = std::chrono::seconds(30);
  std::atomic<bool> done{false};
  HeldRun held;
  std::thread watcher([&] {
    // Each line strace starts for a held call marks a hold; it is written before the delay.
    std::size_t seen = 0;
    while (!done) {
      std::ifstream in(trace);
      std::string line;
      std::size_t calls = 0;
      while (std::getline(in, line)) {
        const std::size_t at = line.find(' ');
        const std::size_t text = line.find_first_not_of(' ', at);
        if (text == std::string::npos || line.compare(text, call.size() + 1, call + "(") != 0) {
          continue;
        }
        if (++calls <= seen) continue;
        ++seen;
        if (static_cast<int>(seen) >= first) {
          ++held.holds;
          atHold(static_cast<pid_t>(std::stol(line.substr(0, at))), held.holds);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  held.run = RunWith(options);
  done = true;
  watcher.join();
  return held;
}

// Where a case runs: the directory the run works in and the one another program sees the
// same files in (the same directory, or the one beneath a FUSE view), with what keeps them
// mounted.
struct Volume {
  std::string why;  // why the case is skipped; empty when it runs
  fs::path dir;
  fs::path lower;
  std::unique_ptr<TempDir> temp;
  std::unique_ptr<TempDir> below;
  std::unique_ptr<Mounted> mounted;
};

enum class VolumeKind { kTemp, kExt4, kBindfs };

std::string VolumeName(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::kTemp:
      return "TempDirectory";
    case VolumeKind::kExt4:
      return "Ext4";
    case VolumeKind::kBindfs:
      return "Bindfs";
  }
  return "";
}

// Makes a volume of the kind; `why` says what is missing.
std::unique_ptr<Volume> MakeVolume(VolumeKind kind) {
  auto volume = std::make_unique<Volume>();
  const bool root = ::geteuid() == 0;
  switch (kind) {
    case VolumeKind::kTemp:
      volume->temp = std::make_unique<TempDir>();
      volume->dir = volume->lower = volume->temp->path();
      return volume;
    case VolumeKind::kExt4:
      if (!root || !Have("mkfs.ext4")) {
        volume->why = "needs root and mkfs.ext4 to mount an ext4 image";
        return volume;
      }
      volume->mounted = std::make_unique<Mounted>(
          "truncate -s 32M \"$W/x.img\" && mkfs.ext4 -q -F \"$W/x.img\" && "
          "mount -o loop \"$W/x.img\" \"$M\"",
          volume->why);
      volume->dir = volume->lower = volume->mounted->point() / "d";  // beside lost+found
      if (volume->why.empty()) fs::create_directory(volume->dir);
      return volume;
    case VolumeKind::kBindfs:
      if (!root || !Have("bindfs")) {
        volume->why = "needs root and bindfs to mount a FUSE view";
        return volume;
      }
      volume->below = std::make_unique<TempDir>();
      volume->lower = volume->below->path();
      volume->mounted =
          std::make_unique<Mounted>("bindfs '" + volume->lower.string() + "' \"$M\"", volume->why);
      volume->dir = volume->mounted->point();
      return volume;
  }
  return volume;
}

// Where the run is held while another program moves a new file over the older issue.
struct RaceCase {
  std::string label;
  std::string call;  // the call the run is held at
  // Whether the new file arrives before the deletion has moved the older issue aside (the
  // run then moves the new file, finds it is not the file dated, and puts it back: 53), or
  // after (the older issue goes, the new file stays under the name: a full prune).
  bool beforeTheMove;
};

class RaceTest : public ::testing::TestWithParam<std::tuple<VolumeKind, RaceCase>> {};

// The older issue NODELIST.100 and the newest NODELIST.200; while the run is held inside
// the deletion of NODELIST.100, another program moves a new file over that name. The new
// file is never deleted, and nothing is left under a private name.
TEST_P(RaceTest, NewFileMovedOverTheIssueBeingDeletedStays) {
  TIDEWELL_NEED_STRACE();
  const auto& [kind, race] = GetParam();
  const auto volume = MakeVolume(kind);
  if (!volume->why.empty()) GTEST_SKIP() << volume->why;
  WriteFile(volume->lower / "NODELIST.100", "older", {2024, 1, 1});
  WriteFile(volume->lower / "NODELIST.200", "newest", {2024, 2, 1});
  WriteFile(volume->lower / "incoming", "new issue", {2024, 3, 1});
  const bool newestFirst = ListedBefore(volume->dir, "NODELIST.200", "NODELIST.100");

  const HeldRun held = RunHeldAt(volume->dir, race.call, 1, [&](pid_t, int hold) {
    if (hold == 1) fs::rename(volume->lower / "incoming", volume->lower / "NODELIST.100");
  });

  EXPECT_GE(held.holds, 1) << "the run never made the call " << race.call;
  if (race.beforeTheMove) {
    EXPECT_EQ(held.run.out, std::string(kBanner) + (newestFirst ? "NODELIST.200 saved.\r\n" : "") +
                                kReport53At1090 + GoneExplained("NODELIST.100"));
    EXPECT_EQ(held.run.exit_code, 1) << Describe(held.run);
  } else {
    EXPECT_EQ(held.run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
    EXPECT_EQ(held.run.exit_code, 0) << Describe(held.run);
  }
  EXPECT_EQ(Contents(volume->lower / "NODELIST.100"), "new issue");
  EXPECT_EQ(Entries(volume->lower), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, RaceTest,
    ::testing::Combine(::testing::Values(VolumeKind::kTemp, VolumeKind::kExt4, VolumeKind::kBindfs),
                       ::testing::Values(RaceCase{"AtTheRename", "renameat2", true},
                                         RaceCase{"AtTheRemoval", "unlinkat", false})),
    [](const auto& info) {
      return VolumeName(std::get<0>(info.param)) + std::get<1>(info.param).label;
    });

// A new file moved over the issue's name before the deletion moves it aside, and another
// file made under the name before the moved file can be put back: the moved file stays
// under its private name (the run stops with 53), and the next run names it as left
// because its name is taken, deleting nothing of it.
TEST(PrivateNameTest, FileThatCannotBePutBackStaysUnderItsPrivateName) {
  TIDEWELL_NEED_STRACE();
  TempDir dir;
  WriteFile(dir / "NODELIST.100", "older", {2024, 1, 1});
  WriteFile(dir / "NODELIST.200", "newest", {2024, 2, 1});
  WriteFile(dir / "incoming", "new issue", {2024, 3, 1});
  pid_t runPid = 0;
  const HeldRun held = RunHeldAt(dir.path(), "renameat2", 1, [&](pid_t pid, int hold) {
    runPid = pid;
    if (hold == 1) fs::rename(dir / "incoming", dir / "NODELIST.100");
    if (hold == 2) WriteFile(dir / "NODELIST.100", "third", {2024, 3, 2});
  });
  ASSERT_EQ(held.holds, 2) << Describe(held.run);
  EXPECT_EQ(held.run.exit_code, 1) << Describe(held.run);
  const std::string hidden = ".NODELIST.100.tidewell-" + std::to_string(runPid);
  // The explanation names both the issue's name and the private name the file stays under.
  EXPECT_TRUE(held.run.out.ends_with(
      std::string(kReport53At1090) +
      "NODELIST.100 was not deleted: it is gone or is no longer the file that was dated; it stays "
      "as " +
      hidden + ", since another file took its name; nothing after it was handled.\r\n"))
      << held.run.out;
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"NODELIST.100", "NODELIST.200", hidden}));
  EXPECT_EQ(Contents(dir / hidden), "new issue");

  const RunResult next = RunTidewell(dir.path());
  EXPECT_EQ(next.out, std::string(kBanner) + "From an interrupted run: " + hidden +
                          " stays, its name taken.\r\nNODELIST.100 saved.\r\n");
  EXPECT_EQ(next.exit_code, 0) << Describe(next);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"NODELIST.100", hidden}));
  EXPECT_EQ(Contents(dir / hidden), "new issue");
}

// A run killed between moving the older issue aside and removing it leaves the issue under
// its private name; the next run puts it back, says so, and then prunes it as the older
// issue it is.
TEST(PrivateNameTest, RunKilledInsideADeletionLeavesWhatTheNextRunPutsBack) {
  TIDEWELL_NEED_STRACE();
  TempDir dir;
  MakeFile(dir / "NODELIST.100", {2024, 1, 1});
  MakeFile(dir / "NODELIST.200", {2024, 2, 1});
  pid_t runPid = 0;
  const HeldRun held = RunHeldAt(dir.path(), "unlinkat", 1, [&](pid_t pid, int) {
    runPid = pid;
    ::kill(pid, SIGKILL);
  });
  ASSERT_EQ(held.holds, 1) << Describe(held.run);
  EXPECT_EQ(
      Entries(dir.path()),
      (std::set<std::string>{"NODELIST.200", ".NODELIST.100.tidewell-" + std::to_string(runPid)}));

  const RunResult next = RunTidewell(dir.path());
  EXPECT_EQ(next.out, std::string(kBanner) +
                          "From an interrupted run: NODELIST.100 put back.\r\n"
                          "NODELIST.200 saved.\r\n");
  EXPECT_EQ(next.exit_code, 0) << Describe(next);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"NODELIST.200"}));
}

// What a run does with entries that look like the private names of an interrupted run.
struct LeftoverCase {
  std::string label;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, Date>> files;
  std::string out;  // after the banner
  std::set<std::string> after;
};

class LeftoverTest : public E2eTest, public ::testing::WithParamInterface<LeftoverCase> {};

// A process number beyond the highest a Linux system gives: the run it names is gone.
const std::string kGone = "9999999";

TEST_P(LeftoverTest, RunPutsBackWhatItMay) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  const LeftoverCase& leftover = GetParam();
  for (const auto& [name, date] : leftover.files) MakeFile(dir_ / name, date);
  const RunResult run = RunTidewell(dir_.path(), leftover.args);
  EXPECT_EQ(run.out, std::string(kBanner) + leftover.out);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), leftover.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverTest,
    ::testing::Values(
        // Put back, then pruned as the older issue it is.
        LeftoverCase{
            "OlderIssuePutBackThenPruned",
            {},
            {{".NODELIST.100.tidewell-" + kGone, {2024, 1, 1}}, {"NODELIST.200", {2024, 2, 1}}},
            "From an interrupted run: NODELIST.100 put back.\r\n"
            "NODELIST.200 saved.\r\n",
            {"NODELIST.200"}},
        // Put back, and kept as the newest issue: it takes part in the search.
        LeftoverCase{
            "NewestIssuePutBackAndKept",
            {},
            {{".NODELIST.300.tidewell-" + kGone, {2024, 3, 1}}, {"NODELIST.200", {2024, 2, 1}}},
            "From an interrupted run: NODELIST.300 put back.\r\n"
            "NODELIST.300 saved.\r\n",
            {"NODELIST.300"}},
        // Another base name's leftover is put back too, and takes no part.
        LeftoverCase{
            "OtherSeriesPutBackUntouched",
            {},
            {{".NODEDIFF.100.tidewell-" + kGone, {2024, 1, 1}}, {"NODELIST.200", {2024, 2, 1}}},
            "From an interrupted run: NODEDIFF.100 put back.\r\n"
            "NODELIST.200 saved.\r\n",
            {"NODEDIFF.100", "NODELIST.200"}},
        // Its name taken: it stays, and is named.
        LeftoverCase{"NameTakenStaysAndIsNamed",
                     {},
                     {{".NODELIST.100.tidewell-" + kGone, {2024, 1, 1}},
                      {"NODELIST.100", {2024, 1, 5}},
                      {"NODELIST.200", {2024, 2, 1}}},
                     "From an interrupted run: .NODELIST.100.tidewell-" + kGone +
                         " stays, its name taken.\r\nNODELIST.200 saved.\r\n",
                     {".NODELIST.100.tidewell-" + kGone, "NODELIST.200"}},
        // A dry run renames nothing, and says what the real run would put back.
        LeftoverCase{
            "DryRunRenamesNothing",
            {"--dry-run"},
            {{".NODELIST.100.tidewell-" + kGone, {2024, 1, 1}}, {"NODELIST.200", {2024, 2, 1}}},
            "From an interrupted run: NODELIST.100 would be put back.\r\n"
            "NODELIST.200 saved.\r\n",
            {".NODELIST.100.tidewell-" + kGone, "NODELIST.200"}},
        // Names that are no private name of a run are never touched.
        LeftoverCase{
            "LookAlikesUntouched",
            {},
            {{".NODELIST.100.tidewell-", {2024, 1, 1}},
             {".NODELIST.101.tidewell-0", {2024, 1, 1}},
             {".NODELIST.102.tidewell-12x", {2024, 1, 1}},
             {".NODELIST.1024.tidewell-7", {2024, 1, 1}},
             {"..tidewell-7", {2024, 1, 1}},
             {".NODELIST.103", {2024, 1, 1}},
             {"NODELIST.200", {2024, 2, 1}}},
            "NODELIST.200 saved.\r\n",
            {".NODELIST.100.tidewell-", ".NODELIST.101.tidewell-0", ".NODELIST.102.tidewell-12x",
             ".NODELIST.1024.tidewell-7", "..tidewell-7", ".NODELIST.103", "NODELIST.200"}}),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) { return info.param.label; });

// Where the file system refuses locks, a private name whose run still lives is that run's
// working name and is left alone; one whose run is gone is put back.
TEST(PrivateNameTest, WithoutLocksOnlyAGoneRunsNameIsPutBack) {
  TIDEWELL_NEED_STRACE();
  TempDir dir;
  const std::string live = ".NODELIST.101.tidewell-" + std::to_string(::getpid());
  MakeFile(dir / live, {2024, 1, 1});
  MakeFile(dir / (".NODELIST.100.tidewell-" + kGone), {2024, 1, 1});
  MakeFile(dir / "NODELIST.200", {2024, 2, 1});
  RunOptions options;
  options.cwd = dir.path();
  options.tracer = {"strace", "-o", "/dev/null", "-e", "inject=flock:error=ENOLCK"};
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const RunResult run = RunWith(options);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "From an interrupted run: NODELIST.100 put back.\r\n"
                         "NODELIST.200 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{live, "NODELIST.200"}));
}

// Where the kind of file system cannot be learned, neither can whether it keeps a read-only
// attribute: the older issue is kept as though marked (75).
TEST(PrivateNameTest, VolumeOfUnknownKindKeepsTheIssue) {
  TIDEWELL_NEED_STRACE();
  TempDir dir;
  MakeFile(dir / "NODELIST.100", {2024, 1, 1});
  MakeFile(dir / "NODELIST.200", {2024, 2, 1});
  const bool newestFirst = ListedBefore(dir.path(), "NODELIST.200", "NODELIST.100");
  RunOptions options;
  options.cwd = dir.path();
  options.tracer = {"strace", "-o", "/dev/null", "-e", "inject=fstatfs:error=EIO"};
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const RunResult run = RunWith(options);
  EXPECT_EQ(run.out, std::string(kBanner) + (newestFirst ? "NODELIST.200 saved.\r\n" : "") +
                         std::string(kReport75At1090) + ReadOnlyExplained("NODELIST.100"));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
}

// A run finds the directory held by another run: it waits a few seconds, then stops with
// a line saying so and touches nothing.
TEST_F(E2eTest, DirectoryHeldByAnotherRunIsLeftAlone) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  MakeFile(dir_ / "NODELIST.100", {2024, 1, 1});
  MakeFile(dir_ / "NODELIST.200", {2024, 2, 1});
  const int held = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = RunTidewell(dir_.path());
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(held);
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Another run is working in this directory; nothing was done.\r\n");
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
}

// Two runs started at once in one directory: the second waits for the first, then finds
// only the newest issue. Both end normally, with the same report.
TEST_F(E2eTest, TwoRunsAtOnceBothEndNormally) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  for (int i = 1; i <= 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "NODELIST.%03d", i);
    MakeFile(dir_ / name, {2020, 1 + i % 12, 1 + i % 28});
  }
  MakeFile(dir_ / "NODELIST.999", {2024, 2, 1});
  RunResult first;
  RunResult second;
  std::thread other([&] { second = RunTidewell(dir_.path()); });
  first = RunTidewell(dir_.path());
  other.join();
  for (const RunResult* run : {&first, &second}) {
    EXPECT_EQ(run->out, std::string(kBanner) + "NODELIST.999 saved.\r\n");
    EXPECT_EQ(run->exit_code, 0) << Describe(*run);
  }
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.999"}));
}

// An NTFS volume (ntfs-3g) with NODELIST.101 marked read-only and older than NODELIST.200,
// run by `tracer` (which changes the run's limits or user): the attribute is read however
// the file cannot be opened, and the marked file is kept (75).
void ExpectNtfsMarkKept(const std::string& options, const std::vector<std::string>& tracer) {
  std::string why;
  Mounted volume(
      "truncate -s 16M \"$W/n.img\" && mkntfs -F -q -f \"$W/n.img\" && "
      "ntfs-3g -o " +
          options + " \"$W/n.img\" \"$M\"",
      why);
  if (!volume.ok()) GTEST_SKIP() << why;
  // Another user must reach the mount point.
  fs::permissions(volume.work(), fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::group_read | fs::perms::others_exec |
                                     fs::perms::others_read);
  MakeFile(volume.point() / "NODELIST.101", {2024, 5, 1});
  MakeFile(volume.point() / "NODELIST.200", {2024, 5, 8});
  // FILE_ATTRIBUTE_READONLY beside FILE_ATTRIBUTE_ARCHIVE, most significant byte first.
  const unsigned char attributes[4] = {0, 0, 0, 0x21};
  ASSERT_EQ(::setxattr((volume.point() / "NODELIST.101").c_str(), "system.ntfs_attrib_be",
                       attributes, sizeof attributes, 0),
            0);
  const std::vector<std::string> order = ReaddirOrder(volume.point());
  RunOptions run;
  run.cwd = volume.point();
  run.tracer = tracer;
  const RunResult result = RunWith(run);
  const std::string saved = order[0] == "NODELIST.200" ? "NODELIST.200 saved.\r\n" : "";
  EXPECT_EQ(result.out, std::string(kBanner) + saved + std::string(kReport75At1090) +
                            ReadOnlyExplained("NODELIST.101"));
  EXPECT_EQ(result.exit_code, 1) << Describe(result);
  EXPECT_EQ(Entries(volume.point()), (std::set<std::string>{"NODELIST.101", "NODELIST.200"}));
}

TEST(PrivateNameTest, NtfsMarkCountsWithNoDescriptorLeft) {
  TIDEWELL_SKIP_WHEN_SANITIZED();
  if (BinaryReadsWithReaddir()) {
    GTEST_SKIP() << "the portable directory reader lists through a descriptor of its own";
  }
  TIDEWELL_NEED_ROOT_AND("mkntfs", "ntfs-3g", "bash");
  // Standard input, output and error, and the directory: no descriptor is left to open the
  // file with.
  // Descriptors the test itself inherited are closed first.
  ExpectNtfsMarkKept("rw", {"bash", "-c",
                            "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && "
                            "eval \"exec $fd>&-\" 2>/dev/null; done; "
                            "ulimit -n 4 && exec \"$0\" \"$@\""});
}

TEST(PrivateNameTest, NtfsMarkCountsForAUserWhoCannotReadTheFile) {
  TIDEWELL_NEED_ROOT_AND("mkntfs", "ntfs-3g", "setpriv");
  if (!Shell("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
             std::string(TIDEWELL_BINARY) + "'")) {
    GTEST_SKIP() << "the binary cannot be run as user 65534";
  }
  // Files readable by root alone, the directory writable by everyone.
  ExpectNtfsMarkKept("uid=0,gid=0,fmask=0077,dmask=0000",
                     {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
}

// sshfs over 127.0.0.1 with its default options caches attributes by path: a dry run fills
// the cache, then a new file is moved over an older issue on the server. The real run's
// search may date the older issue from the cache, but the deletion finds the file it
// moved aside is another, puts it back and stops with 53: the new file stays.
TEST(PrivateNameTest, SshfsCacheDoesNotCostTheNewFile) {
  TIDEWELL_NEED_ROOT_AND("sshfs", "ssh-keygen");
  const char* sshd = "/usr/sbin/sshd";
  if (::access(sshd, X_OK) != 0) GTEST_SKIP() << "needs sshd (openssh-server)";
  TempDir server;
  TempDir keys;
  const std::string k = keys.path().string();
  const std::string port = std::to_string(20000 + ::getpid() % 20000);
  ASSERT_TRUE(Shell("ssh-keygen -q -t ed25519 -N '' -f '" + k +
                    "/host' && ssh-keygen -q -t ed25519 -N '' -f '" + k + "/client' && cp '" + k +
                    "/client.pub' '" + k + "/authorized'"));
  std::ofstream(keys / "sshd_config") << "Port " << port << "\nListenAddress 127.0.0.1\n"
                                      << "HostKey " << k << "/host\nAuthorizedKeysFile " << k
                                      << "/authorized\nPermitRootLogin yes\nStrictModes no\n"
                                      << "PasswordAuthentication no\nUsePAM no\nPidFile " << k
                                      << "/pid\nSubsystem sftp internal-sftp\n";
  if (!Shell("mkdir -p /run/sshd && " + std::string(sshd) + " -f '" + k + "/sshd_config'")) {
    GTEST_SKIP() << "sshd would not start";
  }
  struct StopServer {
    std::string pidFile;
    ~StopServer() { Shell("kill $(cat '" + pidFile + "')"); }
  } stop{k + "/pid"};
  std::string why;
  Mounted view("sleep 0.3; sshfs -p " + port + " -o IdentityFile='" + k +
                   "/client',StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes"
                   " root@127.0.0.1:'" +
                   server.path().string() + "' \"$M\"",
               why);
  if (!view.ok()) GTEST_SKIP() << why;
  WriteFile(server / "NODELIST.100", "older", {2024, 1, 1});
  WriteFile(server / "NODELIST.200", "newest", {2024, 2, 1});
  const bool newestFirst = ListedBefore(view.point(), "NODELIST.200", "NODELIST.100");
  const RunResult dry = RunTidewell(view.point(), {"--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << Describe(dry);
  WriteFile(server / "incoming", "new issue", {2024, 3, 1});
  fs::rename(server / "incoming", server / "NODELIST.100");

  const RunResult run = RunTidewell(view.point());
  // The search dated either the new file (then it is the newest, and the older issue is
  // gone already) or, from the cache, the older one (then the deletion refuses: 53).
  const std::string refused = std::string(kBanner) +
                              (newestFirst ? "NODELIST.200 saved.\r\n" : "") + kReport53At1090 +
                              GoneExplained("NODELIST.100");
  EXPECT_TRUE(run.out == refused || run.out == std::string(kBanner) + "NODELIST.100 saved.\r\n")
      << run.out;
  EXPECT_EQ(Contents(server / "NODELIST.100"), "new issue");
  EXPECT_TRUE(PrivateNames(server.path()).empty());
}

}  // namespace
}  // namespace tidewell::e2e
