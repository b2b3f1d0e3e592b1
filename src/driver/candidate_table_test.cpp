// The candidate table: every row comes back as it was added, in order, across the growth
// of its store, whatever its name's length, date key or datedness.
#include "driver/candidate_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace tidewell::driver {
namespace {

Candidate Row(std::string_view name, bool dated, DateKey key) {
  Candidate candidate;
  candidate.length = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) candidate.name[i] = name[i];
  candidate.dated = dated;
  candidate.dateKey = key;
  return candidate;
}

TEST(CandidateTableTest, RowsComeBackAsAddedAcrossGrowth) {
  const Candidate kinds[] = {
      Row("ABCDEFGH.XYZ", true, 21071231),  // the longest 8.3 name, the latest date
      Row("A.1", true, 19800101),
      Row("NODELIST.123", false, 0),  // a file whose date could not be read
      Row("X", true, 0.5),            // any key keeps its exact value
      Row("N.1", true, -0.0),
  };
  CandidateTable table;
  EXPECT_EQ(table.size(), 0u);
  constexpr std::size_t kRows = 5000;
  for (std::size_t i = 0; i < kRows; ++i) ASSERT_TRUE(table.Add(kinds[i % 5]).ok()) << i;
  ASSERT_EQ(table.size(), kRows);
  for (std::size_t i = 0; i < kRows; ++i) {
    const Candidate& want = kinds[i % 5];
    const Candidate got = table.At(i);
    ASSERT_EQ(got.Name(), want.Name()) << i;
    ASSERT_EQ(got.dated, want.dated) << i;
    ASSERT_EQ(std::signbit(got.dateKey), std::signbit(want.dateKey)) << i;
    ASSERT_EQ(got.dateKey, want.dateKey) << i;
  }
}

}  // namespace
}  // namespace tidewell::driver
