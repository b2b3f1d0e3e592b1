#include "sysfiles/file_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/failure.h"
#include "platform/fake/fake_system.h"
#include "platform/native_system.h"
#include "platform/system_test_support.h"

namespace tidewell::sysfiles {
namespace {

using platform::FakeCall;
using platform::FakeEntry;
using platform::FakeSystem;

TEST(FileStampTest, DecodesDateAndTimeWords) {
  struct Case {
    std::uint16_t time, date;
    std::int16_t hour, minute, second, month, day, year;
  };
  const Case cases[] = {
      {(14 << 11) | (31 << 5) | 29, (5 << 5) | 8, 14, 31, 58, 5, 8, 1980},
      {31, 0, 0, 0, 62, 0, 0, 1980},
      {0xFFFF, 0xFFFF, 31, 63, 62, 15, 31, 2107},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.AddEntry(FakeEntry{"NODELIST.123", platform::kAttrArchive, c.time, c.date, 0});
    FileStamp stamp(system);
    std::int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    ASSERT_TRUE(stamp.FileGetDate("NODELIST.123", month, day, year).ok());
    ASSERT_TRUE(stamp.FileGetTime("NODELIST.123", hour, minute, second).ok());
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(hour, c.hour);
    EXPECT_EQ(minute, c.minute);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(system.OpenHandles(), 0);
  }
}

TEST(FileStampTest, FailureWritesMinusOneFirstAndLeavesTheRestUntouched) {
  FakeSystem system;
  system.AddEntry(FakeEntry{"LOCKED.1", platform::kAttrArchive, 0, 0, 0, false});
  FileStamp stamp(system);
  const std::string names[] = {"", "MISSING.1", "LOCKED.1"};
  for (const std::string& name : names) {
    std::int16_t month = 7, day = 8, year = 9, hour = 7, minute = 8, second = 9;
    ASSERT_TRUE(stamp.FileGetDate(name, month, day, year).ok());
    ASSERT_TRUE(stamp.FileGetTime(name, hour, minute, second).ok());
    EXPECT_EQ(month, -1) << name;
    EXPECT_EQ(day, 8);
    EXPECT_EQ(year, 9);
    EXPECT_EQ(hour, -1) << name;
    EXPECT_EQ(minute, 8);
    EXPECT_EQ(second, 9);
  }
  // The empty name is refused before anything is opened.
  EXPECT_EQ(system.calls[FakeCall::kLookUp], 4);
  EXPECT_EQ(system.OpenHandles(), 0);
}

TEST(FileStampTest, OpenModeFollowsTheSystemVersionAskedEveryCall) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 1990, 5, 1);
  FileStamp stamp(system);
  std::int16_t month = 0, day = 0, year = 0;
  system.version = {2, 11};
  ASSERT_TRUE(stamp.FileGetDate("NODELIST.123", month, day, year).ok());
  system.version = {3, 0};
  ASSERT_TRUE(stamp.FileGetDate("NODELIST.123", month, day, year).ok());
  EXPECT_EQ(system.openModes, (std::vector<std::uint8_t>{0x00, 0x40}));
}

TEST(FileStampTest, NameIsCutAt79CharactersAndAtANul) {
  FakeSystem system;
  std::string opened;
  system.hook = [&](FakeCall call, std::string_view argument) {
    if (call == FakeCall::kLookUp) opened = std::string(argument);
    return codes::kNone;
  };
  FileStamp stamp(system);
  std::int16_t month = 0, day = 0, year = 0;
  ASSERT_TRUE(stamp.FileGetDate(std::string(80, 'n'), month, day, year).ok());
  EXPECT_EQ(opened, std::string(79, 'n'));
  ASSERT_TRUE(stamp.FileGetDate(std::string("AB\0CD", 5), month, day, year).ok());
  EXPECT_EQ(opened, "AB");
}

TEST(FileStampTest, HandleIsClosedAndTheFailureHandedOnWhenTheDateRequestFails) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 1990, 5, 1);
  system.dateTimeFailure = codes::kDeviceIoError;
  FileStamp stamp(system);
  std::int16_t month = 7, day = 0, year = 0;
  EXPECT_EQ(stamp.FileGetDate("NODELIST.123", month, day, year).code(), codes::kDeviceIoError);
  EXPECT_EQ(month, 7);
  EXPECT_EQ(system.OpenHandles(), 0);
}

#ifndef _WIN32  // POSIX directories, FIFOs and /proc

// A real temporary directory, removed at the end.
class RealDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidewell-stamp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Creates a file last written at the given local time.
  void MakeFile(const std::string& name, int year, int month, int day, int hour, int minute,
                int second) {
    const std::string path = dir_ + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::time_t when = platform::testing::LocalTime(year, month, day, hour, minute, second);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  std::string dir_;
};

TEST_F(RealDirectory, ReadsTheLocalLastWriteStampOfARealFile) {
  MakeFile("NODELIST.123", 1980, 5, 8, 14, 31, 58);
  ASSERT_EQ(chmod((dir_ + "/NODELIST.123").c_str(), 0444), 0);  // read-only is queried alike
  const auto system = platform::MakeNativeSystem();
  FileStamp stamp(*system);
  std::int16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  ASSERT_TRUE(stamp.FileGetDate(dir_ + "/NODELIST.123", month, day, year).ok());
  ASSERT_TRUE(stamp.FileGetTime(dir_ + "/NODELIST.123", hour, minute, second).ok());
  EXPECT_EQ(month, 5);
  EXPECT_EQ(day, 8);
  EXPECT_EQ(year, 1980);
  EXPECT_EQ(hour, 14);
  EXPECT_EQ(minute, 31);
  EXPECT_EQ(second, 58);
}

TEST_F(RealDirectory, ManyQueriesLeaveNoDescriptorOpenAndAFifoNeverBlocks) {
  MakeFile("NODELIST.123", 1999, 1, 2, 3, 4, 6);
  ASSERT_EQ(mkfifo((dir_ + "/PIPE.001").c_str(), 0644), 0);
  const auto system = platform::MakeNativeSystem();
  FileStamp stamp(*system);
  const int before = platform::testing::OpenDescriptors();
  for (int i = 0; i < 2000; ++i) {
    std::int16_t month = 0, day = 0, year = 0;
    ASSERT_TRUE(stamp.FileGetDate(dir_ + "/NODELIST.123", month, day, year).ok());
    ASSERT_EQ(month, 1);
    ASSERT_TRUE(stamp.FileGetDate(dir_ + "/MISSING.123", month, day, year).ok());
    ASSERT_EQ(month, -1);
    ASSERT_TRUE(
        stamp.FileGetDate(dir_ + "/PIPE.001", month, day, year).ok());  // would block if read
  }
  EXPECT_EQ(platform::testing::OpenDescriptors(), before);
}

#endif  // _WIN32

}  // namespace
}  // namespace tidewell::sysfiles
