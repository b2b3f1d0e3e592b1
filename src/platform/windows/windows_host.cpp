#include "platform/windows/windows_api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "platform/emulation/host.h"
#include "platform/native_system.h"
#include "platform/rules/control_characters.h"
#include "platform/rules/critical_errors.h"
#include "platform/rules/dos_format.h"
#include "platform/rules/entry_rules.h"
#include "platform/rules/file_identity.h"
#include "platform/rules/lead_bytes.h"
#include "platform/rules/path_syntax.h"
#include "platform/system.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_time.h"

namespace tidewell::platform {

namespace {

// How long WaitForKey pauses before it discards what was typed.
constexpr DWORD kKeyPauseMilliseconds = 200;

// The largest piece handed to one WriteFile: older consoles refuse larger writes.
constexpr DWORD kWriteChunk = 16 * 1024;

// The absolute form of a directory (L"" for the current one), in the form that Win32
// passes on without rewriting: device names, trailing dots and length limits then play
// no part in the names joined onto it. A directory already written in that form is taken
// exactly as it stands: making it absolute would rewrite it (drop trailing dots and
// blanks, fold "/" and "..") and so name another directory. Empty when the system cannot
// form it, with the system's error, if it gave one, in `error`.
std::wstring ExactDirectory(WindowsFiles& files, const std::wstring& dir, DWORD& error) {
  error = ERROR_SUCCESS;
  if (IsVerbatim(dir)) return dir;
  const wchar_t* given = dir.empty() ? L"." : dir.c_str();
  const DWORD needed = files.FullPathName(given, 0, nullptr);
  if (needed == 0) {
    error = GetLastError();
    return {};
  }
  std::wstring full(needed, L'\0');
  const DWORD got = files.FullPathName(given, needed, full.data());
  if (got == 0 || got >= needed) {
    error = got == 0 ? GetLastError() : ERROR_SUCCESS;  // the current directory changed
    return {};
  }
  full.resize(got);
  if (IsVerbatim(full) || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The length of `path`, made by ExactDirectory, without the \\?\ form it was given: the
// path as the system would count it had it been typed that way.
std::size_t PlainPathLength(const std::wstring& path) {
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";  // for \\server\share
  constexpr std::wstring_view kVerbatim = L"\\\\?\\";
  if (path.rfind(kUnc, 0) == 0) return path.size() - kUnc.size() + 2;
  if (path.rfind(kVerbatim, 0) == 0) return path.size() - kVerbatim.size();
  return path.size();
}

// `name` joined onto directory `dir`.
std::wstring JoinPath(const std::wstring& dir, std::wstring_view name) {
  std::wstring path = dir;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

// The failed Status of a critical error `error` in a request to `kind`.
Status Critical(DWORD error, DeviceKind kind) {
  return CriticalError(kWindowsCriticalErrors, static_cast<long>(error), kind);
}

// Whether `error` is a critical error rather than a refusal.
bool IsCritical(DWORD error) {
  return IsCriticalError(kWindowsCriticalErrors, static_cast<long>(error));
}

// Closes a handle when it goes out of scope or is replaced.
class HandleOwner {
 public:
  explicit HandleOwner(WindowsFiles& files, HANDLE handle = INVALID_HANDLE_VALUE)
      : files_(files), handle_(handle) {}
  HandleOwner(const HandleOwner&) = delete;
  HandleOwner& operator=(const HandleOwner&) = delete;
  ~HandleOwner() { Reset(); }
  // Takes `handle`, closing the one held.
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) files_.Close(handle_);
    handle_ = handle;
  }
  // The handle owned.
  HANDLE get() const { return handle_; }
  // Whether it is a handle at all.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  WindowsFiles& files_;
  HANDLE handle_;
};

// Which file `info` describes: volume serial number, file index and exact last-write time.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const auto lastWrite = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      static_cast<std::int64_t>(lastWrite)};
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

// What the search and the stamp query see of a file a handle is open on: its attributes,
// local last-write time and size. Which file the entry is stays apart: a link is dated by
// what it leads to, but it is the link that a deletion removes.
void DescribeDated(const BY_HANDLE_FILE_INFORMATION& info, ZoneSource& zones, HostEntry& entry) {
  entry.attributes = AttributesOf(info.dwFileAttributes);
  entry.lastWrite = LocalTimeOf(info.ftLastWriteTime, zones);
  entry.size = info.nFileSizeLow;
}

// Which file a query of a path describes when the path ends in a link.
enum class Links {
  kFollow,  // what the link leads to
  kOwn,     // the link's own entry
};

// The status of the file at `path`; false with the system's error in `error` when it
// leads nowhere or to no file on a disk.
bool QueryFile(WindowsFiles& files, const std::wstring& path, Links links,
               BY_HANDLE_FILE_INFORMATION& info, DWORD& error) {
  // Only the attributes are asked for, shared for reading, writing and deletion: no read
  // permission is needed and nobody is kept from the file. Backup semantics open a
  // directory too, so that it can be told apart.
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (links == Links::kOwn ? FILE_FLAG_OPEN_REPARSE_POINT : DWORD{0});
  const HandleOwner file(files, files.Open(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           OPEN_EXISTING, flags));
  if (!file.valid()) {
    error = GetLastError();
    return false;
  }
  if (files.Type(file.get()) != FILE_TYPE_DISK) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (files.Information(file.get(), info) == 0) {
    error = GetLastError();
    return false;
  }
  return true;
}

// The operations of Windows, over the Win32 API.
class WindowsHost final : public Host {
 public:
  explicit WindowsHost(WindowsFiles& files);
  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;
  ~WindowsHost() override;

  std::size_t DirectoryPartLength(std::string_view path) const override {
    return DriveDirectoryPartLength(path, leadBytes_);
  }
  LeadBytes NameLeadBytes() const override { return leadBytes_; }
  Result<bool> OpenDirectory(std::string_view dir) override;
  void CloseDirectory() override;
  Result<bool> NextEntry(const NameFilter& filter, HostEntry& entry) override;
  Result<bool> LookUp(std::string_view name, HostEntry& entry) override;
  Status RemoveEntry(std::string_view name, const FileIdentity& expected) override;
  Status CheckRemoval(std::string_view name, const FileIdentity& expected) override;
  Result<bool> NamesDirectory(std::string_view path) override;
  bool StdoutIsConsole() override { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }
  int ConsoleColumns() override;
  Status WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override { return !IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
  void WaitForKey() override;
  std::string_view ErrorText(SystemError error, std::span<char> text) const override {
    return WindowsErrorText(codePage_, error, text);
  }
  void ApplyRunSettings() override;
  void RestoreRunSettings() override;
  Result<DateFields> CurrentDate() override {
    // Today in the local zone, by the rule that holds now, as Windows' clock gives it.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return DateFields{now.wYear, now.wMonth, now.wDay};
  }

 private:
  // The operations themselves; the wide texts they form take memory.
  Result<bool> OpenDirectoryUnguarded(std::string_view dir);
  Result<bool> NextEntryUnguarded(const NameFilter& filter, HostEntry& entry);
  Result<bool> LookUpUnguarded(std::string_view name, HostEntry& entry);
  // The removal, or with `checkOnly` every check it makes and nothing removed.
  Status RemoveEntryUnguarded(std::string_view name, const FileIdentity& expected,
                              bool checkOnly = false);
  Result<bool> NamesDirectoryUnguarded(std::string_view path);
  // Reads the next batch of the open directory's entries (`which` restarts the listing).
  Status ReadBatch(FILE_INFO_BY_HANDLE_CLASS which);
  // The path by which a name (in the name code page) is looked up or removed: a bare name
  // in the open directory (the current directory when none is open), any other name as
  // typed. False when it names nothing: the text is no valid text of the code page, or its
  // directory cannot be formed; a critical error met in forming it fails.
  Result<bool> PathOf(std::string_view name, std::wstring& path) const;

  WindowsFiles& files_;
  UINT codePage_;
  LeadBytes leadBytes_;  // those of codePage_
  UINT savedErrorMode_;
  bool open_ = false;  // whether a directory is open
  std::wstring dir_;   // its exact form
  // The open directory, listed through this handle; held without sharing deletion, so
  // that it cannot be renamed or removed meanwhile.
  HandleOwner dirHandle_{files_};
  DWORD volume_ = 0;         // the serial number of its volume
  bool listingDone_ = true;  // whether the listing has no more entries
  std::size_t next_ = 0;     // where the next entry starts in `batch_`, if any is left
  bool batchLeft_ = false;   // whether `batch_` holds entries not yet looked at
  // Entries as the system gives them, a batch at a time.
  alignas(8) std::array<unsigned char, 64 * 1024> batch_{};
  std::string name_;        // the name of the entry handed out last
  SystemZoneSource zones_;  // the rules by which last-write times become local times
  bool interruptsIgnored_ = false;
  bool outputModeSaved_ = false;  // whether the console's output mode was changed
  DWORD savedOutputMode_ = 0;     // the mode found then
};

WindowsHost::WindowsHost(WindowsFiles& files)
    : files_(files),
      codePage_(NameCodePage()),
      leadBytes_(LeadBytesOf(codePage_)),
      savedErrorMode_(GetErrorMode()) {
  // A disk or device fault comes back to the request as its error code: the system shows
  // no box of its own and waits for nobody.
  SetErrorMode(savedErrorMode_ | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

WindowsHost::~WindowsHost() {
  CloseDirectory();
  RestoreRunSettings();
  SetErrorMode(savedErrorMode_);
}

Result<bool> WindowsHost::OpenDirectory(std::string_view dir) {
  return WithMemory([&] { return OpenDirectoryUnguarded(dir); });
}

Result<bool> WindowsHost::NextEntry(const NameFilter& filter, HostEntry& entry) {
  return WithMemory([&] { return NextEntryUnguarded(filter, entry); });
}

Result<bool> WindowsHost::LookUp(std::string_view name, HostEntry& entry) {
  return WithMemory([&] { return LookUpUnguarded(name, entry); });
}

Status WindowsHost::RemoveEntry(std::string_view name, const FileIdentity& expected) {
  return WithMemory([&] { return RemoveEntryUnguarded(name, expected); });
}

Status WindowsHost::CheckRemoval(std::string_view name, const FileIdentity& expected) {
  return WithMemory([&] { return RemoveEntryUnguarded(name, expected, true); });
}

Result<bool> WindowsHost::NamesDirectory(std::string_view path) {
  return WithMemory([&] { return NamesDirectoryUnguarded(path); });
}

void WindowsHost::CloseDirectory() {
  dirHandle_.Reset();
  open_ = false;
  batchLeft_ = false;
  listingDone_ = true;
}

Result<bool> WindowsHost::PathOf(std::string_view name, std::wstring& path) const {
  const std::size_t dirLength = DirectoryPartLength(name);
  std::wstring wideDir;
  std::wstring wideName;
  if (!WidenPath(codePage_, name.substr(0, dirLength), wideDir) ||
      !Widen(codePage_, name.substr(dirLength), wideName)) {
    return false;
  }
  if (dirLength == 0 && open_) {
    path = JoinPath(dir_, wideName);
    return true;
  }
  DWORD error = ERROR_SUCCESS;
  const std::wstring dir = ExactDirectory(files_, wideDir, error);
  if (dir.empty()) {
    if (IsCritical(error)) return Critical(error, DeviceKind::kDisk);
    return false;
  }
  path = JoinPath(dir, wideName);
  return true;
}

Result<bool> WindowsHost::OpenDirectoryUnguarded(std::string_view dir) {
  CloseDirectory();
  std::wstring wideDir;
  if (!WidenPath(codePage_, dir, wideDir)) return false;
  DWORD error = ERROR_SUCCESS;
  dir_ = ExactDirectory(files_, wideDir, error);
  if (dir_.empty()) return UnopenedDirectory(error);
  // Outside the \\?\ form Windows takes paths of MAX_PATH: a directory typed so, in which
  // a found name's path would be longer, is one in which the system could delete nothing
  // it found, so it is searched as one that holds no entry (the \\?\ form this host adds
  // counts for nothing): the run finds no files there, and names no directory as missing.
  if (!IsVerbatim(wideDir) &&
      !FoundNamesFit(PlainPathLength(dir_), dir_.back() == L'\\', kWindowsPathLimit)) {
    dir_.clear();
    open_ = false;
    batchLeft_ = false;
    listingDone_ = true;
    return true;
  }

  // While the run works in the directory it stays where it is: a directory that a handle
  // holds without sharing deletion cannot be renamed or removed, so no other directory can
  // take over its path before the bare names are deleted in it. The same handle lists it.
  dirHandle_.Reset(files_.Open(dir_.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS));
  if (!dirHandle_.valid()) return UnopenedDirectory(GetLastError());
  // A path that names no directory (a device such as \\.\NUL) has no entries to list.
  BY_HANDLE_FILE_INFORMATION info{};
  if (files_.Information(dirHandle_.get(), info) == 0) {
    error = GetLastError();
    dirHandle_.Reset();
    return UnopenedDirectory(error);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    dirHandle_.Reset();
    return false;
  }
  volume_ = info.dwVolumeSerialNumber;
  open_ = true;
  listingDone_ = false;
  TIDEWELL_TRY(ReadBatch(FileIdBothDirectoryRestartInfo));
  return true;
}

Status WindowsHost::ReadBatch(FILE_INFO_BY_HANDLE_CLASS which) {
  batchLeft_ = false;
  next_ = 0;
  if (files_.InformationEx(dirHandle_.get(), which, batch_.data(),
                           static_cast<DWORD>(batch_.size())) == 0) {
    const DWORD error = GetLastError();
    listingDone_ = true;
    return ListingEnd(error);
  }
  batchLeft_ = true;
  return Status();
}

Result<bool> WindowsHost::NextEntryUnguarded(const NameFilter& filter, HostEntry& entry) {
  while (!listingDone_) {
    if (!batchLeft_) {
      TIDEWELL_TRY(ReadBatch(FileIdBothDirectoryInfo));
      continue;
    }
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(batch_.data() + next_);
    if (info->NextEntryOffset == 0) {
      batchLeft_ = false;
    } else {
      next_ += info->NextEntryOffset;
    }
    const std::wstring_view wide(info->FileName, info->FileNameLength / sizeof(wchar_t));
    // A name this code page cannot spell exactly could not be named back to the system; a
    // name with a control character (C1 too, which some code pages spell) takes no part.
    if (HoldsControlCharacter(wide) || !NarrowExact(codePage_, wide, name_) ||
        !filter.Wants(name_)) {
      continue;
    }
    const FILETIME lastWrite{info->LastWriteTime.LowPart,
                             static_cast<DWORD>(info->LastWriteTime.HighPart)};
    entry.name = name_;
    entry.attributes = AttributesOf(info->FileAttributes);
    entry.lastWrite = LocalTimeOf(lastWrite, zones_);
    entry.size = info->EndOfFile.LowPart;
    // The listing tells which file each entry is, as an open of it would; for a link, the
    // link's own entry.
    entry.identified = true;
    entry.identity = FileIdentity{volume_, static_cast<std::uint64_t>(info->FileId.QuadPart),
                                  static_cast<std::int64_t>(info->LastWriteTime.QuadPart)};
    if ((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link is dated by what it leads to; a link to nothing is no entry.
      BY_HANDLE_FILE_INFORMATION target{};
      DWORD error = ERROR_SUCCESS;
      if (!QueryFile(files_, JoinPath(dir_, wide), Links::kFollow, target, error)) {
        if (IsCritical(error)) return Critical(error, DeviceKind::kDisk);
        continue;
      }
      DescribeDated(target, zones_, entry);
    }
    return true;
  }
  return false;
}

Result<bool> WindowsHost::LookUpUnguarded(std::string_view name, HostEntry& entry) {
  std::wstring path;
  const Result<bool> formed = PathOf(name, path);
  if (!formed.ok() || !formed.value()) return formed;
  // The entry itself tells which file it is; a link is dated by what it leads to.
  BY_HANDLE_FILE_INFORMATION own{};
  BY_HANDLE_FILE_INFORMATION target{};
  DWORD error = ERROR_SUCCESS;
  const bool known = QueryFile(files_, path, Links::kOwn, own, error) &&
                     ((own.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
                      QueryFile(files_, path, Links::kFollow, target, error));
  if (!known) {
    // A sharing conflict refuses the open, as the sharing rules say; only a device or
    // medium fault is a critical error here.
    return UnreadableEntry(error);
  }
  entry.name = name;
  DescribeDated((own.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? target : own, zones_,
                entry);
  entry.identified = true;
  entry.identity = IdentityOf(own);
  return true;
}

Result<bool> WindowsHost::NamesDirectoryUnguarded(std::string_view path) {
  // The whole path made absolute as the system reads a typed path: "." and ".." resolved,
  // a link followed to what it leads to.
  std::wstring wide;
  if (!WidenPath(codePage_, path, wide)) return false;
  DWORD error = ERROR_SUCCESS;
  const std::wstring full = ExactDirectory(files_, wide, error);
  if (full.empty()) {
    if (IsCritical(error)) return Critical(error, DeviceKind::kDisk);
    return false;
  }
  const DWORD attributes = files_.Attributes(full.c_str());
  // A device fault is the critical error it is, not "no directory" (which would make the
  // last part a base name in the parent).
  if (attributes == INVALID_FILE_ATTRIBUTES) return UnopenedDirectory(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  BY_HANDLE_FILE_INFORMATION target{};
  return QueryFile(files_, full, Links::kFollow, target, error) &&
         (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status WindowsHost::RemoveEntryUnguarded(std::string_view name, const FileIdentity& expected,
                                         bool checkOnly) {
  // Exactly the entry of this name: no pattern, and the exact form of the path keeps the
  // system from reading the name as a device.
  std::wstring path;
  const Result<bool> formed = PathOf(name, path);
  if (!formed.ok()) return formed.status();
  if (!formed.value()) return Status::Failed(codes::kFileNotFound);
  // The entry itself, not what a link leads to, opened so that it can be deleted through
  // this very handle: whatever the checks below find is what goes.
  const HandleOwner entry(
      files_, files_.Open(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT));
  if (!entry.valid()) return RemovalFailure(GetLastError());
  FILE_BASIC_INFO basic{};
  if (files_.InformationEx(entry.get(), FileBasicInfo, &basic, sizeof basic) == 0) {
    return RemovalFailure(GetLastError());
  }
  // Which file the entry is: for a link, the link itself, so that a link is removed as the
  // entry that was dated even when what it leads to has gone since.
  FileIdentity identity;
  std::uint64_t index = 0;
  if (open_ && DirectoryPartLength(name) == 0 && files_.FileIndex(entry.get(), index)) {
    // An entry of the open directory lies on that directory's volume.
    identity =
        FileIdentity{volume_, index, static_cast<std::int64_t>(basic.LastWriteTime.QuadPart)};
  } else {
    BY_HANDLE_FILE_INFORMATION own{};
    if (files_.Information(entry.get(), own) == 0) return RemovalFailure(GetLastError());
    identity = IdentityOf(own);
  }
  DWORD attributes = basic.FileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link that leads to a read-only file or a directory stays, as the search showed it;
    // one that leads nowhere now is judged by its own entry alone. One whose target is
    // there but cannot be looked at stays too: whether that is read-only cannot be told.
    BY_HANDLE_FILE_INFORMATION target{};
    DWORD error = ERROR_SUCCESS;
    if (QueryFile(files_, path, Links::kFollow, target, error)) {
      attributes |= target.dwFileAttributes;
    } else if (IsCritical(error)) {
      return Critical(error, DeviceKind::kDisk);
    } else if (!LeadsNowhere(error)) {
      return RemovalFailure(error);
    }
  }
  // Only an ordinary file without the read-only attribute is deleted, and the attribute is
  // never cleared to get there.
  if (!IsDeletable(AttributesOf(attributes))) return Status::Failed(codes::kPathFileAccessError);
  if (!(expected == identity)) {
    return Status::Failed(codes::kFileNotFound);
  }
  if (checkOnly) {
    // The handle is open for deletion already; what is left is the volume, which refuses
    // the removal as a write-protected medium when it is read-only.
    DWORD flags = 0;
    if (files_.VolumeFlags(entry.get(), flags) != 0 && (flags & FILE_READ_ONLY_VOLUME) != 0) {
      return RemovalFailure(ERROR_WRITE_PROTECT);
    }
    return Status();
  }
  // Removes the entry itself: a link goes, what it leads to stays. Its one member is
  // spelt as the DeleteFile macro made it, so it is set by position.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (files_.SetInformation(entry.get(), FileDispositionInfo, &disposition, sizeof disposition) ==
      0) {
    return RemovalFailure(GetLastError());
  }
  return Status();
}

int WindowsHost::ConsoleColumns() {
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (const int columns = ColumnsOf(GetStdHandle(stream)); columns > 0) return columns;
  }
  // Standard input on the console: the screen of that console.
  if (IsConsole(GetStdHandle(STD_INPUT_HANDLE))) {
    const HandleOwner screen(files_,
                             files_.Open(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
    if (screen.valid()) {
      if (const int columns = ColumnsOf(screen.get()); columns > 0) return columns;
    }
  }
  return 0;
}

Status WindowsHost::WriteOutput(std::string_view bytes) {
  // Every byte goes out before the call returns, to the console too (whose code page
  // reads them); a refused write (no stream, a reader gone, a full disk) loses the rest of
  // the bytes and nothing else.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return Status();
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD piece = left < kWriteChunk ? static_cast<DWORD>(left) : kWriteChunk;
    DWORD written = 0;
    if (WriteFile(out, next, piece, &written, nullptr) == 0 || written == 0) break;
    next += written;
    left -= written;
  }
  return Status();
}

void WindowsHost::WaitForKey() {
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

void WindowsHost::ApplyRunSettings() {
  if (!interruptsIgnored_ && SetConsoleCtrlHandler(IgnoreInterruptKey, TRUE) != 0) {
    interruptsIgnored_ = true;
  }
  // The console moves to the next row as soon as its last column is written, so a line of
  // exactly the width and its line end would take two rows. Without that, the writer
  // carries a further character to the next row itself, as on every screen.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!outputModeSaved_ && IsConsole(out) && GetConsoleMode(out, &mode) != 0 &&
      SetConsoleMode(out, mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT)) != 0) {
    savedOutputMode_ = mode;
    outputModeSaved_ = true;
  }
}

void WindowsHost::RestoreRunSettings() {
  if (outputModeSaved_) {
    SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), savedOutputMode_);
    outputModeSaved_ = false;
  }
  if (!interruptsIgnored_) return;
  SetConsoleCtrlHandler(IgnoreInterruptKey, FALSE);
  interruptsIgnored_ = false;
}

}  // namespace

std::unique_ptr<Host> MakeWindowsHost(WindowsFiles& files) {
  return std::make_unique<WindowsHost>(files);
}

std::unique_ptr<Host> MakeNativeHost() { return MakeWindowsHost(SystemFiles()); }

Host& NativeHost() {
  static WindowsHost host(SystemFiles());
  return host;
}

}  // namespace tidewell::platform
