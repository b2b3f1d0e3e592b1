#include "sysfiles/dir_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/fake/fake_system.h"

namespace tidewell::sysfiles {
namespace {

using platform::FakeCall;
using platform::FakeEntry;
using platform::FakeSystem;

// Collects every name a search yields, checking each step's result.
std::vector<std::string> SearchAll(DirectorySearch& search, const std::string& pattern) {
  std::vector<std::string> names;
  std::int16_t result = 0;
  EXPECT_TRUE(search.DirFindFirst(pattern, 0, result).ok());
  while (result == 0) {
    std::string buffer(12, ' ');
    std::int16_t length = 0;
    search.DirGetName(buffer, length);
    names.push_back(buffer.substr(0, static_cast<std::size_t>(length)));
    EXPECT_TRUE(search.DirFindNext(result).ok());
  }
  return names;
}

TEST(DirectorySearchTest, YieldsMatchingOrdinaryFilesInDirectoryOrder) {
  FakeSystem system;
  system.AddFile("NODELIST.130", 1990, 5, 8);
  system.AddFile("NODELIST.123", 1990, 5, 1, platform::kAttrReadOnly);
  system.AddFile("NODELIST.125", 1990, 5, 1, platform::kAttrHidden);
  system.AddFile("NODELIST.DIR", 1990, 5, 1, platform::kAttrDirectory);
  system.AddFile("nodelist.zip", 1990, 5, 1);
  system.AddFile("NODEDIFF.123", 1990, 5, 1);
  DirectorySearch search(system);
  EXPECT_EQ(SearchAll(search, "NODELIST.*"),
            (std::vector<std::string>{"NODELIST.130", "NODELIST.123", "nodelist.zip"}));
}

TEST(DirectorySearchTest, ResultsForNothingFoundAndTheEnd) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 1990, 5, 1);
  DirectorySearch search(system);
  std::int16_t result = 99;
  ASSERT_TRUE(search.DirFindFirst("NOTHERE.*", 0, result).ok());
  EXPECT_EQ(result, static_cast<std::int16_t>(platform::kNoMatch));
  ASSERT_TRUE(search.DirFindFirst("missing/NODELIST.*", 0, result).ok());
  EXPECT_EQ(result, static_cast<std::int16_t>(platform::kPathNotFound));
  ASSERT_TRUE(search.DirFindFirst("NODELIST.*", 0, result).ok());
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(search.DirFindNext(result).ok());
  EXPECT_EQ(result, static_cast<std::int16_t>(platform::kNoMoreFiles));
}

TEST(DirectorySearchTest, CallersTransferRecordIsPutBackWhateverTheOutcome) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 1990, 5, 1);
  std::uint8_t callers[platform::kTransferRecordSize] = {};
  system.SetTransferRecord(callers);
  DirectorySearch search(system);
  std::int16_t result = 0;
  const std::string patterns[] = {"NODELIST.*", "", "NONE.*", "missing/X.*"};
  for (const std::string& pattern : patterns) {
    EXPECT_TRUE(search.DirFindFirst(pattern, 0, result).ok());
    EXPECT_EQ(system.GetTransferRecord(), callers) << pattern;
    ASSERT_TRUE(search.DirFindNext(result).ok());
    EXPECT_EQ(system.GetTransferRecord(), callers) << pattern;
  }
  // The caller's own record was never written into.
  for (const std::uint8_t byte : callers) EXPECT_EQ(byte, 0);

  // Also when the system reports a critical error in the middle of a request, which is
  // handed on with the result left alone.
  for (const FakeCall site : {FakeCall::kOpenDirectory, FakeCall::kNextEntry}) {
    system.hook = [site](FakeCall call, std::string_view) {
      return call == site ? codes::kDiskNotReady : codes::kNone;
    };
    result = 99;
    EXPECT_EQ(search.DirFindFirst("NODELIST.*", 0, result).code(), codes::kDiskNotReady);
    EXPECT_EQ(result, 99);
    EXPECT_EQ(system.GetTransferRecord(), callers);
  }
}

TEST(DirectorySearchTest, EmptyPatternGivesMinusOneAndKeepsTheLastEntry) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 1990, 5, 1);
  DirectorySearch search(system);
  std::int16_t result = 0;
  ASSERT_TRUE(search.DirFindFirst("NODELIST.*", 0, result).ok());
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(search.DirFindFirst("", 0, result).ok());
  EXPECT_EQ(result, -1);
  EXPECT_EQ(system.patterns.size(), 1u);  // no search was made
  std::string buffer(12, ' ');
  std::int16_t length = 0;
  search.DirGetName(buffer, length);
  EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(length)), "NODELIST.123");
}

TEST(DirectorySearchTest, NamePartIsCutAt79CharactersButNeverTheDirectoryPart) {
  FakeSystem system;
  DirectorySearch search(system);
  std::int16_t result = 0;
  struct Case {
    std::string pattern;
    std::string searched;
  };
  const std::string name80 = std::string(78, 'N') + ".*";
  const std::string dir300 = std::string(299, 'd') + "/";
  const Case cases[] = {
      // Without a directory part the whole pattern is cut.
      {name80, name80.substr(0, 79)},
      // A directory part of any length is kept whole, so the search looks exactly there;
      // only the name part after it is cut.
      {dir300 + "NODELIST.*", dir300 + "NODELIST.*"},
      {dir300 + name80, dir300 + name80.substr(0, 79)},
      {std::string(68, 'p') + "/issues.2024/NODELIST.*",
       std::string(68, 'p') + "/issues.2024/NODELIST.*"},
      // A NUL ends the pattern, also inside its directory part.
      {std::string("AB\0CD", 5), "AB"},
      {std::string("dir/A\0/B", 9), "dir/A"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(search.DirFindFirst(c.pattern, 0, result).ok());
    ASSERT_FALSE(system.patterns.empty());
    EXPECT_EQ(system.patterns.back(), c.searched) << c.pattern.size();
  }

  // A directory part longer than any path the system takes names nothing: no search.
  const std::size_t searches = system.patterns.size();
  ASSERT_TRUE(
      search.DirFindFirst(std::string(platform::kMaxPathLength, 'd') + "/NODELIST.*", 0, result)
          .ok());
  EXPECT_EQ(result, static_cast<std::int16_t>(platform::kPathNotFound));
  EXPECT_EQ(system.patterns.size(), searches);
}

TEST(DirectorySearchTest, NameGoesIntoTheBufferOverItsOldCharacters) {
  FakeSystem system;
  system.AddFile("A.B", 1990, 5, 1);
  DirectorySearch search(system);
  std::int16_t result = 0;
  ASSERT_TRUE(search.DirFindFirst("A.*", 0, result).ok());
  ASSERT_EQ(result, 0);

  std::string shortBuffer(11, '#');
  std::int16_t length = 7;
  search.DirGetName(shortBuffer, length);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(shortBuffer, std::string(11, '#'));

  std::string buffer = "NODELIST.123";
  search.DirGetName(buffer, length);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(buffer, "A.BELIST.123");
}

TEST(DirectorySearchTest, ReadersDecodeTheEntryFields) {
  struct Case {
    std::uint8_t attribute;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    std::int16_t attr, hour, minute, second, month, day, year, low, high;
  };
  const Case cases[] = {
      // year field 0, month 5, day 8; 14:31:58
      {0x21, (14 << 11) | (31 << 5) | 29, (0 << 9) | (5 << 5) | 8, 65536 + 10, 33, 14, 31, 58, 5, 8,
       1980, 10, 1},
      // seconds field 31 gives 62; year field 12; size with bit 15 set reads negative low
      {0xA1, 31, (12 << 9) | (12 << 5) | 31, 40000, -95, 0, 0, 62, 12, 31, 1992,
       static_cast<std::int16_t>(40000 - 65536), 0},
      // everything zero: the date of a zero word is month 0, day 0, year 1980
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1980, 0, 0},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.AddEntry(FakeEntry{"F.1", c.attribute, c.time, c.date, c.size});
    DirectorySearch search(system);
    std::int16_t result = 0;
    ASSERT_TRUE(search.DirFindFirst("F.*", 0x3F, result).ok());
    ASSERT_EQ(result, 0);
    std::int16_t attr = 0, hour = 0, minute = 0, second = 0, month = 0, day = 0, year = 0;
    std::int16_t low = 0, high = 0;
    std::int32_t whole = 0;
    search.DirGetAttr(attr);
    search.DirGetTime(hour, minute, second);
    search.DirGetDate(month, day, year);
    search.DirGetSize(low, high);
    search.DirGetSizeLong(whole);
    EXPECT_EQ(attr, c.attr);
    EXPECT_EQ(hour, c.hour);
    EXPECT_EQ(minute, c.minute);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(whole, static_cast<std::int32_t>(c.size));
  }
}

TEST(DirectorySearchTest, BeforeAnySearchTheReadersGiveZeros) {
  FakeSystem system;
  DirectorySearch search(system);
  std::string buffer(12, 'x');
  std::int16_t length = 5, attr = 5, month = 5, day = 5, year = 5;
  std::int32_t size = 5;
  search.DirGetName(buffer, length);
  search.DirGetAttr(attr);
  search.DirGetDate(month, day, year);
  search.DirGetSizeLong(size);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(attr, 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(month, 0);
  EXPECT_EQ(day, 0);
  EXPECT_EQ(year, 1980);
}

}  // namespace
}  // namespace tidewell::sysfiles
