#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/failure.h"

namespace tidewell::textio {

// A text of at most `Capacity` characters in fixed storage: the short texts the run forms
// (number texts, suffixes, date keys) need no memory that could run out.
template <std::size_t Capacity>
class ShortText {
 public:
  // The empty text.
  constexpr ShortText() = default;
  // Appends `text`; false, with nothing appended, when it would not fit.
  constexpr bool Append(std::string_view text) {
    if (text.size() > Capacity - length_) return false;
    for (const char c : text) chars_[length_++] = c;
    return true;
  }
  // The characters.
  constexpr std::string_view view() const { return std::string_view(chars_.data(), length_); }
  // The number of characters.
  constexpr std::size_t size() const { return length_; }

 private:
  std::array<char, Capacity> chars_{};
  std::size_t length_ = 0;
};

// An integer text: a sign position and at most ten digits.
using IntegerText = ShortText<11>;

// Reads a number from the start of a text as a double; failure 6 or 13.
Result<double> ReadNumber(std::string_view text);
// The nearest 16-bit integer, halfway to even; failure 6 outside -32768 to 32767.
Result<std::int16_t> RoundToInteger(double value);
// The integer text: a sign position (blank or "-") and the digits, nothing after them.
IntegerText WriteInteger(std::int32_t value);
// The text without the spaces at its end (a part of `text`).
std::string_view TrimTrailingBlanks(std::string_view text);
// The text without the spaces at its start (a part of `text`).
std::string_view TrimLeadingBlanks(std::string_view text);
// The outcome of an exact comparison of two numbers.
enum class Comparison { kLess, kEqual, kGreater };
// Compares a with b exactly, with no tolerance; +0 and -0 are equal.
Comparison CompareNumbers(double a, double b);

}  // namespace tidewell::textio
