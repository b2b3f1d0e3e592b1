#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/record_store.h"
#include "platform/rules/dos_format.h"
#include "platform/rules/file_identity.h"

namespace tidewell::platform {

// The file each name was dated as, kept until the name is deleted, so that a deletion takes
// only that file. A name dated as two different files stands for neither (conflicted); a
// name deleted is forgotten, and stands for no file until it is dated again. Every build
// keeps its notes here, in records that the build supplies (RecordStore): the notes are as
// many as memory allows, and running out of it is an answer.
//
// The notes are a list of entries in the order the names were first noted, and an index
// over them: a table of entry numbers placed by a hash of the name (FNV-1a) with linear
// probing, kept at most three quarters full, so that noting a name and finding its note
// cost the same at the ten-thousandth name as at the first. Growing the index builds it
// anew from the entries, which never move: only the index needs memory twice, and it is
// given back before the larger one is taken. Index slots are 16 bits wide while there are
// fewer than 65535 entries, 32 bits wide beyond.
class IdentityNotes {
 public:
  IdentityNotes();
  IdentityNotes(const IdentityNotes&) = delete;
  IdentityNotes& operator=(const IdentityNotes&) = delete;

  // Notes `identity` under `name` (without a NUL): a name not noted yet, or forgotten, gets
  // it; one noted as another file becomes conflicted; one noted as this file stays as it
  // is. A name longer than kLongestName, which no file deleted can have, is not noted.
  // False when no memory was left for the note (nothing changes then).
  bool Note(std::string_view name, const FileIdentity& identity);
  // The one identity noted under `name`: none when it was never noted, is conflicted or
  // was forgotten.
  std::optional<FileIdentity> Find(std::string_view name) const;
  // Forgets what was noted under `name`, after its deletion.
  void Forget(std::string_view name);
  // Forgets every note and gives back all of the memory.
  void Release();

 private:
  enum class State : std::uint8_t { kNoted = 1, kConflicted, kForgotten };
  // An entry: the name padded with NULs, its state, the identity noted.
  struct Entry {
    char name[kLongestName];
    State state;
    FileIdentity identity;
  };
  static constexpr std::size_t kEntrySize = kNameBufferSize + sizeof(FileIdentity);
  // Where a name is or would go: its index slot, and the number of its entry when found.
  struct Place {
    std::size_t slot;
    std::optional<std::size_t> entry;
  };

  void ReadEntry(std::size_t number, Entry& entry) const;
  void WriteEntry(std::size_t number, const Entry& entry);
  // The entry number in an index slot, plus one; 0 for an empty slot.
  std::size_t ReadSlot(std::size_t slot) const;
  void WriteSlot(std::size_t slot, std::size_t value);
  // The place of `name` (padded), with its entry read into `entry` when found.
  Place Locate(const char (&name)[kLongestName], Entry& entry) const;
  // Builds the index anew with `slots` slots (a power of two), wide or not; on no memory,
  // with the size it had, and false.
  bool Reindex(std::size_t slots, bool wide);

  RecordStore entries_;
  RecordStore index_;      // 16-bit records: one a slot, or two (low, high) when wide
  std::size_t count_ = 0;  // entries
  std::size_t slots_ = 0;  // index slots: a power of two, or 0 with no index
  bool wide_ = false;      // whether a slot takes two records
};

}  // namespace tidewell::platform
