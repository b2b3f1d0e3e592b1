#include "platform/rules/identity_notes.h"

#include <cstring>

namespace tidewell::platform {

namespace {

// The fewest index slots.
constexpr std::size_t kFirstSlots = 64;
// The most entries a 16-bit slot can number (its value is the entry number plus one).
constexpr std::size_t kNarrowEntries = 0xFFFF;

// FNV-1a over the name's bytes.
std::uint32_t Hash(const char (&name)[kLongestName]) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// Whether `name` can be noted, and then its bytes padded with NULs.
bool Padded(std::string_view name, char (&padded)[kLongestName]) {
  if (name.size() > kLongestName) return false;
  std::memset(padded, 0, sizeof padded);
  std::memcpy(padded, name.data(), name.size());
  return true;
}

}  // namespace

IdentityNotes::IdentityNotes() : entries_(kEntrySize), index_(2) {}

void IdentityNotes::ReadEntry(std::size_t number, Entry& entry) const {
  unsigned char bytes[kEntrySize];
  entries_.Read(number, bytes);
  std::memcpy(entry.name, bytes, kLongestName);
  entry.state = static_cast<State>(bytes[kLongestName]);
  std::memcpy(&entry.identity, bytes + kNameBufferSize, sizeof(FileIdentity));
}

void IdentityNotes::WriteEntry(std::size_t number, const Entry& entry) {
  unsigned char bytes[kEntrySize];
  std::memcpy(bytes, entry.name, kLongestName);
  bytes[kLongestName] = static_cast<unsigned char>(entry.state);
  std::memcpy(bytes + kNameBufferSize, &entry.identity, sizeof(FileIdentity));
  entries_.Write(number, bytes);
}

std::size_t IdentityNotes::ReadSlot(std::size_t slot) const {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  index_.Read(wide_ ? 2 * slot : slot, &low);
  if (wide_) index_.Read(2 * slot + 1, &high);
  return (std::size_t{high} << 16) | low;
}

void IdentityNotes::WriteSlot(std::size_t slot, std::size_t value) {
  const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
  const auto high = static_cast<std::uint16_t>(value >> 16);
  index_.Write(wide_ ? 2 * slot : slot, &low);
  if (wide_) index_.Write(2 * slot + 1, &high);
}

IdentityNotes::Place IdentityNotes::Locate(const char (&name)[kLongestName], Entry& entry) const {
  const std::size_t mask = slots_ - 1;
  for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
    const std::size_t value = ReadSlot(slot);
    if (value == 0) return Place{slot, std::nullopt};
    ReadEntry(value - 1, entry);
    if (std::memcmp(entry.name, name, kLongestName) == 0) return Place{slot, value - 1};
  }
}

bool IdentityNotes::Reindex(std::size_t slots, bool wide) {
  const std::size_t oldSlots = slots_;
  const bool oldWide = wide_;
  bool grown = true;
  index_.Release();
  slots_ = 0;
  if (!index_.Reserve(slots * (wide ? 2 : 1))) {
    // The old size fits in the memory just given back.
    grown = false;
    slots = oldSlots;
    wide = oldWide;
    if (slots == 0 || !index_.Reserve(slots * (wide ? 2 : 1))) return false;
  }
  slots_ = slots;
  wide_ = wide;
  Entry entry;
  for (std::size_t number = 0; number < count_; ++number) {
    ReadEntry(number, entry);
    std::size_t slot = Hash(entry.name) & (slots_ - 1);
    while (ReadSlot(slot) != 0) slot = (slot + 1) & (slots_ - 1);
    WriteSlot(slot, number + 1);
  }
  return grown;
}

bool IdentityNotes::Note(std::string_view name, const FileIdentity& identity) {
  char padded[kLongestName];
  if (!Padded(name, padded)) return true;  // no such name can be deleted
  Entry entry;
  std::optional<std::size_t> slot;  // where the new entry goes, while the index stays
  if (slots_ != 0) {
    const Place place = Locate(padded, entry);
    slot = place.slot;
    if (place.entry) {
      // A directory read in slot order can yield a name twice: a file removed and another
      // made under its name in a slot not yet read. Each sighting may be a different file.
      if (entry.state == State::kForgotten) {
        entry.state = State::kNoted;
        entry.identity = identity;
      } else if (entry.state == State::kNoted && !(entry.identity == identity)) {
        entry.state = State::kConflicted;
      } else {
        return true;
      }
      WriteEntry(*place.entry, entry);
      return true;
    }
  }
  // A new entry, with room in the index for one more, at most three quarters full.
  if (count_ == entries_.capacity() && !entries_.Reserve(count_ + 1)) return false;
  const bool wide = wide_ || count_ + 1 > kNarrowEntries;
  if ((count_ + 1) * 4 > slots_ * 3 || wide != wide_) {
    std::size_t slots = slots_ < kFirstSlots ? kFirstSlots : slots_;
    while ((count_ + 1) * 4 > slots * 3) slots *= 2;
    if (!Reindex(slots, wide)) return false;
    slot = Locate(padded, entry).slot;
  }
  std::memcpy(entry.name, padded, kLongestName);
  entry.state = State::kNoted;
  entry.identity = identity;
  WriteEntry(count_, entry);
  WriteSlot(*slot, count_ + 1);
  ++count_;
  return true;
}

std::optional<FileIdentity> IdentityNotes::Find(std::string_view name) const {
  char padded[kLongestName];
  if (slots_ == 0 || !Padded(name, padded)) return std::nullopt;
  Entry entry;
  const Place place = Locate(padded, entry);
  if (!place.entry || entry.state != State::kNoted) return std::nullopt;
  return entry.identity;
}

void IdentityNotes::Forget(std::string_view name) {
  char padded[kLongestName];
  if (slots_ == 0 || !Padded(name, padded)) return;
  Entry entry;
  const Place place = Locate(padded, entry);
  if (!place.entry || entry.state == State::kForgotten) return;
  entry.state = State::kForgotten;
  WriteEntry(*place.entry, entry);
}

void IdentityNotes::Release() {
  entries_.Release();
  index_.Release();
  count_ = 0;
  slots_ = 0;
  wide_ = false;
}

}  // namespace tidewell::platform
