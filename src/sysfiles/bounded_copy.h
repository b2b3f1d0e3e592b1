#pragma once

#include <cstddef>
#include <string_view>

namespace tidewell::sysfiles {

// The most characters of a name, or of a pattern's name part, that the directory search
// and the file stamp query copy and use; the rest are cut off.
inline constexpr std::size_t kNameCopyLimit = 79;

// Copies the characters of `text` into `out`, from the first, stopping at whichever comes
// first: the end of the text, a NUL (not copied), or `limit` characters; then appends a
// NUL. Gives the number of characters copied. `out` has room for `limit` + 1.
inline std::size_t CopyUntilNul(std::string_view text, std::size_t limit, char* out) {
  std::size_t copied = 0;
  while (copied < text.size() && copied < limit && text[copied] != '\0') {
    out[copied] = text[copied];
    ++copied;
  }
  out[copied] = '\0';
  return copied;
}

}  // namespace tidewell::sysfiles
