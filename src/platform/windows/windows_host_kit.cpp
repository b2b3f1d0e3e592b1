// Windows' own declarations come with the shared test helpers.
#include "platform/windows/windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/emulation/host_kit.h"
#include "platform/native_system.h"

namespace tidewell::platform::testing {

namespace {

// The Windows host over a real temporary directory.
class WindowsHostKit final : public HostKit {
 public:
  WindowsHostKit() : host_(MakeNativeHost()) {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    static int serial = 0;
    const std::wstring wide = std::wstring(temp.data()) + L"tidewell-host-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    dir_ = std::string(wide.begin(), wide.end());
    CreateDirectoryW(wide.c_str(), nullptr);
  }
  ~WindowsHostKit() override {
    host_.reset();
    RemoveTree(Exact(dir_));
  }

  Host& host() override { return *host_; }
  // `name` may be written with "/": the exact paths the kit makes files by take "\" only.
  std::string Path(const std::string& name) const override {
    std::string path = dir_ + "\\" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  void MakeFile(const std::string& name, const FileTraits& traits) override {
    const HANDLE file = CreateFileW(Exact(Path(name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = traits.size;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    SetLastWrite(name, traits);
    DWORD attributes = 0;
    if (traits.readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
    if (traits.hidden) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (attributes != 0) SetFileAttributesW(Exact(Path(name)).c_str(), attributes);
  }
  void MakeDir(const std::string& name) override {
    CreateDirectoryW(Exact(Path(name)).c_str(), nullptr);
  }
  void SetLastWrite(const std::string& name, const FileTraits& when) override {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(when.year);
    local.wMonth = static_cast<WORD>(when.month);
    local.wDay = static_cast<WORD>(when.day);
    local.wHour = static_cast<WORD>(when.hour);
    local.wMinute = static_cast<WORD>(when.minute);
    local.wSecond = static_cast<WORD>(when.second);
    SYSTEMTIME utc{};
    FILETIME stamp{};
    TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc);
    SystemTimeToFileTime(&utc, &stamp);
    const HANDLE file = CreateFileW(Exact(Path(name)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetFileTime(file, nullptr, nullptr, &stamp);
    CloseHandle(file);
  }
  void MoveOver(const std::string& from, const std::string& to) override {
    MoveFileExW(Exact(Path(from)).c_str(), Exact(Path(to)).c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  bool Exists(const std::string& name) const override {
    return GetFileAttributesW(Exact(Path(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> ListingOrder() const override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE finder = FindFirstFileW((Exact(dir_) + L"\\*").c_str(), &entry);
    if (finder == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.emplace_back(name.begin(), name.end());
    } while (FindNextFileW(finder, &entry) != 0);
    FindClose(finder);
    return names;
  }
  void EnterScratch() override {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    saved_.resize(needed);
    saved_.resize(GetCurrentDirectoryW(needed, saved_.data()));
    SetCurrentDirectoryW(Wide(dir_).c_str());
  }
  void LeaveScratch() override { SetCurrentDirectoryW(saved_.c_str()); }
  // Names match without regard to case on Windows.
  bool CaseSensitive() const override { return false; }
  bool HasHiddenAttribute() const override { return true; }
  bool FoldsDotDotAsText() const override { return true; }
  long OpenResources() const override { return OpenHandleCount(); }

  // What only Windows has: a file held open by another program that shares no deletion,
  // a hidden file (no protection), names ignoring case, and a long name.
  void AddDeleteRows(std::vector<DeleteRow>& rows, std::vector<std::string>& dated) override {
    MakeFile("NODELIST.126", {});
    MakeFile("NODELIST.127", {.hidden = true});
    MakeFile("long-name.data", {});
    for (const char* name : {"NODELIST.126", "nodelist.127"}) dated.emplace_back(name);
    const DeleteRow own[] = {
        {"NODELIST.126", codes::kPermissionDenied, false},  // a sharing violation
        {"long-name.data", codes::kBadFileName, false},
        {"..\\X.1", codes::kBadFileName, true},
        {"nodelist.127", codes::kNone, true},  // hidden is no protection
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
  }
  void BeforeDeletions() override {
    held_ = CreateFileW(Exact(Path("NODELIST.126")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held_, INVALID_HANDLE_VALUE);
  }
  void AfterDeletions() override {
    CloseHandle(held_);
    // The read-only attribute is never cleared to get a deletion through.
    EXPECT_NE(GetFileAttributesW(Exact(Path("NODELIST.124")).c_str()) & FILE_ATTRIBUTE_READONLY,
              0u);
  }

 private:
  std::unique_ptr<Host> host_;
  HANDLE held_ = INVALID_HANDLE_VALUE;  // NODELIST.126, held during the deletions
  std::string dir_;
  std::wstring saved_;
};

}  // namespace

std::unique_ptr<HostKit> MakeNativeHostKit() { return std::make_unique<WindowsHostKit>(); }

}  // namespace tidewell::platform::testing
