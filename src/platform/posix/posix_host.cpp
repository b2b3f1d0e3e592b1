#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "platform/emulation/host.h"
#include "platform/native_system.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_zone.h"
#include "platform/posix/private_names.h"
#include "platform/posix/volume_attributes.h"
#include "platform/rules/control_characters.h"
#include "platform/rules/entry_rules.h"
#include "platform/rules/path_syntax.h"
#include "platform/system.h"

namespace tidewell::platform {

namespace {

// How long WaitForKey pauses before it discards what was typed.
constexpr long kKeyPauseNanoseconds = 200L * 1000 * 1000;

// A descriptor, closed when it goes out of scope or is replaced.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(); }
  // Takes `fd` (or -1), closing the one held.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // The descriptor, or -1.
  int get() const { return fd_; }
  // Gives up the descriptor without closing it: the caller owns it now.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A path or name as a NUL-terminated text in fixed storage; empty when it does not fit,
// which no path the system takes does not.
class PathText {
 public:
  explicit PathText(std::string_view text) {
    if (text.size() >= chars_.size()) return;
    std::memcpy(chars_.data(), text.data(), text.size());
    chars_[text.size()] = '\0';
    fits_ = true;
  }
  // Whether the text fitted.
  bool fits() const { return fits_; }
  // The NUL-terminated text.
  const char* c_str() const { return chars_.data(); }

 private:
  std::array<char, kMaxPathLength> chars_{};
  bool fits_ = false;
};

// What the run needs of a status: the kind and permission bits, the owner, which file it
// is, its last write and size.
struct FileStatus {
  mode_t mode = 0;
  uid_t owner = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  time_t mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
  off_t size = 0;
};

// Takes the status of `name` in `at` with fstatat, through a symbolic link when `follow`;
// 0, or -1 with errno set.
int PlainStatus(int at, const char* name, bool follow, FileStatus& status) {
  struct stat st {};
  int answer = 0;
  do {
    answer = fstatat(at, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  } while (answer != 0 && errno == EINTR);
  if (answer != 0) return -1;
  status.mode = st.st_mode;
  status.owner = st.st_uid;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.mtimeSeconds = st.st_mtim.tv_sec;
  status.mtimeNanoseconds = st.st_mtim.tv_nsec;
  status.size = st.st_size;
  return 0;
}

#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
// Whether statx is missing (a kernel before 4.11 answers ENOSYS, which the C library may
// turn into EINVAL for the flag asking for fresh attributes) or refused (a seccomp filter
// older than it answers EPERM, or ENOSYS): decided at its first such answer, and from then
// on the run takes its statuses with fstatat.
bool statxUnavailable = false;
#endif

// Takes the status of `name` in `at`, through a symbolic link when `follow`, else of the
// entry itself; 0, or -1 with errno set. On Linux the file system is asked afresh, not its
// cache: a FUSE or network file system otherwise answers from attributes it holds for a
// second or more, and a file moved over an older issue in that time would pass for it.
// Where statx is not to be had, fstatat answers, and such a file system may answer it from
// its cache.
int FreshStatus(int at, const char* name, bool follow, FileStatus& status) {
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
  if (!statxUnavailable) {
    struct statx st {};
    const int flags = AT_STATX_FORCE_SYNC | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    constexpr unsigned kWanted =
        STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MTIME | STATX_SIZE;
    int answer = 0;
    do {
      answer = statx(at, name, flags, kWanted, &st);
    } while (answer != 0 && errno == EINTR);
    if (answer == 0) {
      status.mode = st.stx_mode;
      status.owner = st.stx_uid;
      status.device = makedev(st.stx_dev_major, st.stx_dev_minor);
      status.inode = st.stx_ino;
      status.mtimeSeconds = static_cast<time_t>(st.stx_mtime.tv_sec);
      status.mtimeNanoseconds = static_cast<long>(st.stx_mtime.tv_nsec);
      status.size = static_cast<off_t>(st.stx_size);
      return 0;
    }
    const int err = errno;
    if (err != ENOSYS && err != EPERM && err != EINVAL) return -1;
    // EPERM may also be the file system's own answer: statx counts as refused only where
    // fstatat does not refuse the same query in the same way.
    const int plain = PlainStatus(at, name, follow, status);
    if (plain == 0 || err == ENOSYS || errno != EPERM) statxUnavailable = true;
    return plain;
  }
#endif
  return PlainStatus(at, name, follow, status);
}

// The attribute bits of an entry with status `st` (links already followed): anything that
// is neither a file nor a directory is a system entry, which no search of the run yields.
std::uint8_t AttributesOf(const FileStatus& st) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(st.mode)) {
    attributes |= kAttrArchive;
  } else {
    attributes |= kAttrSystem;
  }
  if ((st.mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

// Which entry `own` (the entry's own status, a link not followed) is: device, inode and
// the exact last-write time.
FileIdentity IdentityOf(const FileStatus& own) {
  return FileIdentity{
      own.device, own.inode,
      static_cast<std::int64_t>(own.mtimeSeconds) * 1000000000 + own.mtimeNanoseconds};
}

// Fills what a host tells of an entry named `name` whose own status is `own` and whose
// status through a link is `st` (the same for an entry that is no link).
void Describe(std::string_view name, const FileStatus& own, const FileStatus& st,
              HostEntry& entry) {
  entry.name = name;
  entry.attributes = AttributesOf(st);
  entry.lastWrite = std::tm{};
  if (localtime_r(&st.mtimeSeconds, &entry.lastWrite) == nullptr) {
    // Too far from the epoch for a broken-down time: the nearer end of the stamps' range.
    entry.lastWrite.tm_year = st.mtimeSeconds < 0 ? 0 : 300;
  }
  entry.size = static_cast<std::uint32_t>(st.size);
  entry.identified = true;
  entry.identity = IdentityOf(own);
}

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
  // The next entry's name, or nullptr when there are no more; a read failure's Status.
  Result<const char*> Next() {
    while (true) {
      if (pos_ < end_) {
        unsigned short length = 0;
        std::memcpy(&length, buffer_.data() + pos_ + offsetof(struct dirent64, d_reclen),
                    sizeof length);
        const char* name = buffer_.data() + pos_ + offsetof(struct dirent64, d_name);
        pos_ += length;
        return name;
      }
      if (done_) return static_cast<const char*>(nullptr);
      const ssize_t got = getdents64(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        const int err = got < 0 ? errno : 0;
        done_ = true;
        TIDEWELL_TRY(ListingEnd(err));
        return static_cast<const char*>(nullptr);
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
    fd_ = fd;
  }
  // Gives up reading.
  void Stop() {
    if (stream_ != nullptr) closedir(stream_);
    stream_ = nullptr;
    fd_ = -1;
  }
  // The next entry's name, or nullptr when there are no more; a read failure's Status.
  Result<const char*> Next() {
    if (stream_ == nullptr && fd_ >= 0) {
      const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) return Critical(errno, DeviceKind::kDirectory);
      stream_ = fdopendir(copy);
      if (stream_ == nullptr) {
        const int err = errno;
        close(copy);
        return Critical(err, DeviceKind::kDirectory);
      }
    }
    if (stream_ == nullptr) return static_cast<const char*>(nullptr);
    errno = 0;
    const struct dirent* entry = readdir(stream_);
    if (entry != nullptr) return static_cast<const char*>(entry->d_name);
    const int err = errno;
    Stop();
    TIDEWELL_TRY(ListingEnd(err));
    return static_cast<const char*>(nullptr);
  }

 private:
  DIR* stream_ = nullptr;
  int fd_ = -1;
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

// Ignores one signal until it goes out of scope or Restore, then puts back what it found.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signal) : signal_(signal) {}
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  ~IgnoredSignal() { Restore(); }
  // Starts ignoring the signal.
  void Ignore() {
    if (ignored_) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(signal_, &ignore, &saved_) == 0) ignored_ = true;
  }
  // Puts back the disposition found by Ignore.
  void Restore() {
    if (!ignored_) return;
    sigaction(signal_, &saved_, nullptr);
    ignored_ = false;
  }

 private:
  int signal_;
  bool ignored_ = false;
  struct sigaction saved_ {};
};

// The character set of names in the user's locale (LC_ALL, LC_CTYPE, LANG), read once:
// UTF-8, or one byte a character (the C locale, the ISO 8859 sets, and a locale that
// cannot be loaded). The locale is read apart from the process's own, which stays the C
// locale: nothing else the run does depends on it.
NameCharacterSet LocaleNameCharacterSet() {
  static const NameCharacterSet set = [] {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return NameCharacterSet::kSingleByte;
    // Asked while the locale is the thread's own: a static C library answers the C
    // locale's character set otherwise.
    const locale_t saved = uselocale(locale);
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    uselocale(saved);
    freelocale(locale);
    return utf8 ? NameCharacterSet::kUtf8 : NameCharacterSet::kSingleByte;
  }();
  return set;
}

// The operations of a POSIX system.
class PosixHost final : public Host {
 public:
  // File names are bytes, and the continuation bytes of UTF-8 are never ASCII: every
  // rule reads them byte by byte.
  std::size_t DirectoryPartLength(std::string_view path) const override {
    return SlashDirectoryPartLength(path, LeadBytes());
  }
  LeadBytes NameLeadBytes() const override { return LeadBytes(); }
  Result<bool> OpenDirectory(std::string_view dir) override;
  void CloseDirectory() override;
  Result<bool> NextEntry(const NameFilter& filter, HostEntry& entry) override;
  Result<bool> LookUp(std::string_view name, HostEntry& entry) override;
  Status RemoveEntry(std::string_view name, const FileIdentity& expected) override;
  Status CheckRemoval(std::string_view name, const FileIdentity& expected) override;
  Result<bool> NamesDirectory(std::string_view path) override;
  Result<bool> ClaimDirectory(std::string_view dir, bool mayRename) override;
  bool LeftoverAt(std::size_t index, Leftover& leftover) const override {
    return leftovers_.At(index, leftover);
  }
  std::string_view StrandedName() const override { return stranded_.view(); }
  bool StdoutIsConsole() override { return isatty(STDOUT_FILENO) == 1; }
  int ConsoleColumns() override;
  Status WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override { return isatty(STDIN_FILENO) != 1; }
  void WaitForKey() override;
  std::string_view ErrorText(SystemError error, std::span<char> text) const override {
    return PosixErrorText(error, text);
  }
  void ApplyRunSettings() override;
  void RestoreRunSettings() override;
  Result<DateFields> CurrentDate() override;

 private:
  // The directory in which `name` resolves: the open one for a bare name (the current
  // directory when none is open), the current directory for any other.
  int DirectoryOf(std::string_view name) const {
    return DirectoryPartLength(name) == 0 && dir_.get() >= 0 ? dir_.get() : AT_FDCWD;
  }

  // Whether an entry whose own status is `own` is passed over as another user's: in a
  // directory with the sticky bit (a shared one, such as /tmp), an entry owned by neither
  // the user running the program nor the directory's owner, who alone may remove it and
  // whose dates no one else should rule by.
  bool IsForeignInStickyDirectory(const FileStatus& own) const {
    return dirSticky_ && own.owner != user_ && own.owner != dirOwner_;
  }
  // Whether `dir` names the directory claimed for the run.
  bool IsClaimed(std::string_view dir) const {
    return held_.get() >= 0 && dir.size() == claimedLength_ &&
           std::memcmp(claimed_.data(), dir.data(), dir.size()) == 0;
  }
  // Checks the entry that a deletion moved to the private name `hidden` in `at`: still the
  // file `expected`, and one that may be deleted. `gone` is set when there is no longer
  // anything under that name (nothing to put back).
  Status CheckMoved(int at, const char* hidden, const FileIdentity& expected, bool& gone) const;

  FileDescriptor dir_;
  EntryReader reader_;
  // The directory claimed for the run, locked against other runs for as long as this
  // descriptor (or dir_, while it lists that directory) is open, and its path as typed.
  FileDescriptor held_;
  std::array<char, kMaxPathLength> claimed_{};
  std::size_t claimedLength_ = 0;
  bool locked_ = false;          // whether the claim holds the lock
  bool mayRename_ = false;       // whether leftovers are put back (not in a dry run)
  bool listingClaimed_ = false;  // whether dir_ is the claimed directory's descriptor
  Leftovers leftovers_;
  NoReplaceRename rename_;
  pid_t pid_ = 0;            // the run's process number, which its private names carry
  PrivateName stranded_;     // where the last failed deletion left its file, if anywhere
  VolumeAttributes volume_;  // the attribute that the open directory's volume keeps
  NameCharacterSet names_ = NameCharacterSet::kSingleByte;  // the names' character set
  bool dirSticky_ = false;  // whether the open directory has the sticky bit
  uid_t dirOwner_ = 0;      // and its owner
  uid_t user_ = 0;          // the user the program runs as
  // The interrupt key does not stop a run, and a write to a pipe whose reader has gone
  // fails like any refused write instead of ending the process.
  IgnoredSignal interrupt_{SIGINT};
  IgnoredSignal brokenPipe_{SIGPIPE};
  // A write past the file-size limit (ulimit -f) fails like a write to a full disk,
  // instead of ending the process halfway through the deletions.
  IgnoredSignal fileTooLarge_{SIGXFSZ};
};

Result<bool> PosixHost::OpenDirectory(std::string_view dir) {
  CloseDirectory();
  // The zone and the locale are read before the run opens anything of its own: the
  // directory's descriptor must not take the one the zone file needs.
  TIDEWELL_TRY(LoadLocalZone());
  names_ = LocaleNameCharacterSet();
  if (IsClaimed(dir)) {
    // Listed through the descriptor that holds it, from its start.
    dir_.Reset(held_.Release());
    listingClaimed_ = true;
    lseek(dir_.get(), 0, SEEK_SET);
    leftovers_.Start(mayRename_, locked_);
  } else {
    const PathText path(dir.empty() ? std::string_view(".") : dir);
    if (!path.fits()) return false;
    const int opened = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return UnopenedDirectory(errno);
    dir_.Reset(opened);
  }
  const int fd = dir_.get();
  struct stat own {};
  if (fstat(fd, &own) != 0) {
    const int err = errno;
    CloseDirectory();
    return UnexpectedStatusError(err);
  }
  dirSticky_ = (own.st_mode & S_ISVTX) != 0;
  dirOwner_ = own.st_uid;
  user_ = geteuid();
  reader_.Start(fd);
  volume_.Probe(fd);
  return true;
}

void PosixHost::CloseDirectory() {
  reader_.Stop();
  if (listingClaimed_) {
    held_.Reset(dir_.Release());  // still held for the rest of the run
    listingClaimed_ = false;
  }
  dir_.Reset();
  volume_.Reset();
}

Result<bool> PosixHost::ClaimDirectory(std::string_view dir, bool mayRename) {
  CloseDirectory();
  // The zone and the locale are read before the run opens anything of its own: the
  // directory's descriptor must not take the one the zone file needs.
  TIDEWELL_TRY(LoadLocalZone());
  names_ = LocaleNameCharacterSet();
  held_.Reset();
  claimedLength_ = 0;
  mayRename_ = mayRename;
  if (pid_ == 0) pid_ = getpid();
  const PathText path(dir.empty() ? std::string_view(".") : dir);
  if (!path.fits()) return true;  // no directory: the search finds none
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // the search meets the same answer and tells it
  const DirectoryLock lock = LockDirectory(fd);
  if (lock == DirectoryLock::kBusy) {
    close(fd);
    return false;
  }
  held_.Reset(fd);
  locked_ = lock == DirectoryLock::kHeld;
  std::memcpy(claimed_.data(), dir.data(), dir.size());
  claimedLength_ = dir.size();
  return true;
}

Result<bool> PosixHost::NextEntry(const NameFilter& filter, HostEntry& entry) {
  while (true) {
    const Result<const char*> next = reader_.Next();
    TIDEWELL_TRY(next);
    const char* name = next.value();
    if (name == nullptr) return false;
    if (listingClaimed_) {
      if (name[0] == '.') {
        // A file that an interrupted run left under a private name: once put back, it is
        // listed under its own name here.
        const Result<const char*> back = leftovers_.Meet(dir_.get(), name, rename_);
        TIDEWELL_TRY(back);
        if (back.value() != nullptr) name = back.value();
      } else if (leftovers_.PutBack(name)) {
        continue;  // listed already, when it was put back
      }
    }
    // A name with a control character of the locale's character set is no 8.3 name: it
    // takes no part, and never reaches a terminal through the report.
    if (!filter.Wants(name) || HoldsControlCharacter(name, names_)) continue;
    FileStatus own;
    if (FreshStatus(dir_.get(), name, false, own) != 0) {
      TIDEWELL_TRY(EntryStatusFailure(errno));
      continue;  // an entry removed since it was read
    }
    if (IsForeignInStickyDirectory(own)) continue;
    FileStatus st = own;
    if (S_ISLNK(own.mode) && FreshStatus(dir_.get(), name, true, st) != 0) {
      const int err = errno;
      if (SaysLinkLeadsNowhere(err)) continue;
      return UnexpectedStatusError(err);
    }
    Describe(name, own, st, entry);
    return true;
  }
}

Result<bool> PosixHost::LookUp(std::string_view name, HostEntry& entry) {
  // An entry is dated in the zone, which is loaded before anything is looked at.
  TIDEWELL_TRY(LoadLocalZone());
  const PathText path(name);
  if (!path.fits()) return false;
  const int at = DirectoryOf(name);
  FileStatus own;
  FileStatus st;
  if (FreshStatus(at, path.c_str(), false, own) != 0) {
    const int err = errno;
    // No such entry, a path that leads nowhere, or one the user may not search.
    if (SaysLinkLeadsNowhere(err) || err == EPERM) return false;
    return UnexpectedStatusError(err);
  }
  if (S_ISLNK(own.mode) && FreshStatus(at, path.c_str(), true, st) != 0) {
    const int err = errno;
    if (SaysLinkLeadsNowhere(err) || err == EPERM) return false;
    return UnexpectedStatusError(err);
  }
  Describe(name, own, S_ISLNK(own.mode) ? st : own, entry);
  return true;
}

Status PosixHost::CheckMoved(int at, const char* hidden, const FileIdentity& expected,
                             bool& gone) const {
  FileStatus own;
  if (FreshStatus(at, hidden, false, own) != 0) {
    const int err = errno;
    gone = err == ENOENT;
    return RemovalStatusFailure(err);
  }
  // Only an ordinary file whose owner may write it is deleted, judged through a link as the
  // search judged it. A read-only file stays, although POSIX would let its owner (or root)
  // remove it: marking an issue read-only is how it is protected. A link whose target has
  // gone (an older issue deleted earlier in the run) is itself an older issue, and goes.
  FileStatus st = own;
  if (S_ISLNK(own.mode) && FreshStatus(at, hidden, true, st) != 0) {
    const int err = errno;
    if (!SaysLinkLeadsNowhere(err)) return UnexpectedStatusError(err);
    st.mode = S_IFREG | S_IWUSR;
  }
  // The entry itself must still be the one dated: a link is compared as the link, so that
  // its target's fate earlier in the run does not matter.
  if (const FailureCode refusal = RemovalRefusal(AttributesOf(st), expected == IdentityOf(own));
      refusal != codes::kNone) {
    return Status::Failed(refusal);
  }
  // The volume's own read-only attribute: a file whose attribute cannot be read is kept.
  if (!S_ISLNK(own.mode) && volume_.Check(at, hidden, own.mode) != ReadOnlyMark::kClear) {
    return Status::Failed(codes::kPathFileAccessError);
  }
  return Status();
}

Status PosixHost::CheckRemoval(std::string_view name, const FileIdentity& expected) {
  const PathText path(name);
  if (!path.fits()) return Status::Failed(codes::kBadFileName);
  const int at = DirectoryOf(name);
  // The entry, judged as the removal judges it under its private name just before it
  // removes it.
  bool gone = false;
  TIDEWELL_TRY(CheckMoved(at, path.c_str(), expected, gone));
  // What the removal itself would meet in the directory: it must be writable and searchable
  // by the run's effective user, on a file system mounted for writing (EROFS, which the
  // removal reports the same way).
  const std::size_t dirLength = DirectoryPartLength(name);
  const PathText dir(dirLength == 0 ? std::string_view(".") : name.substr(0, dirLength));
  if (!dir.fits()) return Status::Failed(codes::kBadFileName);
  if (faccessat(at, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return RemovalFailure(errno);
  // In a directory with the sticky bit only the owner of the entry or of the directory (or
  // a user with the right to act as any owner) may remove it.
  struct stat dirStatus {};
  struct stat entryStatus {};
  if (fstatat(at, dir.c_str(), &dirStatus, 0) == 0 && (dirStatus.st_mode & S_ISVTX) != 0 &&
      fstatat(at, path.c_str(), &entryStatus, AT_SYMLINK_NOFOLLOW) == 0) {
    const uid_t user = geteuid();
    if (user != 0 && user != dirStatus.st_uid && user != entryStatus.st_uid) {
      return RemovalFailure(EPERM);
    }
  }
  return Status();
}

Result<bool> PosixHost::NamesDirectory(std::string_view path) {
  const PathText text(path);
  if (!text.fits()) return false;
  FileStatus st;
  if (FreshStatus(AT_FDCWD, text.c_str(), true, st) != 0) {
    const int err = errno;
    // Only an answer that there is no such directory makes the last part a base name; any
    // other failure leaves it unknown, and the run stops rather than search the parent.
    if (NamesNoKnownDirectory(err)) return false;
    if (IsCritical(err)) return Critical(err, DeviceKind::kDisk);
    return UnexpectedStatusError(err);
  }
  return S_ISDIR(st.mode);
}

Status PosixHost::RemoveEntry(std::string_view name, const FileIdentity& expected) {
  stranded_ = PrivateName();
  const PathText path(name);
  if (!path.fits()) return Status::Failed(codes::kBadFileName);
  const int at = DirectoryOf(name);
  if (pid_ == 0) pid_ = getpid();
  const PrivateName hidden(name, pid_);
  if (hidden.empty()) return Status::Failed(codes::kBadFileName);
  // POSIX has no removal conditional on what an entry is. So the entry is first moved to a
  // private name in the same directory: no other program moves a file there, so what the
  // checks then see under it is what the removal removes, and a file moved in under the
  // old name meanwhile is never touched.
  if (const int err = rename_.Move(at, path.c_str(), hidden.c_str()); err != 0) {
    // The private name is taken (by a file a run of the same process number left and could
    // not put back): the deletion cannot be made safely.
    if (err == EEXIST || err == ENOTEMPTY) return Status::Failed(codes::kPathFileAccessError);
    return RemovalFailure(err);
  }
  bool gone = false;
  Status verdict = CheckMoved(at, hidden.c_str(), expected, gone);
  if (verdict.ok()) {
    // Removes the entry itself: a symbolic link goes, its target stays.
    if (unlinkat(at, hidden.c_str(), 0) == 0) return Status();
    const int err = errno;
    gone = err == ENOENT;
    verdict = RemovalFailure(err);
  }
  if (gone) return verdict;  // taken away under its private name: nothing to put back
  // Back under its own name, unless another entry has taken that meanwhile: then it stays
  // under the private name, which a later run puts back once the name is free.
  if (rename_.PutBack(at, hidden.c_str(), path.c_str()) != 0) stranded_ = hidden;
  return verdict;
}

int PosixHost::ConsoleColumns() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 0;
}

Status PosixHost::WriteOutput(std::string_view bytes) {
  // Every byte goes out before the call returns; a refused write (a closed stream, a
  // reader gone, a full disk, the file-size limit) loses the rest of the bytes and nothing
  // else. A fault of the device itself (EIO) is a critical error of the stream's kind.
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
    if (written < 0 && IsDeviceFault(errno)) {
      const int err = errno;
      struct stat out {};
      const bool disk = fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode);
      return Critical(err, disk ? DeviceKind::kDisk : DeviceKind::kCharacter);
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    break;
  }
  return Status();
}

void PosixHost::WaitForKey() {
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

void PosixHost::ApplyRunSettings() {
  interrupt_.Ignore();
  brokenPipe_.Ignore();
  fileTooLarge_.Ignore();
}

void PosixHost::RestoreRunSettings() {
  fileTooLarge_.Restore();
  brokenPipe_.Restore();
  interrupt_.Restore();
}

Result<DateFields> PosixHost::CurrentDate() {
  // The same local time as the files' dates: today's day in the zone they are read in.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    return Status::Failed(codes::kUnexpectedSystemError);
  }
  return DateFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

std::unique_ptr<Host> MakeNativeHost() { return std::make_unique<PosixHost>(); }

Host& NativeHost() {
  static PosixHost host;
  return host;
}

}  // namespace tidewell::platform
