// Helpers for the end-to-end tests: temporary directories, fixture files with chosen
// dates, and runs of the built tidewell binary with its output captured byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tidewell_version.h"

namespace tidewell::e2e {

// The program that runs the binary under test, from TIDEWELL_RUNNER (for instance wine for
// a Windows build); empty when the binary runs natively.
std::string ForeignRunner();

// Skips a case that only a POSIX build can pass (FIFOs, symbolic links, names that differ
// only in case, terminals) when the binary runs under a foreign runner.
#define TIDEWELL_SKIP_UNLESS_POSIX()                                                             \
  do {                                                                                           \
    if (!::tidewell::e2e::ForeignRunner().empty())                                               \
      GTEST_SKIP() << "needs a POSIX build; running under " << ::tidewell::e2e::ForeignRunner(); \
  } while (false)

// Skips a case about the Windows build's own path syntax and code pages unless the binary
// runs under a foreign runner that is not DOSBox (a POSIX build reads the same text
// differently, and the MS-DOS build has no long names or code-page conversion).
#define TIDEWELL_SKIP_UNLESS_WINDOWS()                                        \
  do {                                                                        \
    if (::tidewell::e2e::ForeignRunner().empty() || ::tidewell::e2e::OnDos()) \
      GTEST_SKIP() << "needs the Windows build's paths";                      \
  } while (false)

// True when the binary is a build for a system with drives (the Windows build under wine,
// the MS-DOS build in DOSBox): a run can then be given a drive root of its own
// (RunOptions::driveRoot).
bool HasDrives();

// True when the binary is the MS-DOS build, run in DOSBox on a FAT image of the test's
// directory by scripts/dosbox-runner.sh: TIDEWELL_RUNNER_KIND is "dos".
bool OnDos();

// What a run in DOSBox cannot show by design. Each case that meets one of these says
// which, with TIDEWELL_SKIP_ON_DOS; the text of each is in DosLimitText.
enum class DosLimit {
  kFatNames,    // FAT names are upper-case 8.3 only
  kImageOnly,   // the image holds the test's directory only
  kTerminals,   // the program writes to a file on the image; its screen is DOSBox's
  kHostOutput,  // a full, closed or broken host stream never reaches the program
};
std::string DosLimitText(DosLimit limit);

// True when FAT holds the name as written: one to eight characters, optionally a dot and
// one to three more, no lower-case letter and none that DOS refuses in a name.
bool FatHoldsName(std::string_view name);

// Skips a case that cannot hold in DOSBox for the given reason.
#define TIDEWELL_SKIP_ON_DOS(limit)                                                               \
  do {                                                                                            \
    if (::tidewell::e2e::OnDos())                                                                 \
      GTEST_SKIP() << "not on MS-DOS: " << ::tidewell::e2e::DosLimitText(::tidewell::e2e::limit); \
  } while (false)

// The banner line and the empty line after it, as every run starts.
inline constexpr std::string_view kBanner = "Tidewell " TIDEWELL_SHORT_VERSION
                                            "  Copyright (c) 2026 the Tidewell developers\r\n"
                                            "\r\n";

// The usage text of the build under test, CR LF ending each line: that of a build with
// drives (Windows, MS-DOS) or that of a build whose only separator is "/".
std::string Usage();

// What follows the banner when nothing matches the base name.
inline constexpr std::string_view kNoFiles =
    "\r\n"
    "              ** No Files **\r\n"
    "\r\n";

// The failure report for a refused deletion (code 75 at mark 1090).
inline constexpr std::string_view kReport75At1090 =
    "\r\n"
    "               Unexpected Error  75  at  1090 \r\n"
    "\r\n";

// The failure report for an overflowing suffix (code 6 at mark 0).
inline constexpr std::string_view kReport6At0 =
    "\r\n"
    "               Unexpected Error  6  at  0 \r\n"
    "\r\n";

// The line after a failure report that explains a deletion refused by the read-only rule.
inline std::string ReadOnlyExplained(std::string_view name) {
  return std::string(name) +
         " was not deleted: it is read-only, or no ordinary file; nothing after it was "
         "handled.\r\n";
}

// The line after a failure report that explains a deletion of a file gone or replaced.
inline std::string GoneExplained(std::string_view name) {
  return std::string(name) +
         " was not deleted: it is gone or is no longer the file that was dated; nothing after "
         "it was handled.\r\n";
}

// The line after a failure report that explains an overflowing suffix.
inline std::string OverflowExplained(std::string_view name) {
  return "The suffix of " + std::string(name) +
         " could not be read: it is a number too large; nothing was deleted.\r\n";
}

// A calendar day and time of day, read as local time.
struct Date {
  int year;
  int month;
  int day;
  int hour = 12;
  int minute = 0;
};

// Seconds since the epoch of a local date and time (mktime, daylight saving decided by it).
std::time_t LocalTime(const Date& date);

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path.
  const std::filesystem::path& path() const { return path_; }
  // The path of an entry in the directory.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Creates a regular file holding a few bytes, last written on the given local date.
void MakeFile(const std::filesystem::path& path, const Date& date);
// One file of a fixture and its last-write date.
struct DatedFile {
  std::string name;
  Date date;
};
// The contents of a file, "" when there is none.
std::string Contents(const std::filesystem::path& path);
// Thrown when the file system cannot hold a last-write time asked for (some cannot
// store dates past 2038), so that a test can be skipped rather than give a false result.
struct DateNotHeld : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sets the last-write time of a file (through a symbolic link, to its target) and checks
// that the file system kept it; throws DateNotHeld if it did not.
void SetDate(const std::filesystem::path& path, const Date& date);
// Sets the last-write time of a symbolic link itself, leaving its target alone.
void SetLinkDate(const std::filesystem::path& link, const Date& date);
// Clears every write permission bit of a file.
void MakeReadOnly(const std::filesystem::path& path);
// Creates a symbolic link at link that points to target (taken as written).
void MakeSymlink(const std::string& target, const std::filesystem::path& link);
// Creates a named pipe, last written on the given local date.
void MakeFifo(const std::filesystem::path& path, const Date& date);
// Creates a directory, last written on the given local date.
void MakeSubdir(const std::filesystem::path& path, const Date& date);

// The names a directory holds, "." and ".." left out, in the order the program under test
// lists them: readdir's order natively, sorted by name under a Windows runner and in
// DOSBox (whose runner copies the files onto the image in the order of their names, which
// becomes the FAT directory's order).
std::vector<std::string> ReaddirOrder(const std::filesystem::path& dir);
// The names a directory holds, "." and ".." left out.
std::set<std::string> Entries(const std::filesystem::path& dir);
// True when an entry of that path exists (a dangling symbolic link counts).
bool EntryExists(const std::filesystem::path& path);

// The lines "NAME saved." for each of the kept names, in the directory's readdir order.
std::string SavedLines(const std::filesystem::path& dir, const std::set<std::string>& kept);

// What one of the child's standard streams is connected to.
struct Stream {
  enum class Kind {
    kDevNull,     // /dev/null
    kCapture,     // a pipe the test reads to its end
    kPty,         // a pseudo-terminal of the given width; what reaches it is captured
    kDevFull,     // /dev/full: every write fails with "no space"
    kClosed,      // the descriptor is closed
    kBrokenPipe,  // a pipe whose read end was closed before the child started
    kNearlyFull,  // a captured pipe filled beforehand up to `room` free bytes
  };
  Kind kind = Kind::kDevNull;
  int columns = 0;
  std::size_t room = 0;

  static Stream DevNull() { return {Kind::kDevNull, 0}; }
  static Stream Capture() { return {Kind::kCapture, 0}; }
  static Stream Pty(int columns) { return {Kind::kPty, columns}; }
  static Stream DevFull() { return {Kind::kDevFull, 0}; }
  static Stream Closed() { return {Kind::kClosed, 0}; }
  static Stream BrokenPipe() { return {Kind::kBrokenPipe, 0}; }
  // Output that takes `room` bytes and then blocks the child's next write until the test
  // reads: a point at which the test can act while the child waits.
  static Stream NearlyFull(std::size_t room) { return {Kind::kNearlyFull, 0, room}; }
};

// How to run the binary.
struct RunOptions {
  std::vector<std::string> args;
  std::filesystem::path cwd;
  Stream in = Stream::DevNull();
  Stream out = Stream::Capture();
  Stream err = Stream::Capture();
  // Variables set (name, value) in the child's environment before it starts.
  std::vector<std::pair<std::string, std::string>> env;
  // How long the run may take before it is killed: long enough for a large directory in
  // DOSBox on a slow machine, where each look-up by name reads the directory from its start.
  std::chrono::seconds timeout{240};
  // The most address space the child may use, in bytes; 0 for no limit of the test's own.
  std::size_t addressSpaceLimit = 0;
  // A directory holding cwd that the program is to see as the root of its current drive
  // (only where HasDrives()): under wine a drive letter of the run's own leads there, in
  // DOSBox it becomes the image's root. Empty: the program sees the usual root.
  std::filesystem::path driveRoot;
  // With standard output NearlyFull: runs once the child has filled the pipe and sleeps
  // in its next write; then the output is read as usual (without the filling).
  std::function<void()> whenOutputBlocks;
  // A program and its arguments that run the native binary (strace with a fault to
  // inject, say), given the binary's path and then its arguments; empty to run it alone.
  std::vector<std::string> tracer;
};

// What a run gave.
struct RunResult {
  std::string out;         // bytes that reached standard output (pipe or pseudo-terminal)
  std::string err;         // bytes that reached standard error
  int exit_code = -1;      // the exit status, -1 when the child did not exit normally
  int term_signal = 0;     // the signal that ended the child, 0 when it exited
  bool timed_out = false;  // the child was killed after the timeout
};

// Runs the binary as the options say and waits for it to end. Under a foreign runner, a
// start that the runner itself failed is retried (and said so on standard error).
RunResult RunWith(const RunOptions& options);
// One run as the options say, never retried.
RunResult RunOnce(const RunOptions& options);

// Runs the binary in cwd with the given arguments: standard input from /dev/null,
// standard output and standard error captured through pipes.
RunResult RunTidewell(const std::filesystem::path& cwd, const std::vector<std::string>& args = {});

// Runs the binary in cwd on a fresh pseudo-terminal of the given width (standard input,
// output and error all on it, as in an interactive session), with the terminal's output
// processing switched off so the captured bytes are exactly the ones the program wrote.
RunResult RunOnPty(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                   int columns);
// One run on a pseudo-terminal, never retried.
RunResult RunOnPtyOnce(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                       int columns);

// A one-line account of a run (status, signal, timeout, standard error) for failure messages.
std::string Describe(const RunResult& result);

// A test with a fresh temporary directory of its own.
class E2eTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Seconds since the epoch of a UTC date and time.
inline std::time_t Utc(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

}  // namespace tidewell::e2e
