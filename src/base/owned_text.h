#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "base/failure.h"

namespace tidewell {

// A text of any length in memory of its own, whose growth reports exhausted memory as
// failure 14 instead of failing the program.
class OwnedText {
 public:
  OwnedText() = default;
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  ~OwnedText() { std::free(chars_); }

  // Appends `text`; 14 when there is no memory for it (the text is then unchanged).
  Status Append(std::string_view text) {
    if (text.empty()) return Status();
    if (text.size() > capacity_ - length_) {
      std::size_t capacity = capacity_ < 32 ? 32 : capacity_;
      while (capacity - length_ < text.size()) capacity *= 2;
      char* grown = static_cast<char*>(std::realloc(chars_, capacity));
      if (grown == nullptr) return Status::Failed(codes::kOutOfStringSpace);
      chars_ = grown;
      capacity_ = capacity;
    }
    std::memcpy(chars_ + length_, text.data(), text.size());
    length_ += text.size();
    return Status();
  }
  // Makes the text empty, keeping its memory.
  void Clear() { length_ = 0; }
  // Upper-cases the letters a to z from position `from` (where a character starts) on,
  // character by character: `characters.CharacterLength(text, at)` gives the bytes of the
  // character at `at`, and only a character of one byte is a letter, so the second byte
  // of a two-byte character stays as it is.
  template <typename Characters>
  void UpperCaseFrom(std::size_t from, const Characters& characters) {
    for (std::size_t i = from; i < length_;) {
      const std::size_t length = characters.CharacterLength(view(), i);
      if (length == 1) chars_[i] = UpperAscii(chars_[i]);
      i += length;
    }
  }
  // The characters.
  std::string_view view() const { return std::string_view(chars_, length_); }

 private:
  char* chars_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tidewell
