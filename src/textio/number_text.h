#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidewell::textio {

// Reads a number from the start of a text as a double; raises 6 or 13.
double ReadNumber(std::string_view text);

// The nearest 16-bit integer, halfway to even; raises 6 outside -32768 to 32767.
std::int16_t RoundToInteger(double value);

// The integer text: a sign position (blank or "-") and the digits, nothing after them.
std::string WriteInteger(std::int32_t value);

// The text without the spaces at its end.
std::string TrimTrailingBlanks(std::string_view text);

// The text without the spaces at its start.
std::string TrimLeadingBlanks(std::string_view text);

// The outcome of an exact comparison of two numbers.
enum class Comparison { kLess, kEqual, kGreater };

// Compares a with b exactly, with no tolerance; +0 and -0 are equal.
Comparison CompareNumbers(double a, double b);

}  // namespace tidewell::textio
