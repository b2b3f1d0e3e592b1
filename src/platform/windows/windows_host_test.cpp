// Windows' own declarations come with the shared test helpers.
#include "platform/windows/windows_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "platform/native_system.h"
#include "platform/system_test_support.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_time.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

// A date and time of day.
SYSTEMTIME Calendar(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  return local;
}

// The current directory of the process, put back when the guard goes out of scope.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& dir) {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    saved_.resize(needed);
    saved_.resize(GetCurrentDirectoryW(needed, saved_.data()));
    SetCurrentDirectoryW(Wide(dir).c_str());
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  ~CurrentDirectoryGuard() { SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

// A fresh temporary directory and a fresh system object for each test.
class WindowsSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    ASSERT_GT(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()), 0u);
    static int serial = 0;
    const std::wstring wide = std::wstring(temp.data()) + L"tidewell-win-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    dir_ = std::string(wide.begin(), wide.end());
    ASSERT_NE(CreateDirectoryW(wide.c_str(), nullptr), 0);
    system_ = MakeNativeSystem();
  }
  void TearDown() override {
    system_.reset();
    RemoveTree(Exact(dir_));
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  void MakeFile(const std::string& name, DWORD attributes = 0, LONGLONG size = 0) {
    const HANDLE file = CreateFileW(Exact(Path(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    LARGE_INTEGER end{};
    end.QuadPart = size;
    ASSERT_NE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN), 0);
    ASSERT_NE(SetEndOfFile(file), 0);
    CloseHandle(file);
    if (attributes != 0) {
      ASSERT_NE(SetFileAttributesW(Exact(Path(name)).c_str(), attributes), 0) << name;
    }
  }
  void MakeDir(const std::string& name) {
    ASSERT_NE(CreateDirectoryW(Exact(Path(name)).c_str(), nullptr), 0) << name;
  }
  void SetLastWrite(const std::string& name, const SYSTEMTIME& local) {
    SYSTEMTIME utc{};
    FILETIME when{};
    ASSERT_NE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc), 0);
    ASSERT_NE(SystemTimeToFileTime(&utc, &when), 0);
    const HANDLE file = CreateFileW(Exact(Path(name)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    ASSERT_NE(SetFileTime(file, nullptr, nullptr, &when), 0);
    CloseHandle(file);
  }
  bool Exists(const std::string& name) const {
    return GetFileAttributesW(Exact(Path(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string dir_;
  std::unique_ptr<System> system_;
};

TEST_F(WindowsSystemTest, DirectoryPartMaySeparateWithEitherSlashOrNameOnlyADrive) {
  MakeDir("sub");
  MakeDir("sub\\inner");
  MakeFile("sub\\inner\\NODELIST.123");
  MakeFile("NODELIST.999");
  const CurrentDirectoryGuard inside(dir_);
  const std::string drive = dir_.substr(0, 2);  // "C:"
  const std::pair<std::string, std::string> cases[] = {
      {"sub\\inner\\NODELIST.*", "NODELIST.123"},
      {"sub/inner/NODELIST.*", "NODELIST.123"},
      {"sub/inner\\NODELIST.*", "NODELIST.123"},
      {dir_ + "/sub\\inner/NODELIST.*", "NODELIST.123"},
      {"NODELIST.*", "NODELIST.999"},
      {drive + "NODELIST.*", "NODELIST.999"},  // the drive's current directory
  };
  for (const auto& [pattern, name] : cases) {
    const std::vector<Found> found = SearchAll(*system_, pattern, 0);
    ASSERT_EQ(found.size(), 1u) << pattern;
    EXPECT_EQ(found[0].name, name) << pattern;
  }
}

TEST_F(WindowsSystemTest, DeviceNamesAreFilesInTheSearchedDirectory) {
  // Win32 reads NUL.123 and CON as the devices wherever they stand in an ordinary path.
  MakeFile("NUL.123");
  SetLastWrite("NUL.123", Calendar(2003, 4, 5, 6, 7, 8));
  MakeFile("CON");
  ASSERT_EQ(AttributesByName(*system_, Path("*.*"), 0),
            (std::map<std::string, int>{{"CON", 0x20}, {"NUL.123", 0x20}}));
  const FileHandle handle = HandleOf(system_->OpenForReading("NUL.123", kOpenReadDenyNone));
  ASSERT_NE(handle, kNoHandle);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  ASSERT_TRUE(system_->GetFileDateTime(handle, time, date).ok());
  system_->Close(handle);
  EXPECT_EQ(date, DateWord(2003, 4, 5));
  ASSERT_NE(DateByName(*system_, "CON"), -1);
  EXPECT_TRUE(system_->RemoveFile("NUL.123").ok());
  EXPECT_TRUE(system_->RemoveFile("CON").ok());
  EXPECT_FALSE(Exists("NUL.123"));
  EXPECT_FALSE(Exists("CON"));
}

// A name with a C1 control character takes no part, even where the names' code page spells
// it (code page 1252 spells U+0081, U+008D, U+008F, U+0090 and U+009D as single bytes,
// UTF-8 all of them): such a byte could reach a terminal as a control.
TEST_F(WindowsSystemTest, NamesWithC1ControlsAreNotListed) {
  // On a console, its code page is the names': UTF-8 spells every C1 control.
  const UINT savedCp = GetConsoleOutputCP();
  if (savedCp != 0) SetConsoleOutputCP(CP_UTF8);
  struct PutBack {
    UINT cp;
    ~PutBack() {
      if (cp != 0) SetConsoleOutputCP(cp);
    }
  } putBack{savedCp};
  system_ = MakeNativeSystem();
  const UINT cp = NameCodePage();
  std::vector<std::wstring> spelt;
  for (const wchar_t control : {L'\x81', L'\x85', L'\x8D', L'\x90', L'\x9B', L'\x9D'}) {
    const std::wstring name = std::wstring(L"A") + control + L".001";
    std::string bytes;
    if (NarrowExact(cp, name, bytes)) spelt.push_back(name);
  }
  if (spelt.empty()) GTEST_SKIP() << "code page " << cp << " spells no C1 control";
  for (const std::wstring& name : spelt) {
    const HANDLE file = CreateFileW((Exact(dir_) + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  MakeFile("A.001");
  const std::vector<Found> found = SearchAll(*system_, Path("*.*"), 0);
  ASSERT_EQ(found.size(), 1u) << "code page " << cp;
  EXPECT_EQ(found[0].name, "A.001");
}

// Another program holds the file and shares nothing: its date can still be read, since only
// its attributes are asked for.
TEST_F(WindowsSystemTest, OpenNeedsNoShareOfTheData) {
  MakeFile("FILE.1", FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(Exact(Path("FILE.1")).c_str(), FILE_ATTRIBUTE_NORMAL);
  SetLastWrite("FILE.1", Calendar(2001, 2, 3, 4, 5, 6));
  SetFileAttributesW(Exact(Path("FILE.1")).c_str(), FILE_ATTRIBUTE_READONLY);
  const HANDLE held = CreateFileW(Exact(Path("FILE.1")).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const int date = DateByName(*system_, Path("FILE.1"));
  CloseHandle(held);
  EXPECT_EQ(date, DateWord(2001, 2, 3));
}

// The raw file time of a moment in UTC, in 100 ns units from 1601 (negative before it).
LONGLONG Ticks(int year, int month, int day, int hour, int minute) {
  const SYSTEMTIME utc = Calendar(year, month, day, hour, minute, 0);
  FILETIME when{};
  SystemTimeToFileTime(&utc, &when);
  return static_cast<LONGLONG>((ULONGLONG{when.dwHighDateTime} << 32) | when.dwLowDateTime);
}

FILETIME FileTimeOf(LONGLONG ticks) {
  const auto raw = static_cast<ULONGLONG>(ticks);
  return FILETIME{static_cast<DWORD>(raw), static_cast<DWORD>(raw >> 32)};
}

// 100 ns units from 1601 to a time of 1500 (Linux file systems such as tmpfs hold it).
constexpr LONGLONG kTicksIn1500 = -31872528000000000;

// A zone rule `bias` minutes behind UTC (ahead of it when negative), without daylight
// saving time.
TIME_ZONE_INFORMATION FixedRule(LONG bias) {
  TIME_ZONE_INFORMATION rule{};
  rule.Bias = bias;
  return rule;
}

// Zone rules as a test sets them: for some years, for today, or none at all.
class FakeZones final : public ZoneSource {
 public:
  bool RuleOfYear(WORD year, TIME_ZONE_INFORMATION& rule) override {
    const auto found = years.find(year);
    if (found == years.end()) return false;
    rule = found->second;
    return true;
  }
  bool CurrentRule(TIME_ZONE_INFORMATION& rule) override {
    if (!hasCurrent) return false;
    rule = current;
    return true;
  }

  std::map<WORD, TIME_ZONE_INFORMATION> years;
  bool hasCurrent = false;
  TIME_ZONE_INFORMATION current{};
};

TEST(WindowsLocalTimeTest, AYearWithoutARuleTakesTheZonesRuleOfTodayNeverUtc) {
  struct Case {
    const char* what;
    std::map<WORD, TIME_ZONE_INFORMATION> years;
    bool hasCurrent;
    LONG currentBias;
    int day;   // the local day of 2024-03-10 20:30 UTC
    int hour;  // and its hour
  };
  const Case cases[] = {
      {"the rule of 2024", {{2024, FixedRule(300)}}, true, -600, 10, 15},
      {"no rule for 2024: today's", {{2023, FixedRule(300)}}, true, -600, 11, 6},
      {"no rule for any year: today's", {}, true, -570, 11, 6},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    zones.years = c.years;
    zones.hasCurrent = c.hasCurrent;
    zones.current = FixedRule(c.currentBias);
    const std::tm local = LocalTimeOf(FileTimeOf(Ticks(2024, 3, 10, 20, 30)), zones);
    EXPECT_EQ(local.tm_year + 1900, 2024) << c.what;
    EXPECT_EQ(local.tm_mon + 1, 3) << c.what;
    EXPECT_EQ(local.tm_mday, c.day) << c.what;
    EXPECT_EQ(local.tm_hour, c.hour) << c.what;
  }
}

// Near the turn of the year, the rule is the one of the local year, which may not be the
// year in UTC: a zone whose offset changes at local New Year.
TEST(WindowsLocalTimeTest, TheRuleIsTheOneOfTheLocalYear) {
  struct Case {
    const char* what;
    LONGLONG ticks;
    LONG biasOf2024;
    LONG biasOf2025;
    int year, month, day, hour;  // local
  };
  const Case cases[] = {
      {"east: 2024 in UTC, 2025 in local time", Ticks(2024, 12, 31, 22, 30), -120, -180, 2025, 1, 1,
       1},
      {"west: 2025 in UTC, 2024 in local time", Ticks(2025, 1, 1, 1, 30), 180, 120, 2024, 12, 31,
       22},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    zones.years = {{2024, FixedRule(c.biasOf2024)}, {2025, FixedRule(c.biasOf2025)}};
    const std::tm local = LocalTimeOf(FileTimeOf(c.ticks), zones);
    EXPECT_EQ(local.tm_year + 1900, c.year) << c.what;
    EXPECT_EQ(local.tm_mon + 1, c.month) << c.what;
    EXPECT_EQ(local.tm_mday, c.day) << c.what;
    EXPECT_EQ(local.tm_hour, c.hour) << c.what;
  }
}

TEST(WindowsLocalTimeTest, TimesOutsideThePackedRangeClampToItsNearerEnd) {
  constexpr std::uint16_t kLowest = DateWord(1980, 1, 1);
  constexpr std::uint16_t kHighest = DateWord(2107, 12, 31);
  struct Case {
    const char* what;
    LONGLONG ticks;
    LONG bias;  // of the zone's only rule
    std::uint16_t date;
  };
  const Case cases[] = {
      {"1500, before the system's range", kTicksIn1500, 0, kLowest},
      {"the last moment before 1601", -1, 0, kLowest},
      {"the earliest time there is, which west of UTC has no local time", 0, 300, kLowest},
      {"1979 in local time", Ticks(1980, 1, 1, 2, 0), 300, kLowest},
      {"1980 in local time", Ticks(1980, 1, 1, 23, 0), -120, DateWord(1980, 1, 2)},
      {"2107 in local time", Ticks(2108, 1, 1, 1, 0), 300, kHighest},
      {"2108 in local time", Ticks(2107, 12, 31, 23, 0), -120, kHighest},
      {"the latest time there is", 0x7FFFFFFFFFFFFFFF, -600, kHighest},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    zones.hasCurrent = true;
    zones.current = FixedRule(c.bias);
    const DosStamp stamp = PackDosStamp(LocalTimeOf(FileTimeOf(c.ticks), zones));
    EXPECT_EQ(stamp.date, c.date) << c.what;
  }
}

// Sets the raw last-write time of the file at `exactPath`; false unless the file system
// then holds exactly that time.
bool SetRawLastWrite(const std::wstring& exactPath, LONGLONG ticks) {
  const HANDLE file = CreateFileW(exactPath.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                                  0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const FILETIME when = FileTimeOf(ticks);
  FILETIME held{};
  const bool set = SetFileTime(file, nullptr, nullptr, &when) != 0 &&
                   GetFileTime(file, nullptr, nullptr, &held) != 0 &&
                   held.dwLowDateTime == when.dwLowDateTime &&
                   held.dwHighDateTime == when.dwHighDateTime;
  CloseHandle(file);
  return set;
}

// A file last written before 1601 (which a Linux file system under wine can hold) is as
// old as every other early file, never the newest.
TEST_F(WindowsSystemTest, AFileDatedBefore1601HasTheLowestDate) {
  // The scratch directory's file system, else (under wine) the Linux tmpfs at /dev/shm,
  // which holds any date.
  std::string dir;
  for (const std::string& candidate : {dir_, std::string("Z:\\dev\\shm\\") + "tidewell-early-" +
                                                 std::to_string(GetCurrentProcessId())}) {
    CreateDirectoryW(Exact(candidate).c_str(), nullptr);
    const std::wstring file = Exact(candidate + "\\NODELIST.100");
    const HANDLE made =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (made != INVALID_HANDLE_VALUE && CloseHandle(made) != 0 &&
        SetRawLastWrite(file, kTicksIn1500)) {
      dir = candidate;
      break;
    }
    if (candidate != dir_) RemoveTree(Exact(candidate));
  }
  if (dir.empty()) GTEST_SKIP() << "no file system here holds a date before 1601";
  // A directory of its own goes when the test ends, after the system has let go of it.
  struct Cleanup {
    std::unique_ptr<System>& system;
    std::string dir;
    bool own;
    ~Cleanup() {
      system.reset();
      if (own) RemoveTree(Exact(dir));
    }
  } cleanup{system_, dir, dir != dir_};

  const std::vector<Found> found = SearchAll(*system_, dir + "\\NODELIST.*", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].date, DateWord(1980, 1, 1));
  EXPECT_EQ(found[0].time, 0);
  EXPECT_EQ(DateByName(*system_, dir + "\\NODELIST.100"), DateWord(1980, 1, 1));
}

TEST_F(WindowsSystemTest, AVerbatimDirectoryPartIsUsedExactlyAsTyped) {
  // Win32 drops trailing dots and blanks from a name unless the path is written in the
  // \\?\ form, so only that form reaches SUB. and SP rather than SUB and SP.
  const std::pair<const char*, const char*> made[] = {{"SUB.", "NODELIST.001"},
                                                      {"SUB", "NODELIST.002"},
                                                      {"SP ", "NODELIST.001"},
                                                      {"SP", "NODELIST.002"}};
  for (const auto& [dir, name] : made) {
    MakeDir(dir);
    MakeFile(std::string(dir) + "\\" + name);
  }
  MakeDir("REAL");
  MakeFile("REAL\\NODELIST.003");
  struct Case {
    std::string pattern;
    SearchResult result;
    const char* name;  // the one entry found
  };
  const std::string verbatim = "\\\\?\\" + dir_;
  const Case cases[] = {
      {verbatim + "\\SUB.\\NODELIST.*", kFound, "NODELIST.001"},
      {verbatim + "\\SUB\\NODELIST.0*", kFound, "NODELIST.002"},
      {verbatim + "\\SP \\NODELIST.*", kFound, "NODELIST.001"},
      // "/" and ".." are names of their own in that form, not separators or steps up.
      {verbatim + "/REAL/NODELIST.*", kPathNotFound, nullptr},
      {verbatim + "\\SUB\\..\\REAL\\NODELIST.*", kPathNotFound, nullptr},
      // Without it, the system rewrites the directory part as it always does.
      {dir_ + "\\SUB.\\NODELIST.0*", kFound, "NODELIST.002"},
  };
  for (const Case& c : cases) {
    const SearchResult result = CodeOf(system_->FindFirst(c.pattern.c_str(), 0));
    ASSERT_EQ(result, c.result) << c.pattern;
    if (c.name == nullptr) continue;
    EXPECT_EQ(FoundIn(system_->GetTransferRecord()).name, c.name) << c.pattern;
    EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles) << c.pattern;
  }
  // Dating and deletion reach the same directory.
  EXPECT_NE(DateByName(*system_, verbatim + "\\SUB.\\NODELIST.001"), -1);
  EXPECT_EQ(DateByName(*system_, verbatim + "\\SUB.\\NODELIST.002"), -1);
  ASSERT_EQ(CodeOf(system_->FindFirst((verbatim + "\\SUB.\\NODELIST.*").c_str(), 0)), kFound);
  ASSERT_NE(DateByName(*system_, "NODELIST.001"), -1);
  EXPECT_TRUE(system_->RemoveFile("NODELIST.001").ok());
  EXPECT_FALSE(Exists("SUB.\\NODELIST.001"));
  EXPECT_TRUE(Exists("SUB\\NODELIST.002"));
}

// The own status of the entry at `exactPath`, not of what a link there leads to.
BY_HANDLE_FILE_INFORMATION OwnInformation(const std::wstring& exactPath) {
  BY_HANDLE_FILE_INFORMATION info{};
  const HANDLE entry =
      CreateFileW(exactPath.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry != INVALID_HANDLE_VALUE) {
    GetFileInformationByHandle(entry, &info);
    CloseHandle(entry);
  }
  return info;
}

// A symbolic link is dated by what it leads to, but it is the link itself that is noted
// and removed: when its target was deleted earlier in the run, the link still goes as the
// older issue it is, and the target is never touched.
TEST_F(WindowsSystemTest, ALinkIsItsOwnEntryThoughDatedByItsTarget) {
  MakeFile("NODELIST.100");
  SetLastWrite("NODELIST.100", Calendar(2024, 1, 10, 12, 0, 0));
  MakeFile("NODELIST.200");
  SetLastWrite("NODELIST.200", Calendar(2024, 2, 10, 12, 0, 0));
  MakeFile("TARGET.TXT");
  SetLastWrite("TARGET.TXT", Calendar(2024, 1, 20, 12, 0, 0));
  const std::pair<const char*, const wchar_t*> links[] = {{"NODELIST.050", L"NODELIST.100"},
                                                          {"NODELIST.060", L"TARGET.TXT"}};
  for (const auto& [link, target] : links) {
    CreateSymbolicLinkW(Exact(Path(link)).c_str(), target,
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(Exact(Path(link)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      // wine makes nothing, and shows a link made by Linux as the file it leads to.
      GTEST_SKIP() << "no symbolic link that this system shows as a link can be made here";
    }
  }
  const auto host = MakeNativeHost();
  for (const auto& [link, target] : links) {
    const BY_HANDLE_FILE_INFORMATION own = OwnInformation(Exact(Path(link)));
    const FileIdentity ownIdentity{
        own.dwVolumeSerialNumber, (std::uint64_t{own.nFileIndexHigh} << 32) | own.nFileIndexLow,
        static_cast<std::int64_t>((std::uint64_t{own.ftLastWriteTime.dwHighDateTime} << 32) |
                                  own.ftLastWriteTime.dwLowDateTime)};
    HostEntry entry;
    const Result<bool> known = host->LookUp(Path(link), entry);
    ASSERT_TRUE(known.ok() && known.value()) << link;
    EXPECT_EQ(entry.lastWrite.tm_mon + 1, 1) << link;  // the target's date
    EXPECT_TRUE(entry.identified) << link;
    EXPECT_TRUE(entry.identity == ownIdentity) << link;
  }
  // As a run goes: the search dates every issue, the older ones go in listing order.
  std::map<std::string, std::uint16_t> dates;
  for (const Found& found : SearchAll(*system_, Path("NODELIST.*"), 0)) {
    dates[found.name] = found.date;
  }
  EXPECT_EQ(dates, (std::map<std::string, std::uint16_t>{{"NODELIST.050", DateWord(2024, 1, 10)},
                                                         {"NODELIST.060", DateWord(2024, 1, 20)},
                                                         {"NODELIST.100", DateWord(2024, 1, 10)},
                                                         {"NODELIST.200", DateWord(2024, 2, 10)}}));
  for (const char* name : {"NODELIST.050", "NODELIST.060", "NODELIST.100", "NODELIST.200"}) {
    ASSERT_NE(DateByName(*system_, name), -1) << name;  // notes which file each name is
  }
  EXPECT_TRUE(system_->RemoveFile("NODELIST.100").ok());
  EXPECT_TRUE(system_->RemoveFile("NODELIST.050").ok());  // its target has gone
  EXPECT_TRUE(system_->RemoveFile("NODELIST.060").ok());
  EXPECT_FALSE(Exists("NODELIST.050"));
  EXPECT_FALSE(Exists("NODELIST.060"));
  EXPECT_TRUE(Exists("TARGET.TXT"));
  EXPECT_TRUE(Exists("NODELIST.200"));
}

TEST(WindowsErrorsTest, CriticalErrorsTakeTheCodeOfTheFirstMatchingRow) {
  struct Case {
    unsigned long error;
    DeviceKind kind;
    FailureCode code;
  };
  const Case cases[] = {
      {ERROR_NOT_ENOUGH_MEMORY, DeviceKind::kDirectory, codes::kOutOfStringSpace},
      {ERROR_NOT_ENOUGH_MEMORY, DeviceKind::kDisk, codes::kOutOfStringSpace},
      {ERROR_OUTOFMEMORY, DeviceKind::kDisk, codes::kOutOfStringSpace},
      {ERROR_OUTOFMEMORY, DeviceKind::kCharacter, codes::kOutOfStringSpace},
      {ERROR_SHARING_VIOLATION, DeviceKind::kDisk, codes::kPermissionDenied},
      {ERROR_LOCK_VIOLATION, DeviceKind::kCharacter, codes::kPermissionDenied},
      {ERROR_DRIVE_LOCKED, DeviceKind::kDisk, codes::kPermissionDenied},
      {ERROR_WRITE_PROTECT, DeviceKind::kDisk, codes::kPermissionDenied},
      {ERROR_ACCESS_DENIED, DeviceKind::kDirectory, codes::kPermissionDenied},
      {ERROR_BAD_UNIT, DeviceKind::kDisk, codes::kDeviceUnavailable},
      {ERROR_INVALID_DRIVE, DeviceKind::kDirectory, codes::kDeviceUnavailable},
      {ERROR_DEV_NOT_EXIST, DeviceKind::kCharacter, codes::kDeviceUnavailable},
      {ERROR_OUT_OF_PAPER, DeviceKind::kCharacter, codes::kOutOfPaper},
      {ERROR_DISK_FULL, DeviceKind::kCharacter, codes::kOutOfPaper},
      {ERROR_WRITE_FAULT, DeviceKind::kDisk, codes::kDeviceFault},
      {ERROR_DISK_FULL, DeviceKind::kDisk, codes::kDeviceFault},
      {ERROR_NOT_READY, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {ERROR_SEM_TIMEOUT, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {ERROR_SEM_TIMEOUT, DeviceKind::kDisk, codes::kDeviceIoError},
      {ERROR_GEN_FAILURE, DeviceKind::kCharacter, codes::kDeviceIoError},
      {ERROR_NOT_READY, DeviceKind::kDisk, codes::kDiskNotReady},
      {ERROR_NO_MEDIA_IN_DRIVE, DeviceKind::kDirectory, codes::kDiskNotReady},
      {ERROR_WRONG_DISK, DeviceKind::kDisk, codes::kDiskMediaError},
      {ERROR_UNRECOGNIZED_MEDIA, DeviceKind::kDirectory, codes::kDiskMediaError},
      {ERROR_WRONG_DISK, DeviceKind::kCharacter, codes::kDeviceIoError},
      {ERROR_CRC, DeviceKind::kDisk, codes::kDeviceIoError},
      {ERROR_SECTOR_NOT_FOUND, DeviceKind::kDirectory, codes::kDeviceIoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CriticalErrorCode(kWindowsCriticalErrors, static_cast<long>(c.error), c.kind), c.code)
        << "error " << c.error << " kind " << static_cast<int>(c.kind);
  }
  for (const unsigned long error :
       {ERROR_SHARING_VIOLATION, ERROR_WRITE_PROTECT, ERROR_NOT_READY, ERROR_CRC, ERROR_GEN_FAILURE,
        ERROR_INVALID_DRIVE, ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY}) {
    EXPECT_TRUE(IsCriticalError(kWindowsCriticalErrors, static_cast<long>(error))) << error;
  }
  for (const unsigned long error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                                    ERROR_INVALID_NAME, ERROR_NO_MORE_FILES}) {
    EXPECT_FALSE(IsCriticalError(kWindowsCriticalErrors, static_cast<long>(error))) << error;
  }
}

TEST(WindowsErrorsTest, ADirectoryThatCannotBeOpenedIsMissingOrAFailure) {
  struct Case {
    unsigned long error;
    FailureCode code;  // 0: no such directory
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 0},
      {ERROR_PATH_NOT_FOUND, 0},
      {ERROR_INVALID_NAME, 0},
      {ERROR_FILENAME_EXCED_RANGE, 0},  // too long for the system
      {ERROR_BUFFER_OVERFLOW, 0},
      {ERROR_INVALID_FUNCTION, 0},  // a device, no directory
      {ERROR_NOT_ENOUGH_MEMORY, codes::kOutOfStringSpace},
      {ERROR_OUTOFMEMORY, codes::kOutOfStringSpace},
      {ERROR_ACCESS_DENIED, codes::kPermissionDenied},
      {ERROR_SHARING_VIOLATION, codes::kPermissionDenied},
      {ERROR_NOT_READY, codes::kDiskNotReady},
      {ERROR_CRC, codes::kDeviceIoError},
  };
  for (const Case& c : cases) {
    const Result<bool> outcome = UnopenedDirectory(c.error);
    if (c.code == 0) {
      EXPECT_TRUE(outcome.ok() && !outcome.value()) << c.error;
    } else {
      EXPECT_EQ(outcome.status().code(), c.code) << c.error;
    }
  }
}

// The end of a listing, and a look-up that a sharing conflict refuses, are answers; a fault
// of the device is a failure that carries its Win32 error.
TEST(WindowsErrorsTest, ListingEndsAndRefusedLookUpsAreAnswers) {
  EXPECT_TRUE(ListingEnd(ERROR_NO_MORE_FILES).ok());
  EXPECT_TRUE(ListingEnd(ERROR_FILE_NOT_FOUND).ok());
  EXPECT_EQ(ListingEnd(ERROR_CRC).code(), codes::kDeviceIoError);
  EXPECT_EQ(ListingEnd(ERROR_CRC).cause(), (SystemError{SystemErrorKind::kWin32, ERROR_CRC}));
  EXPECT_EQ(ListingEnd(ERROR_ACCESS_DENIED).code(), codes::kPermissionDenied);
  for (const unsigned long error :
       {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND}) {
    const Result<bool> known = UnreadableEntry(error);
    EXPECT_TRUE(known.ok() && !known.value()) << error;
  }
  EXPECT_EQ(UnreadableEntry(ERROR_NOT_READY).status().code(), codes::kDiskNotReady);
  EXPECT_EQ(RemovalFailure(ERROR_ACCESS_DENIED).cause(),
            (SystemError{SystemErrorKind::kWin32, ERROR_ACCESS_DENIED}));
}

TEST(WindowsErrorsTest, ARefusedRemovalIsAccessANameOrNotFound) {
  struct Case {
    unsigned long error;
    FailureCode code;
  };
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, codes::kPathFileAccessError},
      {ERROR_INVALID_NAME, codes::kBadFileName},
      {ERROR_BAD_PATHNAME, codes::kBadFileName},
      {ERROR_FILENAME_EXCED_RANGE, codes::kBadFileName},
      {ERROR_FILE_NOT_FOUND, codes::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, codes::kFileNotFound},
      {ERROR_SHARING_VIOLATION, codes::kPermissionDenied},  // a critical error
      {ERROR_NOT_ENOUGH_MEMORY, codes::kOutOfStringSpace},
      {ERROR_NOT_READY, codes::kDiskNotReady},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemovalFailure(c.error).code(), c.code) << c.error;
  }
}

TEST(WindowsRunSettingsTest, CriticalErrorBoxesAreOffWhileTheSystemObjectLives) {
  const UINT before = GetErrorMode();
  SetErrorMode(before & ~static_cast<UINT>(SEM_FAILCRITICALERRORS));
  {
    const auto system = MakeNativeSystem();
    EXPECT_NE(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
  }
  EXPECT_EQ(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
  SetErrorMode(before);
}

// Puts the standard handles back when it goes out of scope.
class StandardHandlesGuard {
 public:
  StandardHandlesGuard()
      : in_(GetStdHandle(STD_INPUT_HANDLE)),
        out_(GetStdHandle(STD_OUTPUT_HANDLE)),
        err_(GetStdHandle(STD_ERROR_HANDLE)) {}
  StandardHandlesGuard(const StandardHandlesGuard&) = delete;
  StandardHandlesGuard& operator=(const StandardHandlesGuard&) = delete;
  ~StandardHandlesGuard() {
    SetStdHandle(STD_INPUT_HANDLE, in_);
    SetStdHandle(STD_OUTPUT_HANDLE, out_);
    SetStdHandle(STD_ERROR_HANDLE, err_);
  }

 private:
  HANDLE in_;
  HANDLE out_;
  HANDLE err_;
};

TEST_F(WindowsSystemTest, RedirectedOutputGetsEveryByteAsWritten) {
  const StandardHandlesGuard guard;
  const HANDLE file = CreateFileW(Exact(Path("OUT.TXT")).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  SetStdHandle(STD_ERROR_HANDLE, file);
  SetStdHandle(STD_INPUT_HANDLE, null);
  EXPECT_FALSE(system_->StdoutIsConsole());
  EXPECT_TRUE(system_->StdinIsRedirected());  // the null device is no console
  EXPECT_EQ(system_->ConsoleColumns(), 80);

  std::string bytes = "NODELIST.130 saved.\r\n\x82\xFF\n";
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('A' + i % 23);
  ASSERT_TRUE(system_->WriteOutput(bytes).ok());
  system_->WaitForKey();  // no console to read from: returns at once
  CloseHandle(file);
  CloseHandle(null);
  std::ifstream written(Path("OUT.TXT"), std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(written)),
                        std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST(WindowsConsoleTest, RefusedWritesAreLostWithoutStoppingTheRun) {
  const StandardHandlesGuard guard;
  const auto system = MakeNativeSystem();
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 0), 0);
  CloseHandle(reader);  // the reader is gone before anything is written
  SetStdHandle(STD_OUTPUT_HANDLE, writer);
  ASSERT_TRUE(system->WriteOutput(std::string(100000, 'x')).ok());
  ASSERT_TRUE(system->WriteOutput("NODELIST.130 saved.\r\n").ok());
  CloseHandle(writer);
  for (const HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetStdHandle(STD_OUTPUT_HANDLE, none);
    ASSERT_TRUE(system->WriteOutput("NODELIST.130 saved.\r\n").ok());
    EXPECT_FALSE(system->StdoutIsConsole());
  }
}

// Where a child run of this test program writes the command tail it was given.
constexpr char kTailFileVariable[] = "TIDEWELL_TEST_TAIL_FILE";

TEST(WindowsCommandTailTest, WriteTailWhenRunAsAChild) {
  const char* file = std::getenv(kTailFileVariable);
  if (file == nullptr) GTEST_SKIP() << "runs only as the child of the command tail test";
  OwnedText tail;
  if (!NativeCommandTail(0, nullptr).AppendTo(tail).ok()) return;
  std::ofstream(file, std::ios::binary) << tail.view();
}

// The command tail that this test program gets when started with `commandLine`.
std::string TailOfChildRun(const std::wstring& commandLine, const std::string& tailFile) {
  std::array<wchar_t, MAX_PATH + 1> self{};
  GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  SetEnvironmentVariableW(L"GTEST_FILTER", L"WindowsCommandTailTest.WriteTailWhenRunAsAChild");
  SetEnvironmentVariableW(Wide(kTailFileVariable).c_str(), Wide(tailFile).c_str());
  std::wstring line = commandLine;
  // The child's report goes to the null device; only the tail file is read.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(self.data(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(null);
  SetEnvironmentVariableW(L"GTEST_FILTER", nullptr);
  SetEnvironmentVariableW(Wide(kTailFileVariable).c_str(), nullptr);
  if (started == 0) return "<not started>";
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::ifstream written(tailFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
}

TEST_F(WindowsSystemTest, CommandTailIsEverythingAfterTheProgramNameAsTyped) {
  const std::pair<std::wstring, std::string> cases[] = {
      {L"tidewell", ""},
      {L"tidewell nodelist", " nodelist"},
      {L"TIDEWELL.EXE   issues\\nodelist  ", "   issues\\nodelist  "},
      {L"tidewell\tNODELIST", "\tNODELIST"},
      {L"\"C:\\Program Files\\Tidewell\\tidewell.exe\" NODELIST", " NODELIST"},
      {L"C:\\\"Program Files\"\\tidewell.exe x y", " x y"},  // quotes inside the name
      {L"tidewell \"two words\"", " \"two words\""},         // the tail keeps its quotes
      {L"\"tidewell\"NODELIST", ""},                         // the name runs on to the first blank
  };
  int run = 0;
  for (const auto& [line, tail] : cases) {
    const std::string tailFile = Path("TAIL." + std::to_string(++run));
    EXPECT_EQ(TailOfChildRun(line, tailFile), tail) << std::string(line.begin(), line.end());
  }
}

// The console of this process, when it has one whose screen can be asked and changed.
bool HaveConsole(HANDLE& input, HANDLE& screen) {
  screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD mode = 0;
  return screen != INVALID_HANDLE_VALUE && input != INVALID_HANDLE_VALUE &&
         GetConsoleScreenBufferInfo(screen, &info) != 0 && GetConsoleMode(input, &mode) != 0;
}

// The console tests need a console, which a run under a test driver does not have; when
// TIDEWELL_TEST_CONSOLE is set, its absence is a failure instead of a skip.
class WindowsConsoleWithScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveConsole(input_, screen_)) {
      if (std::getenv("TIDEWELL_TEST_CONSOLE") != nullptr) FAIL() << "no console";
      GTEST_SKIP() << "no console; run under a terminal with TIDEWELL_TEST_CONSOLE set";
    }
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
  }

  // Puts a key event into the console's input.
  void TypeKey(WORD virtualKey, wchar_t character) {
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    event.Event.KeyEvent.bKeyDown = TRUE;
    event.Event.KeyEvent.wRepeatCount = 1;
    event.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    event.Event.KeyEvent.uChar.UnicodeChar = character;
    DWORD written = 0;
    WriteConsoleInputW(input_, &event, 1, &written);
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  const StandardHandlesGuard guard_;
};

TEST_F(WindowsConsoleWithScreenTest, ConsoleIsFoundOnTheStandardHandlesWithItsColumns) {
  CONSOLE_SCREEN_BUFFER_INFO saved{};
  ASSERT_NE(GetConsoleScreenBufferInfo(screen_, &saved), 0);
  const SHORT width = static_cast<SHORT>(saved.dwSize.X + 37);
  ASSERT_NE(SetConsoleScreenBufferSize(screen_, COORD{width, saved.dwSize.Y}), 0);
  const HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  const auto system = MakeNativeSystem();
  // Standard output on the console.
  SetStdHandle(STD_INPUT_HANDLE, null);
  SetStdHandle(STD_OUTPUT_HANDLE, screen_);
  SetStdHandle(STD_ERROR_HANDLE, null);
  EXPECT_TRUE(system->StdoutIsConsole());
  EXPECT_EQ(system->ConsoleColumns(), width);
  EXPECT_TRUE(system->StdinIsRedirected());
  // Standard output redirected: the console's columns come from standard error.
  SetStdHandle(STD_OUTPUT_HANDLE, null);
  SetStdHandle(STD_ERROR_HANDLE, screen_);
  EXPECT_FALSE(system->StdoutIsConsole());
  EXPECT_EQ(system->ConsoleColumns(), width);
  // ... or from the console that standard input reads.
  SetStdHandle(STD_ERROR_HANDLE, null);
  SetStdHandle(STD_INPUT_HANDLE, input_);
  EXPECT_EQ(system->ConsoleColumns(), width);
  EXPECT_FALSE(system->StdinIsRedirected());
  // No console anywhere.
  SetStdHandle(STD_INPUT_HANDLE, null);
  EXPECT_EQ(system->ConsoleColumns(), 80);
  SetConsoleScreenBufferSize(screen_, saved.dwSize);
  CloseHandle(null);
}

TEST_F(WindowsConsoleWithScreenTest, WaitForKeyDiscardsEarlierKeysAndPutsTheModeBack) {
  SetStdHandle(STD_INPUT_HANDLE, input_);
  DWORD before = 0;
  ASSERT_NE(GetConsoleMode(input_, &before), 0);
  const auto system = MakeNativeSystem();
  TypeKey('A', L'a');  // typed before the prompt
  std::atomic<bool> answered{false};
  std::atomic<DWORD> modeWhileWaiting{0};
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    DWORD mode = 0;
    GetConsoleMode(input_, &mode);
    modeWhileWaiting = mode;
    TypeKey(VK_SHIFT, 0);  // a lone shift key answers nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    answered = true;
    TypeKey('K', L'k');
  });
  system->WaitForKey();
  const bool wasAnswered = answered;
  typist.join();
  EXPECT_TRUE(wasAnswered) << "an earlier key or the shift key ended the wait";
  EXPECT_EQ(modeWhileWaiting & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  DWORD after = 0;
  GetConsoleMode(input_, &after);
  EXPECT_EQ(after, before);
}

std::atomic<int> interruptsSeen{0};
// Counts the interrupt keys that reach it and takes them.
BOOL WINAPI CountInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ++interruptsSeen;
  return TRUE;
}

// Waits until the console's handler thread has had time to run the handlers.
void LetHandlersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

TEST_F(WindowsConsoleWithScreenTest, InterruptKeysAreIgnoredUntilTheirHandlingIsPutBack) {
  ASSERT_NE(SetConsoleCtrlHandler(nullptr, FALSE), 0);  // interrupt keys reach the handlers
  ASSERT_NE(SetConsoleCtrlHandler(CountInterrupt, TRUE), 0);
  interruptsSeen = 0;
  {
    const auto system = MakeNativeSystem();
    system->ApplyRunSettings();
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    LetHandlersRun();
    EXPECT_EQ(interruptsSeen, 0);
    system->RestoreRunSettings();
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    LetHandlersRun();
    EXPECT_EQ(interruptsSeen, 1);
  }
  SetConsoleCtrlHandler(CountInterrupt, FALSE);
}

}  // namespace
}  // namespace tidewell::platform
