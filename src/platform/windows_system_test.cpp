/*
 * Drives the System object from MakeNativeSystem against real directories, handles, consoles and
 * child processes, and checks its answers against what direct Win32 calls set up or report. Most
 * tests share a fixture that gives each one its own temporary directory and System object; helpers
 * create files there through exact paths, and the test then calls the object's search, open,
 * stamp, delete and output methods. The object keeps state between calls: a search decides where
 * later bare names resolve, so the order of calls inside a test matters. Standard handles, current
 * directory, error mode and environment belong to the whole process, so tests that change them put
 * them back or clear them.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The interface's DeleteFile is no Win32 macro here; the Win32 call is named DeleteFileW.
#undef DeleteFile

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_names.h"
#include "platform/failure.h"
#include "platform/find_record.h"
#include "platform/native_system.h"
#include "platform/system_test_support.h"
#include "platform/windows_errors.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

// ASCII text as UTF-16 (the tests' names and paths are ASCII).
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The form of an absolute path that Win32 takes without rewriting device names.
std::wstring Exact(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// Removes a directory tree, read-only and device-named entries included.
void RemoveTree(const std::wstring& exactDir) {
  // The argument must already be in the exact form with backslashes. Children are built by
  // appending to it, so they stay exact too and an entry called CON is removed as a file.
  WIN32_FIND_DATAW entry{};
  const HANDLE finder = FindFirstFileW((exactDir + L"\\*").c_str(), &entry);
  if (finder != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // In a do-while loop, continue jumps to the FindNextFileW condition, so the search still
      // advances. Without this skip, "." would recurse into the same directory without end and
      // ".." would climb into the parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = exactDir + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attributes are reset first. The directory
      // test below uses the attributes already copied into entry, which this call does not change.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(finder, &entry) != 0);
    // The search holds the directory open, so it is closed before the directory itself is removed.
    FindClose(finder);
  }
  // By now the directory has to be empty, because RemoveDirectoryW takes no other kind.
  // Subdirectories have gone the same way, deepest first.
  SetFileAttributesW(exactDir.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(exactDir.c_str());
}

// A local date and time.
SYSTEMTIME Local(int year, int month, int day, int hour, int minute, int second) {
  // Milliseconds and day of week stay zero; the conversion to a file time ignores the day of week.
  // Ranges are not checked here, so an impossible date shows up as a failed conversion in
  // SetLastWrite.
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
    // Without a buffer the call returns the size including the terminator; with one it returns the
    // length without it. For C:\T that is 5 and then 4, so the second resize trims the terminator
    // from the string.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    saved_.resize(needed);
    saved_.resize(GetCurrentDirectoryW(needed, saved_.data()));
    SetCurrentDirectoryW(Wide(dir).c_str());
  }
  // A copy would put the directory back a second time, at a moment nobody chose.
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  // The guard is a local of the test body, so this runs before the fixture's TearDown. Windows
  // does not remove a directory that is still some process's current one.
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
    // The counter lasts for the whole process and the process id separates parallel runs, so names
    // do not collide: the third test in process 4120 works in tidewell-win-4120-3. GetTempPathW
    // ends its result with a backslash, so the name is appended directly.
    static int serial = 0;
    const std::wstring wide = std::wstring(temp.data()) + L"tidewell-win-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    dir_ = std::string(wide.begin(), wide.end());
    ASSERT_NE(CreateDirectoryW(wide.c_str(), nullptr), 0);
    system_ = MakeNativeSystem();
  }
  void TearDown() override {
    // The object goes first because a live search keeps its directory from being moved or removed;
    // RemoveTree would otherwise leave the directory behind.
    system_.reset();
    RemoveTree(Exact(dir_));
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  // A failed ASSERT in this helper, as in MakeDir and SetLastWrite, marks the test as failed but
  // returns from the helper alone; the calling test carries on.
  void MakeFile(const std::string& name, DWORD attributes = 0, LONGLONG size = 0) {
    // CREATE_NEW fails on a name that exists, so a test that lists a name twice is told so. The
    // exact path lets names such as NUL.123 become real files.
    const HANDLE file = CreateFileW(Exact(Path(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    LARGE_INTEGER end{};
    // Moving the file pointer and setting the end there gives the file its length without writing
    // the bytes, which is how one test gets a file of over 4 GB.
    end.QuadPart = size;
    ASSERT_NE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN), 0);
    ASSERT_NE(SetEndOfFile(file), 0);
    CloseHandle(file);
    // Zero keeps what creation gave, which the tests expect to be the archive bit, 0x20. Any other
    // value replaces the whole set, so callers that expect 0x21 pass the archive bit along with
    // read-only.
    if (attributes != 0) {
      ASSERT_NE(SetFileAttributesW(Exact(Path(name)).c_str(), attributes), 0) << name;
    }
  }
  void MakeDir(const std::string& name) {
    ASSERT_NE(CreateDirectoryW(Exact(Path(name)).c_str(), nullptr), 0) << name;
  }
  void SetLastWrite(const std::string& name, const SYSTEMTIME& local) {
    // File times are kept in UTC. The null zone means the machine's current one, with the daylight
    // rule that applies to the given date, so the expected stamps hold in whatever zone the tests
    // run.
    SYSTEMTIME utc{};
    FILETIME when{};
    ASSERT_NE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc), 0);
    ASSERT_NE(SystemTimeToFileTime(&utc, &when), 0);
    // Setting times needs no more than FILE_WRITE_ATTRIBUTES. The null arguments to SetFileTime
    // leave the creation and access times as they were.
    const HANDLE file = CreateFileW(Exact(Path(name)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    ASSERT_NE(SetFileTime(file, nullptr, nullptr, &when), 0);
    CloseHandle(file);
  }
  // Asks Win32 directly and not the object under test, so a wrong answer there cannot hide itself.
  // Directories count as existing too, and any failure of the query counts as absent.
  bool Exists(const std::string& name) const {
    return GetFileAttributesW(Exact(Path(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string dir_;
  std::unique_ptr<System> system_;
};

// Beside the plain matches there are names the 8.3 rule rejects: a four-character extension, a
// second dot, a space and a plus sign. OTHER.123 is valid but does not fit the pattern.
TEST_F(WindowsSystemTest, YieldsOnlyValidNamesWithTheirNativeAttributes) {
  MakeFile("NODELIST.123");
  MakeFile("NODELIST.124", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  MakeFile("NODELIST.125", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  MakeFile("NODELIST.126", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  MakeFile("nodelist.130");
  MakeFile("NODELIST");
  MakeFile("NODELIST.1234");  // its short name NODELI~1.123 must not take part
  MakeFile("NODELIST.123.gz");
  MakeFile("NODE LST.127");
  MakeFile("NODELIST.1+8");
  MakeFile("OTHER.123");
  MakeDir("NODELIST.DIR");

  // A mask of 0 leaves out hidden, system and directory entries but not read-only ones: 0x21 is
  // archive 0x20 plus read-only 0x01. The pattern ignores case while the name comes back as
  // stored, and ".*" also fits a name without an extension.
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.*"), 0),
            (std::map<std::string, int>{{"NODELIST", 0x20},
                                        {"NODELIST.123", 0x20},
                                        {"NODELIST.124", 0x21},
                                        {"nodelist.130", 0x20}}));
  // The mask adds kinds of entry and does not filter for them, so the four plain files are still
  // here. Hidden gives 0x20 + 0x02 = 0x22, system 0x20 + 0x04 = 0x24, and the directory has 0x10
  // alone.
  EXPECT_EQ(
      AttributesByName(*system_, Path("NODELIST.*"), kAttrHidden | kAttrSystem | kAttrDirectory),
      (std::map<std::string, int>{{"NODELIST", 0x20},
                                  {"NODELIST.123", 0x20},
                                  {"NODELIST.124", 0x21},
                                  {"NODELIST.125", 0x22},
                                  {"NODELIST.126", 0x24},
                                  {"nodelist.130", 0x20},
                                  {"NODELIST.DIR", 0x10}}));
  // Matching is the 8.3 rule's, not the system's: "?" also stands for a missing character.
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.12?"), 0),
            (std::map<std::string, int>{{"NODELIST.123", 0x20}, {"NODELIST.124", 0x21}}));
  // The four are NODELIST, NODELIST.123, NODELIST.124 and nodelist.130; the first fits because
  // each "?" may stand for a missing character.
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.???"), 0).size(), 4u);
}

TEST_F(WindowsSystemTest, YieldsEntriesInTheOrderTheDirectoryGivesThem) {
  // Enough entries that the system hands them over in several batches.
  for (int i = 0; i < 1500; ++i) {
    // Each third of the loop numbers its names from 0 to 499. So i = 200 gives NODELIST.200, i =
    // 700 gives NODELIST.200.x, which is no valid 8.3 name, and i = 1200 gives OTHER.200, which
    // misses the pattern.
    const std::string number = std::to_string(i % 500);
    MakeFile(i < 500    ? "NODELIST." + number
             : i < 1000 ? "NODELIST." + number + ".x"
                        : "OTHER." + number);
  }
  // The expected list comes from the directory's own enumeration, filtered by the shared name and
  // pattern rules. No order is assumed, since it depends on the file system.
  std::vector<std::string> expected;
  WIN32_FIND_DATAW entry{};
  const HANDLE finder = FindFirstFileW((Exact(dir_) + L"\\*").c_str(), &entry);
  ASSERT_NE(finder, INVALID_HANDLE_VALUE);
  do {
    const std::string name(entry.cFileName, entry.cFileName + wcslen(entry.cFileName));
    if (IsValidDosName(name) && MatchesDosPattern("NODELIST.*", name)) expected.push_back(name);
  } while (FindNextFileW(finder, &entry) != 0);
  FindClose(finder);
  // Without this check, a filter that let nothing through would make the comparison below pass on
  // two empty lists.
  ASSERT_EQ(expected.size(), 500u);

  std::vector<std::string> names;
  for (const Found& found : SearchAll(*system_, Path("NODELIST.*"), 0)) {
    names.push_back(found.name);
  }
  EXPECT_EQ(names, expected);
}

TEST_F(WindowsSystemTest, RecordHoldsTheLocalStampAndTheLowSizeBits) {
  // The record has 32 bits for the size, so 2^32 + 10 must come out as 10. The other files cover a
  // date before the range of DOS stamps, one after it, and one in summer.
  MakeFile("A.1", 0, (LONGLONG{1} << 32) + 10);
  SetLastWrite("A.1", Local(1999, 5, 8, 14, 31, 59));
  MakeFile("B.1", 0, 70000);
  SetLastWrite("B.1", Local(1975, 6, 1, 8, 0, 0));
  MakeFile("C.1");
  SetLastWrite("C.1", Local(2150, 1, 1, 0, 0, 0));
  MakeFile("D.1");
  SetLastWrite("D.1", Local(2024, 7, 15, 23, 30, 0));  // summer time where there is one

  ASSERT_EQ(system_->FindFirst(Path("A.1").c_str(), 0), kFound);
  const Found a = FoundIn(system_->GetTransferRecord());
  // The time word is hour, minute and half the seconds: 14:31:59 packs 59 / 2 = 29, which reads
  // back as 58 seconds. The date word counts years from 1980, so 1999 is 19.
  EXPECT_EQ(a.time, (14 << 11) | (31 << 5) | 29);
  EXPECT_EQ(a.date, (19 << 9) | (5 << 5) | 8);
  EXPECT_EQ(a.size, 10u);

  ASSERT_EQ(system_->FindFirst(Path("B.1").c_str(), 0), kFound);
  const Found b = FoundIn(system_->GetTransferRecord());
  // 1975 cannot be written as an offset from 1980, so the stamp is held at the earliest value,
  // midnight on the first day, and does not wrap round.
  EXPECT_EQ(b.time, 0);
  EXPECT_EQ(b.date, (1 << 5) | 1);  // 1 January 1980
  EXPECT_EQ(b.size, 70000u);

  ASSERT_EQ(system_->FindFirst(Path("C.1").c_str(), 0), kFound);
  const Found c = FoundIn(system_->GetTransferRecord());
  // The year field has seven bits, so 1980 + 127 = 2107 is the last year. A file from 2150 gets
  // the latest stamp the two words can hold.
  EXPECT_EQ(c.time, (23 << 11) | (59 << 5) | 29);  // 31 December 2107 23:59:58
  EXPECT_EQ(c.date, (127 << 9) | (12 << 5) | 31);

  ASSERT_EQ(system_->FindFirst(Path("D.1").c_str(), 0), kFound);
  const Found d = FoundIn(system_->GetTransferRecord());
  // The offset has to be the one in force on the file's date and not today's. At 23:30 an error of
  // one hour forward would also change the day, from 15 to 16 July.
  EXPECT_EQ(d.time, (23 << 11) | (30 << 5));
  EXPECT_EQ(d.date, (44 << 9) | (7 << 5) | 15);

  // The stamp query of an open handle gives the same words.
  for (const auto& [name, found] : {std::pair{"A.1", a}, std::pair{"D.1", d}}) {
    // The last search named D.1, yet A.1 opens by its bare name as well: what counts is the
    // directory of the search and not its pattern.
    const FileHandle handle = system_->OpenForReading(name, kOpenReadDenyNone);
    ASSERT_NE(handle, kNoHandle) << name;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    system_->GetFileDateTime(handle, time, date);
    system_->Close(handle);
    EXPECT_EQ(time, found.time) << name;
    EXPECT_EQ(date, found.date) << name;
  }
}

TEST_F(WindowsSystemTest, ResultCodesForMissingDirectoryNothingFoundAndTheEnd) {
  MakeFile("NODELIST.123");
  MakeFile("PLAIN.TXT");
  // FindNext gives the same answer before any search, after a failed FindFirst and past the last
  // entry, so callers can loop on it without tracking which case they are in.
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);  // no search yet
  EXPECT_EQ(system_->FindFirst(Path("missing\\NODELIST.*").c_str(), 0), kPathNotFound);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
  // A plain file standing where a directory belongs counts as a missing path. A directory that
  // exists but holds no match gives kFileNotFound instead, as on the next line.
  EXPECT_EQ(system_->FindFirst(Path("PLAIN.TXT\\NODELIST.*").c_str(), 0), kPathNotFound);
  // The only file starting with NODELIST has the extension 123. A pattern without a dot asks for
  // an empty extension, so it does not match.
  EXPECT_EQ(system_->FindFirst(Path("NODELIST").c_str(), 0), kFileNotFound);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
  EXPECT_EQ(system_->FindFirst("\\TIDEWELL.~~~", 0), kFileNotFound);  // the drive's root
  EXPECT_EQ(system_->FindFirst(Path("NODELIST.*").c_str(), 0), kFound);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
}

TEST_F(WindowsSystemTest, DirectoryPartMaySeparateWithEitherSlashOrNameOnlyADrive) {
  MakeDir("sub");
  MakeDir("sub\\inner");
  // The extension tells which directory was searched: 123 exists only in the inner one and 999
  // only at the top.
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
  // The size is asserted before found[0] is read, so an empty result ends the test and no element
  // is read out of range.
  for (const auto& [pattern, name] : cases) {
    const std::vector<Found> found = SearchAll(*system_, pattern, 0);
    ASSERT_EQ(found.size(), 1u) << pattern;
    EXPECT_EQ(found[0].name, name) << pattern;
  }
}

TEST_F(WindowsSystemTest, FindNextContinuesOnlyTheLiveSearchFromItsOwnRecord) {
  for (const char* name : {"X.1", "X.2", "X.3"}) MakeFile(name);
  // The test owns the record memory. SetTransferRecord makes an array the current record, and
  // results are then read straight from it.
  std::array<std::uint8_t, kTransferRecordSize> mine{};
  std::array<std::uint8_t, kTransferRecordSize> other{};
  system_->SetTransferRecord(mine.data());
  ASSERT_EQ(system_->FindFirst(Path("X.*").c_str(), 0), kFound);
  EXPECT_EQ(system_->GetTransferRecord(), mine.data());
  const std::string first = FoundIn(mine.data()).name;

  // Changing the record does not end the search. FindNext has nothing to continue in this one, but
  // the same search goes on once its own record is current again.
  system_->SetTransferRecord(other.data());
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);  // a record that holds no search

  system_->SetTransferRecord(mine.data());
  ASSERT_EQ(system_->FindNext(), kFound);
  EXPECT_NE(FoundIn(mine.data()).name, first);

  // A new search leaves the old one's record with nothing to continue.
  const std::array<std::uint8_t, kTransferRecordSize> oldSearch = mine;
  system_->SetTransferRecord(other.data());
  ASSERT_EQ(system_->FindFirst(Path("X.*").c_str(), 0), kFound);
  // These are the same bytes that continued the search a moment ago. FindNext must refuse them
  // now, so a record is good only while its own search is the live one.
  mine = oldSearch;
  system_->SetTransferRecord(mine.data());
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
}

// A name is deleted only while its entry is the file it was dated as: a file moved over
// it, or one rewritten with a new time, stays.
TEST_F(WindowsSystemTest, DeleteRemovesOnlyTheFileThatWasDated) {
  // Besides identity, time matters: MOVED.1 will become another file under the same name,
  // REWRITE.1 stays the same file with another time, and SAME.1 is left alone as the control.
  // NEW.1 is not dated.
  for (const char* name : {"MOVED.1", "REWRITE.1", "SAME.1", "NEW.1"}) MakeFile(name);
  // The search sets the directory in which the bare names below are dated and deleted.
  ASSERT_EQ(system_->FindFirst(Path("*.*").c_str(), 0), kFound);
  for (const char* name : {"MOVED.1", "REWRITE.1", "SAME.1"}) {
    ASSERT_TRUE(DateByName(*system_, name)) << name;
  }
  ASSERT_NE(MoveFileExW(Exact(Path("NEW.1")).c_str(), Exact(Path("MOVED.1")).c_str(),
                        MOVEFILE_REPLACE_EXISTING),
            0);
  SetLastWrite("REWRITE.1", Local(2024, 5, 20, 12, 0, 0));

  for (const char* name : {"MOVED.1", "REWRITE.1"}) {
    // RaisedCode gives the failure code, or 0 when nothing was raised. A changed file is reported
    // as not found, although its name is still there.
    EXPECT_EQ(RaisedCode([&] { system_->DeleteFile(name); }), codes::kFileNotFound) << name;
    EXPECT_TRUE(Exists(name)) << name;
  }
  // Unchanged, it goes; once dated anew, so does a replaced one.
  EXPECT_EQ(RaisedCode([&] { system_->DeleteFile("SAME.1"); }), 0);
  EXPECT_FALSE(Exists("SAME.1"));
  // Dating the name again takes the replacement as the known file, and so the deletion is allowed.
  ASSERT_TRUE(DateByName(*system_, "MOVED.1"));
  EXPECT_EQ(RaisedCode([&] { system_->DeleteFile("MOVED.1"); }), 0);
  EXPECT_FALSE(Exists("MOVED.1"));
}

TEST_F(WindowsSystemTest, NamesResolveInTheSearchedDirectoryNotTheCurrentOne) {
  MakeDir("issues");
  MakeDir("here");
  // A.1 and B.1 exist in both directories, so whichever copy disappears shows where a bare name
  // was resolved. C.1 exists only in the current directory.
  for (const char* name : {"issues\\A.1", "issues\\B.1", "here\\A.1", "here\\B.1", "here\\C.1"}) {
    MakeFile(name);
  }
  const CurrentDirectoryGuard inside(Path("here"));

  // Before any search: the current directory.
  system_->DeleteFile("C.1");
  EXPECT_FALSE(Exists("here\\C.1"));

  ASSERT_EQ(system_->FindFirst(Path("issues\\*.*").c_str(), 0), kFound);
  system_->DeleteFile("A.1");
  EXPECT_FALSE(Exists("issues\\A.1"));
  EXPECT_TRUE(Exists("here\\A.1"));

  // The searched directory stays where it is while the run works in it.
  EXPECT_EQ(MoveFileW(Exact(Path("issues")).c_str(), Exact(Path("moved")).c_str()), 0);
  // The move was refused, so the directory is still in place and its B.1 is the one to go.
  system_->DeleteFile("B.1");
  EXPECT_FALSE(Exists("issues\\B.1"));
  EXPECT_TRUE(Exists("here\\B.1"));

  // After a search whose directory is missing, bare names resolve nowhere.
  EXPECT_EQ(system_->FindFirst("missing\\*.*", 0), kPathNotFound);
  // B.1 still exists in the current directory at this point. Falling back to that directory would
  // delete it, and the last check on here\B.1 would notice.
  EXPECT_EQ(RaisedCode([&] { system_->DeleteFile("B.1"); }), codes::kFileNotFound);
  EXPECT_EQ(system_->OpenForReading("B.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_TRUE(Exists("here\\B.1"));
  // A new search lets the old directory go.
  EXPECT_NE(MoveFileW(Exact(Path("issues")).c_str(), Exact(Path("moved")).c_str()), 0);
}

TEST_F(WindowsSystemTest, DeviceNamesAreFilesInTheSearchedDirectory) {
  // Win32 reads NUL.123 and CON as the devices wherever they stand in an ordinary path.
  MakeFile("NUL.123");
  SetLastWrite("NUL.123", Local(2003, 4, 5, 6, 7, 8));
  MakeFile("CON");
  ASSERT_EQ(AttributesByName(*system_, Path("*.*"), 0),
            (std::map<std::string, int>{{"CON", 0x20}, {"NUL.123", 0x20}}));
  // Opening the null device would succeed too, so a handle alone proves nothing. The date of 5
  // April 2003, with year field 2003 - 1980 = 23, shows that the real file was opened.
  const FileHandle handle = system_->OpenForReading("NUL.123", kOpenReadDenyNone);
  ASSERT_NE(handle, kNoHandle);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system_->GetFileDateTime(handle, time, date);
  system_->Close(handle);
  EXPECT_EQ(date, (23 << 9) | (4 << 5) | 5);
  system_->DeleteFile("NUL.123");
  system_->DeleteFile("CON");
  EXPECT_FALSE(Exists("NUL.123"));
  EXPECT_FALSE(Exists("CON"));
}

TEST_F(WindowsSystemTest, OpenNeedsNoAccessToTheDataAndRefusesDirectoriesAndMissingNames) {
  MakeDir("SUB");
  MakeFile("FILE.1", FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(Exact(Path("FILE.1")).c_str(), FILE_ATTRIBUTE_NORMAL);
  SetLastWrite("FILE.1", Local(2001, 2, 3, 4, 5, 6));
  SetFileAttributesW(Exact(Path("FILE.1")).c_str(), FILE_ATTRIBUTE_READONLY);
  // Which entry comes first does not matter; the search is needed to set the directory for the
  // bare names.
  ASSERT_EQ(system_->FindFirst(Path("*.*").c_str(), kAttrDirectory), kFound);

  // Including directories in the search does not make them openable.
  EXPECT_EQ(system_->OpenForReading("SUB", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system_->OpenForReading("MISSING.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system_->OpenForReading("", kOpenReadDenyNone), kNoHandle);

  // Another program holds the file and shares nothing: its date can still be read.
  const HANDLE held = CreateFileW(Exact(Path("FILE.1")).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The other handle has share mode 0, which refuses any open that asks for data. An open that
  // asks for attributes alone is not held back by sharing, and a date query needs no more than
  // that.
  const FileHandle byPath = system_->OpenForReading(Path("FILE.1").c_str(), kOpenReadCompat);
  // Closed before the assertion, so a failure there does not leave the file locked when the
  // fixture removes the tree.
  CloseHandle(held);
  ASSERT_NE(byPath, kNoHandle);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system_->GetFileDateTime(byPath, time, date);
  system_->Close(byPath);
  EXPECT_EQ(date, (21 << 9) | (2 << 5) | 3);
  EXPECT_EQ(time, (4 << 11) | (5 << 5) | 3);
}

TEST_F(WindowsSystemTest, HandlesAreFewAndReleasedByClose) {
  MakeFile("FILE.1");
  ASSERT_EQ(system_->FindFirst(Path("FILE.1").c_str(), 0), kFound);
  std::vector<FileHandle> handles;
  // The limit of 1000 ends the loop if the table turns out not to be bounded; the assertion after
  // it then fails and the test does not run on.
  for (FileHandle handle = system_->OpenForReading("FILE.1", kOpenReadDenyNone);
       handle != kNoHandle && handles.size() < 1000;
       handle = system_->OpenForReading("FILE.1", kOpenReadDenyNone)) {
    handles.push_back(handle);
  }
  ASSERT_GT(handles.size(), 4u);
  ASSERT_LT(handles.size(), 1000u);  // the table fills up
  // The table is full, so this frees exactly one place. Had the second close freed another, both
  // opens below would succeed; the first must take the place and the next must fail.
  system_->Close(handles[2]);
  system_->Close(handles[2]);  // a second close of the same handle releases nothing more
  EXPECT_NE(system_->OpenForReading("FILE.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system_->OpenForReading("FILE.1", kOpenReadDenyNone), kNoHandle);
}

TEST_F(WindowsSystemTest, DeleteRemovesExactlyTheNamedEntryOrRaises) {
  MakeFile("NODELIST.123");
  MakeFile("NODELIST.124", FILE_ATTRIBUTE_READONLY);
  MakeFile("NODELIST.125", FILE_ATTRIBUTE_HIDDEN);
  MakeFile("NODELIST.126");
  MakeFile("long-name.data");
  MakeDir("NODELIST.DIR");
  ASSERT_EQ(system_->FindFirst(Path("NODELIST.*").c_str(), 0), kFound);
  // Another program holds NODELIST.126 without sharing its deletion.
  const HANDLE held = CreateFileW(Exact(Path("NODELIST.126")).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  struct DeleteCase {
    const char* name;
    FailureCode code;
    bool gone;  // whether the entry is gone afterwards
  };
  // The rows run in order and depend on it: NODELIST.123 is deleted by one row and not found by
  // the next. A name is judged before it is looked up, so NODELIST.1234 is a bad name and not a
  // missing file, and long-name.data survives although it exists.
  const DeleteCase cases[] = {
      {"NODELIST.124", codes::kPathFileAccessError, false},  // read-only
      {"NODELIST.DIR", codes::kPathFileAccessError, false},
      {"NODELIST.126", codes::kPermissionDenied, false},  // a sharing violation
      {"NODELIST.999", codes::kFileNotFound, true},
      {"NODELIST.1234", codes::kBadFileName, true},
      {"long-name.data", codes::kBadFileName, false},
      {"", codes::kBadFileName, true},
      {"..\\X.1", codes::kBadFileName, true},
      {"NODELIST.123", 0, true},
      {"NODELIST.123", codes::kFileNotFound, true},
      {"nodelist.125", 0, true},  // hidden is no protection; names ignore case here
  };
  for (const DeleteCase& c : cases) {
    EXPECT_EQ(RaisedCode([&] { system_->DeleteFile(c.name); }), c.code) << c.name;
    // An empty name would make Exists ask about the test directory itself, which is there, so that
    // row checks the code alone.
    if (*c.name != '\0') {
      EXPECT_EQ(!Exists(c.name), c.gone) << c.name;
    }
  }
  CloseHandle(held);
  // The read-only attribute is never cleared to get a deletion through.
  EXPECT_NE(GetFileAttributesW(Exact(Path("NODELIST.124")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(WindowsSystemTest, LeavesNoHandleOpen) {
  MakeFile("NODELIST.123");
  MakeFile("NODELIST.124");
  MakeDir("NODELIST.DIR");
  // The fixture has already made its own system object, so anything such an object holds for its
  // lifetime is part of this count.
  DWORD before = 0;
  ASSERT_NE(GetProcessHandleCount(GetCurrentProcess(), &before), 0);
  {
    const auto system = MakeNativeSystem();
    // One handle leaked per round would add 300, far above the allowance of 2, so even a leak on a
    // single path stands out.
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(SearchAll(*system, Path("NODELIST.*"), 0).size(), 2u);
      ASSERT_EQ(system->FindFirst(Path("missing\\*.*").c_str(), 0), kPathNotFound);
      ASSERT_EQ(system->FindFirst(Path("NODELIST.*").c_str(), 0), kFound);  // searched again
      for (const char* name : {"NODELIST.123", "NODELIST.DIR", "NODELIST.999"}) {
        // The directory and the missing name give kNoHandle, so this also shows that the stamp
        // query and Close accept it without using up handles.
        const FileHandle handle = system->OpenForReading(name, kOpenReadDenyNone);
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        system->GetFileDateTime(handle, time, date);
        system->Close(handle);
      }
      ASSERT_EQ(RaisedCode([&] { system->DeleteFile("NODELIST.999"); }), codes::kFileNotFound);
    }
    DWORD during = 0;
    GetProcessHandleCount(GetCurrentProcess(), &during);
    EXPECT_LE(during, before + 2);  // at most the live search and its directory
  }
  DWORD after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &after);
  // Destroying the object must also release the live search that the loop left open and its
  // directory.
  EXPECT_EQ(after, before);
}

TEST(WindowsErrorsTest, CriticalErrorsTakeTheCodeOfTheFirstMatchingRow) {
  struct Case {
    unsigned long error;
    DeviceKind kind;
    FailureCode code;
  };
  // The kind of device decides between rows for the same error. ERROR_WRONG_DISK is a media error
  // on a disk but a plain I/O error on a character device, and ERROR_DISK_FULL on a character
  // device counts as out of paper.
  const Case cases[] = {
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
    EXPECT_EQ(CriticalErrorCode(c.error, c.kind), c.code)
        << "error " << c.error << " kind " << static_cast<int>(c.kind);
    EXPECT_EQ(RaisedCode([&] { RaiseCriticalError(c.error, c.kind); }), c.code);
  }
  for (const unsigned long error : {ERROR_SHARING_VIOLATION, ERROR_WRITE_PROTECT, ERROR_NOT_READY,
                                    ERROR_CRC, ERROR_GEN_FAILURE, ERROR_INVALID_DRIVE}) {
    EXPECT_TRUE(IsCriticalError(error)) << error;
  }
  // ERROR_ACCESS_DENIED has a code in the table above and is still not critical. Whether an error
  // is critical and which code it would take are separate questions.
  for (const unsigned long error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                                    ERROR_INVALID_NAME, ERROR_NO_MORE_FILES}) {
    EXPECT_FALSE(IsCriticalError(error)) << error;
  }
}

TEST(WindowsRunSettingsTest, CriticalErrorBoxesAreOffWhileTheSystemObjectLives) {
  const UINT before = GetErrorMode();
  // The process may have started with the flag already set. Clearing it first means that finding
  // it set below is the object's doing, and finding it clear afterwards shows that it was put
  // back.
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
  // The handles are borrowed: the guard remembers and restores their values and closes none of
  // them.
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
  // Declared before the first assertion, so the standard handles are put back on every way out of
  // the test.
  const StandardHandlesGuard guard;
  const HANDLE file = CreateFileW(Exact(Path("OUT.TXT")).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  // The fixture made the system object before this point, so the checks below pass only if it
  // looks up the standard handles when called and not when created.
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  SetStdHandle(STD_ERROR_HANDLE, file);
  SetStdHandle(STD_INPUT_HANDLE, null);
  EXPECT_FALSE(system_->StdoutIsConsole());
  EXPECT_TRUE(system_->StdinIsRedirected());  // the null device is no console
  // None of the three standard handles is a console here, and 80 is the answer for that case.
  EXPECT_EQ(system_->ConsoleColumns(), 80);

  // The bare line feed and the bytes above 0x7F would be altered by any line-end or code page
  // translation. This part is 24 bytes, and the loop brings the total to 100,024.
  std::string bytes = "NODELIST.130 saved.\r\n\x82\xFF\n";
  // The letters repeat every 23 bytes, so a lost or repeated block changes the text unless its
  // length is a multiple of 23, and the size check covers that case.
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('A' + i % 23);
  system_->WriteOutput(bytes);
  system_->WaitForKey();  // no console to read from: returns at once
  CloseHandle(file);
  CloseHandle(null);
  std::ifstream written(Path("OUT.TXT"), std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(written)),
                        std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), bytes.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long strings.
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
  // With no reader left the write fails at once. If the read end were still open, 100,000 bytes
  // that nobody reads could fill the pipe and block the test.
  system->WriteOutput(std::string(100000, 'x'));
  system->WriteOutput("NODELIST.130 saved.\r\n");
  CloseHandle(writer);
  // GetStdHandle can return either value: null when the process has no such handle, and
  // INVALID_HANDLE_VALUE on failure. Getting through the writes is itself the check.
  for (const HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetStdHandle(STD_OUTPUT_HANDLE, none);
    system->WriteOutput("NODELIST.130 saved.\r\n");
    EXPECT_FALSE(system->StdoutIsConsole());
  }
}

// Where a child run of this test program writes the command tail it was given.
constexpr char kTailFileVariable[] = "TIDEWELL_TEST_TAIL_FILE";

TEST(WindowsCommandTailTest, WriteTailWhenRunAsAChild) {
  // TailOfChildRun sets the variable just for the child, so an ordinary run of all tests skips
  // this one.
  const char* file = std::getenv(kTailFileVariable);
  if (file == nullptr) GTEST_SKIP() << "runs only as the child of the command tail test";
  // No arguments are passed in, so the tail has to come from the command line of the process
  // itself.
  std::ofstream(file, std::ios::binary) << NativeCommandTail(0, nullptr);
}

// The command tail that this test program gets when started with `commandLine`.
std::string TailOfChildRun(const std::wstring& commandLine, const std::string& tailFile) {
  std::array<wchar_t, MAX_PATH + 1> self{};
  GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  // The filter travels in the environment because a command-line option would become part of the
  // tail being tested. The child inherits both variables, since CreateProcessW gets no environment
  // block of its own.
  SetEnvironmentVariableW(L"GTEST_FILTER", L"WindowsCommandTailTest.WriteTailWhenRunAsAChild");
  SetEnvironmentVariableW(Wide(kTailFileVariable).c_str(), Wide(tailFile).c_str());
  // CreateProcessW may write into its command-line buffer, so it gets a copy that can be changed.
  std::wstring line = commandLine;
  // The child's report goes to the null device; only the tail file is read.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  // The handle must be inheritable, and CreateProcessW must be told to pass handles on, before the
  // child can use it as its standard handles.
  const HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
  PROCESS_INFORMATION process{};
  // The program is given separately as the first argument, so the command line can begin with any
  // text. A line such as "tidewell NODELIST" starts this test program although no tidewell.exe
  // exists.
  const BOOL started = CreateProcessW(self.data(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // The child has its own inherited copy, so this one can go, whether or not the start succeeded.
  // The variables are cleared on both paths for the same reason.
  CloseHandle(null);
  SetEnvironmentVariableW(L"GTEST_FILTER", nullptr);
  SetEnvironmentVariableW(Wide(kTailFileVariable).c_str(), nullptr);
  if (started == 0) return "<not started>";
  // The file is complete only once the child has ended; the wait is limited to a minute.
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::ifstream written(tailFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
}

TEST_F(WindowsSystemTest, CommandTailIsEverythingAfterTheProgramNameAsTyped) {
  // The name ends at the first blank or tab outside quotes, and the tail starts with that
  // character. So "tidewell"NODELIST is all name and leaves nothing, while the double blanks after
  // a name stay in the tail.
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
    // Each run writes its own file, TAIL.1 to TAIL.8, so no case can read the result of an earlier
    // one.
    const std::string tailFile = Path("TAIL." + std::to_string(++run));
    EXPECT_EQ(TailOfChildRun(line, tailFile), tail) << std::string(line.begin(), line.end());
  }
}

// The console of this process, when it has one whose screen can be asked and changed.
bool HaveConsole(HANDLE& input, HANDLE& screen) {
  // CONOUT$ and CONIN$ reach the console even when the standard handles are redirected. Both
  // handles go to the caller whatever the result, and the caller closes the valid ones.
  screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD mode = 0;
  // The order keeps an invalid handle from being queried. The two queries make sure the console
  // really answers, which a successful open alone does not show.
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
  // Runs after a skip or failure in SetUp too, when one of the two handles may have been opened
  // and the other not.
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
  // As a member it is built before SetUp and destroyed after TearDown, so each test may replace
  // the standard handles freely.
  const StandardHandlesGuard guard_;
};

TEST_F(WindowsConsoleWithScreenTest, ConsoleIsFoundOnTheStandardHandlesWithItsColumns) {
  CONSOLE_SCREEN_BUFFER_INFO saved{};
  ASSERT_NE(GetConsoleScreenBufferInfo(screen_, &saved), 0);
  // An altered width shows that the number comes from asking this buffer: a buffer of 80 columns
  // must now report 117. Widening also works whatever the window size, because a buffer may not be
  // narrower than its window.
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
  // The buffer belongs to the terminal and outlives the test, so its size is put back; the
  // fixture's guard sees to the standard handles.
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
    // The pause lets WaitForKey start and discard the earlier key. A key typed before that would
    // be thrown away with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    DWORD mode = 0;
    GetConsoleMode(input_, &mode);
    modeWhileWaiting = mode;
    TypeKey(VK_SHIFT, 0);  // a lone shift key answers nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Set before the real key is sent, so a wait ended by that key is sure to see it as true. A
    // wait ended by the earlier key or by shift sees false.
    answered = true;
    TypeKey('K', L'k');
  });
  system->WaitForKey();
  // Read before the join, because once the thread has finished the flag is true in any case.
  const bool wasAnswered = answered;
  // The thread uses locals of this test by reference, so it has to end before they do.
  typist.join();
  EXPECT_TRUE(wasAnswered) << "an earlier key or the shift key ended the wait";
  // With line input on, a single key would not end a read until Enter, and with echo on it would
  // appear on the screen.
  EXPECT_EQ(modeWhileWaiting & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
  DWORD after = 0;
  GetConsoleMode(input_, &after);
  EXPECT_EQ(after, before);
}

// Windows calls console handlers on a thread of its own, so the count must be atomic.
std::atomic<int> interruptsSeen{0};
// Counts the interrupt keys that reach it and takes them.
BOOL WINAPI CountInterrupt(DWORD event) {
  // FALSE hands other events on to the next handler. TRUE stops the chain, which keeps the default
  // handler from ending the test program.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  ++interruptsSeen;
  return TRUE;
}

// Waits until the console's handler thread has had time to run the handlers.
void LetHandlersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

TEST_F(WindowsConsoleWithScreenTest, InterruptKeysAreIgnoredUntilTheirHandlingIsPutBack) {
  // The setting that ignores Ctrl+C is inherited from the parent process. If it were on, no such
  // event would reach the counter and the last check could not pass.
  ASSERT_NE(SetConsoleCtrlHandler(nullptr, FALSE), 0);  // interrupt keys reach the handlers
  // Handlers are called last registered first, so this one comes after any that the system object
  // registers later.
  ASSERT_NE(SetConsoleCtrlHandler(CountInterrupt, TRUE), 0);
  interruptsSeen = 0;
  {
    const auto system = MakeNativeSystem();
    system->IgnoreInterrupts();
    // Group 0 sends the event to every process that shares the console, this one included.
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    LetHandlersRun();
    EXPECT_EQ(interruptsSeen, 0);
    system->RestoreInterrupts();
    // One event after the restore must bring the count to exactly 1; more would mean that an
    // ignored event had been held back and delivered late.
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    LetHandlersRun();
    EXPECT_EQ(interruptsSeen, 1);
  }
  SetConsoleCtrlHandler(CountInterrupt, FALSE);
}

}  // namespace
}  // namespace tidewell::platform
