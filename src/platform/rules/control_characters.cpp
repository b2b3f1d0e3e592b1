#include "platform/rules/control_characters.h"

#include <cstddef>

namespace tidewell::platform {

namespace {

// The code point of the UTF-8 sequence at `at`, and its length in `length`; false when the
// bytes there are no valid sequence.
bool DecodeUtf8(std::string_view text, std::size_t at, char32_t& c, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  char32_t least = 0;
  if (first < 0x80) {
    c = first;
    length = 1;
    return true;
  }
  if (first >= 0xC2 && first <= 0xDF) {
    c = first & 0x1Fu;
    length = 2;
    least = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    c = first & 0x0Fu;
    length = 3;
    least = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    c = first & 0x07u;
    length = 4;
    least = 0x10000;
  } else {
    return false;  // a continuation byte where a character starts, or no lead byte at all
  }
  if (text.size() - at < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(at + k);
    if ((next & 0xC0u) != 0x80) return false;
    c = (c << 6) | (next & 0x3Fu);
  }
  return c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

bool HoldsControlCharacter(std::string_view name, NameCharacterSet set) {
  for (std::size_t at = 0; at < name.size();) {
    char32_t c = static_cast<unsigned char>(name[at]);
    std::size_t length = 1;
    if (set == NameCharacterSet::kUtf8 && !DecodeUtf8(name, at, c, length)) return true;
    if (IsControlCharacter(c)) return true;
    at += length;
  }
  return false;
}

bool HoldsControlCharacter(std::wstring_view name) {
  for (const wchar_t unit : name) {
    if (IsControlCharacter(static_cast<char32_t>(unit))) return true;
  }
  return false;
}

}  // namespace tidewell::platform
