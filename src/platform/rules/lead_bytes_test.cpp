// The lead bytes of a code page from the system's table, and the end of a path's directory
// part read by character.
#include "platform/rules/lead_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rules/path_syntax.h"
#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

using ::tidewell::platform::testing::kCodePage932;
using ::tidewell::platform::testing::kGo;
using ::tidewell::platform::testing::kPi;
using ::tidewell::platform::testing::kSo;

TEST(LeadBytesTest, FromTheSystemsTableOfRanges) {
  using Ranges = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    LeadByteTable table;
    Ranges lead;
  };
  const Case cases[] = {
      {"932", {0x81, 0x9F, 0xE0, 0xFC, 0, 0}, {{0x81, 0x9F}, {0xE0, 0xFC}}},
      {"936, 949 and 950", {0x81, 0xFE, 0, 0}, {{0x81, 0xFE}}},
      {"a single-byte code page", {0, 0}, {}},
      {"a range of one byte", {0xA1, 0xA1, 0, 0}, {{0xA1, 0xA1}}},
      {"five ranges, the most a table holds",
       {0x81, 0x82, 0x90, 0x91, 0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xFF, 0, 0},
       {{0x81, 0x82}, {0x90, 0x91}, {0xA0, 0xA1}, {0xB0, 0xB1}, {0xC0, 0xFF}}},
      {"six ranges, no end",
       {0x81, 0x82, 0x90, 0x91, 0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xE0, 0xFC},
       {}},
      {"a range backwards", {0xE0, 0xFC, 0xFC, 0xE0, 0, 0}, {}},
      {"a range over ASCII leads from 80h only", {0x00, 0x9F, 0, 0}, {{0x80, 0x9F}}},
      {"a range of ASCII alone", {0x2E, 0x5C, 0, 0}, {}},
      {"what follows the end is no range", {0x81, 0x9F, 0, 0, 0xE0, 0xFC}, {{0x81, 0x9F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LeadBytes lead = LeadBytes::FromTable(c.table);
    EXPECT_EQ(lead.empty(), c.lead.empty());
    for (int byte = 0; byte < 256; ++byte) {
      bool expected = false;
      for (const auto& [first, last] : c.lead)
        expected = expected || (byte >= first && byte <= last);
      EXPECT_EQ(lead.IsLead(static_cast<unsigned char>(byte)), expected) << "byte " << byte;
    }
  }
  EXPECT_EQ(LeadBytes::FromTable({0x81, 0x9F, 0xE0, 0xFC, 0, 0}), kCodePage932);
  EXPECT_TRUE(LeadBytes().empty());
}

TEST(LeadBytesTest, CharacterLengthStepsOverAPairAndALeadByteAtTheEndStandsAlone) {
  const std::string text = "a" + kPi + "b\x83";  // a, ピ, b, then a lone lead byte
  const std::pair<std::size_t, std::size_t> lengths[] = {{0, 1}, {1, 2}, {3, 1}, {4, 1}};
  for (const auto& [at, length] : lengths) {
    EXPECT_EQ(kCodePage932.CharacterLength(text, at), length) << "at " << at;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    EXPECT_EQ(LeadBytes().CharacterLength(text, at), 1u) << "at " << at;
  }
}

TEST(PathSyntaxTest, DirectoryPartEndsAtASeparatorThatIsACharacterOfItsOwn) {
  struct Case {
    std::string path;
    std::size_t singleByte;  // read byte by byte
    std::size_t cp932;       // read by character in code page 932
  };
  const Case drives[] = {
      {"j\\" + kGo, 2, 2},      {kSo + "*", 2, 0},    // ソ's second byte is no "\"
      {kSo + "\\AREA", 3, 3},                         // a directory part ending in ソ\ .
      {"dir\\" + kSo, 6, 4},                          // a name part ending in ソ
      {kSo + kSo + "/x", 5, 5},                       // "/" after two pairs
      {"\x81/x", 2, 0},                               // nor is a second byte "/"
      {"\x83:nodelist", 2, 0},                        // nor a drive's ":"
      {"c:" + kSo, 4, 2},                             // a drive, then ソ
      {"c:\x83", 2, 2},                               // a lead byte at the end stands alone
      {"ab\\\x83", 3, 3},       {"\x83\\\\x", 3, 3},  // ソ, then a separator of its own
      {"NODELIST", 0, 0},
  };
  for (const Case& c : drives) {
    EXPECT_EQ(DriveDirectoryPartLength(c.path), c.singleByte) << c.path;
    EXPECT_EQ(DriveDirectoryPartLength(c.path, LeadBytes()), c.singleByte) << c.path;
    EXPECT_EQ(DriveDirectoryPartLength(c.path, kCodePage932), c.cp932) << c.path;
  }
  const Case slashes[] = {
      {"issues/" + kPi, 7, 7},
      {"\x81/x", 2, 0},
      {kSo + "/x", 3, 3},
      {"x/\x81", 2, 2},
      {"a/b\\c", 2, 2},  // "\" separates nothing here
      {kSo, 0, 0},
  };
  for (const Case& c : slashes) {
    EXPECT_EQ(SlashDirectoryPartLength(c.path), c.singleByte) << c.path;
    EXPECT_EQ(SlashDirectoryPartLength(c.path, kCodePage932), c.cp932) << c.path;
  }
}

}  // namespace
}  // namespace tidewell::platform
