#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/rules/dos_format.h"

namespace tidewell::platform {

// The first 43 bytes of a transfer record, as the find services fill them. Every field is
// bytes, so that the struct has the record's layout byte for byte on every system (no
// padding; words are stored low byte first).
struct FindRecordLayout {
  std::uint8_t reserved[21];   // the continuation state of the search that filled it
  std::uint8_t attribute;      // the entry's attribute bits (kAttr...)
  std::uint8_t time[2];        // the last-write time word
  std::uint8_t date[2];        // the last-write date word
  std::uint8_t size[4];        // the size in bytes, low word first
  char name[kNameBufferSize];  // up to 8 characters, ".", up to 3, and a NUL
};
static_assert(sizeof(FindRecordLayout) == 43, "the find services fill 43 bytes");

// The offsets of the record's fields, for code that reads and writes it as bytes.
namespace find_record {
inline constexpr std::size_t kAttributeOffset = offsetof(FindRecordLayout, attribute);
inline constexpr std::size_t kTimeOffset = offsetof(FindRecordLayout, time);
inline constexpr std::size_t kDateOffset = offsetof(FindRecordLayout, date);
inline constexpr std::size_t kSizeOffset = offsetof(FindRecordLayout, size);
inline constexpr std::size_t kNameOffset = offsetof(FindRecordLayout, name);
static_assert(kAttributeOffset == 21 && kTimeOffset == 22 && kDateOffset == 24 &&
              kSizeOffset == 26 && kNameOffset == 30 && kNameBufferSize == 13);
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
  std::memset(out, 0, kNameBufferSize);
  std::memcpy(out, name.data(), name.size() < kLongestName ? name.size() : kLongestName);
}

}  // namespace tidewell::platform
