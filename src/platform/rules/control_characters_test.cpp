// Control characters of names in each character set: C0, DEL and C1, and in UTF-8 the
// byte sequences that are no valid UTF-8.
#include "platform/rules/control_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::platform {
namespace {

TEST(ControlCharactersTest, NamesInEachByteCharacterSet) {
  struct Case {
    const char* what;
    std::string name;
    bool singleByte;  // whether it holds a control character in a single-byte set
    bool utf8;        // and in UTF-8
  };
  const Case cases[] = {
      {"plain ASCII", "NODELIST.123", false, false},
      {"a blank and the printable ends", " !~.}", false, false},
      {"C0: a line feed", "NODE\nX.001", true, true},
      {"C0: escape", "\x1b[2J.001", true, true},
      {"DEL", "NODE\x7f.001", true, true},
      {"a lone byte 80h", "A\x80.001", true, true},
      {"CSI as one byte, 9Bh",
       "\x9b"
       "8m.200",
       true, true},
      {"byte 9Fh, the last C1", "A\x9f.001", true, true},
      {"byte A0h, past C1", "A\xa0.001", false, true},
      {"Latin-1 letters", "CAF\xc9.001", false, true},
      {"U+0080 in UTF-8", "A\xc2\x80.001", true, true},
      {"CSI in UTF-8, U+009B",
       "\xc2\x9b"
       "2J.153",
       true, true},
      {"U+009F in UTF-8", "A\xc2\x9f.001", true, true},
      {"U+00A0 in UTF-8", "A\xc2\xa0.001", false, false},
      {"E with acute in UTF-8, a second byte in C1's range", "CAF\xc3\x89.001", true, false},
      {"three bytes: U+30B4", "\xe3\x82\xb4.001", true, false},
      {"four bytes: U+1F600", "\xf0\x9f\x98\x80.001", true, false},
      {"U+10FFFF, the last code point", "\xf4\x8f\xbf\xbf", true, false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", true, true},
      {"an over-long slash", "A\xc0\xaf.001", false, true},
      {"an over-long form of U+009B", "A\xe0\x82\x9b.001", true, true},
      {"an encoded surrogate", "A\xed\xa0\x80.001", true, true},
      {"a sequence cut at the end", "NODE.00\xe3\x82", true, true},
      {"a lead byte before ASCII", "A\xc3Z.001", false, true},
      {"a byte that never occurs, FFh", "A\xff.001", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsControlCharacter(c.name, NameCharacterSet::kSingleByte), c.singleByte) << c.what;
    EXPECT_EQ(HoldsControlCharacter(c.name, NameCharacterSet::kUtf8), c.utf8) << c.what;
  }
}

TEST(ControlCharactersTest, NamesInWideUnits) {
  struct Case {
    const char* what;
    std::wstring name;
    bool control;
  };
  const Case cases[] = {
      {"plain", L"NODELIST.123", false},
      {"C0", L"A\x1b.001", true},
      {"DEL", L"A\x7f.001", true},
      {"U+0080", L"A\x80.001", true},
      {"U+009B",
       L"\x9b"
       L"2J.153",
       true},
      {"U+009F", L"A\x9f.001", true},
      {"U+00A0", L"A\xa0.001", false},
      {"Latin-1 and CJK letters", L"CAF\xc9\x30b4.001", false},
      {"a surrogate unit alone", L"A\xd83d.001", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsControlCharacter(c.name), c.control) << c.what;
}

}  // namespace
}  // namespace tidewell::platform
