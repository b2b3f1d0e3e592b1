#pragma once

#include <cstddef>
#include <string_view>

namespace tidewell::sysfiles {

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
