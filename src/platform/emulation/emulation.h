#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/emulation/host.h"
#include "platform/rules/dated_removal.h"
#include "platform/system.h"

namespace tidewell::platform {

// The system services, emulated once over a host's plain operations: transfer records,
// the search state kept in a record's reserved bytes, the record's layout, the 8.3 name
// rules, a handle table, the packing of dates into date and time words, the identity of
// every file dated, and the directory in which bare names are resolved.
class Emulation : public DatingSystem {
 public:
  // Handles are slot numbers offset past the numbers of the standard streams.
  static constexpr FileHandle kFirstHandle = 5;
  // How many handles can be open at once.
  static constexpr std::size_t kHandleSlots = platform::kHandleSlots;

  // The services over `host`, which must outlive them.
  explicit Emulation(Host& host);
  Emulation(const Emulation&) = delete;
  Emulation& operator=(const Emulation&) = delete;
  ~Emulation() override;

  std::size_t DirectoryPartLength(std::string_view path) const override;
  LeadBytes NameLeadBytes() const override;
  std::uint8_t* GetTransferRecord() override { return record_; }
  void SetTransferRecord(std::uint8_t* record) override { record_ = record; }
  Result<SearchResult> FindFirst(const char* pattern, std::uint16_t attributeMask) override;
  Result<SearchResult> FindNext() override;
  // The version of the services emulated: one with sharing modes.
  Version GetVersion() override { return Version{5, 0}; }
  Result<FileHandle> OpenForReading(const char* name, std::uint8_t mode) override;
  Status GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override;
  void Close(FileHandle handle) override;
  Result<bool> NamesDirectory(std::string_view path) override;
  Result<bool> ClaimDirectory(std::string_view name, bool mayRename) override;
  bool LeftoverAt(std::size_t index, Leftover& leftover) const override {
    return host_.LeftoverAt(index, leftover);
  }
  std::string_view StrandedName() const override { return host_.StrandedName(); }
  bool StdoutIsConsole() override { return host_.StdoutIsConsole(); }
  int ConsoleColumns() override;
  Status WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override { return host_.StdinIsRedirected(); }
  void WaitForKey() override { host_.WaitForKey(); }
  std::string_view ErrorText(SystemError error, std::span<char> text) const override {
    return host_.ErrorText(error, text);
  }
  void ApplyRunSettings() override { host_.ApplyRunSettings(); }
  void RestoreRunSettings() override { host_.RestoreRunSettings(); }
  Result<DateFields> GetDate() override { return host_.CurrentDate(); }

 private:
  // Where names without a directory part are resolved: the emulated system's current
  // directory for bare names.
  enum class BareNames {
    kCurrentDirectory,   // before any search
    kSearchedDirectory,  // the directory the last search opened
    kNowhere,            // the last search's directory was not found
  };

  // Wants the names that can match the live search's pattern.
  class PatternFilter final : public NameFilter {
   public:
    // Takes the last component of a search pattern, in the code page of `lead`.
    void Set(std::string_view pattern, const LeadBytes& lead);
    bool Wants(std::string_view name) const override;

   private:
    std::array<char, kLongestName> pattern_{};  // a longer pattern matches no 8.3 name
    std::size_t length_ = 0;
    LeadBytes lead_;
    bool matchesNothing_ = false;
    // What every matching name starts with, upper-cased: the pattern's characters up to
    // its first wildcard, "." or blank. It turns away almost every entry of a large
    // directory with a comparison or two.
    std::array<char, 8> prefix_{};
    std::size_t prefixLength_ = 0;
  };

  // What a handle or the entry just found holds of a file.
  struct Dated {
    std::array<char, 13> name{};  // the name it was opened or found by, when 8.3
    bool named = false;           // whether `name` holds it
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    bool identified = false;
    FileIdentity identity;
  };

  // Fills the record with the next entry of the live search; false when none is left.
  Result<bool> FillNextMatch();
  // Ends the search and lets go of its directory.
  void CloseSearch();
  void BeforeRemoval() override { justFoundValid_ = false; }
  // The host's removal, in the bare-name directory; 53 when that is nowhere.
  Status RemoveDatedEntry(std::string_view name, const FileIdentity& expected,
                          bool remove) override;
  // What `entry`, known by `name`, holds for a handle.
  static Dated DatedOf(std::string_view name, const HostEntry& entry);

  Host& host_;
  std::array<std::uint8_t, kTransferRecordSize> defaultRecord_{};
  std::uint8_t* record_;
  BareNames bareNames_ = BareNames::kCurrentDirectory;
  bool searchLive_ = false;   // whether the last search may yield more entries
  std::uint32_t serial_ = 0;  // the serial number of the last search
  PatternFilter filter_;      // the names it wants
  std::uint16_t mask_ = 0;    // its attribute mask
  // The entry the last search step yielded, valid until the next search step, open or
  // deletion: only an open of that very name coming straight after the step takes its
  // status from the search.
  bool justFoundValid_ = false;
  Dated justFound_;
  std::array<Dated, kHandleSlots> handles_{};
  std::array<bool, kHandleSlots> handleUsed_{};
};

// The system services emulated over `host`, which they own.
std::unique_ptr<System> MakeEmulation(std::unique_ptr<Host> host);

}  // namespace tidewell::platform
