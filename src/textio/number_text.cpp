#include "textio/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <fast_float/fast_float.h>

#include "base/ascii.h"
#include "base/failure.h"

namespace tidewell::textio {
namespace {

// How many characters of a number are examined, counted from where the number begins.
constexpr std::size_t kMaxExamined = 255;

// How many significant mantissa digits affect a decimal value; later ones count as zeros.
constexpr int kSignificantDigits = 18;

// Exponent digits stop accumulating here; any larger exponent already means zero or overflow.
constexpr int kExponentCap = 100000;

// Beyond these powers of ten (of the leading digit) the value is surely too large, or surely
// rounds to zero, so the conversion is decided without converting the digits.
constexpr int kSurelyTooLarge = 310;
constexpr int kSurelyZero = -331;

// A digit "0" to "9"; bytes from 128 up are never digits.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters passed over before a number.
constexpr bool IsPassedOver(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters ignored wherever they stand inside a decimal number.
constexpr bool IsIgnorable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of c as a digit of the base (8 or 16), or -1 when it is none.
constexpr int DigitValue(char c, int base) {
  if (c >= '0' && c <= '7') return c - '0';
  if (base == 8) return -1;
  if (c >= '8' && c <= '9') return c - '0';
  const char upper = UpperAscii(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// What a type character after a number asks of it.
enum class Demand { kNone, kInt16, kInt32 };

// The demand of the character at position `at` of the examined text, if there is one.
Demand DemandAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return Demand::kNone;
  if (text[at] == '%') return Demand::kInt16;
  if (text[at] == '&') return Demand::kInt32;
  return Demand::kNone;  // "!", "#" and every other character leave the value alone
}

// Whether an integer lies in the range the demand allows.
constexpr bool FitsDemand(std::int64_t value, Demand demand) {
  if (demand == Demand::kInt16) return value >= -32768 && value <= 32767;
  return value >= -2147483648LL && value <= 2147483647LL;
}

// A decimal number as scanned: its sign, its significant digits and where they stand.
struct DecimalNumber {
  bool negative = false;
  bool has_digit = false;
  bool has_point = false;
  bool has_exponent_letter = false;
  std::array<char, kSignificantDigits> digits{};  // the kept significant digits
  int digit_count = 0;
  int scale = 0;        // the power of ten the kept digits stand at, from the mantissa alone
  int exponent = 0;     // the written exponent, capped at +-kExponentCap
  std::size_t end = 0;  // where the number ends (the place of a possible type character)
};

// Adds one mantissa digit: leading zeros only move the point, digits past the kept ones keep
// their place value as zeros.
void AddMantissaDigit(DecimalNumber& number, char c) {
  number.has_digit = true;
  if (number.digit_count == 0 && c == '0') {
    if (number.has_point) --number.scale;
    return;
  }
  if (number.digit_count < kSignificantDigits) {
    number.digits[number.digit_count++] = c;
    if (number.has_point) --number.scale;
  } else if (!number.has_point) {
    ++number.scale;
  }
}

// Scans a decimal number: sign, mantissa with one ".", then an "E" or "D" exponent, with the
// ignorable characters passed over everywhere, up to the first character that fits no part.
DecimalNumber ScanDecimal(std::string_view text) {
  enum class Stage { kSign, kMantissa, kExponentSign, kExponentDigits };
  DecimalNumber number;
  Stage stage = Stage::kSign;
  bool exponent_negative = false;
  int exponent_magnitude = 0;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsIgnorable(c)) continue;
    if (stage == Stage::kSign) {
      stage = Stage::kMantissa;
      if (c == '+' || c == '-') {
        number.negative = c == '-';
        continue;
      }
    }
    if (stage == Stage::kMantissa) {
      if (IsDigit(c)) {
        AddMantissaDigit(number, c);
        continue;
      }
      if (c == '.' && !number.has_point) {
        number.has_point = true;
        continue;
      }
      const char upper = UpperAscii(c);
      if (upper == 'E' || upper == 'D') {
        number.has_exponent_letter = true;
        stage = Stage::kExponentSign;
        continue;
      }
      break;
    }
    if (stage == Stage::kExponentSign) {
      stage = Stage::kExponentDigits;
      if (c == '+' || c == '-') {
        exponent_negative = c == '-';
        continue;
      }
    }
    if (!IsDigit(c)) break;
    if (exponent_magnitude < kExponentCap) exponent_magnitude = exponent_magnitude * 10 + (c - '0');
  }
  if (exponent_magnitude > kExponentCap) exponent_magnitude = kExponentCap;
  number.exponent = exponent_negative ? -exponent_magnitude : exponent_magnitude;
  number.end = at;
  return number;
}

// Whether a scanned decimal number is an integer that fits what the type character demands.
bool DecimalFits(const DecimalNumber& number, Demand demand) {
  if (!number.has_digit || number.has_point || number.has_exponent_letter) return false;
  // A dropped digit before the point means at least 19 integer digits: far out of range.
  if (number.scale > 0) return false;
  std::int64_t magnitude = 0;
  for (int i = 0; i < number.digit_count; ++i)
    magnitude = magnitude * 10 + (number.digits[i] - '0');
  return FitsDemand(number.negative ? -magnitude : magnitude, demand);
}

// The double nearest to the scanned decimal value, halfway to even; failure 6 when it is too
// large for a double. The kept digits and the adjusted exponent form a canonical text that
// fast_float converts with correct rounding. It is header-only, so every build, the
// freestanding MS-DOS one included, converts with the same code.
Result<double> DecimalValue(const DecimalNumber& number) {
  if (number.digit_count == 0) return 0.0;  // no digit, or only zeros: positive zero
  const int power = number.scale + number.exponent;
  const int leading_power = number.digit_count - 1 + power;
  const double zero = number.negative ? -0.0 : 0.0;
  if (leading_power >= kSurelyTooLarge) return Status::Failed(codes::kOverflow);
  if (leading_power <= kSurelyZero) return zero;

  std::array<char, kSignificantDigits + 8> canonical{};
  char* out = canonical.data();
  for (int i = 0; i < number.digit_count; ++i) *out++ = number.digits[i];
  *out++ = 'e';
  out = std::to_chars(out, canonical.data() + canonical.size(), power).ptr;

  double magnitude = 0.0;
  static_cast<void>(fast_float::from_chars(canonical.data(), out, magnitude));
  // The conversion gives infinity for a value beyond the largest double, and zero for one
  // below half the smallest, without reporting either.
  if (std::isinf(magnitude)) return Status::Failed(codes::kOverflow);
  return number.negative ? -magnitude : magnitude;
}

// Reads a decimal number from the examined text.
Result<double> ReadDecimal(std::string_view text) {
  const DecimalNumber number = ScanDecimal(text);
  const Demand demand = DemandAt(text, number.end);
  if (demand != Demand::kNone && !DecimalFits(number, demand)) {
    return Status::Failed(codes::kTypeMismatch);
  }
  return DecimalValue(number);
}

// Reads the sign and digits of a prefixed number in the given base from the examined text.
Result<double> ReadPrefixed(std::string_view text, int base) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  bool has_digit = false;
  std::uint32_t low_bits = 0;  // the value modulo 2^32
  std::uint64_t exact = 0;     // the exact value while it stays within 32 bits, then above them
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) break;
    has_digit = true;
    low_bits = low_bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (exact <= 0xFFFFFFFFu) exact = exact * static_cast<std::uint64_t>(base) + digit;
  }
  const Demand demand = DemandAt(text, at);

  // The sign and digits as a 32-bit two's-complement integer.
  const std::int32_t value32 = static_cast<std::int32_t>(negative ? 0u - low_bits : low_bits);
  if (demand == Demand::kInt32) {
    const bool fits = negative ? exact <= 0x80000000u : exact <= 0x7FFFFFFFu;
    if (!has_digit || !fits) return Status::Failed(codes::kTypeMismatch);
    return static_cast<double>(value32);
  }
  // Without an "&" after it, a value that fits 16 bits unsigned is read as 16-bit signed.
  const std::int32_t value = value32 >= 32768 && value32 <= 65535 ? value32 - 65536 : value32;
  if (demand == Demand::kInt16 && (!has_digit || !FitsDemand(value, Demand::kInt16))) {
    return Status::Failed(codes::kTypeMismatch);
  }
  return static_cast<double>(value);
}

}  // namespace

Result<double> ReadNumber(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsPassedOver(text[start])) ++start;
  text.remove_prefix(start);
  if (text.empty() || text.front() != '&') return ReadDecimal(text.substr(0, kMaxExamined));

  text.remove_prefix(1);
  int base = 8;
  if (!text.empty()) {
    const char selector = UpperAscii(text.front());
    if (selector == 'H' || selector == 'O') {
      base = selector == 'H' ? 16 : 8;
      text.remove_prefix(1);
    }
  }
  return ReadPrefixed(text.substr(0, kMaxExamined), base);
}

Result<std::int16_t> RoundToInteger(double value) {
  // Halfway values round to even, so 32767.5 leaves the range and -32768.5 stays in it; the
  // comparison also turns away NaN and the infinities.
  if (!(value >= -32768.5 && value < 32767.5)) return Status::Failed(codes::kOverflow);
  const double below = std::floor(value);
  const double fraction = value - below;  // exact for magnitudes this small
  double nearest = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) nearest += 1.0;
  return static_cast<std::int16_t>(nearest);
}

IntegerText WriteInteger(std::int32_t value) {
  std::array<char, 12> digits{};
  digits[0] = ' ';
  // A negative value brings its own "-"; any other value gets the blank sign position.
  char* first = value < 0 ? digits.data() : digits.data() + 1;
  char* last = std::to_chars(first, digits.data() + digits.size(), value).ptr;
  IntegerText text;
  text.Append(std::string_view(digits.data(), static_cast<std::size_t>(last - digits.data())));
  return text;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

Comparison CompareNumbers(double a, double b) {
  if (a < b) return Comparison::kLess;
  if (a > b) return Comparison::kGreater;
  return Comparison::kEqual;  // the same number; +0 and -0 compare equal as IEEE doubles do
}

}  // namespace tidewell::textio
