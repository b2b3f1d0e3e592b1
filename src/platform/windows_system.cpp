#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The interface's DeleteFile is no Win32 macro here; the Win32 call is named DeleteFileW.
#undef DeleteFile

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos_names.h"
#include "platform/failure.h"
#include "platform/find_record.h"
#include "platform/native_system.h"
#include "platform/path_syntax.h"
#include "platform/windows_errors.h"

namespace tidewell::platform {

namespace {

// A transfer record filled by these find services starts with this signature and the
// serial number of its search; find next continues only the live search, and only from a
// record that carries its serial number.
constexpr std::uint32_t kSignature = 0x544E4957;  // "WINT" read low byte first
constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kSerialAt = 4;

// Handles are slot numbers offset past the numbers of the standard streams.
constexpr FileHandle kFirstHandle = 5;
constexpr std::size_t kHandleSlots = 20;

// How long WaitForKey pauses before it discards what was typed.
constexpr DWORD kKeyPauseMilliseconds = 200;

// The largest piece handed to one WriteFile: older consoles refuse larger writes.
constexpr DWORD kWriteChunk = 16 * 1024;

// The code page in which names, the command tail and console output are 8-bit text: the
// console's output code page, or the OEM code page when the process has no console.
UINT NameCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}

// `bytes` (in code page `cp`) as UTF-16; false when they are no valid text of that code
// page.
bool Widen(UINT cp, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  const int length = static_cast<int>(bytes.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int needed = MultiByteToWideChar(cp, flags, bytes.data(), length, nullptr, 0);
  if (needed == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;  // code pages that take no flags
    needed = MultiByteToWideChar(cp, flags, bytes.data(), length, nullptr, 0);
  }
  if (needed <= 0) return false;
  wide.resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(cp, flags, bytes.data(), length, wide.data(), needed) == needed;
}

// `wide` in code page `cp`; false unless the bytes turn back into exactly `wide`, so that
// a name given back to the system names the same entry.
bool NarrowExact(UINT cp, std::wstring_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int needed = WideCharToMultiByte(cp, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    needed = WideCharToMultiByte(cp, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  }
  if (needed <= 0) return false;
  bytes.resize(static_cast<std::size_t>(needed));
  WideCharToMultiByte(cp, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  std::wstring back;
  return Widen(cp, bytes, back) && back == wide;
}

// A character of the command tail that the name code page cannot spell exactly stands in
// the tail as this byte and the four upper-case hexadecimal digits of its UTF-16 unit (or
// units). No name holds the byte, a control character, so a name part with it matches no
// name; a directory part with it turns back into exactly the characters typed. Nothing is
// ever replaced by a look-alike.
constexpr char kUnspelt = '\x01';

// The command tail `wide` in code page `cp`, with every character the code page cannot
// spell exactly (and the marker byte's own character) in the marked form.
std::string NarrowTail(UINT cp, std::wstring_view wide) {
  std::string bytes;
  std::size_t at = 0;
  while (at < wide.size()) {
    const bool pair =
        IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() && IS_LOW_SURROGATE(wide[at + 1]);
    const std::wstring_view character = wide.substr(at, pair ? 2 : 1);
    at += character.size();
    std::string spelt;
    if (character[0] != static_cast<wchar_t>(kUnspelt) && NarrowExact(cp, character, spelt)) {
      bytes += spelt;
      continue;
    }
    for (const wchar_t unit : character) {
      std::array<char, 8> marked{};
      std::snprintf(marked.data(), marked.size(), "%c%04X", kUnspelt, unsigned{unit});
      bytes.append(marked.data(), 5);
    }
  }
  return bytes;
}

// A path given in code page `cp`, the marked characters of NarrowTail among it, as UTF-16;
// false when it is no valid text of the code page.
bool WidenPath(UINT cp, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  while (true) {
    const std::size_t marker = bytes.find(kUnspelt);
    std::wstring run;
    if (!Widen(cp, bytes.substr(0, marker), run)) return false;
    wide += run;
    if (marker == std::string_view::npos) return true;
    const std::string_view digits = bytes.substr(marker + 1, 4);
    unsigned unit = 0;
    for (const char digit : digits) {
      const char* const hex = "0123456789ABCDEF";
      const char* const found = digit != '\0' ? std::strchr(hex, digit) : nullptr;
      if (found == nullptr) return false;
      unit = unit * 16 + static_cast<unsigned>(found - hex);
    }
    if (digits.size() != 4) return false;
    wide += static_cast<wchar_t>(unit);
    bytes.remove_prefix(marker + 5);
  }
}

// The absolute form of a directory (L"" for the current one), in the form that Win32
// passes on without rewriting: device names, trailing dots and length limits then play
// no part in the names joined onto it. Empty when the system cannot form it.
std::wstring ExactDirectory(const std::wstring& dir) {
  const wchar_t* given = dir.empty() ? L"." : dir.c_str();
  const DWORD needed = GetFullPathNameW(given, 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(given, needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return {};
  full.resize(got);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// `name` joined onto directory `dir`.
std::wstring JoinPath(const std::wstring& dir, std::wstring_view name) {
  std::wstring path = dir;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

// Which file an entry is: its volume's serial number, its file index on that volume and
// its exact last-write time.
struct Identity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  FILETIME lastWrite{};

  static Identity Of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
            info.ftLastWriteTime};
  }
  bool operator==(const Identity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow &&
           lastWrite.dwLowDateTime == other.lastWrite.dwLowDateTime &&
           lastWrite.dwHighDateTime == other.lastWrite.dwHighDateTime;
  }
};

// What the search and the deletion need to know of an entry.
struct EntryStatus {
  DWORD attributes = 0;
  FILETIME lastWrite{};
  DWORD sizeLow = 0;
  Identity identity;  // only where the entry was opened to find it
};

// Closes a handle when it goes out of scope.
class HandleOwner {
 public:
  explicit HandleOwner(HANDLE handle) : handle_(handle) {}
  HandleOwner(const HandleOwner&) = delete;
  HandleOwner& operator=(const HandleOwner&) = delete;
  ~HandleOwner() {
    if (valid()) CloseHandle(handle_);
  }
  // The handle owned.
  HANDLE get() const { return handle_; }
  // Whether it is a handle at all.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// The status of the entry a link at `path` leads to; false with the system's error in
// `error` when it leads nowhere.
bool FollowLink(const std::wstring& path, EntryStatus& status, DWORD& error) {
  const HANDLE target = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(target, &info) != 0;
  error = known ? ERROR_SUCCESS : GetLastError();
  CloseHandle(target);
  if (!known) return false;
  status.attributes = info.dwFileAttributes;
  status.lastWrite = info.ftLastWriteTime;
  status.sizeLow = info.nFileSizeLow;
  status.identity = Identity::Of(info);
  return true;
}

// The attribute bits of an entry with the native attributes `native`: the five that both
// systems know, and system for a device, which is no file.
std::uint8_t AttributesOf(DWORD native) {
  std::uint8_t attributes = 0;
  if ((native & FILE_ATTRIBUTE_READONLY) != 0) attributes |= kAttrReadOnly;
  if ((native & FILE_ATTRIBUTE_HIDDEN) != 0) attributes |= kAttrHidden;
  if ((native & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) != 0) attributes |= kAttrSystem;
  if ((native & FILE_ATTRIBUTE_DIRECTORY) != 0) attributes |= kAttrDirectory;
  if ((native & FILE_ATTRIBUTE_ARCHIVE) != 0) attributes |= kAttrArchive;
  return attributes;
}

// The time and date words of a last-write time, in the local time that the clock showed
// at that moment (the daylight-saving rule of that date, not of today), clamped to the
// range the words can hold.
DosStamp StampOf(const FILETIME& lastWrite) {
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  std::tm broken{};
  if (FileTimeToSystemTime(&lastWrite, &utc) == 0) {
    broken.tm_year = 300;  // beyond every calendar date: the latest stamp
    return PackDosStamp(broken);
  }
  // The rule of the year the moment falls in, as the system keeps it year by year; near
  // the turn of the year the local year decides.
  TIME_ZONE_INFORMATION zone{};
  WORD year = utc.wYear;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (GetTimeZoneInformationForYear(year, nullptr, &zone) == 0 ||
        SystemTimeToTzSpecificLocalTime(&zone, &utc, &local) == 0) {
      local = utc;
      break;
    }
    if (local.wYear == year) break;
    year = local.wYear;
  }
  broken.tm_year = local.wYear - 1900;
  broken.tm_mon = local.wMonth - 1;
  broken.tm_mday = local.wDay;
  broken.tm_hour = local.wHour;
  broken.tm_min = local.wMinute;
  broken.tm_sec = local.wSecond;
  return PackDosStamp(broken);
}

// Raises the failure for a refused deletion from the system's error: the name's absence
// 53, denied access 75, a name the system cannot take 64, a device fault or a sharing
// conflict the critical error it is, and any other refusal 53.
[[noreturn]] void RaiseDeletionFailure(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      RaiseFailure(codes::kPathFileAccessError);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      RaiseFailure(codes::kBadFileName);
    default:
      if (IsCriticalError(error)) RaiseCriticalError(error, DeviceKind::kDisk);
      RaiseFailure(codes::kFileNotFound);
  }
}

// Whether `handle` is a console (not a file, a pipe or the null device).
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// The column count of the console screen buffer `handle`, or 0 when it is none.
int ColumnsOf(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      GetConsoleScreenBufferInfo(handle, &info) == 0) {
    return 0;
  }
  return info.dwSize.X > 0 ? info.dwSize.X : 0;
}

// Whether a key-down event is a key a person presses to answer (not a lone shift, control,
// alt or lock key).
bool IsAnsweringKey(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown == 0) return false;
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

// Takes the interrupt keys (Ctrl-C and Ctrl-Break) and does nothing with them.
BOOL WINAPI IgnoreInterruptKey(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// Puts a console input mode back when it goes out of scope.
class ConsoleModeGuard {
 public:
  ConsoleModeGuard(HANDLE console, DWORD saved) : console_(console), saved_(saved) {}
  ConsoleModeGuard(const ConsoleModeGuard&) = delete;
  ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;
  ~ConsoleModeGuard() { SetConsoleMode(console_, saved_); }

 private:
  HANDLE console_;
  DWORD saved_;
};

// The system services on Windows, over the Win32 API.
class WindowsSystem final : public System {
 public:
  WindowsSystem();
  WindowsSystem(const WindowsSystem&) = delete;
  WindowsSystem& operator=(const WindowsSystem&) = delete;
  ~WindowsSystem() override;

  std::size_t DirectoryPartLength(std::string_view path) const override {
    return DriveDirectoryPartLength(path);
  }
  std::uint8_t* GetTransferRecord() override { return record_; }
  void SetTransferRecord(std::uint8_t* record) override { record_ = record; }
  std::int16_t FindFirst(const char* pattern, std::uint16_t attributeMask) override;
  std::int16_t FindNext() override;
  // The version of the services this layer stands in for, not of Windows: one that has
  // sharing modes.
  Version GetVersion() override { return Version{5, 0}; }
  FileHandle OpenForReading(const char* name, std::uint8_t mode) override;
  void GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override;
  void Close(FileHandle handle) override;
  void DeleteFile(std::string_view name) override;
  bool StdoutIsConsole() override { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }
  int ConsoleColumns() override;
  void WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override { return !IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
  void WaitForKey() override;
  void IgnoreInterrupts() override;
  void RestoreInterrupts() override;

 private:
  // The path by which a name (in the name code page) is opened or deleted: a name without
  // a directory part in the directory of the last search (the current directory before
  // any search), any other name as typed. False when it names nothing: the text is no
  // valid text of the code page, or the last search's directory could not be found.
  bool PathOf(std::string_view name, std::wstring& path) const;
  // One slot of the handle table: the open file and the name it was opened by.
  struct HandleSlot {
    HANDLE file = nullptr;
    std::string name;
  };
  // The slot of `handle`, or nullptr when it is not an open handle.
  HandleSlot* SlotOf(FileHandle handle);
  // Fills the record with the next entry of the live search; false when none is left.
  bool FillNextMatch();
  // Ends the search and lets go of its directory.
  void CloseSearch();

  UINT codePage_;
  UINT savedErrorMode_;
  std::array<std::uint8_t, kTransferRecordSize> defaultRecord_{};
  std::uint8_t* record_;
  bool searched_ = false;                       // whether a search was started
  bool searchDirFound_ = false;                 // whether the last search's directory was found
  std::wstring searchDir_;                      // that directory, in exact form
  HANDLE searchDirPin_ = INVALID_HANDLE_VALUE;  // keeps it from being renamed meanwhile
  HANDLE finder_ = INVALID_HANDLE_VALUE;        // the live search, or none
  bool searchLive_ = false;                     // whether the last search may yield more entries
  bool havePending_ = false;    // whether `pending_` holds an entry not yet looked at
  WIN32_FIND_DATAW pending_{};  // the entry the system gave last
  std::uint32_t serial_ = 0;    // the serial number of the last search
  std::string patternName_;     // the last component of its pattern
  std::uint16_t mask_ = 0;      // its attribute mask
  std::array<HandleSlot, kHandleSlots> handles_{};
  // The file each name was dated as, by GetFileDateTime, for the deletion's check.
  std::unordered_map<std::string, Identity> dated_;
  bool interruptsIgnored_ = false;
};

WindowsSystem::WindowsSystem()
    : codePage_(NameCodePage()), savedErrorMode_(GetErrorMode()), record_(defaultRecord_.data()) {
  // A disk or device fault comes back to the request as its error code: the system shows
  // no box of its own and waits for nobody.
  SetErrorMode(savedErrorMode_ | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

WindowsSystem::~WindowsSystem() {
  CloseSearch();
  if (searchDirPin_ != INVALID_HANDLE_VALUE) CloseHandle(searchDirPin_);
  for (HandleSlot& slot : handles_) {
    if (slot.file != nullptr) CloseHandle(slot.file);
    slot = HandleSlot{};
  }
  RestoreInterrupts();
  SetErrorMode(savedErrorMode_);
}

void WindowsSystem::CloseSearch() {
  if (finder_ != INVALID_HANDLE_VALUE) FindClose(finder_);
  finder_ = INVALID_HANDLE_VALUE;
  searchLive_ = false;
  havePending_ = false;
}

bool WindowsSystem::PathOf(std::string_view name, std::wstring& path) const {
  const std::size_t dirLength = DirectoryPartLength(name);
  std::wstring wideDir;
  std::wstring wideName;
  if (!WidenPath(codePage_, name.substr(0, dirLength), wideDir) ||
      !Widen(codePage_, name.substr(dirLength), wideName)) {
    return false;
  }
  std::wstring dir;
  if (dirLength > 0 || !searched_) {
    dir = ExactDirectory(wideDir);
  } else if (searchDirFound_) {
    dir = searchDir_;
  }
  if (dir.empty()) return false;
  path = JoinPath(dir, wideName);
  return true;
}

std::int16_t WindowsSystem::FindFirst(const char* pattern, std::uint16_t attributeMask) {
  CloseSearch();
  if (searchDirPin_ != INVALID_HANDLE_VALUE) CloseHandle(searchDirPin_);
  searchDirPin_ = INVALID_HANDLE_VALUE;
  searched_ = true;
  searchDirFound_ = false;
  ++serial_;
  const std::string_view text(pattern);
  const std::size_t dirLength = DirectoryPartLength(text);
  patternName_ = std::string(text.substr(dirLength));
  mask_ = attributeMask;

  std::wstring wideDir;
  if (!WidenPath(codePage_, text.substr(0, dirLength), wideDir)) return kPathNotFound;
  searchDir_ = ExactDirectory(wideDir);
  if (searchDir_.empty()) return kPathNotFound;

  // Every entry of the directory, matched here: the system's own wildcard matching also
  // matches the short names that it makes up for long ones.
  const std::wstring everything = JoinPath(searchDir_, L"*");
  finder_ = FindFirstFileExW(everything.c_str(), FindExInfoBasic, &pending_, FindExSearchNameMatch,
                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (finder_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_FILE_NOT_FOUND: {
        // Only a drive's root can hold no entry at all; anything else is no directory.
        const DWORD attributes = GetFileAttributesW(searchDir_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          return kPathNotFound;
        }
        searchDirFound_ = true;
        return kFileNotFound;
      }
      case ERROR_PATH_NOT_FOUND:
      case ERROR_DIRECTORY:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
        return kPathNotFound;
      default: {
        // A path that names no directory at all (a device such as \\.\NUL) has no
        // entries to list: path not found, as for a missing directory. A directory that
        // cannot be read is the fault it is.
        const DWORD attributes = GetFileAttributesW(searchDir_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
          const DWORD why = GetLastError();
          if (IsCriticalError(why)) RaiseCriticalError(why, DeviceKind::kDirectory);
          return kPathNotFound;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kPathNotFound;
        RaiseCriticalError(error, DeviceKind::kDirectory);
      }
    }
  }
  searchDirFound_ = true;
  // While the run works in the directory it stays where it is: a directory that a handle
  // holds without sharing deletion cannot be renamed or removed, so no other directory can
  // take over its path before the bare names are deleted in it.
  searchDirPin_ =
      CreateFileW(searchDir_.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  searchLive_ = true;
  havePending_ = true;
  PutDword(record_ + kSignatureAt, kSignature);
  PutDword(record_ + kSerialAt, serial_);
  return FillNextMatch() ? kFound : kFileNotFound;
}

std::int16_t WindowsSystem::FindNext() {
  if (!searchLive_ || GetDword(record_ + kSignatureAt) != kSignature ||
      GetDword(record_ + kSerialAt) != serial_) {
    return kNoMoreFiles;
  }
  return FillNextMatch() ? kFound : kNoMoreFiles;
}

bool WindowsSystem::FillNextMatch() {
  while (searchLive_) {
    if (!havePending_ && FindNextFileW(finder_, &pending_) == 0) {
      const DWORD error = GetLastError();
      CloseSearch();
      if (error != ERROR_NO_MORE_FILES) RaiseCriticalError(error, DeviceKind::kDirectory);
      return false;
    }
    havePending_ = false;
    std::string name;
    // A name this code page cannot spell exactly could not be named back to the system.
    if (!NarrowExact(codePage_, pending_.cFileName, name)) continue;
    // Names outside the 8.3 form never take part.
    if (!IsValidDosName(name) || !MatchesDosPattern(patternName_, name)) continue;
    EntryStatus status;
    status.attributes = pending_.dwFileAttributes;
    status.lastWrite = pending_.ftLastWriteTime;
    status.sizeLow = pending_.nFileSizeLow;
    if ((status.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      DWORD error = ERROR_SUCCESS;
      if (!FollowLink(JoinPath(searchDir_, pending_.cFileName), status, error)) {
        if (IsCriticalError(error)) {
          CloseSearch();
          RaiseCriticalError(error, DeviceKind::kDisk);
        }
        continue;  // a link to nothing
      }
    }
    const std::uint8_t attributes = AttributesOf(status.attributes);
    if (!QualifiesByAttributes(attributes, mask_)) continue;
    const DosStamp stamp = StampOf(status.lastWrite);
    FillFindRecord(record_, attributes, stamp.time, stamp.date, status.sizeLow, name);
    return true;
  }
  return false;
}

WindowsSystem::HandleSlot* WindowsSystem::SlotOf(FileHandle handle) {
  const long index = static_cast<long>(handle) - kFirstHandle;
  if (index < 0 || index >= static_cast<long>(handles_.size())) return nullptr;
  HandleSlot& slot = handles_[static_cast<std::size_t>(index)];
  return slot.file != nullptr ? &slot : nullptr;
}

FileHandle WindowsSystem::OpenForReading(const char* name, std::uint8_t /*mode*/) {
  // The handle asks only for the file's attributes and times: it needs no read permission
  // and, shared for reading, writing and deletion, keeps nobody from the file. The mode
  // byte asks for nothing more.
  if (name == nullptr || *name == '\0') return kNoHandle;
  std::size_t index = 0;
  while (index < handles_.size() && handles_[index].file != nullptr) ++index;
  if (index == handles_.size()) return kNoHandle;
  std::wstring path;
  if (!PathOf(name, path)) return kNoHandle;
  // Without backup semantics the system opens no directory.
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A sharing conflict refuses the open, as the sharing rules say; only a device or
    // medium fault is a critical error here.
    if (IsCriticalError(error) && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_LOCK_VIOLATION) {
      RaiseCriticalError(error, DeviceKind::kDisk);
    }
    return kNoHandle;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return kNoHandle;
  }
  handles_[index] = HandleSlot{file, name};
  return kFirstHandle + static_cast<FileHandle>(index);
}

void WindowsSystem::GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) {
  const HandleSlot* slot = SlotOf(handle);
  if (slot == nullptr) return;  // not an open handle: nothing to report
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(slot->file, &info) == 0) return;
  const DosStamp stamp = StampOf(info.ftLastWriteTime);
  time = stamp.time;
  date = stamp.date;
  dated_.insert_or_assign(slot->name, Identity::Of(info));
}

void WindowsSystem::Close(FileHandle handle) {
  if (HandleSlot* slot = SlotOf(handle)) {
    CloseHandle(slot->file);
    *slot = HandleSlot{};
  }
}

void WindowsSystem::DeleteFile(std::string_view name) {
  // Exactly the entry of this name in the searched directory: no pattern, and the exact
  // form of the path keeps the system from reading the name as a device.
  if (!IsValidDosName(name)) RaiseFailure(codes::kBadFileName);
  std::wstring path;
  if (!PathOf(name, path)) RaiseFailure(codes::kFileNotFound);
  // The entry itself, not what a link leads to, opened so that it can be deleted through
  // this very handle: whatever the checks below find is what goes.
  const HandleOwner entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
  if (!entry.valid()) RaiseDeletionFailure(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(entry.get(), &info) == 0) RaiseDeletionFailure(GetLastError());
  // The file as the search sees it: a link (a reparse point) by what it leads to.
  EntryStatus status;
  status.attributes = info.dwFileAttributes;
  status.identity = Identity::Of(info);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    DWORD error = ERROR_SUCCESS;
    if (!FollowLink(path, status, error)) RaiseDeletionFailure(error);
  }
  // Only an ordinary file without the read-only attribute is deleted, and the attribute is
  // never cleared to get there.
  if ((status.attributes &
       (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    RaiseFailure(codes::kPathFileAccessError);
  }
  // Only the file that was dated: one moved over it or rewritten since is newer than its
  // date says, and may be the newest issue. It stays, and the run stops as for a vanished
  // file.
  const std::string key(name);
  const auto dated = dated_.find(key);
  if (dated != dated_.end()) {
    if (!(dated->second == status.identity)) RaiseFailure(codes::kFileNotFound);
    dated_.erase(dated);
  }
  // Removes the entry itself: a link goes, what it leads to stays.
  // Its one member is spelt as the DeleteFile macro made it, so it is set by position.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                 sizeof disposition) == 0) {
    RaiseDeletionFailure(GetLastError());
  }
}

int WindowsSystem::ConsoleColumns() {
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (const int columns = ColumnsOf(GetStdHandle(stream)); columns > 0) return columns;
  }
  // Standard input on the console: the screen of that console.
  if (IsConsole(GetStdHandle(STD_INPUT_HANDLE))) {
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen != INVALID_HANDLE_VALUE) {
      const int columns = ColumnsOf(screen);
      CloseHandle(screen);
      if (columns > 0) return columns;
    }
  }
  return 80;
}

void WindowsSystem::WriteOutput(std::string_view bytes) {
  // Every byte goes out before the call returns, to the console too (whose code page
  // reads them); a refused write (no stream, a reader gone, a full disk) loses the rest of
  // the bytes and nothing else.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD piece = left < kWriteChunk ? static_cast<DWORD>(left) : kWriteChunk;
    DWORD written = 0;
    if (WriteFile(out, next, piece, &written, nullptr) == 0 || written == 0) return;
    next += written;
    left -= written;
  }
}

void WindowsSystem::WaitForKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!IsConsole(in) || GetConsoleMode(in, &saved) == 0) return;  // no console to read from
  const ConsoleModeGuard guard(in, saved);
  // Key events one by one, not echoed, not waiting for a line end; Ctrl-C counts as a key.
  SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                 ENABLE_PROCESSED_INPUT));
  Sleep(kKeyPauseMilliseconds);
  FlushConsoleInputBuffer(in);  // keys typed before the prompt do not answer it
  INPUT_RECORD event{};
  DWORD count = 0;
  while (ReadConsoleInputW(in, &event, 1, &count) != 0) {
    if (count == 1 && event.EventType == KEY_EVENT && IsAnsweringKey(event.Event.KeyEvent)) {
      return;
    }
  }
}

void WindowsSystem::IgnoreInterrupts() {
  if (interruptsIgnored_) return;
  if (SetConsoleCtrlHandler(IgnoreInterruptKey, TRUE) != 0) interruptsIgnored_ = true;
}

void WindowsSystem::RestoreInterrupts() {
  if (!interruptsIgnored_) return;
  SetConsoleCtrlHandler(IgnoreInterruptKey, FALSE);
  interruptsIgnored_ = false;
}

}  // namespace

std::unique_ptr<System> MakeNativeSystem() { return std::make_unique<WindowsSystem>(); }

System& NativeSystem() {
  static WindowsSystem system;
  return system;
}

std::string NativeCommandTail(int /*argc*/, char** /*argv*/) {
  // The command line as typed, not as the runtime split it: the tail is everything after
  // the program's name. That name runs to the first blank or tab outside double quotes,
  // the quotes only keeping blanks inside it, as the runtime reads the first argument.
  const std::wstring_view line(GetCommandLineW());
  std::size_t end = 0;
  bool quoted = false;
  while (end < line.size()) {
    const wchar_t c = line[end];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
    ++end;
  }
  return NarrowTail(NameCodePage(), line.substr(end));
}

}  // namespace tidewell::platform
