#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/command_tail.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/rules/critical_errors.h"
#include "platform/system.h"

namespace tidewell::platform {

// The critical-error table of MS-DOS: the INT 24h error codes by device kind.
extern const CriticalErrorTable kDosCriticalErrors;

// The system services over MS-DOS itself: each one an INT 21h function (or, for the
// screen, the video BIOS), with the failures of a request that DOS reports through INT 24h
// ended by the program's own handler (with "fail", or where DOS allows none by a return to
// the program) and turned into the table's codes.
class DosSystem final : public System {
 public:
  DosSystem();

  std::size_t DirectoryPartLength(std::string_view path) const override;
  LeadBytes NameLeadBytes() const override { return leadBytes_; }
  std::uint8_t* GetTransferRecord() override;
  void SetTransferRecord(std::uint8_t* record) override;
  Result<std::int16_t> FindFirst(const char* pattern, std::uint16_t attributeMask) override;
  Result<std::int16_t> FindNext() override;
  Version GetVersion() override;
  Result<FileHandle> OpenForReading(const char* name, std::uint8_t mode) override;
  Status GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override;
  void Close(FileHandle handle) override;
  Status RemoveFile(std::string_view name) override;
  bool StdoutIsConsole() override;
  int ConsoleColumns() override;
  Status WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override;
  void WaitForKey() override;
  void IgnoreInterrupts() override;
  void RestoreInterrupts() override;

 private:
  // What the run noted of a file it dated, to tell at deletion whether the entry is still
  // that file: one identity per name. A name dated again as another file is conflicted,
  // and one deleted is forgotten: neither is deleted on the strength of its note. A note
  // made with no state is an empty slot of the table.
  struct DatedEntry {
    enum class State : std::uint8_t { kEmpty, kNoted, kConflicted, kForgotten };
    std::array<char, 12> name{};  // the name as opened, without the directory part
    std::uint8_t length = 0;
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    State state = State::kEmpty;
    std::uint32_t size = 0;

    // Whether an entry with these attributes, date, time and size is the file noted.
    bool SameFile(std::uint8_t otherAttribute, std::uint16_t otherTime, std::uint16_t otherDate,
                  std::uint32_t otherSize) const {
      return attribute == otherAttribute && time == otherTime && date == otherDate &&
             size == otherSize;
    }
  };
  // A path in fixed storage, NUL-terminated.
  using PathBuffer = std::array<char, kMaxPathLength>;

  // INT 21h with a critical error answered by the handler: its failed Status, or success.
  Status Call(DosRegisters& registers, DeviceKind kind);
  // The name with the last search's directory part put before it when it has none of its
  // own; false when the whole does not fit.
  bool Qualify(std::string_view name, PathBuffer& path) const;
  // Steps the search on past the entries whose names are not valid 8.3 names: kFound when
  // the current record then holds an entry, else `exhausted`.
  Result<std::int16_t> SkipInvalidNames(std::int16_t exhausted);
  // The entry of a path as a search for it with every attribute gives it: kFound, or the
  // search's code; the current transfer record is left as it was.
  Result<std::int16_t> LookUpEntry(const char* path, std::uint8_t* record);
  // The note of a dated entry by name, whatever its state, into `note`, and its slot into
  // `index`; false, with the empty slot where it would go, when there is none.
  bool FindNote(std::string_view name, DatedEntry& note, std::size_t& index);
  // Writes `note` back into its place in the block.
  void StoreNote(std::size_t index, const DatedEntry& note);
  // Notes an entry as dated: a name not noted yet gets its note, one noted as another file
  // becomes conflicted, one noted as this file stays as it is; 14 when there is no memory
  // for a new note.
  Status Note(const DatedEntry& entry);
  // Writes bytes to the screen through the video BIOS, so that a character written into
  // the last column leaves the cursor there.
  void WriteToScreen(std::string_view bytes);

  std::array<std::uint8_t, kTransferRecordSize> defaultRecord_{};
  std::uint8_t* currentRecord_ = nullptr;
  LeadBytes leadBytes_;  // from the system's lead-byte table, read at start
  Version version_{};
  bool versionKnown_ = false;
  // The directory part of the pattern of the last search started.
  PathBuffer searchDirectory_{};
  std::size_t searchDirectoryLength_ = 0;
  // The names of the open handles, for the note of a dated file.
  static constexpr int kHandleSlots = 20;
  std::array<std::array<char, 13>, kHandleSlots> handleNames_{};
  // The notes of the dated entries, a table in a memory block of its own that DOS gives
  // outside the data segment, which then leaves its heap to the candidate table.
  std::uint16_t notesSegment_ = 0;
  std::size_t noteCount_ = 0;     // slots holding a note, forgotten ones included
  std::size_t noteCapacity_ = 0;  // slots in the block
  // The settings IgnoreInterrupts found, for RestoreInterrupts.
  bool interruptsTaken_ = false;
  std::uint8_t savedBreakChecking_ = 0;
  std::uint16_t savedBreakVector_[2] = {0, 0};
  std::uint16_t savedCriticalVector_[2] = {0, 0};
  // The screen: whether the last character written went into the last column, with the
  // cursor left on it.
  bool cursorInLastColumn_ = false;
};

// The command tail from the PSP.
class DosCommandTail final : public CommandTailSource {
 public:
  Status AppendTo(OwnedText& tail) override;
};

}  // namespace tidewell::platform
