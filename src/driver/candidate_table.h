#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/failure.h"
#include "base/record_store.h"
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

// The candidates in the order the search yielded them, in records that the build supplies
// (memory from malloc on the hosts, DOS memory blocks outside the data segment on
// MS-DOS), whose growth reports exhaustion (failure 14) instead of failing the program. It
// holds as many rows as memory allows, and gives its memory back when it goes.
class CandidateTable {
 public:
  CandidateTable() : rows_(kRowSize) {}

  // Adds a row; 14 when there is no memory for it.
  Status Add(const Candidate& candidate) {
    if (count_ == rows_.capacity() && !rows_.Reserve(count_ + 1)) {
      return Status::Failed(codes::kOutOfStringSpace);
    }
    unsigned char row[kRowSize] = {};
    std::memcpy(row, candidate.name.data(), candidate.length);
    row[kDatedAt] = candidate.dated ? 1 : 0;
    std::memcpy(row + kKeyAt, &candidate.dateKey, sizeof(DateKey));
    rows_.Write(count_++, row);
    return Status();
  }
  // Gives back all of the rows' memory; the table is then empty.
  void Release() {
    rows_.Release();
    count_ = 0;
  }
  // Row `index` (below size()).
  Candidate At(std::size_t index) const {
    unsigned char row[kRowSize];
    rows_.Read(index, row);
    Candidate candidate;
    while (candidate.length < platform::kLongestName && row[candidate.length] != 0) {
      ++candidate.length;
    }
    std::memcpy(candidate.name.data(), row, candidate.length);
    candidate.dated = row[kDatedAt] != 0;
    std::memcpy(&candidate.dateKey, row + kKeyAt, sizeof(DateKey));
    return candidate;
  }
  // The candidate count.
  std::size_t size() const { return count_; }

 private:
  // A row: the name padded with NULs (a found name holds none), whether it is dated, its
  // date key.
  static constexpr std::size_t kDatedAt = platform::kLongestName;
  static constexpr std::size_t kKeyAt = kDatedAt + 1;
  static constexpr std::size_t kRowSize = kKeyAt + sizeof(DateKey);

  RecordStore rows_;
  std::size_t count_ = 0;
};

}  // namespace tidewell::driver
