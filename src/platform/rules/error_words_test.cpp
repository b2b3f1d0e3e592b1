#include "platform/rules/error_words.h"

#include <gtest/gtest.h>

#include <array>

namespace tidewell::platform {
namespace {

// DOS's error codes and INT 24h's codes name the same faults 19 apart, so one table
// serves both; a code either leaves undefined has no words.
TEST(ErrorWordsTest, DosAndCriticalErrorCodesHaveTheirMeaning) {
  struct Case {
    SystemError error;
    std::string_view words;
  };
  const Case cases[] = {
      {{SystemErrorKind::kDosError, 2}, "file not found"},
      {{SystemErrorKind::kDosError, 5}, "access denied"},
      {{SystemErrorKind::kDosError, 19}, "disk write-protected"},
      {{SystemErrorKind::kInt24, 0x00}, "disk write-protected"},
      {{SystemErrorKind::kInt24, 0x02}, "drive not ready"},
      {{SystemErrorKind::kInt24, 0x0C}, "general failure"},
      {{SystemErrorKind::kInt24, 0x14}, "insufficient disk space"},
      {{SystemErrorKind::kDosError, 14}, ""},
      {{SystemErrorKind::kDosError, 0}, ""},
      {{SystemErrorKind::kDosError, 40}, ""},
      {{SystemErrorKind::kInt24, 0x15}, ""},
      {{SystemErrorKind::kErrno, 5}, ""},
      {{SystemErrorKind::kWin32, 5}, ""},
      {{SystemErrorKind::kNone, 5}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorWords(c.error), c.words)
        << static_cast<int>(c.error.kind) << " " << c.error.value;
  }
}

TEST(ErrorWordsTest, WordsAreCutToTheStorageGiven) {
  std::array<char, 6> small{};
  EXPECT_EQ(CopyWords("access denied", small), "access");
  std::array<char, 40> room{};
  EXPECT_EQ(NumberedErrorWords({SystemErrorKind::kWin32, 4294967295U}, room),
            "system error 4294967295");
  std::array<char, 8> tight{};
  EXPECT_EQ(NumberedErrorWords({SystemErrorKind::kErrno, 123}, tight), "system e");
}

}  // namespace
}  // namespace tidewell::platform
