#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/native_system.h"
#include "platform/posix/posix_errors.h"
#include "platform/rules/dos_names.h"
#include "platform/rules/find_record.h"
#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

// Runs `body` in a child process that ends with body's result, and gives the child's wait
// status. The child is stopped by an alarm should it hang.
int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    int result = 100;
    try {
      result = body();
    } catch (...) {
      result = 101;
    }
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Describes a child's wait status for a failure message.
std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with " + std::to_string(WEXITSTATUS(status));
}

// Makes `dir` the current directory for the guard's lifetime.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  ~CurrentDirectoryGuard() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// The exit status of a child that could not become an unprivileged user.
constexpr int kNoUnprivilegedUser = 77;

// Runs `body` in a child as an unprivileged user (root's permission bits restrict
// nothing), in a temporary directory of that user's that is removed afterwards.
int RunUnprivileged(const std::function<int(const std::string& dir)>& body) {
  return RunInChild([&] {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        return kNoUnprivilegedUser;
      }
    }
    std::string dir = (std::filesystem::temp_directory_path() / "tidewell-perm-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return kNoUnprivilegedUser;
    const int result = body(dir);
    std::error_code ignored;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
    return result;
  });
}

// A fresh temporary directory and a fresh system object for each test.
class PosixSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidewell-posix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    system_ = MakeNativeSystem();
  }
  void TearDown() override {
    system_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void MakeFile(const std::string& name, mode_t mode = 0644, off_t size = 0) {
    const int fd = open(Path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  void MakeDir(const std::string& name) { ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name; }
  void MakeFifo(const std::string& name) { ASSERT_EQ(mkfifo(Path(name).c_str(), 0644), 0); }
  void MakeLink(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }
  void SetLastWrite(const std::string& name, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return lstat(Path(name).c_str(), &st) == 0;
  }

  std::string dir_;
  std::unique_ptr<System> system_;
};

TEST_F(PosixSystemTest, SymbolicLinksShowTheirTargetAndDanglingOnesAreSkipped) {
  MakeFile("target-file.data", 0444, 5);
  MakeDir("target-dir");
  MakeLink("NODELIST.125", "target-file.data");
  MakeLink("NODELIST.126", "missing-target");
  MakeLink("NODELIST.127", "target-dir");
  MakeLink("NODELIST.128", "NODELIST.128");  // a loop

  const std::vector<Found> found = SearchAll(*system_, Path("NODELIST.*"), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "NODELIST.125");
  EXPECT_EQ(found[0].attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.*"), kAttrDirectory),
            (std::map<std::string, int>{{"NODELIST.125", 0x21}, {"NODELIST.127", 0x10}}));
}

// A file is read-only when its owner may not write it, whatever the group and others may:
// root could remove any of these, so the bit alone keeps an older issue from deletion.
TEST_F(PosixSystemTest, ReadOnlyIsTheOwnersWriteBitAlone) {
  struct ModeCase {
    const char* name;
    mode_t mode;
    bool readOnly;
  };
  constexpr ModeCase kCases[] = {
      {"MODE.464", 0464, true},   // the group may write, the owner may not
      {"MODE.446", 0446, true},   // others may write, the owner may not
      {"MODE.000", 0000, true},   // no one may even read
      {"MODE.200", 0200, false},  // only the owner may write, no one may read
      {"MODE.644", 0644, false},
  };
  std::map<std::string, int> expected;
  for (const ModeCase& c : kCases) {
    MakeFile(c.name, c.mode);
    expected[c.name] = kAttrArchive | (c.readOnly ? kAttrReadOnly : 0);
  }
  ASSERT_EQ(AttributesByName(*system_, Path("MODE.*"), 0), expected);

  for (const ModeCase& c : kCases) {
    ASSERT_NE(DateByName(*system_, c.name), -1) << c.name;
    const Status removed = system_->RemoveFile(c.name);
    if (c.readOnly) {
      EXPECT_EQ(removed.code(), codes::kPathFileAccessError) << c.name;
      EXPECT_TRUE(Exists(c.name)) << c.name;
    } else {
      EXPECT_TRUE(removed.ok()) << c.name << ": " << removed.code();
      EXPECT_FALSE(Exists(c.name)) << c.name;
    }
  }
}

TEST_F(PosixSystemTest, OpenOfAFifoNeverBlocks) {
  MakeFifo("PIPE.1");
  ASSERT_EQ(CodeOf(system_->FindFirst(Path("*.*").c_str(), kAttrSystem)), kFound);

  // A FIFO without a writer would block any real open for reading; the child's alarm ends
  // such a wait. The open of another name first makes the system take the FIFO's status
  // afresh instead of from the search.
  const int status = RunInChild([&] {
    if (Open(*system_, "MISSING.1") != kNoHandle) return 2;
    const FileHandle pipe = HandleOf(system_->OpenForReading("PIPE.1", kOpenReadDenyNone));
    return pipe == kNoHandle ? 1 : 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

TEST_F(PosixSystemTest, OpenNeedsNoReadPermission) {
  const int status = RunUnprivileged([](const std::string& dir) {
    const std::string path = dir + "/LOCKED.1";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0000);
    if (fd < 0) return 2;
    close(fd);
    const timespec times[2] = {{LocalTime(2010, 10, 10, 10, 10, 10), 0},
                               {LocalTime(2010, 10, 10, 10, 10, 10), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return 3;
    if (open(path.c_str(), O_RDONLY) >= 0) return 4;  // the file really cannot be read
    int result = 0;
    {
      const auto system = MakeNativeSystem();
      if (CodeOf(system->FindFirst((dir + "/*.*").c_str(), 0)) != kFound) result = 5;
      const FileHandle handle = HandleOf(system->OpenForReading("LOCKED.1", kOpenReadDenyNone));
      std::uint16_t time = 0;
      std::uint16_t date = 0;
      if (handle == kNoHandle) {
        result = 6;
      } else {
        if (!system->GetFileDateTime(handle, time, date).ok()) result = 8;
        system->Close(handle);
        if (date != ((30 << 9) | (10 << 5) | 10)) result = 7;
      }
    }
    return result;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoUnprivilegedUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

TEST_F(PosixSystemTest, DirectoryThatCannotBeReadOrSearchedIsPermissionDenied) {
  const int status = RunUnprivileged([](const std::string& dir) {
    const std::string issues = dir + "/issues";
    const std::string hidden = dir + "/hidden";
    if (mkdir(issues.c_str(), 0755) != 0 || mkdir(hidden.c_str(), 0755) != 0) return 2;
    for (const std::string& path : {issues + "/NODELIST.001", hidden + "/TARGET.1"}) {
      const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) return 3;
      close(fd);
    }
    if (symlink((hidden + "/TARGET.1").c_str(), (issues + "/NODELIST.002").c_str()) != 0) return 4;
    // The failure's code (70) when the search fails as it should, 0 when it yields an
    // entry, and 100 more than the result otherwise.
    const auto searchFailure = [&](const std::string& pattern) -> int {
      const auto system = MakeNativeSystem();
      const Result<SearchResult> result = system->FindFirst(pattern.c_str(), 0);
      if (!result.ok()) return result.status().code();
      return result.value() == kFound ? 0 : 100 + static_cast<int>(result.value());
    };
    int result = 0;
    // A link whose target lies out of reach is passed over; the issue beside it is found.
    if (chmod(hidden.c_str(), 0) != 0) result = 5;
    if (result == 0 && searchFailure(issues + "/NODELIST.002") != 102) result = 6;
    if (result == 0 && searchFailure(issues + "/NODELIST.*") != 0) result = 7;
    // Listed but not searchable, and searchable but not listed: neither is "no files".
    if (result == 0 && chmod(issues.c_str(), 0644) != 0) result = 8;
    if (result == 0 && searchFailure(issues + "/NODELIST.*") != codes::kPermissionDenied) {
      result = 9;
    }
    if (result == 0 && chmod(issues.c_str(), 0333) != 0) result = 10;
    if (result == 0 && searchFailure(issues + "/NODELIST.*") != codes::kPermissionDenied) {
      result = 11;
    }
    chmod(issues.c_str(), 0755);
    chmod(hidden.c_str(), 0755);
    return result;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoUnprivilegedUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

// A link is dated through its target but is itself: once its target has been deleted (an
// older issue that the link duplicates), the link is still the entry that was dated, and
// goes; a file made since under the target's name is not touched.
TEST_F(PosixSystemTest, LinkWhoseTargetWentEarlierInTheRunIsRemovedItself) {
  MakeFile("TARGET.1");
  MakeLink("LINK.1", "TARGET.1");
  ASSERT_EQ(CodeOf(system_->FindFirst(Path("*.*").c_str(), 0)), kFound);
  for (const char* name : {"TARGET.1", "LINK.1"}) {
    ASSERT_NE(DateByName(*system_, name), -1) << name;
  }
  ASSERT_TRUE(system_->RemoveFile("TARGET.1").ok());
  EXPECT_TRUE(system_->RemoveFile("LINK.1").ok());
  EXPECT_FALSE(std::filesystem::is_symlink(Path("LINK.1")));

  // Retargeted at a new file by another program after it was dated, a link still is the
  // entry dated: its identity is its own, so the new target stays whatever happens.
  MakeFile("TARGET.2");
  MakeLink("LINK.2", "TARGET.2");
  ASSERT_EQ(CodeOf(system_->FindFirst(Path("*.*").c_str(), 0)), kFound);
  ASSERT_NE(DateByName(*system_, "LINK.2"), -1);
  ASSERT_EQ(unlink(Path("TARGET.2").c_str()), 0);
  MakeFile("TARGET.2");
  EXPECT_TRUE(system_->RemoveFile("LINK.2").ok());
  EXPECT_TRUE(Exists("TARGET.2"));
}

// A link is removed only while it leads to the file it was dated as.
TEST_F(PosixSystemTest, LinkTurnedToAnotherFileSinceItWasDatedStays) {
  MakeFile("TARGET.1");
  MakeFile("OTHER.1");
  MakeLink("LINK.1", "TARGET.1");
  ASSERT_EQ(CodeOf(system_->FindFirst(Path("*.*").c_str(), 0)), kFound);
  ASSERT_NE(DateByName(*system_, "LINK.1"), -1);
  ASSERT_EQ(unlink(Path("LINK.1").c_str()), 0);
  MakeLink("LINK.1", "OTHER.1");
  EXPECT_EQ(system_->RemoveFile("LINK.1").code(), codes::kFileNotFound);
  EXPECT_TRUE(Exists("LINK.1"));
}

TEST(PosixErrorsTest, CriticalErrorsTakeTheCodeOfTheFirstMatchingRow) {
  struct Case {
    int err;
    DeviceKind kind;
    FailureCode code;
  };
  const Case cases[] = {
      {EBUSY, DeviceKind::kDisk, codes::kPermissionDenied},
      {ETXTBSY, DeviceKind::kCharacter, codes::kPermissionDenied},
      {ENOLCK, DeviceKind::kDisk, codes::kPermissionDenied},
      {EAGAIN, DeviceKind::kDisk, codes::kPermissionDenied},
      {EAGAIN, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {EROFS, DeviceKind::kDisk, codes::kPermissionDenied},
      {EACCES, DeviceKind::kDirectory, codes::kPermissionDenied},
      {EPERM, DeviceKind::kDirectory, codes::kPermissionDenied},
      {ENXIO, DeviceKind::kDisk, codes::kDeviceUnavailable},
      {ENODEV, DeviceKind::kCharacter, codes::kDeviceUnavailable},
      {ENOSPC, DeviceKind::kCharacter, codes::kOutOfPaper},
      {ENOSPC, DeviceKind::kDisk, codes::kDeviceFault},
      {EFBIG, DeviceKind::kCharacter, codes::kDeviceFault},
      {ETIMEDOUT, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {ETIMEDOUT, DeviceKind::kDisk, codes::kDeviceIoError},
      {EIO, DeviceKind::kCharacter, codes::kDeviceIoError},
      {EIO, DeviceKind::kDisk, codes::kDeviceIoError},
      {EIO, DeviceKind::kDirectory, codes::kDeviceIoError},
#ifdef ENOMEDIUM
      {ENOMEDIUM, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {ENOMEDIUM, DeviceKind::kDisk, codes::kDiskNotReady},
      {ENOMEDIUM, DeviceKind::kDirectory, codes::kDiskNotReady},
#endif
#ifdef EMEDIUMTYPE
      {EMEDIUMTYPE, DeviceKind::kDisk, codes::kDiskMediaError},
      {EMEDIUMTYPE, DeviceKind::kCharacter, codes::kDeviceIoError},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CriticalErrorCode(kPosixCriticalErrors, c.err, c.kind), c.code)
        << std::strerror(c.err) << " kind " << static_cast<int>(c.kind);
  }
  for (const int err : {EIO, EROFS, EBUSY, ENXIO, ENOSPC}) {
    EXPECT_TRUE(IsCriticalError(kPosixCriticalErrors, err)) << std::strerror(err);
  }
  for (const int err : {ENOENT, ENOTDIR, EACCES, EPERM, ENAMETOOLONG, ELOOP}) {
    EXPECT_FALSE(IsCriticalError(kPosixCriticalErrors, err)) << std::strerror(err);
  }
}

// What each refusal of a request means, from the host's tables: an answer (success or
// false), or a failure that carries the errno it came from.
TEST(PosixErrorsTest, RefusalsAreAnswersOrFailuresThatKeepTheirErrno) {
  struct Case {
    const char* request;
    int err;
    FailureCode code;  // kNone: an answer, no failure
  };
  const Case cases[] = {
      {"listing", 0, codes::kNone},
      {"listing", ENOENT, codes::kNone},  // the directory was removed while it was read
      {"listing", EIO, codes::kDeviceIoError},
      {"listing", EACCES, codes::kPermissionDenied},
      {"entry", ENOENT, codes::kNone},  // removed since it was listed: passed over
      {"entry", ENOTDIR, codes::kNone},
      {"entry", EACCES, codes::kPermissionDenied},  // listed but not searchable
      {"entry", EPERM, codes::kPermissionDenied},
      {"entry", EIO, codes::kDeviceIoError},
      {"open", ENOENT, codes::kNone},
      {"open", ENOTDIR, codes::kNone},
      {"open", ELOOP, codes::kNone},
      {"open", EACCES, codes::kPermissionDenied},
      {"open", EIO, codes::kDeviceIoError},
      {"remove", EACCES, codes::kPathFileAccessError},
      {"remove", EPERM, codes::kPathFileAccessError},
      {"remove", EISDIR, codes::kPathFileAccessError},
      {"remove", ENAMETOOLONG, codes::kBadFileName},
      {"remove", ENOENT, codes::kFileNotFound},
      {"remove", EROFS, codes::kPermissionDenied},
      {"remove", EIO, codes::kDeviceIoError},
  };
  for (const Case& c : cases) {
    const std::string request = c.request;
    Status failure;
    if (request == "listing") failure = ListingEnd(c.err);
    if (request == "entry") failure = EntryStatusFailure(c.err);
    if (request == "remove") failure = RemovalFailure(c.err);
    if (request == "open") {
      const Result<bool> opened = UnopenedDirectory(c.err);
      if (opened.ok()) {
        EXPECT_FALSE(opened.value()) << std::strerror(c.err);
      }
      failure = opened.status();
    }
    EXPECT_EQ(failure.code(), c.code) << request << " " << std::strerror(c.err);
    const SystemError cause =
        c.code == codes::kNone
            ? SystemError{}
            : SystemError{SystemErrorKind::kErrno, static_cast<std::uint32_t>(c.err)};
    EXPECT_EQ(failure.cause(), cause) << request << " " << std::strerror(c.err);
  }
  std::array<char, 64> text{};
  EXPECT_EQ(PosixErrorText({SystemErrorKind::kErrno, ENOENT}, text), std::strerror(ENOENT));
  EXPECT_EQ(PosixErrorText({SystemErrorKind::kInt24, 2}, text), "drive not ready");
  EXPECT_EQ(PosixErrorText({SystemErrorKind::kWin32, 5}, text), "system error 5");
}

TEST(PosixConsoleTest, RefusedWritesNeitherStopNorEndTheProcess) {
  enum class Stdout { kClosed, kPipeWithoutReader, kFullDevice };
  for (const Stdout kind : {Stdout::kClosed, Stdout::kPipeWithoutReader, Stdout::kFullDevice}) {
    const int status = RunInChild([kind] {
      std::signal(SIGPIPE, SIG_DFL);  // as a fresh process finds it
      if (kind == Stdout::kClosed) close(STDOUT_FILENO);
      if (kind == Stdout::kPipeWithoutReader) {
        int ends[2];
        if (pipe(ends) != 0) return 2;
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
      }
      if (kind == Stdout::kFullDevice) {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0) return 0;  // no such device here: nothing to show
        dup2(full, STDOUT_FILENO);
        close(full);
      }
      // Within a run, as the run's settings have it.
      const auto system = MakeNativeSystem();
      system->ApplyRunSettings();
      if (!system->WriteOutput(std::string(100000, 'x')).ok()) return 3;
      if (!system->WriteOutput("NODELIST.130 saved.\r\n").ok()) return 4;
      return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "stdout kind " << static_cast<int>(kind) << ": " << DescribeStatus(status);
  }
}

void NoteSignal(int) {}

TEST(PosixConsoleTest, WriteDeliversEveryByteThoughSignalsCutWritesShort) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string bytes;
  for (int i = 0; i < 1 << 20; ++i) bytes += static_cast<char>('A' + i % 23);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    // A frequent signal without restart makes writes to the slowly read pipe end early.
    struct sigaction note {};
    note.sa_handler = NoteSignal;
    sigaction(SIGALRM, &note, nullptr);
    const itimerval often{{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &often, nullptr);
    _exit(MakeNativeSystem()->WriteOutput(bytes).ok() ? 0 : 1);
  }
  close(ends[1]);
  std::string received;
  std::array<char, 4096> chunk{};
  for (ssize_t got; (got = read(ends[0], chunk.data(), chunk.size())) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    received.append(chunk.data(), static_cast<std::size_t>(got));
    usleep(20);
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes);
}

// Opens a pseudo-terminal; gives the master's descriptor and the terminal's name.
bool OpenPseudoTerminal(int& master, std::string& terminal) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  terminal = ptsname(master);
  return true;
}

TEST(PosixConsoleTest, ConsoleIsFoundOnTheStandardStreamsWithItsColumns) {
  int master = -1;
  std::string terminal;
  ASSERT_TRUE(OpenPseudoTerminal(master, terminal));
  const int status = RunInChild([&] {
    const int tty = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    const int null = open("/dev/null", O_RDWR);
    if (tty < 0 || null < 0) return 2;
    const winsize forty{24, 40, 0, 0};
    if (ioctl(tty, TIOCSWINSZ, &forty) != 0) return 3;
    const auto system = MakeNativeSystem();
    // Standard output on the terminal.
    dup2(null, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (!system->StdoutIsConsole() || system->ConsoleColumns() != 40) return 4;
    if (!system->StdinIsRedirected()) return 5;
    // Standard output redirected: the terminal's columns come from standard error.
    dup2(null, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
    if (system->StdoutIsConsole() || system->ConsoleColumns() != 40) return 6;
    // ... or from standard input.
    dup2(null, STDERR_FILENO);
    dup2(tty, STDIN_FILENO);
    if (system->ConsoleColumns() != 40 || system->StdinIsRedirected()) return 7;
    // No terminal anywhere.
    dup2(null, STDIN_FILENO);
    if (system->ConsoleColumns() != 80) return 8;
    return 0;
  });
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

// Whether process `pid` sleeps reading its standard input (the system call it is in, and
// its state, as /proc shows them).
bool AsleepReadingInput(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream syscall(proc + "/syscall");
  long number = -1;
  std::string fd;
  if (!(syscall >> number >> fd) || number != SYS_read || fd != "0x0") return false;
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');  // after the command name, which may hold blanks
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

TEST(PosixConsoleTest, WaitForKeyDiscardsEarlierKeysAndPutsTheTerminalBack) {
  int master = -1;
  std::string terminal;
  ASSERT_TRUE(OpenPseudoTerminal(master, terminal));
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(write(master, "abc", 3), 3);  // typed before the prompt
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    dup2(slave, STDIN_FILENO);
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    MakeNativeSystem()->WaitForKey();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    const bool restored = after.c_lflag == before.c_lflag &&
                          after.c_cc[VMIN] == before.c_cc[VMIN] &&
                          after.c_cc[VTIME] == before.c_cc[VTIME];
    _exit(restored ? 0 : 1);
  }
  // The keys typed before the prompt must not answer it: the child comes to wait for a key
  // with them still typed, instead of ending.
  int status = 0;
  pid_t early = 0;
  for (int i = 0; i < 10000 && early == 0 && !AsleepReadingInput(pid); ++i) {
    usleep(1000);
    early = waitpid(pid, &status, WNOHANG);
  }
  EXPECT_EQ(early, 0) << "the earlier keys ended the wait: " << DescribeStatus(status);
  // A key typed now ends it.
  while (early == 0 && waitpid(pid, &status, WNOHANG) == 0) {
    ASSERT_EQ(write(master, "k", 1), 1);
    usleep(200 * 1000);
  }
  close(slave);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

volatile std::sig_atomic_t interrupts = 0;
void CountInterrupt(int) { interrupts = interrupts + 1; }

// The interrupt key, and a reader of the output that has gone, are ignored for the run;
// what was found at its start is put back at its end.
TEST(PosixRunSettingsTest, InterruptAndBrokenPipeAreIgnoredUntilTheirHandlingIsPutBack) {
  struct sigaction counting {};
  counting.sa_handler = CountInterrupt;
  struct sigaction originalInterrupt {};
  struct sigaction originalPipe {};
  ASSERT_EQ(sigaction(SIGINT, &counting, &originalInterrupt), 0);
  ASSERT_EQ(sigaction(SIGPIPE, &counting, &originalPipe), 0);
  interrupts = 0;
  {
    const auto system = MakeNativeSystem();
    system->ApplyRunSettings();
    std::raise(SIGINT);
    std::raise(SIGPIPE);
    EXPECT_EQ(interrupts, 0);
    system->RestoreRunSettings();
    std::raise(SIGINT);
    std::raise(SIGPIPE);
    EXPECT_EQ(interrupts, 2);
  }
  sigaction(SIGINT, &originalInterrupt, nullptr);
  sigaction(SIGPIPE, &originalPipe, nullptr);
}

}  // namespace
}  // namespace tidewell::platform
