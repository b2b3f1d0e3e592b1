#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/rules/dos_format.h"

namespace tidewell::platform {

// Layout of a transfer record as the find services fill it.
namespace find_record {
// Bytes 0 to 20 hold the continuation state of the search that filled the record.
inline constexpr std::size_t kAttributeOffset = 21;
inline constexpr std::size_t kTimeOffset = 22;
inline constexpr std::size_t kDateOffset = 24;
inline constexpr std::size_t kSizeOffset = 26;
inline constexpr std::size_t kNameOffset = 30;
inline constexpr std::size_t kNameSize = kLongestName + 1;  // the name and a NUL
}  // namespace find_record

// Stores a 16-bit word low byte first.
inline void PutWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Reads a 16-bit word stored low byte first.
inline std::uint16_t GetWord(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Stores a 32-bit value low word first.
inline void PutDword(std::uint8_t* at, std::uint32_t value) {
  PutWord(at, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Reads a 32-bit value stored low word first.
inline std::uint32_t GetDword(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(GetWord(at)) |
         (static_cast<std::uint32_t>(GetWord(at + 2)) << 16);
}

// Fills the entry fields of a transfer record (the reserved bytes are left alone).
inline void FillFindRecord(std::uint8_t* record, std::uint8_t attribute, std::uint16_t time,
                           std::uint16_t date, std::uint32_t size, std::string_view name) {
  record[find_record::kAttributeOffset] = attribute;
  PutWord(record + find_record::kTimeOffset, time);
  PutWord(record + find_record::kDateOffset, date);
  PutDword(record + find_record::kSizeOffset, size);
  std::uint8_t* out = record + find_record::kNameOffset;
  std::memset(out, 0, find_record::kNameSize);
  std::memcpy(out, name.data(), name.size() < kLongestName ? name.size() : kLongestName);
}

}  // namespace tidewell::platform
