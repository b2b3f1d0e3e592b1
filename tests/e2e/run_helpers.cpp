// Temporary directories, fixture files and child runs for the end-to-end tests.
#include "run_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "fat_name_characters.h"

#ifndef TIDEWELL_BINARY
#error "TIDEWELL_BINARY must name the built tidewell binary"
#endif

namespace tidewell::e2e {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor if it is open and marks it closed.
void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

void SetCloexec(int fd) {
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) ThrowErrno("fcntl(FD_CLOEXEC)");
}

// Switches off output post-processing (OPOST, and with it "\n" to "\r\n") on a terminal.
void RawOutput(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return;
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR);
  ::tcsetattr(fd, TCSANOW, &tio);
}

// Puts every signal the test process may have changed back to its default, unblocked,
// so that the program starts with the dispositions a shell would give it.
void DefaultSignals() {
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP, SIGTTOU, SIGTTIN}) {
    ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Replaces the child with the binary; never returns. TIDEWELL_BINARY names another binary
// to run instead of the built one, and TIDEWELL_RUNNER a program to run it with (for
// instance wine for a Windows build).
// `addressSpaceLimit`, when not 0, limits the program's address space; it is set as the
// very last step, since the test's own process already uses more than a low limit allows.
// `tracer`, when not empty, is a program and its arguments that run the binary natively.
[[noreturn]] void ExecTidewell(const std::filesystem::path& cwd,
                               const std::vector<std::string>& args,
                               std::size_t addressSpaceLimit = 0,
                               const std::vector<std::string>& tracer = {}) {
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
  const char* binaryOverride = std::getenv("TIDEWELL_BINARY");
  std::string binary =
      binaryOverride != nullptr && *binaryOverride != '\0' ? binaryOverride : TIDEWELL_BINARY;
  std::string runner = ForeignRunner();
  std::vector<char*> argv;
  std::string name = "tidewell";
  std::vector<std::string> tracerWords = tracer;
  if (!tracerWords.empty()) {
    for (std::string& word : tracerWords) argv.push_back(word.data());
    argv.push_back(binary.data());
    runner = tracerWords.front();
  } else if (!runner.empty()) {
    argv.push_back(runner.data());
    argv.push_back(binary.data());
  } else {
    argv.push_back(name.data());
  }
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (addressSpaceLimit != 0) {
    const rlimit limit{addressSpaceLimit, addressSpaceLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  if (!runner.empty()) {
    ::execvp(runner.c_str(), argv.data());
  } else {
    ::execv(binary.c_str(), argv.data());
  }
  ::_exit(127);
}

// One descriptor the parent reads to its end, and where its bytes go.
struct Source {
  int fd;
  std::string* sink;
};

// Reads every source until it ends (end of file, or EIO from a terminal whose other
// side is closed) or the deadline passes; returns false on the deadline.
bool DrainUntilEnd(std::vector<Source> sources, std::chrono::steady_clock::time_point deadline) {
  std::array<char, 65536> buffer{};
  while (!sources.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<pollfd> fds;
    for (const Source& source : sources) fds.push_back({source.fd, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("poll");
    }
    std::vector<Source> still_open;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (fds[i].revents == 0) {
        still_open.push_back(sources[i]);
        continue;
      }
      ssize_t got = ::read(sources[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sources[i].sink->append(buffer.data(), static_cast<std::size_t>(got));
        still_open.push_back(sources[i]);
      } else if (got < 0 && errno == EINTR) {
        still_open.push_back(sources[i]);
      }
      // got == 0 or an error such as EIO: this source has ended.
    }
    sources = std::move(still_open);
  }
  return true;
}

// Waits for the child to end, killing it once the deadline has passed; fills the status.
void WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, RunResult& result) {
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) ThrowErrno("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
}

// The two sides of one standard stream: what the child gets and what the parent keeps.
struct StreamEnds {
  int child = -1;   // dup'ed onto the standard descriptor; -1 when it is to be closed
  int parent = -1;  // read by the parent (a pipe's read end or a terminal's master side)
  bool is_pty = false;
  std::size_t filled = 0;    // bytes the parent put in beforehand, not the child's
  std::size_t capacity = 0;  // for a pipe filled beforehand, what it holds at most
};

// Whether `child` sleeps in a write to its standard output (the system call it is in, and
// its state, as /proc shows them).
bool AsleepWritingOutput(pid_t child) {
  const std::string proc = "/proc/" + std::to_string(child);
  std::ifstream syscall(proc + "/syscall");
  long number = -1;
  std::string fd;
  if (!(syscall >> number >> fd) || number != SYS_write || fd != "0x1") return false;
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');  // after the command name, which may hold blanks
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Waits until the pipe read at `fd` holds `capacity` bytes and the child sleeps in its next
// write, the child has ended or the deadline has passed; true in the first case.
bool WaitUntilFull(int fd, std::size_t capacity, pid_t child,
                   std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    int held = 0;
    if (::ioctl(fd, FIONREAD, &held) == 0 && static_cast<std::size_t>(held) >= capacity &&
        AsleepWritingOutput(child)) {
      return true;
    }
    // A child that has ended, left waitable for WaitForChild, will write no more.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

StreamEnds OpenStream(const Stream& stream, bool is_input) {
  StreamEnds ends;
  switch (stream.kind) {
    case Stream::Kind::kDevNull:
      ends.child = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (ends.child < 0) ThrowErrno("open /dev/null");
      break;
    case Stream::Kind::kDevFull:
      ends.child = ::open("/dev/full", (is_input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (ends.child < 0) ThrowErrno("open /dev/full");
      break;
    case Stream::Kind::kClosed:
      break;
    case Stream::Kind::kCapture:
    case Stream::Kind::kBrokenPipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno("pipe2");
      if (is_input) {
        // An input pipe that is at its end from the start.
        ends.child = fds[0];
        ::close(fds[1]);
      } else if (stream.kind == Stream::Kind::kBrokenPipe) {
        // The reader is gone before the child even starts: every write meets EPIPE.
        ends.child = fds[1];
        ::close(fds[0]);
      } else {
        ends.child = fds[1];
        ends.parent = fds[0];
      }
      break;
    }
    case Stream::Kind::kNearlyFull: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno("pipe2");
      const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
      if (capacity < 0 || static_cast<std::size_t>(capacity) < stream.room) {
        ThrowErrno("F_GETPIPE_SZ");
      }
      const std::string filling(static_cast<std::size_t>(capacity) - stream.room, 'x');
      if (::write(fds[1], filling.data(), filling.size()) != static_cast<ssize_t>(filling.size())) {
        ThrowErrno("filling the pipe");
      }
      ends.child = fds[1];
      ends.parent = fds[0];
      ends.filled = filling.size();
      ends.capacity = static_cast<std::size_t>(capacity);
      break;
    }
    case Stream::Kind::kPty: {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = static_cast<unsigned short>(stream.columns);
      int master = -1;
      int slave = -1;
      if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) ThrowErrno("openpty");
      SetCloexec(master);
      SetCloexec(slave);
      RawOutput(slave);
      ends.child = slave;
      ends.parent = master;
      ends.is_pty = true;
      break;
    }
  }
  return ends;
}

}  // namespace

std::string ForeignRunner() {
  const char* runner = std::getenv("TIDEWELL_RUNNER");
  return runner != nullptr ? runner : "";
}

std::time_t LocalTime(const Date& date) {
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = date.month - 1;
  tm.tm_mday = date.day;
  tm.tm_hour = date.hour;
  tm.tm_min = date.minute;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) throw std::runtime_error("mktime failed");
  return t;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "tidewell-e2e-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) ThrowErrno("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MakeFile(const std::filesystem::path& path, const Date& date) {
  {
    std::ofstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot create " + path.string());
    file << "issue " << path.filename().string() << "\n";
  }
  SetDate(path, date);
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetDate(const std::filesystem::path& path, const Date& date) {
  timespec times[2];
  times[0].tv_sec = LocalTime(date);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ThrowErrno("utimensat " + path.string());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ThrowErrno("stat " + path.string());
  if (st.st_mtim.tv_sec != times[1].tv_sec) {
    throw DateNotHeld("the file system does not hold the date asked for " + path.string());
  }
}

void SetLinkDate(const std::filesystem::path& link, const Date& date) {
  timespec times[2];
  times[0].tv_sec = LocalTime(date);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    ThrowErrno("utimensat " + link.string());
  }
}

void MakeReadOnly(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ThrowErrno("stat " + path.string());
  if (::chmod(path.c_str(), st.st_mode & ~static_cast<mode_t>(0222)) != 0) {
    ThrowErrno("chmod " + path.string());
  }
}

void MakeSymlink(const std::string& target, const std::filesystem::path& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) ThrowErrno("symlink " + link.string());
}

void MakeFifo(const std::filesystem::path& path, const Date& date) {
  if (::mkfifo(path.c_str(), 0644) != 0) ThrowErrno("mkfifo " + path.string());
  SetDate(path, date);
}

void MakeSubdir(const std::filesystem::path& path, const Date& date) {
  if (::mkdir(path.c_str(), 0755) != 0) ThrowErrno("mkdir " + path.string());
  SetDate(path, date);
}

std::vector<std::string> ReaddirOrder(const std::filesystem::path& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) ThrowErrno("opendir " + dir.string());
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(handle)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(handle);
  // A Windows build lists a directory sorted by name, whatever order the disk keeps.
  if (!ForeignRunner().empty()) std::sort(names.begin(), names.end());
  return names;
}

bool HasDrives() { return !ForeignRunner().empty(); }

namespace {

// The usage text of a build whose only separator is "/".
constexpr std::string_view kSlashUsage =
    "Usage: tidewell [OPTION]... [DIRECTORY/][BASENAME]\r\n"
    "\r\n"
    "Keeps the issues BASENAME.nnn written on the newest day and deletes the others.\r\n"
    "BASENAME is NODELIST when none is given; the wildcards ? and * widen it.\r\n"
    "In a path the last part is the base name, the rest is the directory: both\r\n"
    "  tidewell /srv/nodes/nodelist\r\n"
    "  tidewell /srv/nodes/\r\n"
    "prune the NODELIST series in /srv/nodes. A directory needs its closing /.\r\n"
    "\r\n"
    "  --dry-run, -n, /N   report each issue it would delete, and delete nothing\r\n"
    "  --verbose, -v, /V   report each issue it deletes\r\n"
    "  --help, -h, -?, /?  this text\r\n"
    "  --version           the banner alone\r\n"
    "\r\n"
    "Options come first, in any case. Other words that start with - and words like\r\n"
    "/X (a / and a name with no further /) are refused: write a base name such as\r\n"
    "-X as ./-X and a directory such as /srv as /srv/.\r\n"
    "\r\n"
    "The manual: man tidewell\r\n";

// The usage text of a build for a system with drives (Windows, MS-DOS).
constexpr std::string_view kDriveUsage =
    "Usage: tidewell [OPTION]... [DIRECTORY\\][BASENAME]\r\n"
    "\r\n"
    "Keeps the issues BASENAME.nnn written on the newest day and deletes the others.\r\n"
    "BASENAME is NODELIST when none is given; the wildcards ? and * widen it.\r\n"
    "In a path the last part is the base name, the rest is the directory: both\r\n"
    "  tidewell C:\\NODES\\NODELIST\r\n"
    "  tidewell C:\\NODES\\\r\n"
    "prune the NODELIST series in C:\\NODES. A directory needs its closing \\; a\r\n"
    "drive alone (tidewell A:) means that drive's current directory.\r\n"
    "\r\n"
    "  --dry-run, -n, /N   report each issue it would delete, and delete nothing\r\n"
    "  --verbose, -v, /V   report each issue it deletes\r\n"
    "  --help, -h, -?, /?  this text\r\n"
    "  --version           the banner alone\r\n"
    "\r\n"
    "Options come first, in any case. Any other word that starts with - or with /\r\n"
    "and holds no further / or \\ is refused: write a base name such as -X as .\\-X\r\n"
    "and a directory such as \\NODES as \\NODES\\.\r\n"
    "\r\n"
    "The manual: tidewell.txt in the release's zip archive (MS-DOS: DOC\\TIDEWELL\\)\r\n";

}  // namespace

std::string Usage() { return std::string(HasDrives() ? kDriveUsage : kSlashUsage); }

bool OnDos() {
  const char* kind = std::getenv("TIDEWELL_RUNNER_KIND");
  return kind != nullptr && std::string_view(kind) == "dos";
}

std::string DosLimitText(DosLimit limit) {
  switch (limit) {
    case DosLimit::kFatNames:
      return "FAT holds upper-case 8.3 names only, so no lower-case or long name can be on "
             "the image";
    case DosLimit::kImageOnly:
      return "the image holds the test's directory only, so no path above it or on the host "
             "reaches the program";
    case DosLimit::kTerminals:
      return "the program writes to a file on the image and its screen is DOSBox's, so no "
             "host terminal reaches it (check-dos.sh compares the screen rows)";
    case DosLimit::kHostOutput:
      return "the program writes to a file on the image, so a full, closed or broken host "
             "stream never reaches it";
  }
  return "";
}

bool FatHoldsName(std::string_view name) {
  constexpr std::string_view kAllowed = kFatNameCharacters;
  const std::size_t dot = name.find('.');
  const auto holds = [&](std::string_view part, std::size_t most) {
    return !part.empty() && part.size() <= most &&
           part.find_first_not_of(kAllowed) == std::string_view::npos;
  };
  // A name without a dot is all stem.
  return holds(name.substr(0, dot), 8) &&
         (dot == std::string_view::npos || holds(name.substr(dot + 1), 3));
}

std::set<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names = ReaddirOrder(dir);
  return {names.begin(), names.end()};
}

bool EntryExists(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string SavedLines(const std::filesystem::path& dir, const std::set<std::string>& kept) {
  std::string lines;
  for (const std::string& name : ReaddirOrder(dir)) {
    if (kept.contains(name)) lines += name + " saved.\r\n";
  }
  return lines;
}

namespace {

// Whether a run under a foreign runner never started the program: the runner (wine) failed
// to start the process, which it does about once in a thousand starts, exiting with 1
// before anything ran. The program itself always writes its banner first, so a run whose
// output was captured and holds nothing at all, with nothing on standard error, is one
// the program never had.
bool RunnerFailedToStart(const RunResult& result, bool outputCaptured) {
  return !ForeignRunner().empty() && outputCaptured && result.exit_code == 1 &&
         result.out.empty() && result.err.empty();
}

// Runs `once` again, at most twice more, while the runner fails to start the program,
// saying so on standard error each time, so that no retry goes unseen.
template <typename Once>
RunResult WithRunnerRetries(bool outputCaptured, Once once) {
  RunResult result = once();
  for (int retry = 1; retry <= 2 && RunnerFailedToStart(result, outputCaptured); ++retry) {
    std::fprintf(stderr,
                 "[ RETRY    ] %s did not start the program (exit status 1, no output); "
                 "retry %d of 2\n",
                 ForeignRunner().c_str(), retry);
    result = once();
  }
  return result;
}

}  // namespace

namespace {

// A drive letter of wine's that leads to a directory for as long as the object lives: a
// link in the wine prefix's dosdevices folder, which wine reads at each start. Under wine,
// a program started in a directory under that one sees itself on that drive.
class WineDrive {
 public:
  explicit WineDrive(const std::filesystem::path& root) {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    std::filesystem::path devices =
        prefix != nullptr && *prefix != '\0'
            ? std::filesystem::path(prefix)
            : std::filesystem::path(home != nullptr ? home : "/") / ".wine";
    devices /= "dosdevices";
    for (char letter = 'm'; letter <= 'y'; ++letter) {
      const std::filesystem::path link = devices / (std::string(1, letter) + ":");
      if (::symlink(std::filesystem::absolute(root).c_str(), link.c_str()) == 0) {
        link_ = link;
        return;
      }
      if (errno != EEXIST) ThrowErrno("symlink " + link.string());
    }
    throw std::runtime_error("no free drive letter in " + devices.string());
  }
  ~WineDrive() { ::unlink(link_.c_str()); }
  WineDrive(const WineDrive&) = delete;
  WineDrive& operator=(const WineDrive&) = delete;

 private:
  std::filesystem::path link_;
};

}  // namespace

RunResult RunWith(const RunOptions& options) {
  const bool captured = options.out.kind == Stream::Kind::kCapture ||
                        options.out.kind == Stream::Kind::kPty ||
                        options.out.kind == Stream::Kind::kNearlyFull;
  return WithRunnerRetries(captured, [&] { return RunOnce(options); });
}

RunResult RunOnce(const RunOptions& options) {
  std::optional<WineDrive> wineDrive;
  if (!options.driveRoot.empty()) {
    if (!HasDrives()) throw std::logic_error("a drive root needs a build for a system with drives");
    if (!OnDos()) wineDrive.emplace(options.driveRoot);
  }
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  std::array<StreamEnds, 3> ends = {OpenStream(options.in, true), OpenStream(options.out, false),
                                    OpenStream(options.err, false)};
  const std::array<const Stream*, 3> streams = {&options.in, &options.out, &options.err};

  pid_t pid = ::fork();
  if (pid < 0) ThrowErrno("fork");
  if (pid == 0) {
    ::setsid();
    for (int fd = 0; fd < 3; ++fd) {
      if (ends[fd].child >= 0) ::dup2(ends[fd].child, fd);
    }
    for (int fd = 0; fd < 3; ++fd) {
      if (streams[fd]->kind == Stream::Kind::kClosed) ::close(fd);
    }
    // The first terminal among output, input and error becomes the controlling one.
    for (int fd : {1, 0, 2}) {
      if (ends[fd].is_pty) {
        ::ioctl(fd, TIOCSCTTY, 0);
        break;
      }
    }
    DefaultSignals();
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    // scripts/dosbox-runner.sh makes this directory the image's root.
    if (!options.driveRoot.empty() && OnDos()) {
      ::setenv("TIDEWELL_RUNNER_DRIVE_ROOT", options.driveRoot.c_str(), 1);
    }
    ExecTidewell(options.cwd, options.args, options.addressSpaceLimit, options.tracer);
  }

  RunResult result;
  std::string ignored_input_side;
  std::vector<Source> sources;
  for (int fd = 0; fd < 3; ++fd) {
    CloseFd(ends[fd].child);
    if (ends[fd].parent < 0) continue;
    std::string* sink = fd == 1 ? &result.out : fd == 2 ? &result.err : &ignored_input_side;
    sources.push_back({ends[fd].parent, sink});
  }
  if (options.out.kind == Stream::Kind::kNearlyFull &&
      WaitUntilFull(ends[1].parent, ends[1].capacity, pid, deadline) && options.whenOutputBlocks) {
    options.whenOutputBlocks();
  }
  if (!DrainUntilEnd(sources, deadline)) {
    result.timed_out = true;
    ::kill(pid, SIGKILL);
  }
  WaitForChild(pid, deadline, result);
  for (StreamEnds& end : ends) CloseFd(end.parent);
  result.out.erase(0, ends[1].filled);
  return result;
}

RunResult RunTidewell(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  options.args = args;
  return RunWith(options);
}

RunResult RunOnPty(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                   int columns) {
  return WithRunnerRetries(true, [&] { return RunOnPtyOnce(cwd, args, columns); });
}

RunResult RunOnPtyOnce(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                       int columns) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) ThrowErrno("forkpty");
  if (pid == 0) {
    // Set the size again on the terminal itself, as a resized window would.
    ::ioctl(STDOUT_FILENO, TIOCSWINSZ, &size);
    RawOutput(STDOUT_FILENO);
    DefaultSignals();
    ExecTidewell(cwd, args);
  }
  RunResult result;
  if (!DrainUntilEnd({{master, &result.out}}, deadline)) {
    result.timed_out = true;
    ::kill(pid, SIGKILL);
  }
  WaitForChild(pid, deadline, result);
  CloseFd(master);
  return result;
}

std::string Describe(const RunResult& result) {
  std::ostringstream text;
  text << "exit status " << result.exit_code << ", signal " << result.term_signal
       << (result.timed_out ? ", timed out" : "") << ", stderr \"" << result.err << "\"";
  return text.str();
}

}  // namespace tidewell::e2e
