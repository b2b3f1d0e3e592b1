// Runs on real file systems that behave unlike the test machine's own: a directory listed in
// slot order (ext4 without its hashed index, as FAT and many network file systems list), a
// FUSE file system that caches attributes, and volumes that keep a read-only attribute of
// their own. Each needs root and a tool from Debian's packages; without them the case says
// why it is skipped.
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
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

namespace tidewell::e2e {
namespace {

namespace fs = std::filesystem;

// An ext4 image without the hashed directory index, loop-mounted: its directories list
// entries in slot order, and a file made after a removal takes the freed slot.
std::unique_ptr<Mounted> SlotOrderVolume(std::string& why) {
  return std::make_unique<Mounted>(
      "truncate -s 32M \"$W/x.img\" && mkfs.ext4 -q -F -O ^dir_index \"$W/x.img\" && "
      "mount -o loop \"$W/x.img\" \"$M\"",
      why);
}

// While the run waits between two reads of a large directory listed in slot order,
// another program replaces the older issue: removes it, makes another file (which takes
// the freed slot) and writes the new issue under the old name in a slot not read yet. The
// scan yields the name twice, as two files; neither is deleted on the other's date, and
// the newest issue stays.
TEST(FileSystemTest, NameYieldedTwiceBySlotOrderListingKeepsTheNewestIssue) {
  TIDEWELL_NEED_ROOT_AND("mkfs.ext4", "strace");
  std::string why;
  const auto volume = SlotOrderVolume(why);
  if (!volume->ok()) GTEST_SKIP() << why;
  const fs::path dir = volume->point() / "d";
  fs::create_directory(dir);
  MakeFile(dir / "NODELIST.100", {2024, 1, 1});
  // Enough entries for more than one directory read.
  for (int i = 1; i <= 1500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%07d.TXT", i);
    std::ofstream(dir / name).put('x');
  }
  MakeFile(volume->work() / "new", {2024, 6, 1});

  RunOptions options;
  options.cwd = dir;
  // The second directory read waits two seconds; the replacement comes in that time.
  options.tracer = {"strace", "-o", "/dev/null", "-e",
                    "inject=getdents64:delay_enter=2000000:when=2"};
  // LeakSanitizer cannot work under a tracer; without this a sanitizer build would end
  // with its own exit status 1, which the run gives too.
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    fs::remove(dir / "NODELIST.100");
    std::ofstream(dir / "OTHER.TXT").put('x');
    fs::copy_file(volume->work() / "new", dir / "NODELIST.100");
    SetDate(dir / "NODELIST.100", {2024, 6, 1});
  });
  const RunResult run = RunWith(options);
  writer.join();

  EXPECT_EQ(run.out, std::string(kBanner) + kReport53At1090 + GoneExplained("NODELIST.100"));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  ASSERT_TRUE(fs::exists(dir / "NODELIST.100"));
  EXPECT_EQ(fs::last_write_time(dir / "NODELIST.100"), fs::last_write_time(volume->work() / "new"));
}

// An older issue, then a symbolic link to it, then the newest issue, made in that order:
// the link is dated through its target, and is itself an older issue, so it goes even
// after its target has gone, and the newest issue is reported. Gives the listing order
// the run met.
std::vector<std::string> ExpectLinkToAnOlderIssueIsPruned(const fs::path& dir) {
  MakeFile(dir / "NODELIST.100", {2024, 1, 1});
  MakeSymlink("NODELIST.100", dir / "NODELIST.050");
  MakeFile(dir / "NODELIST.200", {2024, 2, 1});
  const std::vector<std::string> order = ReaddirOrder(dir);
  const RunResult run = RunTidewell(dir);
  EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.200 saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"NODELIST.200"}));
  return order;
}

TEST_F(E2eTest, LinkToAnOlderIssueGoesWhateverTheListingOrder) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  ExpectLinkToAnOlderIssueIsPruned(dir_.path());
}

TEST(FileSystemTest, LinkListedAfterItsTargetGoesAsAnOlderIssue) {
  TIDEWELL_NEED_ROOT_AND("mkfs.ext4");
  std::string why;
  const auto volume = SlotOrderVolume(why);
  if (!volume->ok()) GTEST_SKIP() << why;
  fs::create_directory(volume->point() / "d");
  EXPECT_EQ(ExpectLinkToAnOlderIssueIsPruned(volume->point() / "d"),
            (std::vector<std::string>{"NODELIST.100", "NODELIST.050", "NODELIST.200"}));
}

// On a FUSE file system that caches attributes (bindfs holds them for a second), an older
// issue replaced underneath while the run waits after its scan is seen as the new file it
// now is, not as the cached old one: it stays and the run stops with 53.
TEST(FileSystemTest, CachedAttributesDoNotAnswerTheCheckBeforeADeletion) {
  TIDEWELL_NEED_ROOT_AND("bindfs");
  TempDir lower;
  std::string why;
  Mounted view("bindfs -o attr_timeout=30,entry_timeout=30 '" + lower.path().string() + "' \"$M\"",
               why);
  if (!view.ok()) GTEST_SKIP() << why;
  MakeFile(lower / "NODELIST.100", {2024, 5, 1});
  MakeFile(lower / "NODELIST.200", {2024, 5, 1});
  const std::vector<std::string> order = ReaddirOrder(view.point());
  const std::string& newest = order[0];
  const std::string& older = order[1];
  SetDate(lower / newest, {2024, 5, 8});
  // Cache the older issue's attributes through the mount, as a listing would.
  static_cast<void>(fs::last_write_time(view.point() / older));

  RunOptions options;
  options.cwd = view.point();
  options.out = Stream::NearlyFull(kBanner.size());
  options.whenOutputBlocks = [&] {
    MakeFile(lower / "incoming", {2024, 5, 20});
    fs::rename(lower / "incoming", lower / older);
  };
  const RunResult run = RunWith(options);

  EXPECT_EQ(run.out,
            std::string(kBanner) + newest + " saved.\r\n" + kReport53At1090 + GoneExplained(older));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(lower.path()), (std::set<std::string>{newest, older}));
  EXPECT_EQ(fs::last_write_time(lower / older),
            fs::last_write_time(lower / newest) + std::chrono::days(12));
}

// A file system mounted read-only refuses every removal, as a write-protected medium (70):
// the dry run sees that beforehand and stops at the first issue it would delete, with the
// report the real run gives there.
TEST(FileSystemTest, ReadOnlyMountStopsTheDryRunWhereTheRealRunStops) {
  TIDEWELL_NEED_ROOT_AND("mkfs.ext4");
  std::string why;
  const auto volume = SlotOrderVolume(why);
  if (!volume->ok()) GTEST_SKIP() << why;
  const fs::path dir = volume->point();
  MakeFile(dir / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir / "NODELIST.200", {2024, 5, 8});
  ASSERT_TRUE(Shell("mount -o remount,ro '" + dir.string() + "'"));
  std::string saved;
  for (const std::string& name : ReaddirOrder(dir)) {
    if (name == "NODELIST.100") break;
    if (name == "NODELIST.200") saved += name + " saved.\r\n";
  }
  const std::string report =
      "\r\n               Unexpected Error  70  at  1090 \r\n\r\n"
      "NODELIST.100 was not deleted: it is locked or in use, or the disk is write-protected "
      "(Read-only file system); nothing after it was handled.\r\n";

  const RunResult dry = RunTidewell(dir, {"-n"});
  const RunResult real = RunTidewell(dir);

  EXPECT_EQ(dry.out, std::string(kBanner) + saved + report);
  EXPECT_EQ(dry.exit_code, 1) << Describe(dry);
  EXPECT_EQ(real.out, dry.out);
  EXPECT_EQ(real.exit_code, 1) << Describe(real);
}

// A volume shared with MS-DOS or Windows keeps a read-only attribute of its own, which
// those builds honour; the Linux build honours it too, although the permission bits that
// the driver shows still let the owner write.
void ExpectReadOnlyAttributeKeepsTheIssue(const fs::path& dir,
                                          const std::function<void(const fs::path&)>& mark) {
  MakeFile(dir / "NODELIST.100", {2024, 5, 1});
  MakeFile(dir / "NODELIST.200", {2024, 5, 8});
  mark(dir / "NODELIST.100");
  // The dry run sees the attribute too, and stops where the real run stops.
  const RunResult dry = RunTidewell(dir, {"-n"});
  const RunResult run = RunTidewell(dir);
  EXPECT_EQ(dry.out, run.out);
  EXPECT_EQ(dry.exit_code, run.exit_code) << Describe(dry);
  const std::vector<std::string> order = ReaddirOrder(dir);
  const std::string saved = order[0] == "NODELIST.200" ? "NODELIST.200 saved.\r\n" : "";
  EXPECT_EQ(run.out, std::string(kBanner) + saved + std::string(kReport75At1090) +
                         ReadOnlyExplained("NODELIST.100"));
  EXPECT_EQ(run.exit_code, 1) << Describe(run);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
}

TEST(FileSystemTest, NtfsReadOnlyAttributeKeepsTheIssue) {
  TIDEWELL_NEED_ROOT_AND("mkntfs", "ntfs-3g");
  std::string why;
  Mounted volume(
      "truncate -s 16M \"$W/n.img\" && mkntfs -F -q -f \"$W/n.img\" && "
      "ntfs-3g \"$W/n.img\" \"$M\"",
      why);
  if (!volume.ok()) GTEST_SKIP() << why;
  ExpectReadOnlyAttributeKeepsTheIssue(volume.point(), [](const fs::path& file) {
    // FILE_ATTRIBUTE_READONLY beside FILE_ATTRIBUTE_ARCHIVE, most significant byte first.
    const unsigned char attributes[4] = {0, 0, 0, 0x21};
    ASSERT_EQ(::setxattr(file.c_str(), "system.ntfs_attrib_be", attributes, sizeof attributes, 0),
              0);
    ASSERT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none)
        << "the driver now shows the attribute in the permission bits";
  });
}

TEST(FileSystemTest, FatReadOnlyAttributeKeepsTheIssue) {
  TIDEWELL_NEED_ROOT_AND("mkfs.vfat");
  std::string why;
  Mounted volume(
      "truncate -s 8M \"$W/f.img\" && mkfs.vfat \"$W/f.img\" && "
      "mount -t vfat -o loop \"$W/f.img\" \"$M\"",
      why);
  // fusefat, the FUSE driver, shows neither the attribute nor the right month of a date.
  if (!volume.ok()) GTEST_SKIP() << why << " (the kernel has no vfat here)";
  ExpectReadOnlyAttributeKeepsTheIssue(volume.point(), [](const fs::path& file) {
    // On vfat, clearing the write bits sets the read-only bit of the attribute byte.
    MakeReadOnly(file);
  });
}

// A volume mounted read-only refuses the deletion itself: the explanation gives the
// system's own words for its error, and the trace names the request, the file and the
// error's number. The report's bytes are those of any failure 70.
TEST(FileSystemTest, ReadOnlyMountIsExplainedInTheSystemsWordsAndTraced) {
  TIDEWELL_NEED_ROOT_AND("mount");
  std::string why;
  Mounted volume("mount -t tmpfs -o size=1M tmpfs \"$M\"", why);
  if (!volume.ok()) GTEST_SKIP() << why;
  MakeFile(volume.point() / "NODELIST.100", {2024, 5, 1});
  MakeFile(volume.point() / "NODELIST.200", {2024, 5, 8});
  ASSERT_TRUE(Shell("mount -o remount,ro '" + volume.point().string() + "'"));
  const std::vector<std::string> order = ReaddirOrder(volume.point());
  const std::string saved = order[0] == "NODELIST.200" ? "NODELIST.200 saved.\r\n" : "";
  const std::string report =
      std::string(kBanner) + saved + "\r\n               Unexpected Error  70  at  1090 \r\n\r\n";
  const std::string explanation =
      "NODELIST.100 was not deleted: it is locked or in use, or the disk is write-protected "
      "(Read-only file system); nothing after it was handled.\r\n";

  RunOptions quiet;
  quiet.cwd = volume.point();
  const RunResult run = RunWith(quiet);
  EXPECT_EQ(run.out, report + explanation);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 1) << Describe(run);

  RunOptions traced = quiet;
  traced.env = {{"TIDEWELL_TRACE", "1"}};
  const RunResult tracing = RunWith(traced);
  EXPECT_EQ(tracing.out, run.out);
  EXPECT_EQ(tracing.err, "tidewell: remove NODELIST.100: failure 70, errno " +
                             std::to_string(EROFS) + " (Read-only file system)\n");
  EXPECT_EQ(Entries(volume.point()), (std::set<std::string>{"NODELIST.100", "NODELIST.200"}));
  Shell("mount -o remount,rw '" + volume.point().string() + "'");
}

}  // namespace
}  // namespace tidewell::e2e
