#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/failure.h"
#include "platform/rules/dos_format.h"

namespace tidewell::driver {

// A number whose digits spell a last-write date as year, two-digit month and two-digit day.
using DateKey = double;

// A found file that the candidate check accepted, with the key of its last-write date.
struct Candidate {
  std::array<char, platform::kLongestName> name{};  // exactly as the search gave it
  std::uint8_t length = 0;
  bool dated = false;  // false when the file's date could not be read
  DateKey dateKey = 0;

  // The candidate's name.
  std::string_view Name() const { return std::string_view(name.data(), length); }
};

// The candidates in the order the search yielded them, in memory of the table's own whose
// growth reports exhaustion (failure 14) instead of failing the program. It holds as many
// rows as memory allows.
class CandidateTable {
 public:
  CandidateTable() = default;
  CandidateTable(const CandidateTable&) = delete;
  CandidateTable& operator=(const CandidateTable&) = delete;
  ~CandidateTable() { std::free(rows_); }

  // Adds a row; 14 when there is no memory for it.
  Status Add(const Candidate& candidate) {
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
      auto* grown = static_cast<Candidate*>(std::realloc(rows_, capacity * sizeof(Candidate)));
      if (grown == nullptr) return Status::Failed(codes::kOutOfStringSpace);
      rows_ = grown;
      capacity_ = capacity;
    }
    rows_[count_++] = candidate;
    return Status();
  }
  // The rows, first to last.
  const Candidate* begin() const { return rows_; }
  const Candidate* end() const { return rows_ + count_; }
  // The candidate count.
  std::size_t size() const { return count_; }

 private:
  Candidate* rows_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tidewell::driver
