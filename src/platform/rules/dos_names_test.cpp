#include "platform/rules/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

TEST(IsValidDosNameTest, AcceptsEightPlusThreeNames) {
  for (const std::string name : {"A", "NODELIST", "NODELIST.123", "nodelist.zip", "A.B", "X.1",
                                 "12345678.ABC", "NO-DE_1!.$~#", "\x80\xFF.\xE9", "A'B{}@.%^&"}) {
    EXPECT_TRUE(IsValidDosName(name)) << name;
  }
}

TEST(IsValidDosNameTest, RejectsMalformedNames) {
  for (const std::string name : {
           "",                 // empty
           "NODELIST1",        // name part of 9
           "NODELIST.1234",    // extension of 4
           "NODELIST.123.gz",  // a second "."
           ".hidden",          // leading "."
           ".",                // the directory itself
           "..",               // its parent
           "NODELIST.",        // empty extension
           ".123",             // empty name part
           "A..B",             // a second "." right away
       }) {
    EXPECT_FALSE(IsValidDosName(name)) << name;
  }
}

TEST(IsValidDosNameTest, RejectsEveryForbiddenCharacterInEitherPart) {
  std::string forbidden = " \"*+,/:;<=>?[\\]|";
  forbidden += '\x7F';
  for (int c = 0; c < 32; ++c) forbidden += static_cast<char>(c);
  for (char c : forbidden) {
    const std::string inName = std::string("AB") + c + "D.TXT";
    const std::string inExtension = std::string("ABCD.T") + c;
    EXPECT_FALSE(IsValidDosName(inName)) << "character " << static_cast<int>(c);
    EXPECT_FALSE(IsValidDosName(inExtension)) << "character " << static_cast<int>(c);
  }
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(PatternCanMatchTest, OnlyPatternsThatFitEightPlusThreeNameCharacters) {
  const struct {
    const char* pattern;
    bool can;
  } cases[] = {
      {"NODELIST.*", true},
      {"*", true},
      {"*.*", true},
      {"N?DE*.1?3", true},
      {"\xE9T\xE9.*", true},
      {"NODELIST", true},
      {"NODELIST_OLD.*", false},
      {"NODEDIFFS.*", false},
      {"?????????.*", false},
      {"NODELIST.1234", false},
      {"NODE DIFF.*", false},
      {"NODE DI.*", false},
      {"A+B.*", false},
      {"A.B.C", false},
      {"NODELIST .*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PatternCanMatch(c.pattern), c.can) << c.pattern;
  }
}

TEST(MatchesDosPatternTest, MatchesInEightPlusThreeForm) {
  const MatchCase cases[] = {
      // The run's own pattern: every extension, none included, case ignored.
      {"NODELIST.*", "NODELIST.123", true},
      {"NODELIST.*", "NODELIST.ZIP", true},
      {"NODELIST.*", "nodelist.123", true},
      {"NODELIST.*", "NODELIST", true},
      {"NODELIST.*", "NODELIS.123", false},
      {"NODELIST.*", "NODELIS1.123", false},
      {"nodelist.*", "NODELIST.A", true},
      // No "." in the pattern: the extension must be blank.
      {"NODELIST", "NODELIST", true},
      {"NODELIST", "NODELIST.ZIP", false},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      // "*" fills the rest of its part; what follows it in that part is ignored.
      {"NODE*.1*", "NODELIST.123", true},
      {"NODE*.1*", "NODE.1", true},
      {"NODE*.1*", "NODELIST.223", false},
      {"N*X.*", "NODELIST.123", true},
      {"*.Z*P", "A.ZAP", true},
      // "?" matches any one position, the blank padding included.
      {"NODELIST.???", "NODELIST", true},
      {"NODELIST.1?3", "NODELIST.123", true},
      {"NODELIST.1?3", "NODELIST.124", false},
      {"NODELIST.??", "NODELIST.123", false},
      {"????????.???", "A.B", true},
      {"?.?", "AB.C", false},
      // A pattern longer than 8 plus 3 matches nothing, not the names its first
      // characters would: a mistyped base name must not reach another series.
      {"NODELIST_OLD.*", "NODELIST.123", false},
      {"NODEDIFFS.*", "NODEDIFF.123", false},
      {"NODELIST?.*", "NODELIST.123", false},
      {"?????????.*", "NODELIST.123", false},
      {"*********.*", "NODELIST.123", false},
      {"NODELIST.1234", "NODELIST.123", false},
      {"NODELIST.*1", "NODELIST.123", true},
      {"NODELIST.**1*", "NODELIST.123", false},
      {"********.***", "NODELIST.123", true},
      // Only the last component of the pattern is matched.
      {"some/dir/NODELIST.*", "NODELIST.123", true},
      {"/NODELIST.*", "NODELIST.123", true},
      {"NODELIST/X.*", "NODELIST.123", false},
      // Case is ASCII only: bytes from 128 up compare exactly.
      {"\xE9T\xC9.*", "\xE9t\xC9.1", true},
      {"\xC9.*", "\xE9.1", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

using ::tidewell::platform::testing::kCodePage932;
using ::tidewell::platform::testing::kGo;
using ::tidewell::platform::testing::kPi;
using ::tidewell::platform::testing::kSo;

// Each rule read byte by byte and by character of code page 932, side by side: the second
// byte of a pair is never a forbidden character, a "." or a wildcard, and a pair counts
// two bytes towards the 8 and 3.
struct CodePageCase {
  std::string text;
  bool singleByte;
  bool cp932;
};

TEST(DoubleByteNamesTest, ValidNamesCountAPairAsTwoBytes) {
  const CodePageCase cases[] = {
      {kSo + ".100", false, true},
      {kPi + ".200", true, true},
      {kSo + kSo + kSo + kSo + "." + kSo, false, true},  // 8 and 2 bytes
      {kPi + kPi + kPi + kPi + "A", false, false},       // a name part of 9 bytes
      {kPi + kPi + kPi + "AB.1", true, true},
      {"A." + kPi + kPi, false, false},  // an extension of 4 bytes
      {"A." + kPi + "1", true, true},
      {"\x83|.TXT", false, true},  // a second byte "|"
      {"\x83..1", false, true},    // a second byte ".": one "." left
      {"\x83.", false, true},      // one pair, whose second byte is "."
      {"A\x83", true, true},       // a lead byte at the end
      {"A.B\x83", true, true},
      {kSo + "\\.1", false, false},  // ソ, then a "\" of its own
      {"." + kSo, false, false},
      {kSo + " .1", false, false},  // a blank of its own
  };
  for (const CodePageCase& c : cases) {
    EXPECT_EQ(IsValidDosName(c.text), c.singleByte) << c.text;
    EXPECT_EQ(IsValidDosName(c.text, kCodePage932), c.cp932) << c.text;
  }
}

TEST(DoubleByteNamesTest, PatternsThatCanMatch) {
  const CodePageCase cases[] = {
      {kSo + "*", false, true},
      {kSo + "NODELIST", false, false},  // ソ and 8 more: 10 bytes
      {kSo + "NODELI.*", false, true},
      {kPi + "NODELIS.*", false, false},
      {kPi + "NODELI.*", true, true},
      {"*." + kSo + "?", false, true},
      {"*." + kSo + "??", false, false},
      {"\x83?.*", true, true},  // "?" as a second byte, a name character here
  };
  for (const CodePageCase& c : cases) {
    EXPECT_EQ(PatternCanMatch(c.text), c.singleByte) << c.text;
    EXPECT_EQ(PatternCanMatch(c.text, kCodePage932), c.cp932) << c.text;
  }
}

TEST(DoubleByteNamesTest, MatchingFoldsOnlyBytesOfTheirOwn) {
  struct Case {
    std::string pattern;
    std::string name;
    bool singleByte;
    bool cp932;
  };
  const Case cases[] = {
      // ピ and ゴ differ in the case of their second bytes only, which are no letters.
      {kGo + ".*", kPi + ".100", true, false},
      {kPi + ".*", kGo + ".300", true, false},
      {kGo + ".*", kGo + ".300", true, true},
      {kPi + ".*", kPi + ".100", true, true},
      // Letters of their own still fold.
      {kGo + "a.*", kGo + "A.1", true, true},
      {"a" + kGo + ".*", "A" + kGo + ".1", true, true},
      // A letter of its own matches no second byte, and a "?" matches one byte.
      {"?S.*", kGo + ".300", true, false},
      {"??.*", kGo + ".300", true, true},
      {"?.*", kGo + ".300", false, false},
      // A second byte "?" or "*" is no wildcard.
      {"\x83?.*",
       "\x83"
       "A.1",
       true, false},
      {"\x83?.*", "\x83?.1", true, true},
      {"\x83*",
       "\x83"
       "ABC",
       true, false},
      // ソ in the pattern and in the name.
      {kSo + "*.*", kSo + ".100", false, true},
      {kSo + "*.*", kSo + "ABC.1", false, true},
      {"*." + kSo, "X." + kSo, false, true},
      {kSo + "*.*",
       "\x83"
       "A.1",
       false, false},
      // The "/" of a pair is no separator.
      {"dir/" + kGo + ".*", kGo + ".1", true, true},
      {"\x81/" + kGo + ".*", kGo + ".1", true, false},
      // A lead byte at the end of a pattern stands alone.
      {"A\x83", "A\x83", true, true},
      {"A\x83", "A" + kPi, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.singleByte)
        << "pattern " << c.pattern << " name " << c.name;
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name, kCodePage932), c.cp932)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

// Only the letters a to z fold, and in a double-byte code page only characters of one
// byte: the second byte of a pair stays, whatever letter it looks like.
TEST(DoubleByteNamesTest, UpperCasingFoldsLettersOfTheirOwnOnly) {
  struct Case {
    std::string text;
    std::string singleByte;
    std::string cp932;
  };
  const Case cases[] = {
      {"nodelist.a01", "NODELIST.A01", "NODELIST.A01"},
      // The ends of the alphabet, and the bytes just beside them.
      {"`az{@AZ[", "`AZ{@AZ[", "`AZ{@AZ["},
      // Bytes from 80h up are letters of a code page, not of ASCII.
      {"\xE4\xE9\xFF", "\xE4\xE9\xFF", "\xE4\xE9\xFF"},
      // ピ's second byte is "s"; a letter after the pair folds.
      {kPi + "s", "\x83SS", kPi + "S"},
      // Two lead bytes in a row are one pair, and the byte after them is a character.
      {"\x83\x83s", "\x83\x83S", "\x83\x83S"},
      // A lead byte at the end has no second half.
      {"a\x83", "A\x83", "A\x83"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string single = c.text;
    UpperCaseName(single);
    EXPECT_EQ(single, c.singleByte) << c.text;
    std::string cp932 = c.text;
    UpperCaseName(cp932, kCodePage932);
    EXPECT_EQ(cp932, c.cp932) << c.text;
  }
}

using ::tidewell::platform::testing::LocalFields;

struct StampCase {
  std::tm local;
  std::uint16_t time;
  std::uint16_t date;
};

TEST(PackDosStampTest, PacksFieldsAndClampsToTheRange) {
  const StampCase cases[] = {
      // 14:31:58 is 01110 011111 11101; 8 May 1980 is 0000000 0101 01000.
      {LocalFields(1980, 5, 8, 14, 31, 58), 0x73FD, 0x00A8},
      // Odd seconds are halved downwards.
      {LocalFields(1980, 5, 8, 14, 31, 59), 0x73FD, 0x00A8},
      {LocalFields(1980, 1, 1, 0, 0, 0), 0x0000, 0x0021},
      {LocalFields(1980, 1, 1, 0, 0, 1), 0x0000, 0x0021},
      {LocalFields(2024, 12, 31, 23, 59, 58), 0xBF7D, 0x599F},
      {LocalFields(2107, 12, 31, 23, 59, 59), 0xBF7D, 0xFF9F},
      // Before 1980: the first moment of 1980.
      {LocalFields(1979, 12, 31, 23, 59, 59), 0x0000, 0x0021},
      {LocalFields(1900, 6, 15, 12, 0, 0), 0x0000, 0x0021},
      // After 2107: the last even second of 2107.
      {LocalFields(2108, 1, 1, 0, 0, 0), 0xBF7D, 0xFF9F},
      {LocalFields(3000, 7, 4, 1, 2, 3), 0xBF7D, 0xFF9F},
  };
  for (const StampCase& c : cases) {
    const DosStamp stamp = PackDosStamp(c.local);
    EXPECT_EQ(stamp.time, c.time) << std::asctime(&c.local);
    EXPECT_EQ(stamp.date, c.date) << std::asctime(&c.local);
  }
}

// The date and time words unpack to their fields unchecked, and pack back to the same word.
TEST(StampWordsTest, UnpackToTheirFieldsAndPackBack) {
  struct WordCase {
    std::uint16_t time;
    std::uint16_t date;
    TimeFields timeFields;
    DateFields dateFields;
  };
  const WordCase cases[] = {
      {0x73FD, 0x00A8, {14, 31, 58}, {1980, 5, 8}},
      {0x0000, 0x0000, {0, 0, 0}, {1980, 0, 0}},       // no month, no day: not checked
      {0xFFFF, 0xFFFF, {31, 63, 62}, {2107, 15, 31}},  // every bit set
      {0x001F, 0x1800, {0, 0, 62}, {1992, 0, 0}},      // year field 12
      {0xBF7D, 0x599F, {23, 59, 58}, {2024, 12, 31}},
  };
  for (const WordCase& c : cases) {
    const TimeFields time = UnpackTime(c.time);
    const DateFields date = UnpackDate(c.date);
    EXPECT_EQ(std::tie(time.hour, time.minute, time.second),
              std::tie(c.timeFields.hour, c.timeFields.minute, c.timeFields.second))
        << c.time;
    EXPECT_EQ(std::tie(date.year, date.month, date.day),
              std::tie(c.dateFields.year, c.dateFields.month, c.dateFields.day))
        << c.date;
    EXPECT_EQ(PackTime(time), c.time);
    EXPECT_EQ(PackDate(date), c.date);
  }
}

}  // namespace
}  // namespace tidewell::platform
