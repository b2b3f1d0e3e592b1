#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

#include "base/failure.h"
#include "platform/rules/dos_format.h"
#include "platform/rules/file_identity.h"
#include "platform/rules/lead_bytes.h"
#include "platform/system.h"

namespace tidewell::platform {

// What a host tells of one directory entry: its attributes, time and size through a
// symbolic link, its identity the entry's own (a link is itself, not its target).
struct HostEntry {
  std::string_view name;        // the name's bytes; valid until the host's next call
  std::uint8_t attributes = 0;  // the system's attribute bits (kAttr...)
  std::tm lastWrite{};          // the last-write time as the local clock showed it then
  std::uint32_t size = 0;       // the low 32 bits of the size in bytes
  bool identified = false;      // whether `identity` is known
  FileIdentity identity;
};

// Decides from a name alone whether an entry is worth the cost of its status.
class NameFilter {
 public:
  virtual ~NameFilter() = default;
  // Whether the entry named `name` is wanted.
  virtual bool Wants(std::string_view name) const = 0;
};

// The plain operations of one operating system under the emulation of the system
// services, in the emulated system's own terms: bytes for names, the attribute bits, local
// broken-down times, failure codes of the critical-error table. A host keeps at most one
// directory open: the one last opened, in which bare names are resolved.
class Host {
 public:
  virtual ~Host() = default;

  // Where the directory part of a path ends (after its last separator, or a drive's ":").
  virtual std::size_t DirectoryPartLength(std::string_view path) const = 0;
  // The lead bytes of the code page of names, read once (none where names are bytes).
  virtual LeadBytes NameLeadBytes() const = 0;

  // Opens the directory `dir`, exactly as typed ("" for the current directory), for
  // listing from its first entry; bare names are resolved in it from now on. False when
  // there is no such directory (nor anything that could be listed as one).
  virtual Result<bool> OpenDirectory(std::string_view dir) = 0;
  // Lets go of the open directory; bare names are then resolved in the current directory.
  virtual void CloseDirectory() = 0;
  // The next entry of the open directory that `filter` wants, with its status; false when
  // no entry is left.
  virtual Result<bool> NextEntry(const NameFilter& filter, HostEntry& entry) = 0;
  // Looks `name` up and fills `entry` with what it is: a bare name in the open directory
  // (the current directory when none is open), any other as typed. False when there is no
  // such entry, or it cannot be dated (a link to nothing, a device that is no file).
  virtual Result<bool> LookUp(std::string_view name, HostEntry& entry) = 0;
  // Removes exactly the entry `name` of the open directory (the current one when none is
  // open): only an ordinary file (or a link to one, or to nothing) that the user may
  // change, and only while it is still the file `expected`, asked of the file system
  // afresh. 53 when there is no such entry or it is another file, 75 when it may not be
  // deleted, 64 for a name the system cannot take, or a critical error.
  virtual Status RemoveEntry(std::string_view name, const FileIdentity& expected) = 0;
  // Whether RemoveEntry(name, expected) would be refused now, without removing: the same
  // checks of the entry, and those of its directory and volume that the removal meets (a
  // directory the user may not write, a read-only file system or volume), each giving the
  // code the removal would give. Success when none refuses.
  virtual Status CheckRemoval(std::string_view name, const FileIdentity& expected) = 0;
  // Whether `path`, as typed (relative to the current directory), names an existing
  // directory, a link by what it leads to; "." and ".." included.
  virtual Result<bool> NamesDirectory(std::string_view path) = 0;

  // Holds the directory `dir` (as typed, "" for the current one) against other runs for
  // the rest of the run; false when another run still holds it after a few seconds. The
  // next OpenDirectory of `dir` lists it, putting back what an interrupted run left there
  // under a private name (only finding it when `mayRename` is false). A host whose
  // deletion needs no private name holds nothing.
  virtual Result<bool> ClaimDirectory(std::string_view dir, bool mayRename) {
    static_cast<void>(dir);
    static_cast<void>(mayRename);
    return true;
  }
  // What the listing of the claimed directory found left by an interrupted run.
  virtual bool LeftoverAt(std::size_t index, Leftover& leftover) const {
    static_cast<void>(index);
    static_cast<void>(leftover);
    return false;
  }
  // The private name that the last failed RemoveEntry left its file under; empty if none.
  virtual std::string_view StrandedName() const { return {}; }

  // Whether standard output is the console.
  virtual bool StdoutIsConsole() = 0;
  // The console's column count, 0 when there is none.
  virtual int ConsoleColumns() = 0;
  // Writes bytes to standard output; a refused write is lost, a critical error fails.
  virtual Status WriteOutput(std::string_view bytes) = 0;
  // Whether standard input is anything other than the console.
  virtual bool StdinIsRedirected() = 0;
  // Pauses briefly, discards keys already typed, then waits for one key without echo.
  virtual void WaitForKey() = 0;
  // The system's own words for the error `error`, written into `text` and cut to fit;
  // empty when it has none.
  virtual std::string_view ErrorText(SystemError error, std::span<char> text) const = 0;

  // Keeps the interrupt key, and a reader of standard output that has gone, from ending
  // the run, until RestoreRunSettings.
  virtual void ApplyRunSettings() = 0;
  // Puts back what ApplyRunSettings changed.
  virtual void RestoreRunSettings() = 0;

  // The current day by the system's clock, in local time; 32 when it cannot be read.
  virtual Result<DateFields> CurrentDate() = 0;
};

}  // namespace tidewell::platform
