#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_interrupts.h"
#include "platform/fake/fake_host.h"

namespace tidewell::platform {

// MS-DOS's interrupt services as DosSystem calls them, answered on the host from a fake
// host's directories, console and clock, so that DosSystem runs in a test as it runs on
// MS-DOS: find first and next with their state in the transfer record's reserved bytes,
// handles, the date and time of a handle, deletion, the current directory of drive C:, the
// console's device information, the version and the lead-byte table. A failure that the
// host's hook asks for is given as DOS gives it: a device's fault as a critical error that
// the program's handler answered with "fail" (its INT 24h code), no such file (53) and
// denied access (75) as DOS's error codes 2 and 5.
//
// One at a time: while it lives, the interrupt functions that DosSystem calls reach it.
class FakeDos {
 public:
  explicit FakeDos(FakeHost& host);
  FakeDos(const FakeDos&) = delete;
  FakeDos& operator=(const FakeDos&) = delete;
  ~FakeDos();

  std::uint8_t major = 5;  // the version function 30h gives
  std::uint8_t minor = 0;
  // The lead-byte table that function 6300h points at: pairs of first and last lead
  // byte, ended by a zero pair.
  std::array<std::uint8_t, 12> leadByteTable{};
  std::map<std::uint8_t, int> calls;  // how often each INT 21h function (AH) ran
  std::uint16_t breakChecking = 1;    // DOS's interrupt-key checking (function 33h)

  void Int21(DosRegisters& registers);
  void Int10(DosRegisters& registers);
  void Int1A(DosRegisters& registers);
  std::uint16_t BiosWord(std::uint16_t offset) const;
  void FarCopyToData(void* to, std::uint16_t fromSegment, std::uint16_t fromOffset,
                     std::uint16_t count) const;

 private:
  // A directory a path leads to, and the last component after it.
  struct Resolved {
    bool directoryFound = false;
    std::string directory;  // the fake host's key
    std::string last;
  };
  // A search's state, which the record's reserved bytes number.
  struct Search {
    std::string directory;
    std::string pattern;
    std::uint16_t mask = 0;
    std::size_t next = 0;  // the index of the next entry to try; the "." entries first
  };
  struct Handle {
    std::string directory;
    std::string name;
  };

  // The path's directory (relative to the host's current directory, "\" or "/" between
  // components, an optional "C:") and last component.
  Resolved Resolve(std::string_view path) const;
  // The entry of that name in `directory`, case ignored as DOS ignores it; nullptr if none.
  FakeEntry* EntryOf(const std::string& directory, std::string_view name) const;
  // The entry of the path at DS:DX, after the hook for `call`, with the host's key of its
  // directory in `directory`; nullptr with the registers set for DOS's refusal (or the
  // hook's failure) when there is none.
  FakeEntry* NamedEntry(FakeCall call, DosRegisters& registers, std::string& directory);
  // Runs the hook for `call`: false with the registers set for the failure it asks for.
  bool Enter(FakeCall call, std::string_view argument, DosRegisters& registers,
             bool characterDevice = false);
  // Fills the current transfer record from the next entry of search `number`: false when
  // none is left.
  bool FillFromSearch(std::uint32_t number);
  static void Fail(DosRegisters& registers, std::uint16_t error);
  static void Succeed(DosRegisters& registers);

  FakeHost& host_;
  std::uint8_t* record_ = nullptr;  // the transfer record (1Ah)
  std::vector<Search> searches_;
  std::map<std::uint16_t, Handle> handles_;
  std::uint8_t cursorColumn_ = 0;  // the screen's cursor, for INT 10h
};

}  // namespace tidewell::platform
