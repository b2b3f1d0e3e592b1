#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "platform/dos_names.h"
#include "platform/failure.h"
#include "platform/find_record.h"
#include "platform/native_system.h"
#include "platform/path_syntax.h"
#include "platform/posix_errors.h"

namespace tidewell::platform {

namespace {

// A transfer record filled by these find services starts with this signature and the
// serial number of its search; find next continues only the live search, and only from a
// record that carries its serial number.
constexpr std::uint32_t kSignature = 0x58534F50;  // "POSX" read low byte first
constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kSerialAt = 4;

// Handles are slot numbers offset past the numbers of the standard streams.
constexpr FileHandle kFirstHandle = 5;
constexpr std::size_t kHandleSlots = 20;

// How long WaitForKey pauses before it discards what was typed.
constexpr long kKeyPauseNanoseconds = 200L * 1000 * 1000;

// Raises the failure for a refused deletion, from the errno of the status query or the
// removal: the name's absence 53, denied access 75, a name the system cannot take 64, a
// device fault the critical error it is, and any other refusal 53.
[[noreturn]] void RaiseDeletionFailure(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EISDIR:
      RaiseFailure(codes::kPathFileAccessError);
    case ENAMETOOLONG:
      RaiseFailure(codes::kBadFileName);
    default:
      if (IsCriticalError(err)) RaiseCriticalError(err, DeviceKind::kDisk);
      RaiseFailure(codes::kFileNotFound);
  }
}

// The attribute bits of an entry with status `st` (links already followed).
std::uint8_t AttributesOf(const struct stat& st) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes |= kAttrArchive;
  } else {
    attributes |= kAttrSystem;
  }
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

// ASCII upper case; every other byte is left as it is.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters every name matching a pattern must start with: the pattern's leading
// characters up to its first wildcard, ".", blank or eighth character, upper-cased. It
// rejects almost every entry of a large directory with a comparison or two, before the
// full 8.3 checks, and never rejects a name that those checks would accept: a name that
// matches has each of these characters (case ignored) at the same place in its name part.
class LiteralPrefix {
 public:
  // The prefix of `pattern`, the last component of a search pattern.
  void Set(std::string_view pattern) {
    length_ = 0;
    while (length_ < chars_.size() && length_ < pattern.size()) {
      const char c = pattern[length_];
      if (c == '?' || c == '*' || c == '.' || c == ' ') break;
      chars_[length_++] = UpperAscii(c);
    }
  }
  // Whether `name` starts with the prefix, case ignored.
  bool Admits(const char* name) const {
    for (std::size_t i = 0; i < length_; ++i) {
      if (UpperAscii(name[i]) != chars_[i]) return false;  // also stops at the name's end
    }
    return true;
  }

 private:
  std::array<char, 8> chars_{};
  std::size_t length_ = 0;
};

#if defined(__linux__) && !defined(TIDEWELL_PORTABLE_DIRECTORY_READ)

// Reads the entries of an open directory one buffer at a time, so that memory stays the
// same however many entries the directory holds.
class EntryReader {
 public:
  // Reads from `fd` from its start; the caller keeps `fd` open while reading.
  void Start(int fd) {
    fd_ = fd;
    pos_ = end_ = 0;
    done_ = false;
  }
  // Gives up reading.
  void Stop() { done_ = true; }
  // The next entry's name, or nullptr when there are no more; raises a read failure.
  const char* Next() {
    while (true) {
      if (pos_ < end_) {
        unsigned short length = 0;
        std::memcpy(&length, buffer_.data() + pos_ + offsetof(struct dirent64, d_reclen),
                    sizeof length);
        const char* name = buffer_.data() + pos_ + offsetof(struct dirent64, d_name);
        pos_ += length;
        return name;
      }
      if (done_) return nullptr;
      const ssize_t got = getdents64(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        const int err = got < 0 ? errno : 0;
        done_ = true;
        // A directory removed while it is read has no more entries.
        if (err != 0 && err != ENOENT) RaiseCriticalError(err, DeviceKind::kDirectory);
        return nullptr;
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
  }

 private:
  alignas(struct dirent64) std::array<char, 32 * 1024> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  int fd_ = -1;
  bool done_ = true;
};

#else

// Reads the entries of an open directory through a stream of its own on a copy of the
// descriptor; the stream's buffer keeps memory the same however many entries there are.
class EntryReader {
 public:
  EntryReader() = default;
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader() { Stop(); }
  // Reads from `fd` from its start; the caller keeps `fd` open while reading.
  void Start(int fd) {
    Stop();
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) RaiseCriticalError(errno, DeviceKind::kDirectory);
    stream_ = fdopendir(copy);
    if (stream_ == nullptr) {
      const int err = errno;
      close(copy);
      RaiseCriticalError(err, DeviceKind::kDirectory);
    }
  }
  // Gives up reading.
  void Stop() {
    if (stream_ != nullptr) closedir(stream_);
    stream_ = nullptr;
  }
  // The next entry's name, or nullptr when there are no more; raises a read failure.
  const char* Next() {
    if (stream_ == nullptr) return nullptr;
    errno = 0;
    const struct dirent* entry = readdir(stream_);
    if (entry != nullptr) return entry->d_name;
    const int err = errno;
    Stop();
    if (err != 0 && err != ENOENT) RaiseCriticalError(err, DeviceKind::kDirectory);
    return nullptr;
  }

 private:
  DIR* stream_ = nullptr;
};

#endif

// Puts a terminal's saved settings back when it goes out of scope.
class TerminalSettingsGuard {
 public:
  TerminalSettingsGuard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
  TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;
  ~TerminalSettingsGuard() { tcsetattr(fd_, TCSANOW, &saved_); }

 private:
  int fd_;
  termios saved_;
};

// The system services on a POSIX system.
class PosixSystem final : public System {
 public:
  PosixSystem();
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;
  ~PosixSystem() override;

  std::size_t DirectoryPartLength(std::string_view path) const override {
    return SlashDirectoryPartLength(path);
  }
  std::uint8_t* GetTransferRecord() override { return record_; }
  void SetTransferRecord(std::uint8_t* record) override { record_ = record; }
  std::int16_t FindFirst(const char* pattern, std::uint16_t attributeMask) override;
  std::int16_t FindNext() override;
  Version GetVersion() override { return Version{5, 0}; }
  FileHandle OpenForReading(const char* name, std::uint8_t mode) override;
  void GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override;
  void Close(FileHandle handle) override;
  void DeleteFile(std::string_view name) override;
  bool StdoutIsConsole() override { return isatty(STDOUT_FILENO) == 1; }
  int ConsoleColumns() override;
  void WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override { return isatty(STDIN_FILENO) != 1; }
  void WaitForKey() override;
  void IgnoreInterrupts() override;
  void RestoreInterrupts() override;

 private:
  // Which file a name was dated as: its device and file number and its exact last-write
  // time, links followed.
  struct Identity {
    dev_t device = 0;
    ino_t file = 0;
    timespec lastWrite{};

    static Identity Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_mtim}; }
    bool operator==(const Identity& other) const {
      return device == other.device && file == other.file &&
             lastWrite.tv_sec == other.lastWrite.tv_sec &&
             lastWrite.tv_nsec == other.lastWrite.tv_nsec;
    }
  };

  // One slot of the handle table: the name opened and the status the open took, while it
  // is in use.
  struct HandleSlot {
    bool used = false;
    std::string name;
    std::time_t lastWrite = 0;
    Identity identity;
  };

  // The directory in which a name without a directory part is resolved: the current
  // directory before any search, then the directory of the last search. False when that
  // search's directory could not be opened, so that such names resolve nowhere.
  bool BareNameDirectory(int& at) const;
  // The slot of `handle`, or nullptr when it is not an open handle.
  HandleSlot* SlotOf(FileHandle handle);
  // Fills the record with the next entry of the live search; false when none is left.
  bool FillNextMatch();
  // Whether the open of `name` can take the status the search took of its last entry.
  bool IsLastFound(const char* name) const;
  // Ends the search and closes its directory.
  void CloseSearch();

  std::array<std::uint8_t, kTransferRecordSize> defaultRecord_{};
  std::uint8_t* record_;
  bool searched_ = false;     // whether a search was started
  int searchFd_ = -1;         // the directory of the last search, or -1
  bool searchLive_ = false;   // whether the last search may yield more entries
  std::uint32_t serial_ = 0;  // the serial number of the last search
  std::string patternName_;   // the last component of its pattern
  LiteralPrefix prefix_;      // what every name it yields starts with
  std::uint16_t mask_ = 0;    // its attribute mask
  EntryReader reader_;
  // The entry the last search step yielded and the status the search took of it; valid
  // until the next search step, open or deletion, so that only an open of that very name
  // coming straight after the step is answered from it.
  bool lastFoundValid_ = false;
  std::array<char, find_record::kNameSize> lastFoundName_{};
  struct stat lastFoundStatus_ {};
  std::array<HandleSlot, kHandleSlots> handles_{};
  // The file each name was dated as, by GetFileDateTime, for the deletion's check.
  std::unordered_map<std::string, Identity> dated_;
  bool interruptsIgnored_ = false;
  struct sigaction savedInterrupt_ {};
};

PosixSystem::PosixSystem() : record_(defaultRecord_.data()) {
  // A write to a pipe whose reader has gone must fail like any refused write, not end
  // the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

PosixSystem::~PosixSystem() {
  CloseSearch();
  RestoreInterrupts();
}

void PosixSystem::CloseSearch() {
  lastFoundValid_ = false;
  reader_.Stop();
  searchLive_ = false;
  if (searchFd_ >= 0) close(searchFd_);
  searchFd_ = -1;
}

bool PosixSystem::BareNameDirectory(int& at) const {
  if (!searched_) {
    at = AT_FDCWD;
    return true;
  }
  at = searchFd_;
  return searchFd_ >= 0;
}

std::int16_t PosixSystem::FindFirst(const char* pattern, std::uint16_t attributeMask) {
  CloseSearch();
  searched_ = true;
  ++serial_;
  const std::string_view text(pattern);
  const std::size_t slash = text.rfind('/');
  std::string dir = ".";
  if (slash == 0) {
    dir = "/";
  } else if (slash != std::string_view::npos) {
    dir = std::string(text.substr(0, slash));
  }
  patternName_ = std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
  prefix_.Set(patternName_);
  mask_ = attributeMask;

  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    switch (err) {
      case ENOENT:
      case ENOTDIR:
      case ELOOP:
      case ENAMETOOLONG:
        return kPathNotFound;
      default:
        RaiseCriticalError(err, DeviceKind::kDirectory);
    }
  }
  searchFd_ = fd;
  reader_.Start(fd);
  searchLive_ = true;
  PutDword(record_ + kSignatureAt, kSignature);
  PutDword(record_ + kSerialAt, serial_);
  return FillNextMatch() ? kFound : kFileNotFound;
}

std::int16_t PosixSystem::FindNext() {
  lastFoundValid_ = false;
  if (!searchLive_ || GetDword(record_ + kSignatureAt) != kSignature ||
      GetDword(record_ + kSerialAt) != serial_) {
    return kNoMoreFiles;
  }
  return FillNextMatch() ? kFound : kNoMoreFiles;
}

bool PosixSystem::FillNextMatch() {
  lastFoundValid_ = false;
  while (const char* entry = reader_.Next()) {
    if (!prefix_.Admits(entry)) continue;
    const std::string_view name(entry);
    // Names outside the 8.3 form never take part, so they cost no status query.
    if (!IsValidDosName(name) || !MatchesDosPattern(patternName_, name)) continue;
    struct stat st {};
    if (fstatat(searchFd_, entry, &st, 0) != 0) {
      const int err = errno;
      if (IsCriticalError(err)) {
        CloseSearch();
        RaiseCriticalError(err, DeviceKind::kDisk);
      }
      // Denied access to the entry itself, not only to where a link leads, means the
      // directory can be listed but not searched: its issues cannot be told apart, and
      // the run must not end as though there were none.
      if ((err == EACCES || err == EPERM) &&
          fstatat(searchFd_, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
          (errno == EACCES || errno == EPERM)) {
        CloseSearch();
        RaiseCriticalError(err, DeviceKind::kDirectory);
      }
      continue;  // a dangling link, or an entry removed since it was read
    }
    const std::uint8_t attributes = AttributesOf(st);
    if (!QualifiesByAttributes(attributes, mask_)) continue;
    const DosStamp stamp = PackDosStamp(st.st_mtime);
    FillFindRecord(record_, attributes, stamp.time, stamp.date,
                   static_cast<std::uint32_t>(st.st_size), name);
    std::memcpy(lastFoundName_.data(), name.data(), name.size());  // valid names fit
    lastFoundName_[name.size()] = '\0';
    lastFoundStatus_ = st;
    lastFoundValid_ = true;
    return true;
  }
  reader_.Stop();
  searchLive_ = false;
  return false;
}

bool PosixSystem::IsLastFound(const char* name) const {
  return lastFoundValid_ && searchFd_ >= 0 && std::strcmp(name, lastFoundName_.data()) == 0;
}

PosixSystem::HandleSlot* PosixSystem::SlotOf(FileHandle handle) {
  const long index = static_cast<long>(handle) - kFirstHandle;
  if (index < 0 || index >= static_cast<long>(handles_.size())) return nullptr;
  HandleSlot& slot = handles_[static_cast<std::size_t>(index)];
  return slot.used ? &slot : nullptr;
}

FileHandle PosixSystem::OpenForReading(const char* name, std::uint8_t /*mode*/) {
  // The handle holds the file's status, as one status query on the name gives it: it needs no
  // read permission, never blocks on a FIFO or a device and changes nothing. Sharing
  // modes have no counterpart here, so the mode byte asks for nothing.
  if (name == nullptr || *name == '\0') return kNoHandle;
  const bool justFound = IsLastFound(name);
  lastFoundValid_ = false;
  std::size_t index = 0;
  while (index < handles_.size() && handles_[index].used) ++index;
  if (index == handles_.size()) return kNoHandle;
  // The entry the search has just yielded, opened by its bare name before any other
  // request, takes the status the search step took of it a moment ago: a change by another
  // process since then is one that could as well have come just after this open, so the
  // date given is one a fresh query could have given, and it saves a query per candidate.
  struct stat st {};
  if (justFound) {
    st = lastFoundStatus_;
  } else {
    int at = AT_FDCWD;
    if (std::strchr(name, '/') == nullptr && !BareNameDirectory(at)) return kNoHandle;
    if (fstatat(at, name, &st, 0) != 0) {
      const int err = errno;
      if (IsCriticalError(err)) RaiseCriticalError(err, DeviceKind::kDisk);
      return kNoHandle;
    }
  }
  if (S_ISDIR(st.st_mode)) return kNoHandle;
  HandleSlot& slot = handles_[index];
  slot.used = true;
  slot.name = name;
  slot.lastWrite = st.st_mtime;
  slot.identity = Identity::Of(st);
  return kFirstHandle + static_cast<FileHandle>(index);
}

void PosixSystem::GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) {
  const HandleSlot* slot = SlotOf(handle);
  if (slot == nullptr) return;  // not an open handle: nothing to report
  const DosStamp stamp = PackDosStamp(slot->lastWrite);
  time = stamp.time;
  date = stamp.date;
  dated_.insert_or_assign(slot->name, slot->identity);
}

void PosixSystem::Close(FileHandle handle) {
  if (HandleSlot* slot = SlotOf(handle)) *slot = HandleSlot{};
}

void PosixSystem::DeleteFile(std::string_view name) {
  lastFoundValid_ = false;
  // Exactly the entry of this name in the searched directory: no case folding, no pattern.
  if (!IsValidDosName(name)) RaiseFailure(codes::kBadFileName);
  std::array<char, find_record::kNameSize> path{};
  std::memcpy(path.data(), name.data(), name.size());
  int at = AT_FDCWD;
  if (!BareNameDirectory(at)) RaiseFailure(codes::kFileNotFound);
  // The entry as the search sees it, links followed: only an ordinary file whose owner may
  // write it is deleted. A read-only file stays, although POSIX would let its owner (or
  // root) remove it: marking an issue read-only is how it is protected.
  struct stat st {};
  if (fstatat(at, path.data(), &st, 0) != 0) RaiseDeletionFailure(errno);
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    RaiseFailure(codes::kPathFileAccessError);
  }
  // Only the file that was dated: one moved over it or rewritten since is newer than its
  // date says, and may be the newest issue. It stays, and the run stops as for a vanished
  // file. POSIX has no removal conditional on what an entry is, so the check and the
  // removal are two calls, made back to back to keep the moment between them short.
  const auto dated = dated_.find(path.data());
  if (dated != dated_.end()) {
    if (!(dated->second == Identity::Of(st))) RaiseFailure(codes::kFileNotFound);
    dated_.erase(dated);
  }
  // Removes the entry itself: a symbolic link goes, its target stays.
  if (unlinkat(at, path.data(), 0) != 0) RaiseDeletionFailure(errno);
}

int PosixSystem::ConsoleColumns() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 80;
}

void PosixSystem::WriteOutput(std::string_view bytes) {
  // Every byte goes out before the call returns; a refused write (a closed stream, a
  // reader gone, a full disk) loses the rest of the bytes and nothing else.
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return;
  }
}

void PosixSystem::WaitForKey() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;  // no terminal to read a key from
  const TerminalSettingsGuard guard(STDIN_FILENO, saved);
  // One key, not echoed, not waiting for a line end; the interrupt key counts as a key.
  termios single = saved;
  single.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  single.c_cc[VMIN] = 1;
  single.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &single);
  timespec pause{0, kKeyPauseNanoseconds};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  tcflush(STDIN_FILENO, TCIFLUSH);  // keys typed before the prompt do not answer it
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
}

void PosixSystem::IgnoreInterrupts() {
  if (interruptsIgnored_) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGINT, &ignore, &savedInterrupt_) == 0) interruptsIgnored_ = true;
}

void PosixSystem::RestoreInterrupts() {
  if (!interruptsIgnored_) return;
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  interruptsIgnored_ = false;
}

}  // namespace

std::unique_ptr<System> MakeNativeSystem() { return std::make_unique<PosixSystem>(); }

System& NativeSystem() {
  static PosixSystem system;
  return system;
}

}  // namespace tidewell::platform
