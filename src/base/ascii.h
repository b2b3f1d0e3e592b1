#pragma once

namespace tidewell {

// ASCII upper case: the letters a to z become A to Z, every other byte stays as it is.
constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace tidewell
