#pragma once

#include <string_view>

// Which characters of a name are control characters, by the character set the names are
// written in: one home for every host that lists names, so that no control sequence of
// a terminal reaches the report through a name.
namespace tidewell::platform {

// The character set in which a system's names reach the run.
enum class NameCharacterSet {
  kSingleByte,  // one byte a character; bytes 80h to 9Fh are the C1 controls
  kUtf8,        // UTF-8: a byte sequence that is no valid UTF-8 counts as a control
  kWide,        // wide units (UTF-16 on Windows): units 80h to 9Fh are the C1 controls
};

// Whether `c` is a control character: C0 (00h to 1Fh), DEL (7Fh) or C1 (80h to 9Fh).
constexpr bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Whether the bytes of a name in `set` (kSingleByte or kUtf8) hold a control character, or,
// in UTF-8, a sequence that is not valid UTF-8 (a stray or missing continuation byte, an
// over-long form, a surrogate, a code point past 10FFFFh).
bool HoldsControlCharacter(std::string_view name, NameCharacterSet set);

// Whether a name in wide units holds a control character; a unit of a surrogate pair is
// never one.
bool HoldsControlCharacter(std::wstring_view name);

}  // namespace tidewell::platform
