// Helpers of the end-to-end cases on real file systems: shell commands, a file system
// mounted for one test, and the skip for cases that need root and tools.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_helpers.h"

namespace tidewell::e2e {

namespace fs = std::filesystem;

inline const std::string kReport53At1090 =
    "\r\n"
    "               Unexpected Error  53  at  1090 \r\n"
    "\r\n";

// Runs a shell command quietly; true when it succeeded.
inline bool Shell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// Whether a program is on the PATH.
inline bool Have(const std::string& program) { return Shell("command -v " + program); }

// A file system mounted for one test in a directory of its own, unmounted at the end.
class Mounted {
 public:
  // Mounts with `mount` (a shell command that mounts on the directory given as "$M" and
  // may use "$W", a scratch directory beside it); `why` is set when that failed.
  Mounted(const std::string& mount, std::string& why) {
    point_ = work_ / "m";
    fs::create_directory(point_);
    const std::string env = "W='" + work_.path().string() + "' M='" + point_.string() + "'; ";
    if (!Shell(env + mount)) {
      why = "could not mount: " + mount;
      return;
    }
    mounted_ = true;
  }
  ~Mounted() {
    if (mounted_) Shell("umount '" + point_.string() + "' || umount -l '" + point_.string() + "'");
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  bool ok() const { return mounted_; }
  // The mounted directory.
  const fs::path& point() const { return point_; }
  // The scratch directory beside it.
  const fs::path& work() const { return work_.path(); }

 private:
  TempDir work_;
  fs::path point_;
  bool mounted_ = false;
};

// Skips unless the test runs as root with the given programs, natively.
#define TIDEWELL_NEED_ROOT_AND(...)                                              \
  do {                                                                           \
    TIDEWELL_SKIP_UNLESS_POSIX();                                                \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";   \
    for (const char* program : {__VA_ARGS__}) {                                  \
      if (!Have(program)) GTEST_SKIP() << "needs " << program << " on the PATH"; \
    }                                                                            \
  } while (false)

}  // namespace tidewell::e2e
