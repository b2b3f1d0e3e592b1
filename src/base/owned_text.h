#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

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
  // The characters, to change in place.
  std::span<char> chars() { return std::span<char>(chars_, length_); }
  // The characters.
  std::string_view view() const { return std::string_view(chars_, length_); }

 private:
  char* chars_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tidewell
