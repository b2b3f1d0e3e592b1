// Output that cannot be written (a full device, a closed descriptor, a pipe whose reader
// has gone) is lost without stopping the run: the deletions still happen and the exit
// status is what it would have been.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

enum class Sink { kDevFull, kClosed, kBrokenPipe };

enum class Job {
  kPrune,     // six older issues and two newest ones: the older six go, exit 0
  kReadOnly,  // a read-only issue in the middle of the keeper's rows: exit 1 there
};

// Test listings name the sinks and jobs rather than print their bytes.
void PrintTo(Sink sink, std::ostream* out) {
  *out << (sink == Sink::kDevFull ? "DevFull" : sink == Sink::kClosed ? "Closed" : "BrokenPipe");
}
void PrintTo(Job job, std::ostream* out) { *out << (job == Job::kPrune ? "Prune" : "ReadOnly"); }

class LostOutputTest : public E2eTest,
                       public ::testing::WithParamInterface<std::tuple<Sink, Job>> {};

Stream StreamFor(Sink sink) {
  switch (sink) {
    case Sink::kDevFull:
      return Stream::DevFull();
    case Sink::kClosed:
      return Stream::Closed();
    case Sink::kBrokenPipe:
      return Stream::BrokenPipe();
  }
  return Stream::Capture();
}

TEST_P(LostOutputTest, RunCompletesItsDeletions) {
  TIDEWELL_SKIP_ON_DOS(DosLimit::kHostOutput);
  const auto [sink, job] = GetParam();
  for (int n = 1; n <= 8; ++n) {
    MakeFile(dir_ / ("NODELIST.00" + std::to_string(n)), {2024, 5, 1});
  }
  const std::vector<std::string> order = ReaddirOrder(dir_.path());
  ASSERT_EQ(order.size(), 8u);
  std::set<std::string> left;
  int status = 0;
  if (job == Job::kPrune) {
    // Kept issues at both ends of the directory's order, deletions between them.
    for (std::size_t i = 0; i < order.size(); ++i) SetDate(dir_ / order[i], {2024, 5, 2});
    SetDate(dir_ / order.front(), {2024, 5, 8});
    SetDate(dir_ / order.back(), {2024, 5, 8});
    left = {order.front(), order.back()};
  } else {
    // Rows 0 and 1 are deleted, row 2 is kept (a line is written), row 3 is refused, so
    // the failure report is written too; rows 4 to 7 are left alone.
    SetDate(dir_ / order[2], {2024, 5, 8});
    MakeReadOnly(dir_ / order[3]);
    left = std::set<std::string>(order.begin() + 2, order.end());
    status = 1;
  }
  RunOptions options;
  options.cwd = dir_.path();
  options.out = StreamFor(sink);

  RunResult run = RunWith(options);

  EXPECT_EQ(run.term_signal, 0) << Describe(run);
  EXPECT_EQ(run.exit_code, status) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), left);
}

// Names each combination, for example DevFullPrune.
std::string SinkAndJobName(const ::testing::TestParamInfo<std::tuple<Sink, Job>>& info) {
  static constexpr const char* kSinks[] = {"DevFull", "Closed", "BrokenPipe"};
  static constexpr const char* kJobs[] = {"Prune", "ReadOnly"};
  return std::string(kSinks[static_cast<int>(std::get<0>(info.param))]) +
         kJobs[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Sinks, LostOutputTest,
                         ::testing::Combine(::testing::Values(Sink::kDevFull, Sink::kClosed,
                                                              Sink::kBrokenPipe),
                                            ::testing::Values(Job::kPrune, Job::kReadOnly)),
                         SinkAndJobName);

}  // namespace
}  // namespace tidewell::e2e
