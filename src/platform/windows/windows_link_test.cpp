// The Windows host over a stand-in for its file calls, for entries the file systems the
// tests run on cannot make: links (reparse points) whose targets are read-only, gone, or
// cannot be looked at.
#include "platform/windows/windows_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "platform/emulation/emulation.h"
#include "platform/rules/dos_format.h"
#include "platform/system.h"
#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

// The directory the stand-in holds, as the system writes it made absolute, and exactly.
constexpr std::wstring_view kDirectory = L"C:\\NODES";
const std::wstring kExactDirectory = L"\\\\?\\C:\\NODES";

// One entry of the stand-in volume.
struct FakeFile {
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  std::uint64_t index = 0;
  std::int64_t lastWrite = 0;  // in file-time ticks
  std::wstring target{};       // for a link, the exact path it leads to
};

// A file time of noon UTC on a day.
std::int64_t Ticks(int year, int month, int day) {
  SYSTEMTIME utc{};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = 12;
  FILETIME stamp{};
  SystemTimeToFileTime(&utc, &stamp);
  return static_cast<std::int64_t>((std::uint64_t{stamp.dwHighDateTime} << 32) |
                                   stamp.dwLowDateTime);
}

// Win32's file calls over entries in memory, one directory of them listed in the order
// they were added. A link opened without FILE_FLAG_OPEN_REPARSE_POINT is the file it
// leads to, as on the system.
class FakeWindowsFiles final : public WindowsFiles {
 public:
  FakeWindowsFiles() { files_[kExactDirectory].attributes = FILE_ATTRIBUTE_DIRECTORY; }

  // Adds entry `name` of the directory (or, with a path, anywhere else).
  FakeFile& Add(const std::wstring& name, const FakeFile& file) {
    const std::wstring path = Exact(name);
    if (path.rfind(kExactDirectory + L"\\", 0) == 0) order_.push_back(path);
    FakeFile& added = files_[path] = file;
    added.index = ++lastIndex_;
    return added;
  }
  // The entry at `name`, which must be there.
  FakeFile& At(const std::wstring& name) { return files_.at(Exact(name)); }
  // Takes an entry away, as another program would.
  void Drop(const std::wstring& name) { files_.erase(Exact(name)); }
  bool Exists(const std::wstring& name) const { return files_.count(Exact(name)) != 0; }

  // The error with which every open that follows a link fails from now on (none when 0).
  DWORD followError = ERROR_SUCCESS;
  std::vector<std::wstring> removed;  // the exact paths deleted, in order
  int openHandles = 0;

  HANDLE Open(const wchar_t* path, DWORD /*access*/, DWORD /*share*/, DWORD /*disposition*/,
              DWORD flags) override {
    auto found = files_.find(path);
    if (found != files_.end() && !found->second.target.empty() &&
        (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0) {
      if (followError != ERROR_SUCCESS) return Refuse(followError);
      found = files_.find(found->second.target);
    }
    if (found == files_.end()) return Refuse(ERROR_FILE_NOT_FOUND);
    const auto handle = reinterpret_cast<HANDLE>(nextHandle_++);
    handles_[handle] = Opened{found->first, false};
    ++openHandles;
    return handle;
  }
  void Close(HANDLE handle) override {
    if (handles_.erase(handle) == 1) --openHandles;
  }
  DWORD Type(HANDLE /*handle*/) override { return FILE_TYPE_DISK; }
  BOOL Information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) override {
    const FakeFile* file = FileOf(handle);
    if (file == nullptr) return FALSE;
    info = BY_HANDLE_FILE_INFORMATION{};
    info.dwFileAttributes = file->attributes;
    info.ftLastWriteTime = FileTimeOf(file->lastWrite);
    info.dwVolumeSerialNumber = kVolume;
    info.nFileIndexHigh = static_cast<DWORD>(file->index >> 32);
    info.nFileIndexLow = static_cast<DWORD>(file->index);
    return TRUE;
  }
  BOOL InformationEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, void* buffer,
                     DWORD size) override {
    const FakeFile* file = FileOf(handle);
    if (file == nullptr) return FALSE;
    if (which == FileBasicInfo && size >= sizeof(FILE_BASIC_INFO)) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = file->attributes;
      basic.LastWriteTime.QuadPart = file->lastWrite;
      std::memcpy(buffer, &basic, sizeof basic);
      return TRUE;
    }
    if (which != FileIdBothDirectoryRestartInfo && which != FileIdBothDirectoryInfo) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Opened& opened = handles_[handle];
    if (which == FileIdBothDirectoryInfo && opened.listed) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    opened.listed = true;
    return List(static_cast<unsigned char*>(buffer), size);
  }
  BOOL SetInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS which, void* /*buffer*/,
                      DWORD /*size*/) override {
    const auto opened = handles_.find(handle);
    if (opened == handles_.end() || which != FileDispositionInfo) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    removed.push_back(opened->second.path);
    files_.erase(opened->second.path);
    order_.erase(std::remove(order_.begin(), order_.end(), opened->second.path), order_.end());
    return TRUE;
  }
  BOOL VolumeFlags(HANDLE /*handle*/, DWORD& flags) override {
    flags = 0;
    return TRUE;
  }
  DWORD FullPathName(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    if (std::wstring_view(path) != L".") {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    if (size <= kDirectory.size()) return static_cast<DWORD>(kDirectory.size() + 1);
    std::wmemcpy(buffer, kDirectory.data(), kDirectory.size());
    buffer[kDirectory.size()] = L'\0';
    return static_cast<DWORD>(kDirectory.size());
  }
  DWORD Attributes(const wchar_t* path) override {
    const auto found = files_.find(path);
    return found == files_.end() ? INVALID_FILE_ATTRIBUTES : found->second.attributes;
  }
  bool FileIndex(HANDLE handle, std::uint64_t& index) override {
    const FakeFile* file = FileOf(handle);
    if (file == nullptr) return false;
    index = file->index;
    return true;
  }

 private:
  static constexpr DWORD kVolume = 0x7E57;

  struct Opened {
    std::wstring path;
    bool listed;  // whether its listing was handed out
  };

  static std::wstring Exact(const std::wstring& name) {
    return name.rfind(L"\\\\?\\", 0) == 0 ? name : kExactDirectory + L"\\" + name;
  }
  static HANDLE Refuse(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  static FILETIME FileTimeOf(std::int64_t ticks) {
    const auto bits = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
  }
  FakeFile* FileOf(HANDLE handle) {
    const auto opened = handles_.find(handle);
    const auto file = opened == handles_.end() ? files_.end() : files_.find(opened->second.path);
    if (file == files_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return &file->second;
  }
  // Writes the directory's entries into `buffer` as one batch, each record on an 8-byte
  // boundary, as the system writes them.
  BOOL List(unsigned char* buffer, DWORD size) {
    std::size_t at = 0;
    std::size_t last = 0;
    for (const std::wstring& path : order_) {
      const FakeFile& file = files_.at(path);
      const std::wstring name = path.substr(kExactDirectory.size() + 1);
      const std::size_t nameBytes = name.size() * sizeof(wchar_t);
      const std::size_t length =
          (offsetof(FILE_ID_BOTH_DIR_INFO, FileName) + nameBytes + 7) / 8 * 8;
      if (at + length > size) break;
      FILE_ID_BOTH_DIR_INFO record{};
      record.LastWriteTime.QuadPart = file.lastWrite;
      record.FileAttributes = file.attributes;
      record.FileNameLength = static_cast<DWORD>(nameBytes);
      record.FileId.QuadPart = static_cast<LONGLONG>(file.index);
      std::memcpy(buffer + at, &record, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
      std::memcpy(buffer + at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName), name.data(), nameBytes);
      if (at != 0) {
        const DWORD offset = static_cast<DWORD>(at - last);
        std::memcpy(buffer + last + offsetof(FILE_ID_BOTH_DIR_INFO, NextEntryOffset), &offset,
                    sizeof offset);
      }
      last = at;
      at += length;
    }
    if (at == 0) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    return TRUE;
  }

  std::map<std::wstring, FakeFile> files_;  // by exact path
  std::vector<std::wstring> order_;         // the directory's entries, in listing order
  std::map<HANDLE, Opened> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::uint64_t lastIndex_ = 100;
};

// Dates every issue a search for NODELIST.* yields, as the run does before it deletes any,
// and gives each one's attribute bits.
std::map<std::string, std::uint8_t> DateAll(System& system) {
  std::map<std::string, std::uint8_t> found;
  for (SearchResult result = CodeOf(system.FindFirst("NODELIST.*", 0)); result == kFound;
       result = CodeOf(system.FindNext())) {
    const Found entry = FoundIn(system.GetTransferRecord());
    found[entry.name] = entry.attributes;
    const Result<FileHandle> handle = system.OpenForReading(entry.name.c_str(), 0);
    EXPECT_TRUE(handle.ok() && handle.value() != kNoHandle) << entry.name;
    if (!handle.ok() || handle.value() == kNoHandle) continue;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    EXPECT_TRUE(system.GetFileDateTime(handle.value(), time, date).ok()) << entry.name;
    system.Close(handle.value());
  }
  return found;
}

// The code a Status gives, kNone for success.
FailureCode RefusalOf(const Status& status) { return status.ok() ? codes::kNone : status.code(); }

// An older issue that is a link: the host deletes the link itself, never what it leads
// to, and only when what it leads to may go. A target that is read-only (when dated, or
// made so since) keeps the link; so does one that is there but cannot be looked at, since
// whether it is read-only cannot be told. A target gone since the dating leaves the link
// to be judged by its own entry.
TEST(WindowsLinkTest, LinkToAnOlderIssueGoesOnlyWhenItsTargetMay) {
  enum class After { kNothing, kMadeReadOnly, kUnreadable, kGone };
  struct Case {
    const char* what;
    DWORD targetAttributes;  // when dated
    After after;             // what happens to the target between dating and removal
    FailureCode code;        // what the removal and its dry run give
  };
  const Case cases[] = {
      {"read-only target", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, After::kNothing,
       codes::kPathFileAccessError},
      {"plain target", FILE_ATTRIBUTE_ARCHIVE, After::kNothing, codes::kNone},
      {"target made read-only after the dating", FILE_ATTRIBUTE_ARCHIVE, After::kMadeReadOnly,
       codes::kPathFileAccessError},
      {"target that cannot be looked at any more", FILE_ATTRIBUTE_ARCHIVE, After::kUnreadable,
       codes::kPathFileAccessError},
      {"target gone since the dating", FILE_ATTRIBUTE_ARCHIVE, After::kGone, codes::kNone},
  };
  const std::wstring target = L"\\\\?\\C:\\ELSEWHERE\\ISSUE.100";
  for (const Case& c : cases) {
    for (const bool dryRun : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dryRun ? ", dry run" : ""));
      FakeWindowsFiles files;
      files.Add(target, {.attributes = c.targetAttributes, .lastWrite = Ticks(2024, 1, 10)});
      files.Add(L"NODELIST.100",
                {.attributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT,
                 .lastWrite = Ticks(2020, 6, 1),
                 .target = target});
      files.Add(L"NODELIST.101", {.lastWrite = Ticks(2024, 1, 17)});
      {
        const std::unique_ptr<System> system = MakeEmulation(MakeWindowsHost(files));
        const std::map<std::string, std::uint8_t> found = DateAll(*system);
        ASSERT_EQ(found.size(), 2u);
        // The search shows the link as what it leads to.
        EXPECT_EQ(found.at("NODELIST.100") & kAttrReadOnly,
                  (c.targetAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? kAttrReadOnly : 0);
        switch (c.after) {
          case After::kNothing:
            break;
          case After::kMadeReadOnly:
            files.At(target).attributes |= FILE_ATTRIBUTE_READONLY;
            break;
          case After::kUnreadable:
            files.followError = ERROR_ACCESS_DENIED;
            break;
          case After::kGone:
            files.Drop(target);
            break;
        }
        const Status status =
            dryRun ? system->CheckRemoval("NODELIST.100") : system->RemoveFile("NODELIST.100");
        EXPECT_EQ(RefusalOf(status), c.code);
      }
      const bool linkGone = !dryRun && c.code == codes::kNone;
      EXPECT_EQ(files.removed, linkGone
                                   ? std::vector<std::wstring>{kExactDirectory + L"\\NODELIST.100"}
                                   : std::vector<std::wstring>{});
      EXPECT_EQ(files.Exists(L"NODELIST.100"), !linkGone);
      EXPECT_EQ(files.Exists(target), c.after != After::kGone);
      EXPECT_EQ(files.openHandles, 0);
    }
  }
}

// The search shows a link as what it leads to: a link that leads nowhere is no entry, and
// one that leads to a directory is a directory, which an ordinary search leaves out.
TEST(WindowsLinkTest, SearchShowsNoLinkThatLeadsNowhereOrToADirectory) {
  FakeWindowsFiles files;
  const std::wstring directory = L"\\\\?\\C:\\ELSEWHERE\\SUB";
  files.Add(directory, {.attributes = FILE_ATTRIBUTE_DIRECTORY});
  constexpr DWORD kLink = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
  files.Add(L"NODELIST.100", {.attributes = kLink, .target = L"\\\\?\\C:\\ELSEWHERE\\GONE.100"});
  files.Add(L"NODELIST.102", {.attributes = kLink, .target = directory});
  files.Add(L"NODELIST.101", {.lastWrite = Ticks(2024, 1, 17)});
  {
    const std::unique_ptr<System> system = MakeEmulation(MakeWindowsHost(files));
    const std::map<std::string, std::uint8_t> found = DateAll(*system);
    EXPECT_EQ(found, (std::map<std::string, std::uint8_t>{{"NODELIST.101", kAttrArchive}}));
    // Neither was dated, so neither is deleted.
    EXPECT_EQ(RefusalOf(system->RemoveFile("NODELIST.100")), codes::kFileNotFound);
    EXPECT_EQ(RefusalOf(system->RemoveFile("NODELIST.102")), codes::kFileNotFound);
  }
  EXPECT_TRUE(files.removed.empty());
  EXPECT_EQ(files.openHandles, 0);
}

}  // namespace
}  // namespace tidewell::platform
