// Every system call the Linux build makes after its start, failing with each error it can
// return, at each of its first few calls (injected with strace): whatever fails, no issue of
// the newest day is lost, and the run either prunes in full, or stops with a failure report
// and a non-zero status, or passes over what the error says is gone.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_helpers.h"
#include "traced_runs.h"

namespace tidewell::e2e {
namespace {

namespace fs = std::filesystem;

// The zone of the sweep's runs: in Auckland (UTC+13 in March) 00:30 and 23:30 of 5 March
// 2024 are one local day and two UTC days, so a run that dates in UTC without a word loses
// an issue of the newest day. Without the zone's file, the runs date in UTC.
const char* const kZoneFile = "/usr/share/zoneinfo/Pacific/Auckland";
bool Zoned() { return fs::exists(kZoneFile); }

// The newest day's issues of the sweep's directory.
std::set<std::string> Newest() {
  if (Zoned()) return {"NODELIST.300", "NODELIST.301"};
  return {"NODELIST.301"};
}

// Two older issues, then two written at 00:30 and 23:30 of 5 March 2024 in Auckland; false
// when they could not be dated.
bool MakeSweepIssues(const fs::path& dir) {
  const std::pair<const char*, std::time_t> issues[] = {
      {"NODELIST.100", Utc(2024, 2, 1, 0, 0)},
      {"NODELIST.200", Utc(2024, 2, 20, 0, 0)},
      {"NODELIST.300", Utc(2024, 3, 4, 11, 30)},
      {"NODELIST.301", Utc(2024, 3, 5, 10, 30)},
  };
  for (const auto& [name, seconds] : issues) {
    MakeFile(dir / name, {2024, 1, 1});
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (utimensat(AT_FDCWD, (dir / name).c_str(), times, 0) != 0) return false;
  }
  return true;
}

// The errors injected, by name.
const char* const kErrors[] = {"EIO",    "ENOMEM", "EACCES",    "EPERM",       "ENOENT",
                               "ESTALE", "EINTR",  "EOVERFLOW", "ENOSPC",      "EROFS",
                               "EBUSY",  "ENOSYS", "ELOOP",     "ENAMETOOLONG"};

// How many of each system call's first calls after the start are failed.
constexpr int kCallsPerSystemCall = 3;

// One injection: the system call, the error, and the call's number counted from the
// process's start, as strace counts.
struct Injection {
  std::string call;
  std::string error;
  int when;
  int after;  // the call's number counted from the end of the start
};

// The system calls of a clean run after its start (from the banner's first write on), each
// with the number of its calls before then and after.
std::map<std::string, std::pair<int, int>> CallsAfterStart(const fs::path& trace) {
  std::map<std::string, std::pair<int, int>> calls;
  std::ifstream in(trace);
  std::string line;
  bool started = false;
  while (std::getline(in, line)) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0) continue;
    const std::string name = line.substr(0, paren);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    if (!started && line.rfind("write(1,", 0) == 0) started = true;
    auto& [before, after] = calls[name];
    (started ? after : before) += 1;
  }
  for (auto it = calls.begin(); it != calls.end();) {
    it = it->second.second == 0 || it->first == "exit_group" ? calls.erase(it) : std::next(it);
  }
  return calls;
}

// Whether `error`, failing `call`, says that what the run looked for is not there: an entry
// gone, or (for an open of the directory) a path that leads to no directory.
bool SaysGone(const std::string& call, const std::string& error) {
  if (error == "ENOENT" || error == "ENOTDIR") return true;
  return call == "openat" && (error == "ELOOP" || error == "ENAMETOOLONG");
}

TEST(FaultSweepTest, NoFailingSystemCallLosesTheNewestIssueOrEndsAsASuccess) {
  TIDEWELL_SKIP_UNLESS_POSIX();
  TIDEWELL_SKIP_WHEN_SANITIZED();
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  // The C locale reads no file.
  const std::set<std::string> kNewest = Newest();
  const std::vector<std::pair<std::string, std::string>> env = {
      {"TZ", Zoned() ? "Pacific/Auckland" : "UTC0"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
      {"LC_ALL", "C"}};

  // A clean run, traced, gives the calls and how many of each come before the start.
  TempDir clean;
  const fs::path issues = clean / "issues";
  fs::create_directory(issues);
  ASSERT_TRUE(MakeSweepIssues(issues));
  const fs::path trace = clean / "trace.txt";
  RunOptions options;
  options.cwd = issues;
  options.env = env;
  options.tracer = {"strace", "-qq", "-o", trace.string()};
  const RunResult first = RunWith(options);
  ASSERT_EQ(first.exit_code, 0) << Describe(first);
  ASSERT_EQ(Entries(issues), kNewest);
  const auto calls = CallsAfterStart(trace);
  ASSERT_TRUE(calls.count("statx") == 1 || calls.count("newfstatat") == 1);
  ASSERT_EQ(calls.count("unlinkat"), 1u);

  std::vector<Injection> injections;
  for (const auto& [call, counts] : calls) {
    for (int i = 1; i <= std::min(counts.second, kCallsPerSystemCall); ++i) {
      for (const char* error : kErrors) injections.push_back({call, error, counts.first + i, i});
    }
  }

  std::ostringstream swept;
  for (const auto& [call, counts] : calls) swept << " " << call << "(" << counts.second << ")";
  std::printf("%zu injections over the calls after the start (each with its count):%s\n",
              injections.size(), swept.str().c_str());

  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> faults;
  const auto work = [&] {
    while (true) {
      const std::size_t at = next++;
      if (at >= injections.size()) return;
      const Injection& injection = injections[at];
      TempDir dir;
      if (!MakeSweepIssues(dir.path())) {
        const std::lock_guard<std::mutex> lock(mutex);
        faults.push_back("could not make the issues in " + dir.path().string());
        continue;
      }
      RunOptions run;
      run.cwd = dir.path();
      run.env = env;
      run.timeout = std::chrono::seconds(60);
      run.tracer = {"strace",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=" + injection.call,
                    "-e",
                    "inject=" + injection.call + ":error=" + injection.error +
                        ":when=" + std::to_string(injection.when)};
      const RunResult result = RunOnce(run);
      const std::set<std::string> left = Entries(dir.path());
      std::ostringstream fault;
      const bool newestKept =
          std::includes(left.begin(), left.end(), kNewest.begin(), kNewest.end());
      // A directory the system says is not there is reported by its own line, exit 1.
      const bool missingDirectory = result.out.find(" does not exist.\r\n") != std::string::npos;
      const bool reported = result.out.find("Unexpected Error") != std::string::npos ||
                            result.out.find(" in line ") != std::string::npos ||
                            (missingDirectory && SaysGone(injection.call, injection.error));
      if (!newestKept) {
        fault << "lost an issue of the newest day";
      } else if (result.timed_out || result.term_signal != 0) {
        fault << "did not end by itself";
      } else if (result.exit_code == 0 && left != kNewest &&
                 !SaysGone(injection.call, injection.error)) {
        fault << "left an older issue with exit status 0";
      } else if (result.exit_code != 0 && !reported) {
        fault << "failed without a report";
      } else if (result.exit_code == 0 && reported) {
        fault << "reported a failure with exit status 0";
      }
      if (!fault.str().empty()) {
        fault << ": " << injection.call << " failing with " << injection.error << " at its call "
              << injection.after << " after the start; " << Describe(result) << "; output \""
              << result.out << "\"";
        const std::lock_guard<std::mutex> lock(mutex);
        faults.push_back(fault.str());
      }
    }
  };
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  EXPECT_GE(injections.size(), 14u * 5);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace tidewell::e2e
