// Feeds arbitrary bytes to ReadNumber and RoundToInteger and checks what must hold for every
// text: no crash, only failures 6 and 13, a finite value, and agreement with std::from_chars
// on texts made of digits alone.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "textio/number_text.h"

namespace {

using tidewell::textio::ReadNumber;
using tidewell::textio::RoundToInteger;
using tidewell::textio::WriteInteger;

// How many characters ReadNumber examines.
constexpr std::size_t kMaxExamined = 255;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The value of the text, or the failure code it raised (a nonzero code means a failure).
struct Reading {
  double value = 0.0;
  int code = 0;
};

Reading ReadChecked(std::string_view text) {
  Reading reading;
  const tidewell::Result<double> read = ReadNumber(text);
  if (!read.ok()) {
    reading.code = read.status().code();
    if (reading.code != 6 && reading.code != 13) {
      Broken("ReadNumber failed with a code other than 6 or 13");
    }
    return reading;
  }
  reading.value = read.value();
  if (!std::isfinite(reading.value)) Broken("ReadNumber gave a value that is not finite");
  return reading;
}

bool SameReading(const Reading& a, const Reading& b) {
  if (a.code != 0 || b.code != 0) return a.code == b.code;
  return std::signbit(a.value) == std::signbit(b.value) && a.value == b.value;
}

// A text of digits alone reads as from_chars reads its first 255 characters: exactly when
// those have at most 18 significant digits, otherwise the same double or the one just below
// (the digits after the 18th count as zeros, which can only lower the value).
void CheckDigitsAlone(std::string_view text, const Reading& reading) {
  if (text.empty()) return;
  for (const char c : text) {
    if (c < '0' || c > '9') return;
  }
  if (reading.code != 0) Broken("a text of digits alone raised a failure");
  const std::string_view examined = text.substr(0, kMaxExamined);
  double expected = 0.0;
  const auto result = std::from_chars(examined.data(), examined.data() + examined.size(), expected);
  if (result.ec != std::errc()) Broken("from_chars refused a text of digits alone");
  const std::size_t first = examined.find_first_not_of('0');
  const std::size_t significant = first == std::string_view::npos ? 0 : examined.size() - first;
  if (significant <= 18) {
    if (reading.value != expected) Broken("digits alone disagree with from_chars");
  } else if (reading.value != expected && reading.value != std::nextafter(expected, 0.0)) {
    Broken("more than 18 digits read further than one step from from_chars");
  }
}

// RoundToInteger gives the nearest integer or raises 6, and its result reads back from its
// integer text.
void CheckRounding(double value) {
  const tidewell::Result<std::int16_t> result = RoundToInteger(value);
  if (!result.ok()) {
    if (result.status().code() != 6) Broken("RoundToInteger failed with a code other than 6");
    if (std::fabs(value) < 32767.0) Broken("RoundToInteger refused a value well within range");
    return;
  }
  const std::int16_t rounded = result.value();
  if (std::fabs(value - rounded) > 0.5) Broken("RoundToInteger is further than 0.5 away");
  const tidewell::Result<double> back = ReadNumber(WriteInteger(rounded).view());
  if (!back.ok() || back.value() != rounded) Broken("an integer text does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reading reading = ReadChecked(text);
  CheckDigitsAlone(text, reading);
  // Passed-over blanks in front do not change the reading, nor do they count toward the limit.
  if (!SameReading(reading, ReadChecked(" \t\n" + std::string(text)))) {
    Broken("leading blanks changed the reading");
  }
  if (reading.code == 0) CheckRounding(reading.value);
  return 0;
}
