#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "base/failure.h"
#include "platform/system.h"

namespace tidewell::platform {

// The private name under which a deletion holds a file while it checks it: "." before the
// file's own name, ".tidewell-" and the run's process number after it. It can never be a
// candidate (no 8.3 name starts with a dot), and it says which file it was and which run
// made it, so that a later run can put back a file that an interrupted run left.
class PrivateName {
 public:
  // The longest private name: a dot, an 8.3 name, the tag and a process number.
  static constexpr std::size_t kLongest = 1 + 12 + 10 + 20;

  PrivateName() = default;
  // The private name of `name` for the process `pid`; empty when it does not fit.
  PrivateName(std::string_view name, pid_t pid);
  // Reads `entry` as a private name: true when it is one (its own name a valid 8.3 name,
  // a process number after the tag), with `name()` and `pid()` then set.
  bool Read(std::string_view entry);

  // Whether there is a name.
  bool empty() const { return length_ == 0; }
  // The NUL-terminated private name.
  const char* c_str() const { return chars_.data(); }
  std::string_view view() const { return std::string_view(chars_.data(), length_); }
  // The file's own name.
  std::string_view name() const { return std::string_view(chars_.data() + 1, nameLength_); }
  // The process number of the run that made it.
  pid_t pid() const { return pid_; }

 private:
  std::array<char, kLongest + 1> chars_{};
  std::size_t length_ = 0;
  std::size_t nameLength_ = 0;
  pid_t pid_ = 0;
};

// Renames an entry within a directory without ever replacing one: with the kernel's
// no-replace rename where the file system offers it (decided once, at the first rename
// that tells), else with a plain rename after a check that the new name is free; a file
// put back under its own name goes there by a hard link where the file system takes them,
// which closes the gap between that check and the rename.
class NoReplaceRename {
 public:
  // Renames `from` to `to`, both in the directory `at`: 0, or the errno of the failure
  // (EEXIST when `to` is taken, ENOENT when `from` is gone).
  int Move(int at, const char* from, const char* to);
  // The same for a private name `from` put back under a name `to` that other programs use.
  int PutBack(int at, const char* from, const char* to);

 private:
  using Fallback = int (*)(int at, const char* from, const char* to);
  int MoveWith(int at, const char* from, const char* to, Fallback fallback);
  // A plain rename after a check that `to` is free.
  static int CheckedMove(int at, const char* from, const char* to);
  // A hard link under `to`, then the removal of `from`; CheckedMove where links are refused.
  static int LinkedMove(int at, const char* from, const char* to);
  bool checked_ = false;  // the no-replace rename is not offered here
};

// What holding a directory against other runs gave.
enum class DirectoryLock {
  kHeld,     // this run holds it until the descriptor is closed
  kBusy,     // another run held it for the whole wait
  kRefused,  // the file system takes no locks: nothing is held
};

// Takes the exclusive lock of the directory open as `fd`, waiting a few seconds for a run
// that holds it.
DirectoryLock LockDirectory(int fd);

// The files an interrupted run left under private names, as the listing of a claimed
// directory met them: each put back under its own name when that is free (unless a dry
// run), remembered for the run's report and so that a name put back is not listed twice.
class Leftovers {
 public:
  // How many are remembered; the ones met after that stay for a later run.
  static constexpr std::size_t kMost = 32;

  // Starts afresh for a listing: `mayRename` false for a dry run, `locked` whether the run
  // holds the directory (else a private name counts only when the run it names is gone).
  void Start(bool mayRename, bool locked);
  // Looks at the entry `entry` of the directory `at`: when it is a leftover, puts it back
  // if it may. The file's own name when it was put back now (to be listed in its place),
  // nullptr otherwise; a critical error's Status.
  Result<const char*> Meet(int at, std::string_view entry, NoReplaceRename& rename);
  // Whether `name` is one that was put back (and so was listed already).
  bool PutBack(std::string_view name) const;
  // Leftover `index`, false past the last.
  bool At(std::size_t index, Leftover& leftover) const;

 private:
  struct Record {
    PrivateName hidden;
    std::array<char, 16> own{};  // the file's own name, NUL-terminated
    Leftover::Outcome outcome = Leftover::Outcome::kPutBack;
  };
  std::array<Record, kMost> records_{};
  std::size_t count_ = 0;
  std::size_t putBack_ = 0;
  bool mayRename_ = false;
  bool locked_ = false;
};

}  // namespace tidewell::platform
