#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidewell::e2e {

// The rows a terminal of the given width shows for `bytes` written from its top-left
// corner, trailing blanks and empty rows at the end left out: printable bytes, CR, LF and
// backspace, a line that wraps only when a further character comes, and the cursor and
// erase sequences a console draws with (cursor position and moves, erase in line and in
// display; colours, cursor visibility and titles change no row).
std::vector<std::string> ScreenRows(std::string_view bytes, int columns);

}  // namespace tidewell::e2e
