#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tidewell::platform {

// How many bytes of a lead-byte table are read: up to five ranges and the two zero bytes
// that end them, as the system's description of a code page holds them.
inline constexpr std::size_t kLeadByteTableSize = 12;

// A lead-byte table as the system gives it: pairs of a first and a last byte, each pair a
// range of lead bytes, ended by a pair of zero bytes.
using LeadByteTable = std::array<std::uint8_t, kLeadByteTableSize>;

// The bytes that start a two-byte character in the code page of names and the command
// tail. In a double-byte code page (932, 936, 949, 950) the byte after a lead byte is the
// second half of the same character, whatever its value, so it is never a letter, a
// separator, a dot or a wildcard; a lead byte that ends a text has no second half and is a
// character of its own. Empty for a single-byte code page, in which every byte is a
// character. Bytes below 80h are ASCII in every code page and never lead, whatever a table
// says, so a damaged table cannot make a letter, a dot or a separator start a pair.
class LeadBytes {
 public:
  // A single-byte code page.
  constexpr LeadBytes() = default;

  // The lead bytes that `table` gives. A table that is no table (no end within its
  // kLeadByteTableSize bytes, or a range whose first byte is above its last) gives none,
  // as a missing one does.
  static constexpr LeadBytes FromTable(const LeadByteTable& table) {
    LeadBytes lead;
    for (std::size_t at = 0; at + 1 < table.size(); at += 2) {
      const std::uint8_t first = table[at];
      const std::uint8_t last = table[at + 1];
      if (first == 0 && last == 0) return lead;
      if (first > last) return LeadBytes();
      for (unsigned c = first < 0x80 ? 0x80 : first; c <= last; ++c) {
        lead.bits_[c / 8] = static_cast<std::uint8_t>(lead.bits_[c / 8] | (1u << (c % 8)));
      }
    }
    return LeadBytes();
  }

  // Whether `c` starts a two-byte character (when a byte follows it).
  constexpr bool IsLead(unsigned char c) const { return ((bits_[c / 8] >> (c % 8)) & 1u) != 0; }

  // Whether no byte leads: a single-byte code page.
  constexpr bool empty() const {
    for (const std::uint8_t bits : bits_) {
      if (bits != 0) return false;
    }
    return true;
  }

  // How many bytes the character that starts at `at` of `text` has: 2 for a lead byte with
  // a byte after it, 1 for every other byte.
  constexpr std::size_t CharacterLength(std::string_view text, std::size_t at) const {
    return at + 1 < text.size() && IsLead(static_cast<unsigned char>(text[at])) ? 2 : 1;
  }

  constexpr bool operator==(const LeadBytes&) const = default;

 private:
  std::array<std::uint8_t, 32> bits_{};  // one bit per byte value
};

}  // namespace tidewell::platform
