// A model of a terminal's screen, for comparing what a console program drew with what it
// should have drawn: the rows a terminal shows for the bytes written to it.
#include "screen_rows.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::e2e {

std::vector<std::string> ScreenRows(std::string_view bytes, int columns) {
  std::vector<std::string> rows(1);
  std::size_t row = 0;
  int col = 0;
  bool wrapPending = false;  // the last column was written; the next character wraps
  const auto goTo = [&](std::size_t r, int c) {
    row = r;
    col = std::clamp(c, 0, columns - 1);
    wrapPending = false;
    if (rows.size() <= row) rows.resize(row + 1);
  };
  const auto cell = [&](int c) -> char& {
    std::string& line = rows[row];
    if (line.size() <= static_cast<std::size_t>(c))
      line.resize(static_cast<std::size_t>(c) + 1, ' ');
    return line[static_cast<std::size_t>(c)];
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      goTo(row, 0);
    } else if (c == '\n') {
      goTo(row + 1, col);
    } else if (c == '\b') {
      goTo(row, col - 1);
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // A control sequence: parameters, then one final byte.
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end >= bytes.size()) break;
      const std::string_view params = bytes.substr(i + 2, end - i - 2);
      std::vector<int> numbers;
      if (params.empty() || params[0] != '?') {
        int value = 0;
        bool any = false;
        for (const char p : params) {
          if (p == ';') {
            numbers.push_back(any ? value : 0);
            value = 0;
            any = false;
          } else if (p >= '0' && p <= '9') {
            value = value * 10 + (p - '0');
            any = true;
          }
        }
        numbers.push_back(any ? value : 0);
      }
      const auto number = [&](std::size_t at, int otherwise) {
        return at < numbers.size() && numbers[at] != 0 ? numbers[at] : otherwise;
      };
      switch (bytes[end]) {
        case 'H':
        case 'f':
          goTo(static_cast<std::size_t>(number(0, 1) - 1), number(1, 1) - 1);
          break;
        case 'A':
          goTo(row >= static_cast<std::size_t>(number(0, 1)) ? row - number(0, 1) : 0, col);
          break;
        case 'B':
          goTo(row + static_cast<std::size_t>(number(0, 1)), col);
          break;
        case 'C':
          goTo(row, col + number(0, 1));
          break;
        case 'D':
          goTo(row, col - number(0, 1));
          break;
        case 'G':
          goTo(row, number(0, 1) - 1);
          break;
        case 'K': {
          const int mode = number(0, 0);
          std::string& line = rows[row];
          if (mode == 0 && line.size() > static_cast<std::size_t>(col)) line.resize(col);
          if (mode == 1) {
            for (int k = 0; k <= col; ++k) cell(k) = ' ';
          }
          if (mode == 2) line.clear();
          break;
        }
        case 'J':
          if (number(0, 0) == 2) {
            for (std::string& line : rows) line.clear();
          } else if (number(0, 0) == 0) {
            if (rows[row].size() > static_cast<std::size_t>(col)) rows[row].resize(col);
            rows.resize(row + 1);
          }
          break;
        default:
          break;  // colours, modes, cursor visibility: no row changes
      }
      i = end;
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') {
      // An operating system command (a window title), up to BEL or ESC backslash.
      std::size_t end = i + 2;
      while (end < bytes.size() && bytes[end] != '\a' &&
             !(bytes[end] == '\x1b' && end + 1 < bytes.size() && bytes[end + 1] == '\\')) {
        ++end;
      }
      i = end < bytes.size() && bytes[end] == '\x1b' ? end + 1 : end;
    } else if (c == '\x1b') {
      ++i;  // a two-byte escape
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      if (wrapPending) goTo(row + 1, 0);
      cell(col) = c;
      if (col == columns - 1) {
        wrapPending = true;
      } else {
        ++col;
      }
    }
  }
  for (std::string& line : rows) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace tidewell::e2e
