// The dry run: the whole run, with a line "NAME would be deleted." where the keeper would
// delete, and no file deleted; failures as in a real run.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

struct DryRunCase {
  std::string label;
  std::vector<std::string> args;
  std::vector<DatedFile> files;
  std::set<std::string> kept;       // reported as saved
  std::set<std::string> condemned;  // reported as what a real run would delete
  std::string report;               // what follows the banner instead of the lines, or empty
  int status = 0;                   // the exit status
};

// Names the case in failure messages.
void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.label; }

class DryRunTest : public E2eTest, public ::testing::WithParamInterface<DryRunCase> {};

TEST_P(DryRunTest, ReportsWhatWouldBeDeletedAndDeletesNothing) {
  const DryRunCase& c = GetParam();
  for (const DatedFile& file : c.files) MakeFile(dir_ / file.name, file.date);
  const std::set<std::string> before = Entries(dir_.path());
  // The lines come in the order the directory lists the issues.
  std::string expected(kBanner);
  if (c.report.empty()) {
    for (const std::string& name : ReaddirOrder(dir_.path())) {
      if (c.kept.contains(name)) expected += name + " saved.\r\n";
      if (c.condemned.contains(name)) expected += name + " would be deleted.\r\n";
    }
  } else {
    expected += c.report;
  }

  RunResult run = RunTidewell(dir_.path(), c.args);

  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exit_code, c.status) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DryRunTest,
    ::testing::Values(DryRunCase{"Typical",
                                 {"--dry-run"},
                                 {{"NODELIST.123", {2024, 5, 1}},
                                  {"NODELIST.130", {2024, 5, 8}},
                                  {"NODELIST.ZIP", {2024, 5, 9}},
                                  {"NODEDIFF.123", {2024, 5, 1}}},
                                 {"NODELIST.130"},
                                 {"NODELIST.123"},
                                 {}},
                      // The word's case aside, and the rest of the tail is the base name.
                      DryRunCase{"ShortWordAndBaseName",
                                 {"-N", "nodediff"},
                                 {{"NODELIST.123", {2024, 5, 1}},
                                  {"NODEDIFF.123", {2024, 5, 1}},
                                  {"NODEDIFF.130", {2024, 5, 8}}},
                                 {"NODEDIFF.130"},
                                 {"NODEDIFF.123"},
                                 {}},
                      // Every numbered file competes, in every series; suffixes that read as
                      // numbers (1ST, 1UP) make issues of files a user would not call issues.
                      DryRunCase{"WildcardAcrossSeries",
                                 {"--dry-run", "*"},
                                 {{"NODELIST.123", {2024, 5, 1}},
                                  {"NODELIST.130", {2024, 5, 8}},
                                  {"NODEDIFF.130", {2024, 5, 2}},
                                  {"README.1ST", {2023, 1, 1}},
                                  {"GAME.1UP", {2023, 6, 1}},
                                  {"NOTES.TXT", {2020, 1, 1}},
                                  {"2023", {2020, 1, 1}}},
                                 {"NODELIST.130"},
                                 {"NODELIST.123", "NODEDIFF.130", "README.1ST", "GAME.1UP"},
                                 {}},
                      // Every issue of the newest day is kept, at any hour.
                      DryRunCase{"Tie",
                                 {"-n"},
                                 {{"NODELIST.200", {2024, 5, 8, 1}},
                                  {"NODELIST.100", {2024, 5, 1}},
                                  {"NODELIST.150", {2024, 5, 8, 23}},
                                  {"NODELIST.120", {2024, 5, 7, 23, 59}}},
                                 {"NODELIST.200", "NODELIST.150"},
                                 {"NODELIST.100", "NODELIST.120"},
                                 {}},
                      // A suffix too large stops the scan with 6 at 0, before the keeper, as in a
                      // real run, wherever the directory lists it.
                      DryRunCase{"FailureSixMidScan",
                                 {"--dry-run"},
                                 {{"NODELIST.100", {2024, 5, 1}},
                                  {"NODELIST.1E9", {2024, 5, 2}},
                                  {"NODELIST.200", {2024, 5, 8}}},
                                 {},
                                 {},
                                 std::string(kReport6At0) + OverflowExplained("NODELIST.1E9"),
                                 1},
                      DryRunCase{"NoFiles",
                                 {"--dry-run", "nodediff"},
                                 {{"NODELIST.100", {2024, 5, 1}}},
                                 {},
                                 {},
                                 std::string(kNoFiles)}),
    [](const ::testing::TestParamInfo<DryRunCase>& info) { return info.param.label; });

// The names deleted in a directory while `action` runs, in the order they went, as the
// kernel reports them. Where a deletion removes the file under its private name
// (".NAME.tidewell-PID"), it is the deletion of NAME.
std::vector<std::string> DeletionsDuring(const std::filesystem::path& dir,
                                         const std::function<void()>& action) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::runtime_error("inotify_init1 failed");
  if (::inotify_add_watch(fd, dir.c_str(), IN_DELETE) < 0) {
    ::close(fd);
    throw std::runtime_error("inotify_add_watch failed on " + dir.string());
  }
  action();
  std::vector<std::string> names;
  alignas(inotify_event) std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if (event->len > 0) {
        std::string name = event->name;
        const std::size_t tag = name.rfind(".tidewell-");
        if (name.starts_with('.') && tag != std::string::npos) name = name.substr(1, tag - 1);
        names.push_back(name);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(fd);
  return names;
}

// The names of a dry run's "would be deleted." lines, in order.
std::vector<std::string> Condemned(const std::string& out) {
  constexpr std::string_view kLineEnd = " would be deleted.\r\n";
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find("\r\n", start) + 2;
    const std::string_view line(out.data() + start, end - start);
    if (line.ends_with(kLineEnd)) names.emplace_back(line.substr(0, line.size() - kLineEnd.size()));
    start = end;
  }
  return names;
}

// What the dry run lists is exactly what the real run then deletes, in the same order,
// and its saved lines are the real run's.
TEST_F(E2eTest, DryRunListsWhatTheRealRunThenDeletesInItsOrder) {
  for (const char* name : {"NODELIST.101", "NODELIST.102", "NODELIST.103", "NODEDIFF.101",
                           "NODEDIFF.102", "README.1ST", "GAME.1UP", "A.001", "Z.999"}) {
    MakeFile(dir_ / name, {2024, 4, 1 + static_cast<int>(std::string_view(name).size())});
  }
  MakeFile(dir_ / "NODELIST.200", {2024, 5, 8});
  MakeFile(dir_ / "NODEDIFF.200", {2024, 5, 8});
  const std::set<std::string> before = Entries(dir_.path());

  RunResult dry = RunTidewell(dir_.path(), {"--dry-run", "*"});
  ASSERT_EQ(dry.exit_code, 0) << Describe(dry);
  ASSERT_EQ(Entries(dir_.path()), before);
  const std::vector<std::string> listed = Condemned(dry.out);
  EXPECT_EQ(listed.size(), before.size() - 2);

  RunResult real;
  const std::vector<std::string> deleted =
      DeletionsDuring(dir_.path(), [&] { real = RunTidewell(dir_.path(), {"*"}); });
  EXPECT_EQ(real.exit_code, 0) << Describe(real);
  EXPECT_EQ(deleted, listed);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODELIST.200", "NODEDIFF.200"}));
  // Without its "would be deleted." lines the dry run's output is the real run's.
  std::string saved = dry.out;
  for (const std::string& name : listed) {
    const std::string line = name + " would be deleted.\r\n";
    saved.erase(saved.find(line), line.size());
  }
  EXPECT_EQ(saved, real.out);
}

}  // namespace
}  // namespace tidewell::e2e
