#include "platform/posix/private_names.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/posix/posix_errors.h"
#include "platform/rules/dos_names.h"

namespace tidewell::platform {

namespace {

// What a private name carries between the file's own name and the process number.
constexpr std::string_view kTag = ".tidewell-";

// How long a run waits for another that holds the directory, and how often it asks.
constexpr long kLockWaitMilliseconds = 3000;
constexpr long kLockPollMilliseconds = 20;

// Whether an entry `name` is in the directory `at`, asked of the file system afresh: 0
// when it is, else the errno (ENOENT when it is not).
int Presence(int at, const char* name) {
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
  struct statx st {};
  if (statx(at, name, AT_STATX_FORCE_SYNC | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0) return 0;
  if (errno != ENOSYS && errno != EPERM) return errno;
#endif
  struct stat plain {};
  return fstatat(at, name, &plain, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Milliseconds on the monotonic clock.
long long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// --- PrivateName ---

PrivateName::PrivateName(std::string_view name, pid_t pid) {
  std::array<char, 24> digits{};
  const auto [end, err] = std::to_chars(digits.data(), digits.data() + digits.size(), pid);
  const std::size_t digitCount = static_cast<std::size_t>(end - digits.data());
  if (err != std::errc() || pid <= 0) return;
  const std::size_t length = 1 + name.size() + kTag.size() + digitCount;
  if (name.empty() || length > kLongest) return;
  char* out = chars_.data();
  *out++ = '.';
  out = std::copy(name.begin(), name.end(), out);
  out = std::copy(kTag.begin(), kTag.end(), out);
  out = std::copy(digits.data(), end, out);
  *out = '\0';
  length_ = length;
  nameLength_ = name.size();
  pid_ = pid;
}

bool PrivateName::Read(std::string_view entry) {
  length_ = 0;
  if (entry.size() > kLongest || entry.size() < 2 || entry[0] != '.') return false;
  const std::size_t tag = entry.rfind(kTag);
  if (tag == std::string_view::npos || tag < 2) return false;
  const std::string_view name = entry.substr(1, tag - 1);
  const std::string_view digits = entry.substr(tag + kTag.size());
  pid_t pid = 0;
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (err != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      digits[0] == '0' || pid <= 0 || !IsValidDosName(name, LeadBytes())) {
    return false;
  }
  std::memcpy(chars_.data(), entry.data(), entry.size());
  chars_[entry.size()] = '\0';
  length_ = entry.size();
  nameLength_ = name.size();
  pid_ = pid;
  return true;
}

// --- NoReplaceRename ---

int NoReplaceRename::CheckedMove(int at, const char* from, const char* to) {
  const int present = Presence(at, to);
  if (present == 0) return EEXIST;
  if (present != ENOENT) return present;
  return renameat(at, from, at, to) == 0 ? 0 : errno;
}

int NoReplaceRename::LinkedMove(int at, const char* from, const char* to) {
  // The link fails when `to` is taken, so no file that arrives under that name meanwhile is
  // ever replaced. The link is not used to hide a file under a private name: between the
  // link and the removal of the file's own name, another file could take that name and be
  // removed in its place. A private name is this run's alone.
  if (linkat(at, from, at, to, 0) == 0) {
    // Should the private name stay as well, the next run meets it as a leftover whose own
    // name is taken, and leaves both.
    unlinkat(at, from, 0);
    return 0;
  }
  const int err = errno;
  if (err == EEXIST || err == ENOENT) return err;
  return CheckedMove(at, from, to);
}

int NoReplaceRename::Move(int at, const char* from, const char* to) {
  return MoveWith(at, from, to, &CheckedMove);
}

int NoReplaceRename::PutBack(int at, const char* from, const char* to) {
  return MoveWith(at, from, to, &LinkedMove);
}

int NoReplaceRename::MoveWith(int at, const char* from, const char* to, Fallback fallback) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (!checked_) {
    if (renameat2(at, from, at, to, RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // The file system does not offer it (EINVAL), or the kernel does not (ENOSYS).
    if (err == EINVAL || err == ENOSYS) {
      checked_ = true;
    } else if (err == EPERM) {
      // Either the entry may not be renamed (a directory with the sticky bit), or a filter
      // refuses the call itself: a plain rename tells them apart.
      const int plain = fallback(at, from, to);
      if (plain == 0) checked_ = true;
      return plain;
    } else {
      return err;
    }
  }
#endif
  return fallback(at, from, to);
}

// --- DirectoryLock ---

DirectoryLock LockDirectory(int fd) {
  const long long start = NowMilliseconds();
  while (true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock::kHeld;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK && errno != EAGAIN) return DirectoryLock::kRefused;
    if (NowMilliseconds() - start >= kLockWaitMilliseconds) return DirectoryLock::kBusy;
    timespec pause{0, kLockPollMilliseconds * 1000 * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

// --- Leftovers ---

void Leftovers::Start(bool mayRename, bool locked) {
  count_ = 0;
  putBack_ = 0;
  mayRename_ = mayRename;
  locked_ = locked;
}

Result<const char*> Leftovers::Meet(int at, std::string_view entry, NoReplaceRename& rename) {
  const char* none = nullptr;
  if (count_ == records_.size()) return none;
  Record& record = records_[count_];
  if (!record.hidden.Read(entry)) return none;
  // Holding the directory, no other run can be in the middle of a deletion here. Without a
  // lock, a private name is another run's working name while that run lives.
  if (!locked_ &&
      (record.hidden.pid() == getpid() || !(kill(record.hidden.pid(), 0) != 0 && errno == ESRCH))) {
    return none;
  }
  record.own.fill('\0');
  std::memcpy(record.own.data(), record.hidden.name().data(), record.hidden.name().size());
  int err = 0;
  if (mayRename_) {
    err = rename.PutBack(at, record.hidden.c_str(), record.own.data());
  } else {
    err = Presence(at, record.own.data());
    err = err == 0 ? EEXIST : (err == ENOENT ? 0 : err);
  }
  if (err == ENOENT) return none;  // gone meanwhile: nothing is left
  if (err == 0) {
    record.outcome = mayRename_ ? Leftover::Outcome::kPutBack : Leftover::Outcome::kWouldPutBack;
  } else if (err == EEXIST || err == ENOTEMPTY) {
    record.outcome = Leftover::Outcome::kNameTaken;
  } else if (err != EACCES && err != EPERM && err != EROFS &&
             IsCriticalError(kPosixCriticalErrors, err)) {
    return CriticalError(kPosixCriticalErrors, err, DeviceKind::kDisk);
  } else {
    record.outcome = Leftover::Outcome::kNotRenamed;
  }
  ++count_;
  if (record.outcome != Leftover::Outcome::kPutBack) return none;
  ++putBack_;
  return record.own.data();
}

bool Leftovers::PutBack(std::string_view name) const {
  if (putBack_ == 0) return false;
  for (std::size_t i = 0; i < count_; ++i) {
    if (records_[i].outcome == Leftover::Outcome::kPutBack &&
        std::string_view(records_[i].own.data()) == name) {
      return true;
    }
  }
  return false;
}

bool Leftovers::At(std::size_t index, Leftover& leftover) const {
  if (index >= count_) return false;
  leftover.name = std::string_view(records_[index].own.data());
  leftover.privateName = records_[index].hidden.view();
  leftover.outcome = records_[index].outcome;
  return true;
}

}  // namespace tidewell::platform
