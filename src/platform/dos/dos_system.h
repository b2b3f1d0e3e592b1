#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/command_tail.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/rules/critical_errors.h"
#include "platform/rules/dated_removal.h"
#include "platform/rules/file_identity.h"
#include "platform/system.h"

namespace tidewell::platform {

// The system services over MS-DOS itself: each one an INT 21h function (or, for the
// screen, the video BIOS), with the failures of a request that DOS reports through INT 24h
// ended by the program's own handler (with "fail", or where DOS allows none by a return to
// the program) and turned into the table's codes.
class DosSystem final : public DatingSystem {
 public:
  DosSystem();

  std::size_t DirectoryPartLength(std::string_view path) const override;
  LeadBytes NameLeadBytes() const override { return leadBytes_; }
  std::uint8_t* GetTransferRecord() override;
  void SetTransferRecord(std::uint8_t* record) override;
  Result<SearchResult> FindFirst(const char* pattern, std::uint16_t attributeMask) override;
  Result<SearchResult> FindNext() override;
  Version GetVersion() override;
  Result<FileHandle> OpenForReading(const char* name, std::uint8_t mode) override;
  Status GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override;
  void Close(FileHandle handle) override;
  Result<bool> NamesDirectory(std::string_view path) override;
  bool StdoutIsConsole() override;
  int ConsoleColumns() override;
  Status WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override;
  void WaitForKey() override;
  std::string_view ErrorText(SystemError error, std::span<char> text) const override;
  void ApplyRunSettings() override;
  void RestoreRunSettings() override;
  Result<DateFields> GetDate() override;

 private:
  // A path in fixed storage, NUL-terminated.
  using PathBuffer = std::array<char, kMaxPathLength>;
  // The entry a search step yielded, as its record gave it.
  struct FoundEntry {
    bool valid = false;
    std::array<char, kNameBufferSize> name{};  // NUL-terminated
    DosFileIdentity identity;
  };
  // The handle of an open answered from the entry just found: above every handle of DOS's.
  static constexpr FileHandle kRecordHandle = 0x10000;

  // INT 21h with a critical error answered by the handler: its failed Status, or success.
  Status Call(DosRegisters& registers, DeviceKind kind);
  // Makes `record` the one DOS fills (function 1Ah), unless it is already.
  void UseRecord(std::uint8_t* record);
  // The search result of a failed find call.
  static SearchResult SearchResultOf(const DosRegisters& registers);
  // The identity in a filled find record.
  static DosFileIdentity IdentityIn(const std::uint8_t* record);
  // The length of the current directory (function 47h) of the drive of `directoryPart`,
  // without the drive and the first "\"; 0 when the part starts at the root or the drive
  // is not there.
  Result<std::size_t> CurrentDirectoryLength(std::string_view directoryPart);
  // The name with the last search's directory part put before it when it has none of its
  // own; false when the whole does not fit.
  bool Qualify(std::string_view name, PathBuffer& path) const;
  // Steps the search on past the entries whose names are not valid 8.3 names or whose
  // attributes do not qualify for the search's mask: kFound, with the entry kept as the one
  // just found, when the current record then holds an entry, else `exhausted`.
  Result<SearchResult> TakeFoundEntry(SearchResult exhausted);
  // The entry of a path as a search for it with every attribute gives it, in the look-up
  // record: kFound, or the search's code. The current transfer record is left as it was.
  Result<SearchResult> LookUpEntry(const char* path);
  void BeforeRemoval() override { justFound_.valid = false; }
  Status RemoveDatedEntry(std::string_view name, const FileIdentity& expected,
                          bool remove) override;
  // The removal's steps: a look-up (4Eh) and a deletion (41h) of the name in the searched
  // directory.
  class RemovalSteps;
  // Writes bytes to the screen through the video BIOS, so that a character written into
  // the last column leaves the cursor there.
  void WriteToScreen(std::string_view bytes);

  std::array<std::uint8_t, kTransferRecordSize> defaultRecord_{};
  // The look-ups of single entries fill a record of their own, never the search's.
  std::array<std::uint8_t, kTransferRecordSize> lookupRecord_{};
  // The record the program made current, and the one DOS fills (nullptr: the PSP's, at
  // start).
  std::uint8_t* currentRecord_;
  std::uint8_t* dosRecord_ = nullptr;
  LeadBytes leadBytes_;  // from the system's lead-byte table, read at start
  Version version_{};
  bool versionKnown_ = false;
  // The directory part of the pattern of the last search started.
  PathBuffer searchDirectory_{};
  std::size_t searchDirectoryLength_ = 0;
  // The attribute mask of the last search started.
  std::uint16_t searchMask_ = 0;
  // The entry the last search step yielded, valid until the next search step, open or
  // deletion: only an open of that very name coming straight after the step is answered
  // from it. The open so answered, until its close.
  FoundEntry justFound_;
  FoundEntry recordHandle_;
  // The names of the open handles, for the note of a dated file.
  static constexpr int kHandleSlots = platform::kHandleSlots;
  std::array<std::array<char, kNameBufferSize>, kHandleSlots> handleNames_{};
  // The settings ApplyRunSettings found, for RestoreRunSettings.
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
