// Which matching names count as numbered issues: the three characters after the first
// "." must read as a number that rounds to 1 or more.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

enum class Outcome {
  kCandidate,   // takes part in the newest-date choice
  kPassedOver,  // neither recorded, nor deleted, nor reported
  kOverflow,    // ends the run with failure 6 before anything is deleted
};

struct NameCase {
  std::string name;
  Outcome outcome;
};

// Names the case in failure messages.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class CandidateNameTest : public E2eTest, public ::testing::WithParamInterface<NameCase> {};

// The name under test is the newest file; an older issue NODELIST.900 stands beside it.
// A candidate is then kept and reported and the older issue deleted; a passed-over name
// leaves NODELIST.900 as the only candidate.
TEST_P(CandidateNameTest, NameDecidesWhetherTheEntryTakesPart) {
  const NameCase& c = GetParam();
  RunOptions options;
  options.cwd = dir_.path();
  // A name that is no UTF-8 cannot be handed over to a Windows program under a runner; on
  // POSIX it is read in a single-byte locale, where such a byte is a character of its own.
  for (const char ch : c.name) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      TIDEWELL_SKIP_UNLESS_POSIX();
      options.env = {{"LC_ALL", "C"}};
    }
  }
  if (!FatHoldsName(c.name)) TIDEWELL_SKIP_ON_DOS(DosLimit::kFatNames);
  MakeFile(dir_ / c.name, {2024, 5, 8});
  MakeFile(dir_ / "NODELIST.900", {2024, 5, 1});

  RunResult run = RunWith(options);

  switch (c.outcome) {
    case Outcome::kCandidate:
      EXPECT_EQ(run.out, std::string(kBanner) + c.name + " saved.\r\n");
      EXPECT_EQ(run.exit_code, 0) << Describe(run);
      EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{c.name}));
      break;
    case Outcome::kPassedOver:
      EXPECT_EQ(run.out, std::string(kBanner) + "NODELIST.900 saved.\r\n");
      EXPECT_EQ(run.exit_code, 0) << Describe(run);
      EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{c.name, "NODELIST.900"}));
      break;
    case Outcome::kOverflow:
      EXPECT_EQ(run.out,
                std::string(kBanner) + std::string(kReport6At0) + OverflowExplained(c.name));
      EXPECT_EQ(run.exit_code, 1) << Describe(run);
      EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{c.name, "NODELIST.900"}));
      break;
  }
}

// Names a case after its file name; test names may hold only letters, digits and "_".
std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) {
  std::string label;
  for (char ch : info.param.name) {
    const bool plain =
        (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    if (plain) {
      label.push_back(ch);
    } else if (ch == '.') {
      label.push_back('_');
    } else {
      label.push_back('x');
      label.append(std::to_string(static_cast<unsigned char>(ch)));
    }
  }
  return label;
}

INSTANTIATE_TEST_SUITE_P(Suffixes, CandidateNameTest,
                         ::testing::Values(NameCase{"NODELIST.123", Outcome::kCandidate},
                                           NameCase{"NODELIST.001", Outcome::kCandidate},
                                           NameCase{"NODELIST.000", Outcome::kPassedOver},
                                           NameCase{"NODELIST.ZIP", Outcome::kPassedOver},
                                           NameCase{"NODELIST.A12", Outcome::kPassedOver},
                                           NameCase{"NODELIST.12A", Outcome::kCandidate},
                                           NameCase{"NODELIST.-12", Outcome::kPassedOver},
                                           NameCase{"NODELIST.12", Outcome::kPassedOver},
                                           NameCase{"NODELIST.1", Outcome::kPassedOver},
                                           NameCase{"NODELIST", Outcome::kPassedOver},
                                           NameCase{"NODELIST.1E2", Outcome::kCandidate},
                                           NameCase{"NODELIST.1D2", Outcome::kCandidate},
                                           NameCase{"NODELIST.12E", Outcome::kCandidate},
                                           NameCase{"NODELIST.E12", Outcome::kPassedOver},
                                           NameCase{"NODELIST.12%", Outcome::kCandidate},
                                           NameCase{"NODELIST.3E4", Outcome::kCandidate},
                                           NameCase{"NODELIST.&H1", Outcome::kCandidate},
                                           // Bytes from A0h up may stand in a name in a
                                           // single-byte locale; it is reported byte for
                                           // byte.
                                           NameCase{"NODELIST.12\xE9", Outcome::kCandidate},
                                           NameCase{"nodelist.&hf", Outcome::kCandidate},
                                           NameCase{"NODELIST.&17", Outcome::kCandidate},
                                           NameCase{"NODELIST.&HG", Outcome::kPassedOver},
                                           NameCase{"NODELIST.1E%", Outcome::kPassedOver},
                                           NameCase{"NODELIST.%12", Outcome::kPassedOver},
                                           NameCase{"NODELIST.4E4", Outcome::kOverflow},
                                           NameCase{"NODELIST.1E9", Outcome::kOverflow}),
                         CaseName);

// A name without "." has no suffix and is never an issue, whatever its first three
// characters read as: the base name picks the series, the older issue of which is then
// the only candidate and stays.
struct DotlessCase {
  std::string name;
  std::vector<std::string> args;
  std::string olderIssue;
};

void PrintTo(const DotlessCase& c, std::ostream* os) { *os << c.name; }

class DotlessNameTest : public E2eTest, public ::testing::WithParamInterface<DotlessCase> {};

TEST_P(DotlessNameTest, NameWithoutADotIsPassedOver) {
  const DotlessCase& c = GetParam();
  MakeFile(dir_ / c.name, {2024, 5, 8});
  MakeFile(dir_ / c.olderIssue, {2024, 5, 1});

  RunResult run = RunTidewell(dir_.path(), c.args);

  EXPECT_EQ(run.out, std::string(kBanner) + c.olderIssue + " saved.\r\n");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{c.name, c.olderIssue}));
}

INSTANTIATE_TEST_SUITE_P(Names, DotlessNameTest,
                         ::testing::Values(DotlessCase{"2023", {"*"}, "NODELIST.900"},
                                           DotlessCase{"100BASE", {"*"}, "NODELIST.900"},
                                           DotlessCase{"123", {"123"}, "123.900"},
                                           DotlessCase{"NODELIST", {}, "NODELIST.900"}),
                         [](const ::testing::TestParamInfo<DotlessCase>& info) {
                           return info.param.name == "NODELIST" ? std::string("NODELIST")
                                                                : "N" + info.param.name;
                         });

}  // namespace
}  // namespace tidewell::e2e
