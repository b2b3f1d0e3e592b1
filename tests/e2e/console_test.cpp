// Output on a terminal and the line width: the screen when standard output is a terminal,
// the byte stream otherwise, each with the width of the terminal the program runs in.
// The same runs are checked at several widths, where the fit rule and the print zones
// decide where lines break.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "run_helpers.h"
#include "screen_rows.h"

namespace tidewell::e2e {
namespace {

enum class Scenario {
  kTypical,   // NODELIST.123 (1 May) and NODELIST.130 (8 May): one kept line
  kNoFiles,   // an empty directory
  kReadOnly,  // NODELIST.123 read-only and older than NODELIST.130: failure 75 at 1090
  kOverflow,  // NODELIST.1E9 alone: failure 6 at 0
};

// Fills the directory for a scenario; returns what the run writes before the part that
// the width decides (the kept line that precedes a refused deletion, if the directory
// yields the kept issue first) and the exit status the run ends with.
std::pair<std::string, int> Prepare(const TempDir& dir, Scenario scenario) {
  switch (scenario) {
    case Scenario::kTypical:
      MakeFile(dir / "NODELIST.123", {2024, 5, 1});
      MakeFile(dir / "NODELIST.130", {2024, 5, 8});
      return {"", 0};
    case Scenario::kNoFiles:
      return {"", 0};
    case Scenario::kReadOnly: {
      MakeFile(dir / "NODELIST.123", {2024, 5, 1});
      MakeReadOnly(dir / "NODELIST.123");
      MakeFile(dir / "NODELIST.130", {2024, 5, 8});
      const std::vector<std::string> order = ReaddirOrder(dir.path());
      const bool kept_first = std::find(order.begin(), order.end(), "NODELIST.130") <
                              std::find(order.begin(), order.end(), "NODELIST.123");
      return {kept_first ? "NODELIST.130 saved.\r\n" : "", 1};
    }
    case Scenario::kOverflow:
      MakeFile(dir / "NODELIST.1E9", {2024, 5, 8});
      return {"", 1};
  }
  return {"", -1};
}

constexpr std::string_view kReport75Split =
    "\r\n"
    "               Unexpected Error  75  at \r\n"
    " 1090 \r\n"
    "\r\n";
constexpr std::string_view kReport6Split =
    "\r\n"
    "               Unexpected Error  6  at \r\n"
    " 0 \r\n"
    "\r\n";
// The reports of the two failing scenarios, each followed by its explanation line, which the
// writer puts out whole at the start of a line (on a terminal, carried on to further rows).
const std::string kReadOnlyEnd = std::string(kReport75At1090) + ReadOnlyExplained("NODELIST.123");
const std::string kReadOnlySplitEnd =
    std::string(kReport75Split) + ReadOnlyExplained("NODELIST.123");
const std::string kOverflowEnd = std::string(kReport6At0) + OverflowExplained("NODELIST.1E9");
const std::string kOverflowSplitEnd =
    std::string(kReport6Split) + OverflowExplained("NODELIST.1E9");
// A zone advance whose next zone does not fit writes nothing at the start of a line.
constexpr std::string_view kNoFilesUnindented =
    "\r\n"
    "** No Files **\r\n"
    "\r\n";

struct ScreenCase {
  std::string label;
  int columns;
  Scenario scenario;
  std::string_view after_banner;
};

// Names the case in failure messages.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.label; }

// Input and output are both on the terminal here, so these runs also show that a
// reported failure ends the run at once, with no key prompt.
class ScreenTest : public E2eTest, public ::testing::WithParamInterface<ScreenCase> {};

// The rows on the terminal are those of the character stream of the lines, shown on a
// terminal of that width: a character that falls beyond the last column goes to the next
// row, and a line of exactly the width takes one row.
TEST_P(ScreenTest, TerminalGetsTheLinesForItsWidth) {
  TIDEWELL_SKIP_ON_DOS(DosLimit::kTerminals);
  const ScreenCase& c = GetParam();
  const auto [prefix, status] = Prepare(dir_, c.scenario);

  RunResult run = RunOnPty(dir_.path(), {}, c.columns);

  const std::string lines = std::string(kBanner) + prefix + std::string(c.after_banner);
  EXPECT_EQ(ScreenRows(run.out, c.columns), ScreenRows(lines, c.columns)) << run.out;
  EXPECT_EQ(run.exit_code, status) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ScreenTest,
    ::testing::Values(
        ScreenCase{"Typical80", 80, Scenario::kTypical, "NODELIST.130 saved.\r\n"},
        ScreenCase{"NoFiles80", 80, Scenario::kNoFiles, kNoFiles},
        ScreenCase{"ReadOnly80", 80, Scenario::kReadOnly, kReadOnlyEnd},
        ScreenCase{"Overflow80", 80, Scenario::kOverflow, kOverflowEnd},
        // " at " ends exactly at column 40, so the six-character mark starts a new line.
        ScreenCase{"ReadOnly40", 40, Scenario::kReadOnly, kReadOnlySplitEnd},
        ScreenCase{"NoFiles40", 40, Scenario::kNoFiles, kNoFiles},
        // The 42-character report line fits in 42 columns, not in 41.
        ScreenCase{"Overflow42", 42, Scenario::kOverflow, kOverflowEnd},
        ScreenCase{"Overflow41", 41, Scenario::kOverflow, kOverflowSplitEnd},
        // The second print zone must fit whole: 14 + 14 columns.
        ScreenCase{"NoFiles28", 28, Scenario::kNoFiles, kNoFiles},
        ScreenCase{"NoFiles27", 27, Scenario::kNoFiles, kNoFilesUnindented},
        // The 12-character name wraps on the screen to column 2 of the next row, where
        // " saved." still fits: no line end is added.
        ScreenCase{"Typical10", 10, Scenario::kTypical, "NODELIST.130 saved.\r\n"}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.label; });

// The terminal model the screen cases compare by.
TEST(ScreenRowsTest, FollowsTheTerminalsRules) {
  const struct {
    std::string_view bytes;
    int columns;
    std::vector<std::string> rows;
  } cases[] = {
      {"abc\r\ndef\r\n", 10, {"abc", "def"}},
      // A line of exactly the width and its line end: one row. One more character wraps.
      {"12345\r\nx", 5, {"12345", "x"}},
      {"123456\r\nx", 5, {"12345", "6", "x"}},
      {"\r\n\r\nx  \r\n\r\n", 5, {"", "", "x"}},
      // Cursor position, erase to the end of the line, hidden cursor, a title.
      {"\x1b[?25lhello\x1b[1;2Hx\x1b[K\x1b]0;title\a\x1b[2;3Hy\x1b[?25h", 10, {"hx", "  y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenRows(c.bytes, c.columns), c.rows) << c.bytes;
  }
}

// Runs whose standard output is a pipe (or, in one row, a terminal of its own) while
// other standard streams sit on terminals of other widths.
struct StreamCase {
  std::string label;
  Stream in;
  Stream out;
  Stream err;
  std::vector<std::pair<std::string, std::string>> env;
  Scenario scenario;
  std::string_view after_banner;
  // Under wine a console that only standard input reaches has wine's own width, not the
  // terminal's.
  bool posixOnly = false;
};

// Names the case in failure messages.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

class StreamWidthTest : public E2eTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamWidthTest, WidthComesFromTheRightTerminal) {
  const StreamCase& c = GetParam();
  if (c.posixOnly) TIDEWELL_SKIP_UNLESS_POSIX();
  for (const Stream* stream : {&c.in, &c.out, &c.err}) {
    if (stream->kind == Stream::Kind::kPty) TIDEWELL_SKIP_ON_DOS(DosLimit::kTerminals);
  }
  const auto [prefix, status] = Prepare(dir_, c.scenario);
  RunOptions options;
  options.cwd = dir_.path();
  options.in = c.in;
  options.out = c.out;
  options.err = c.err;
  options.env = c.env;

  RunResult run = RunWith(options);

  const std::string lines = std::string(kBanner) + prefix + std::string(c.after_banner);
  if (c.out.kind == Stream::Kind::kPty) {
    // Output on a terminal is compared by the rows it shows.
    EXPECT_EQ(ScreenRows(run.out, c.out.columns), ScreenRows(lines, c.out.columns)) << run.out;
  } else {
    EXPECT_EQ(run.out, lines);
  }
  EXPECT_EQ(run.exit_code, status) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, StreamWidthTest,
    ::testing::Values(StreamCase{"ErrorTerminal40",
                                 Stream::DevNull(),
                                 Stream::Capture(),
                                 Stream::Pty(40),
                                 {},
                                 Scenario::kReadOnly,
                                 kReadOnlySplitEnd},
                      StreamCase{"InputTerminal40",
                                 Stream::Pty(40),
                                 Stream::Capture(),
                                 Stream::Capture(),
                                 {},
                                 Scenario::kReadOnly,
                                 kReadOnlySplitEnd,
                                 true},
                      StreamCase{"ErrorTerminalBeforeInputTerminal",
                                 Stream::Pty(40),
                                 Stream::Capture(),
                                 Stream::Pty(80),
                                 {},
                                 Scenario::kReadOnly,
                                 kReadOnlyEnd},
                      StreamCase{"OutputTerminalBeforeErrorTerminal",
                                 Stream::DevNull(),
                                 Stream::Pty(80),
                                 Stream::Pty(40),
                                 {},
                                 Scenario::kReadOnly,
                                 kReadOnlyEnd},
                      StreamCase{"NoTerminalIs80",
                                 Stream::DevNull(),
                                 Stream::Capture(),
                                 Stream::Capture(),
                                 {},
                                 Scenario::kReadOnly,
                                 kReadOnlyEnd},
                      // The environment plays no part in the width.
                      StreamCase{"ColumnsVariableIgnored",
                                 Stream::DevNull(),
                                 Stream::Capture(),
                                 Stream::Capture(),
                                 {{"COLUMNS", "40"}},
                                 Scenario::kReadOnly,
                                 kReadOnlyEnd},
                      StreamCase{"NoFilesOnStream27",
                                 Stream::DevNull(),
                                 Stream::Capture(),
                                 Stream::Pty(27),
                                 {},
                                 Scenario::kNoFiles,
                                 kNoFilesUnindented},
                      // On the stream nothing wraps: after the 12-character name the column is past
                      // the width, so " saved." is put on a line of its own.
                      StreamCase{"TypicalOnStream10",
                                 Stream::DevNull(),
                                 Stream::Capture(),
                                 Stream::Pty(10),
                                 {},
                                 Scenario::kTypical,
                                 "NODELIST.130\r\n saved.\r\n"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.label; });

}  // namespace
}  // namespace tidewell::e2e
