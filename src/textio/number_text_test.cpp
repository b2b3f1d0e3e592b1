#include "textio/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

// The differential test runs a tenth of its texts when a sanitizer slows every call down.
#if defined(__SANITIZE_ADDRESS__)
#define TIDEWELL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TIDEWELL_SANITIZED 1
#endif
#endif

namespace tidewell::textio {
namespace {

using codes::kOverflow;
using codes::kTypeMismatch;

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiniest = std::numeric_limits<double>::denorm_min();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The outcome of an operation: a value, or the failure code it raised.
struct Outcome {
  bool failed = false;
  FailureCode code = 0;
  double value = 0.0;

  // Values are compared bit for bit, so +0 and -0 differ here.
  friend bool operator==(const Outcome& a, const Outcome& b) {
    if (a.failed != b.failed) return false;
    return a.failed
               ? a.code == b.code
               : std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
  }
  friend void PrintTo(const Outcome& outcome, std::ostream* os) {
    if (outcome.failed) {
      *os << "failure " << outcome.code;
      return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", outcome.value);
    *os << text;
  }
};

Outcome Gives(double value) { return Outcome{false, 0, value}; }
Outcome Fails(FailureCode code) { return Outcome{true, code, 0.0}; }

Outcome Read(std::string_view text) {
  const Result<double> read = ReadNumber(text);
  return read.ok() ? Gives(read.value()) : Fails(read.status().code());
}

Outcome Round(double value) {
  const Result<std::int16_t> rounded = RoundToInteger(value);
  return rounded.ok() ? Gives(rounded.value()) : Fails(rounded.status().code());
}

// The text with control characters and bytes from 128 up written as \xNN, for trace lines.
std::string Shown(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown + "\"";
}

struct ReadCase {
  std::string text;
  Outcome expected;
};

void ExpectReads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(Read(c.text), c.expected);
  }
}

TEST(ReadNumber, ThreeCharacterSuffixes) {
  struct SuffixCase {
    std::string_view text;
    Outcome read;
    Outcome rounded;  // unused when the reading fails
  };
  const SuffixCase cases[] = {
      {"123", Gives(123), Gives(123)},
      {"001", Gives(1), Gives(1)},
      {"000", Gives(0), Gives(0)},
      {"12A", Gives(12), Gives(12)},
      {"A12", Gives(0), Gives(0)},
      {"ZZZ", Gives(0), Gives(0)},
      {"-12", Gives(-12), Gives(-12)},
      {"1E2", Gives(100), Gives(100)},
      {"1D2", Gives(100), Gives(100)},
      {"12E", Gives(12), Gives(12)},
      {"1E-", Gives(1), Gives(1)},
      {"E12", Gives(0), Gives(0)},
      {"12%", Gives(12), Gives(12)},
      {"12&", Gives(12), Gives(12)},
      {"12!", Gives(12), Gives(12)},
      {"12#", Gives(12), Gives(12)},
      {"1E%", Fails(kTypeMismatch), {}},
      {"%12", Fails(kTypeMismatch), {}},
      {"%%%", Fails(kTypeMismatch), {}},
      {"&&&", Fails(kTypeMismatch), {}},
      {"&H%", Fails(kTypeMismatch), {}},
      {"&H1", Gives(1), Gives(1)},
      {"&HF", Gives(15), Gives(15)},
      {"&hf", Gives(15), Gives(15)},
      {"&O7", Gives(7), Gives(7)},
      {"&17", Gives(15), Gives(15)},
      {"&18", Gives(1), Gives(1)},
      {"&HG", Gives(0), Gives(0)},
      {"&9Z", Gives(0), Gives(0)},
      {"3E4", Gives(30000), Gives(30000)},
      {"4E4", Gives(40000), Fails(kOverflow)},
      {"1E9", Gives(1e9), Fails(kOverflow)},
      {"1e2", Gives(100), Gives(100)},
      {"1d2", Gives(100), Gives(100)},
      {".5!", Gives(0.5), Gives(0)},
      {"2.5", Gives(2.5), Gives(2)},
  };
  for (const SuffixCase& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    const Outcome read = Read(c.text);
    EXPECT_EQ(read, c.read);
    if (!read.failed && !c.read.failed) {
      EXPECT_EQ(Round(read.value), c.rounded);
    }
  }
}

TEST(ReadNumber, DecimalNumbers) {
  ExpectReads({
      {"", Gives(0)},
      {"   ", Gives(0)},
      {" \t\n12", Gives(12)},
      {"\r12", Gives(12)},  // not passed over at the start, but ignorable inside the number
      // So an "&" behind a carriage return is a type character, not a base prefix.
      {"\r&H1", Fails(kTypeMismatch)},
      {"1 2", Gives(12)},
      {"1 E 2", Gives(100)},
      {"1\t2\n3\r4", Gives(1234)},
      {"- 1 2 . 5", Gives(-12.5)},
      {"1E 2 3", Gives(1e23)},
      {"1 E - 2", Gives(0.01)},
      {"+7", Gives(7)},
      {"007", Gives(7)},
      {".5", Gives(0.5)},
      {"5.", Gives(5)},
      {"12.0", Gives(12)},
      {"0.0625", Gives(0.0625)},
      {"1.5E-3", Gives(1.5e-3)},
      {"1d+2", Gives(100)},
      {"1.2.3", Gives(1.2)},  // a second "." ends the number
      {"1-2", Gives(1)},      // a sign without an exponent letter ends the number
      {"1+2", Gives(1)},
      {"1E+-2", Gives(1)},
      {"1E2.5", Gives(100)},
      {"1E2E3", Gives(100)},
      {"1,000", Gives(1)},
      {"+-1", Gives(0)},
      {".", Gives(0)},
      {"-", Gives(0)},
      // A mantissa without a nonzero digit is positive zero, whatever goes with it.
      {"-0", Gives(0.0)},
      {"-000.000", Gives(0.0)},
      {"-.E5", Gives(0.0)},
      {"-0E999", Gives(0.0)},
      {"0E99999999999999999999#", Gives(0.0)},
  });
}

TEST(ReadNumber, TypeCharactersDemandFittingIntegers) {
  ExpectReads({
      {"32767%", Gives(32767)},
      {"-32768%", Gives(-32768)},
      {"32768%", Fails(kTypeMismatch)},
      {"-32769%", Fails(kTypeMismatch)},
      {"0%", Gives(0)},
      {"-0%", Gives(0.0)},
      {"000000000000000000000032767%", Gives(32767)},  // leading zeros are not significant
      {"2147483647&", Gives(2147483647)},
      {"-2147483648&", Gives(-2147483648.0)},
      {"2147483648&", Fails(kTypeMismatch)},
      {"-2147483649&", Fails(kTypeMismatch)},
      {"1234567890123456789&", Fails(kTypeMismatch)},
      {"12 %", Gives(12)},  // ignorable characters may stand before the type character
      {"12\t&", Gives(12)},
      {"12.0%", Fails(kTypeMismatch)},
      {"12.%", Fails(kTypeMismatch)},
      {"1E0&", Fails(kTypeMismatch)},
      {"%", Fails(kTypeMismatch)},
      {"-%", Fails(kTypeMismatch)},
      {"-&", Fails(kTypeMismatch)},
      {"12%%", Gives(12)},  // whatever follows the type character is ignored
      {"12%A", Gives(12)},
      // The type character is decided before the magnitude.
      {"1E999", Fails(kOverflow)},
      {"1E999%", Fails(kTypeMismatch)},
      {"1E999&", Fails(kTypeMismatch)},
      {"1E999#", Fails(kOverflow)},
      {"1E999!", Fails(kOverflow)},
      {"1E99999999999999999999%", Fails(kTypeMismatch)},
  });
}

TEST(ReadNumber, PrefixedNumbers) {
  ExpectReads({
      {"&", Gives(0)},
      {"&H", Gives(0)},
      {" \t&H1", Gives(1)},
      {"&o17", Gives(15)},
      {"&177777", Gives(-1)},
      {"&O8", Gives(0)},
      {"&H1E2", Gives(0x1E2)},  // "E" is a hex digit here, not an exponent
      {"&H1.5", Gives(1)},
      {"&H+F", Gives(15)},
      {"&H-1", Gives(-1)},
      // Nothing is ignored inside a prefixed number.
      {"&H1 2", Gives(1)},
      {"&H 1", Gives(0)},
      {"& H1", Gives(0)},
      {"&H1 %", Gives(1)},
      {"&H1!", Gives(1)},
      // Values up to 65535 read as 16-bit unless an "&" follows.
      {"&HFFFF", Gives(-1)},
      {"&HFFFF%", Gives(-1)},
      {"&HFFFF&", Gives(65535)},
      {"&H8000", Gives(-32768)},
      {"&H7FFF%", Gives(32767)},
      {"&H10000", Gives(65536)},
      {"&H10000%", Fails(kTypeMismatch)},
      {"&H-8000%", Gives(-32768)},
      {"&H-8001%", Fails(kTypeMismatch)},
      // Larger values read as 32-bit two's complement; "&" takes the value of sign and digits.
      {"&HFFFFFFFF", Gives(-1)},
      {"&H80000000", Gives(-2147483648.0)},
      {"&H7FFFFFFF&", Gives(2147483647)},
      {"&H80000000&", Fails(kTypeMismatch)},
      {"&H-80000000&", Gives(-2147483648.0)},
      {"&H100000000&", Fails(kTypeMismatch)},
      {"&H100000001", Gives(1)},  // digits beyond 32 bits: only the low 32 bits are kept
      // A prefix with no digit fits no integer type character.
      {"&&", Fails(kTypeMismatch)},
      {"&H&", Fails(kTypeMismatch)},
      {"&H-%", Fails(kTypeMismatch)},
      {"&H!", Gives(0)},
  });
}

TEST(ReadNumber, BytesFrom128AreNeitherLettersNorDigitsNorBlanks) {
  // Each byte here turns into a letter, digit or blank when its high bits are masked off.
  ExpectReads({
      {"1\xE5"
       "2",
       Gives(1)},  // 0xE5 & 0x5F is "E"
      {"1\xC4"
       "2",
       Gives(1)},          // 0xC4 & 0x5F is "D"
      {"\xB1", Gives(0)},  // 0xB1 & 0x7F is "1"
      {"1\xAE"
       "5",
       Gives(1)},  // 0xAE & 0x7F is "."
      {"1\xA0"
       "2",
       Gives(1)},  // a non-breaking space in 8-bit code pages, but no blank here
      {"\xA0"
       "12",
       Gives(0)},
      {"&H\xC1", Gives(0)},  // 0xC1 & 0x5F is "A"
      {"&\xC8"
       "1",
       Gives(0)},               // 0xC8 & 0x5F is "H"; here it is the first, non-octal character
      {"1.5\xA5", Gives(1.5)},  // 0xA5 & 0x7F is "%"
  });
}

TEST(ReadNumber, ExaminesAtMost255CharactersFromWhereTheNumberBegins) {
  const std::string zeros252(252, '0');
  const std::string zeros253(253, '0');
  const std::string zeros254(254, '0');
  ExpectReads({
      // The "%" is the 255th character, then the 256th.
      {"." + zeros252 + "1%", Fails(kTypeMismatch)},
      {"." + zeros253 + "1%", Gives(1e-254)},
      {zeros254 + "12", Gives(1)},
      {std::string(300, ' ') + zeros254 + "12", Gives(1)},  // passed-over blanks do not count
      {"1" + std::string(253, ' ') + "2", Gives(12)},       // ignorable characters do count
      {"1" + std::string(254, ' ') + "2", Gives(1)},
      {"&H" + zeros253 + "12", Gives(0x12)},  // the prefix does not count
      {"&H" + zeros254 + "12", Gives(1)},
      {"&" + zeros254 + "12", Gives(1)},
  });
}

TEST(ReadNumber, OnlyTheFirst18SignificantDigitsCount) {
  ExpectReads({
      {"123456789012345678", Gives(123456789012345678.0)},
      // 9007199254740993 lies halfway between two doubles: an 18th digit moves it up, a 19th
      // digit is not looked at, so the halfway value goes to even.
      {"9007199254740993.01", Gives(9007199254740994.0)},
      {"9007199254740993.001", Gives(9007199254740992.0)},
      {"0000000009007199254740993.001", Gives(9007199254740992.0)},
      {"0.0000000009007199254740993001E25", Gives(9007199254740992.0)},
      // Integer digits after the 18th keep their place value as zeros.
      {"12345678901234567890123", Gives(12345678901234567800000.0)},
      {"1" + std::string(250, '0') + "E58", Gives(1e308)},
  });
}

TEST(ReadNumber, RangeEndsAndHugeExponents) {
  ExpectReads({
      {"1.7976931348623157E308", Gives(kMax)},
      {"179769313486231580E291", Gives(kMax)},  // just below the halfway point to 2^1024
      {"1.79769313486231581E308", Fails(kOverflow)},
      {"-1.79769313486231581E308", Fails(kOverflow)},
      {"1E308", Gives(1e308)},
      {"1E309", Fails(kOverflow)},
      {"0.1E310", Fails(kOverflow)},
      {"1" + std::string(250, '0') + "E59", Fails(kOverflow)},
      {"1E99999999999999999999", Fails(kOverflow)},
      {"-1D99999999999999999999", Fails(kOverflow)},
      {"2.2250738585072014E-308", Gives(std::numeric_limits<double>::min())},
      {"4.9406564584124654E-324", Gives(kTiniest)},
      {"2.4703282292062328E-324", Gives(kTiniest)},  // just above half the smallest subnormal
      {"2.4703282292062327E-324", Gives(0.0)},
      {"-2.4703282292062327E-324", Gives(-0.0)},  // a value too small keeps its sign as zero
      {"1E-400", Gives(0.0)},
      {"1E-99999999999999999999", Gives(0.0)},
      {"1" + std::string(200, '0') + "E-99999999999999999999", Gives(0.0)},
  });
}

TEST(ReadNumber, IntegersOfUpTo15DigitsReadExactly) {
  std::mt19937_64 random(15);
  std::int64_t limit = 1;
  for (int digits = 1; digits <= 15; ++digits) {
    limit *= 10;
    std::uniform_int_distribution<std::int64_t> pick(limit / 10, limit - 1);
    std::vector<std::int64_t> values = {limit / 10, limit - 1};
    for (int i = 0; i < 2000; ++i) values.push_back(pick(random));
    for (const std::int64_t value : values) {
      for (const std::int64_t signed_value : {value, -value}) {
        const std::string text = std::to_string(signed_value);
        SCOPED_TRACE(text);
        ASSERT_EQ(Read(text), Gives(static_cast<double>(signed_value)));
      }
    }
  }
}

TEST(ReadNumber, DateKeysReadExactlyAndInTheirIntegerOrder) {
  // Every date a 16-bit date word can hold, field values the calendar rejects included.
  double previous = -1.0;
  for (int year = 1980; year <= 2107; ++year) {
    for (int month = 0; month <= 15; ++month) {
      for (int day = 0; day <= 31; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        const double key = ReadNumber(text).value();
        ASSERT_EQ(key, static_cast<double>(year * 10000 + month * 100 + day)) << text;
        ASSERT_EQ(CompareNumbers(previous, key), Comparison::kLess) << text;
        ASSERT_EQ(CompareNumbers(key, previous), Comparison::kGreater) << text;
        previous = key;
      }
    }
  }
}

// Random decimal texts, built with their blank-free counterpart for strtod.
class DecimalTextMaker {
 public:
  explicit DecimalTextMaker(std::uint64_t seed) : random_(seed) {}

  // Makes the next text; `plain` is the same number without blanks, in strtod's form.
  void Make(std::string& text, std::string& plain, bool& all_zero) {
    text.clear();
    plain.clear();
    all_zero = true;
    if (Chance(4)) text += Blank();
    const int sign = Below(3);
    if (sign > 0) Put(text, plain, sign == 1 ? '+' : '-');
    const int leading_zeros = Chance(4) ? 1 + Below(3) : 0;
    const int digits = 1 + Below(18);
    const int length = leading_zeros + digits;
    const int point = Below(length + 2);  // length + 1: no point at all
    for (int i = 0; i < length; ++i) {
      if (i == point) Put(text, plain, '.');
      const char digit = i < leading_zeros ? '0' : static_cast<char>('0' + Below(10));
      if (digit != '0') all_zero = false;
      Put(text, plain, digit);
    }
    if (point == length) Put(text, plain, '.');
    if (!Chance(5)) {
      const char letter = "EeDd"[Below(4)];
      text += letter;
      plain += 'e';
      Sprinkle(text);
      const int exponent = Below(701) - 350;
      if (exponent < 0 || Chance(3)) Put(text, plain, exponent < 0 ? '-' : '+');
      if (!Chance(50)) {  // now and then the letter has no digit after it
        if (Chance(8)) Put(text, plain, '0');
        for (const char c : std::to_string(std::abs(exponent))) Put(text, plain, c);
      }
    }
    if (Chance(8)) text += Chance(2) ? '#' : '!';
  }

 private:
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool Chance(int one_in) { return Below(one_in) == 0; }
  char Blank() { return " \t\n\r"[Below(4)]; }
  void Sprinkle(std::string& text) {
    if (Chance(6)) text += Blank();
  }
  void Put(std::string& text, std::string& plain, char c) {
    text += c;
    plain += c;
    Sprinkle(text);
  }

  std::mt19937_64 random_;
};

TEST(ReadNumber, AgreesWithStrtodOnRandomDecimalTexts) {
#if defined(TIDEWELL_SANITIZED)
  constexpr int kTexts = 100'000;
#else
  constexpr int kTexts = 1'000'000;
#endif
  DecimalTextMaker maker(0x5eed);
  std::string text;
  std::string plain;
  bool all_zero = false;
  int overflows = 0;
  int underflows = 0;
  int mismatches = 0;
  for (int i = 0; i < kTexts && mismatches < 10; ++i) {
    maker.Make(text, plain, all_zero);
    const double from_strtod = std::strtod(plain.c_str(), nullptr);
    Outcome expected = Gives(from_strtod);
    if (all_zero) {
      expected = Gives(0.0);
    } else if (std::isinf(from_strtod)) {
      expected = Fails(kOverflow);
      ++overflows;
    } else if (std::fabs(from_strtod) < std::numeric_limits<double>::min()) {
      ++underflows;
    }
    const Outcome actual = Read(text);
    if (!(actual == expected)) {
      ++mismatches;
      ADD_FAILURE() << Shown(text) << " (strtod: " << plain << ") gives "
                    << testing::PrintToString(actual) << ", expected "
                    << testing::PrintToString(expected);
    }
  }
  // Both ends of the range must have been reached, or the comparison proves little there.
  EXPECT_GT(overflows, kTexts / 100);
  EXPECT_GT(underflows, kTexts / 100);
}

TEST(RoundToInteger, NearestIntegerHalfwayToEven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    Outcome expected;
  } cases[] = {
      {0.5, Gives(0)},
      {1.5, Gives(2)},
      {2.5, Gives(2)},
      {3.5, Gives(4)},
      {-2.5, Gives(-2)},
      {-3.5, Gives(-4)},
      {-0.4, Gives(0)},
      {-0.5, Gives(0)},
      {-0.0, Gives(0)},
      {kTiniest, Gives(0)},
      {0.49999999999999994, Gives(0)},  // adding 0.5 first would round this up to 1
      {0.50000000000000011, Gives(1)},
      {2.4999999999999996, Gives(2)},
      {32767.0, Gives(32767)},
      {std::nextafter(32767.5, 0.0), Gives(32767)},
      {32767.5, Fails(kOverflow)},
      {32766.5, Gives(32766)},
      {-32768.5, Gives(-32768)},
      {-32767.5, Gives(-32768)},
      {-32768.6, Fails(kOverflow)},
      {std::nextafter(-32768.5, -kInfinity), Fails(kOverflow)},
      {40000.0, Fails(kOverflow)},
      {4503599627370497.0, Fails(kOverflow)},
      {1e300, Fails(kOverflow)},
      {kInfinity, Fails(kOverflow)},
      {-kInfinity, Fails(kOverflow)},
      {nan, Fails(kOverflow)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    EXPECT_EQ(Round(c.value), c.expected);
  }
  // Single-precision values round by the same rule.
  EXPECT_EQ(Round(2.5f), Gives(2));
  EXPECT_EQ(Round(-32768.5f), Gives(-32768));
  EXPECT_EQ(Round(32767.5f), Fails(kOverflow));
}

TEST(WriteInteger, SignPositionThenDigits) {
  const struct {
    std::int32_t value;
    std::string_view text;
  } cases[] = {
      {0, " 0"},
      {1, " 1"},
      {-1, "-1"},
      {10, " 10"},
      {-10, "-10"},
      {1980, " 1980"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {std::numeric_limits<std::int32_t>::max(), " 2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const IntegerText written = WriteInteger(c.value);
    const std::string_view text = written.view();
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Read(text), Gives(c.value));  // the text reads back as the same number
  }
}

TEST(TrimBlanks, RemovesOnlySpacesAtTheirEnd) {
  const struct {
    std::string_view text;
    std::string_view without_trailing;
    std::string_view without_leading;
  } cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"123", "123", "123"},
      {"  1 2  ", "  1 2", "1 2  "},
      {"\t12\t", "\t12\t", "\t12\t"},
      {" \t ", " \t", "\t "},
      {"\xA0"
       "12\xA0",
       "\xA0"
       "12\xA0",
       "\xA0"
       "12\xA0"},
      {"\n1 ", "\n1", "\n1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_EQ(TrimTrailingBlanks(c.text), c.without_trailing);
    EXPECT_EQ(TrimLeadingBlanks(c.text), c.without_leading);
    // Whichever goes first, the two together remove the spaces at both ends.
    EXPECT_EQ(TrimLeadingBlanks(TrimTrailingBlanks(c.text)),
              TrimTrailingBlanks(TrimLeadingBlanks(c.text)));
  }
}

TEST(CompareNumbers, ExactWithNoTolerance) {
  const struct {
    double a;
    double b;
    Comparison expected;
  } cases[] = {
      {1.0, 2.0, Comparison::kLess},
      {2.0, 1.0, Comparison::kGreater},
      {-1.0, -1.0, Comparison::kEqual},
      {0.0, -0.0, Comparison::kEqual},
      {-0.0, 0.0, Comparison::kEqual},
      {1.0, std::nextafter(1.0, 2.0), Comparison::kLess},
      {19890508.0, 19890507.0, Comparison::kGreater},
      {-kMax, kMax, Comparison::kLess},
      {kTiniest, 0.0, Comparison::kGreater},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(CompareNumbers(c.a, c.b), c.expected);
  }
}

}  // namespace
}  // namespace tidewell::textio
