#include "platform/rules/path_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::platform {
namespace {

// The longest path a search yields is the directory, a separator where it has none, and
// a 12-character name, with its NUL: at the limit it fits, one more does not.
TEST(PathSyntaxTest, FoundNamesFitTheSystemsPathLimit) {
  struct Case {
    std::size_t directoryLength;
    bool endsInSeparator;
    std::size_t limit;
    bool fits;
  };
  const Case cases[] = {
      {0, true, kDosPathLimit, true},
      // MS-DOS: "C:\", 64 characters of directories, "\": 68, then 12 and the NUL.
      {68, true, kDosPathLimit, true},
      {69, true, kDosPathLimit, false},
      {67, false, kDosPathLimit, true},
      {68, false, kDosPathLimit, false},
      {90, true, kDosPathLimit, false},
      // Windows, outside the \\?\ form: 260 with the NUL.
      {247, true, kWindowsPathLimit, true},
      {248, true, kWindowsPathLimit, false},
      {246, false, kWindowsPathLimit, true},
      {247, false, kWindowsPathLimit, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoundNamesFit(c.directoryLength, c.endsInSeparator, c.limit), c.fits)
        << c.directoryLength << (c.endsInSeparator ? " with" : " without") << " separator, limit "
        << c.limit;
  }
  EXPECT_EQ(kDosPathLimit, 81u);
}

// A directory part qualified from its drive's root; where it does not start there, the
// drive's current directory (ISSUES\OLD: 10 characters) comes before it.
TEST(PathSyntaxTest, DirectoryPartQualifiedFromTheDrivesRoot) {
  struct Case {
    std::string part;
    std::size_t current;
    unsigned drive;
    bool rooted;
    std::size_t qualified;  // "C:\" ... "\"
  };
  const Case cases[] = {
      {"", 0, 0, false, 3},             // C:\ itself
      {"", 10, 0, false, 14},           // C:\ISSUES\OLD\ .
      {"C:\\NODES\\", 10, 3, true, 9},  // C:\NODES\ .
      {"c:/NODES/", 10, 3, true, 9},    //
      {"\\NODES\\", 10, 0, true, 9},    // the current drive's C:\NODES\ .
      {"NODES\\", 10, 0, false, 20},    // C:\ISSUES\OLD\NODES\ .
      {"NODES\\", 0, 0, false, 9},      // C:\NODES\ .
      {"A:", 10, 1, false, 14},         // A:\ISSUES\OLD\ .
      {"b:NODES\\", 0, 2, false, 9},    // B:\NODES\ .
      {"..\\", 10, 0, false, 17},       // counted as written
  };
  for (const Case& c : cases) {
    const DirectoryStart start = StartOfDirectory(c.part);
    EXPECT_EQ(start.drive, c.drive) << c.part;
    EXPECT_EQ(start.rooted, c.rooted) << c.part;
    EXPECT_EQ(QualifiedDirectoryLength(c.part, c.current), c.qualified) << c.part;
  }
  // In a double-byte code page a two-byte character's second byte is no drive's ":".
  const LeadBytes cp932 = LeadBytes::FromTable({0x81, 0x9F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(StartOfDirectory("\x83:\\", cp932).drive, 0u);
  EXPECT_EQ(QualifiedDirectoryLength("\x83:\\", 0, cp932), 6u);
}

}  // namespace
}  // namespace tidewell::platform
