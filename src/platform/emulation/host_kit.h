// What the contract suite needs of a host under test: the host itself, fresh for each test,
// and a scratch directory in which to make entries with chosen names, attributes and dates.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/emulation/host.h"
#include "platform/system.h"

namespace tidewell::platform::testing {

// A file to make: its last-write time in local time, and what sets it apart.
struct FileTraits {
  int year = 2001, month = 2, day = 3, hour = 12, minute = 0, second = 0;
  bool readOnly = false;
  bool hidden = false;  // only on hosts that have the attribute
  std::uint32_t size = 0;
};

// A row of the contract's deletion table: a name, the code its removal gives (0 for
// none), and whether no entry of that name is left afterwards.
struct DeleteRow {
  std::string name;
  FailureCode code;
  bool gone;
};

// One host with its scratch directory.
class HostKit {
 public:
  virtual ~HostKit() = default;

  // The host under test.
  virtual Host& host() = 0;
  // How the scratch directory holding `name` is written in a path the host takes: the
  // directory, a separator and the name.
  virtual std::string Path(const std::string& name) const = 0;
  // Makes a file (`name` may lead through subdirectories made before).
  virtual void MakeFile(const std::string& name, const FileTraits& traits = {}) = 0;
  // Makes a directory.
  virtual void MakeDir(const std::string& name) = 0;
  // Sets a file's last-write time (local time).
  virtual void SetLastWrite(const std::string& name, const FileTraits& when) = 0;
  // Moves file `from` over file `to`, as a new issue arriving replaces an old one.
  virtual void MoveOver(const std::string& from, const std::string& to) = 0;
  // Whether an entry of that name exists.
  virtual bool Exists(const std::string& name) const = 0;
  // The names of the scratch directory in the order its listing gives them.
  virtual std::vector<std::string> ListingOrder() const = 0;
  // Makes the scratch directory the current one until LeaveScratch.
  virtual void EnterScratch() = 0;
  // Puts back the current directory found by EnterScratch.
  virtual void LeaveScratch() = 0;

  // Where hosts differ by design.
  // Names that differ only in case are two entries (POSIX file systems, the fake).
  virtual bool CaseSensitive() const = 0;
  // Entries can be hidden (Windows, the fake; POSIX has no such attribute).
  virtual bool HasHiddenAttribute() const = 0;
  // A path's ".." drops the component before it as text, whether or not that names a
  // directory (Win32 makes paths absolute so); elsewhere the file system looks it up.
  virtual bool FoldsDotDotAsText() const { return false; }
  // How many descriptors or handles the process holds; -1 where nothing can be held.
  virtual long OpenResources() const = 0;

  // The host's own rows of the deletion table, beside the contract's: makes their entries
  // in the scratch directory (before the search) and adds their rows, and the names the
  // table dates before deleting to `dated`.
  virtual void AddDeleteRows(std::vector<DeleteRow>& /*rows*/,
                             std::vector<std::string>& /*dated*/) {}
  // After the dating and before the deletions: changes an entry, or holds one open.
  virtual void BeforeDeletions() {}
  // After the deletions: lets go of what BeforeDeletions held, and checks what must still
  // be there.
  virtual void AfterDeletions() {}
};

// A system under the contract: how to make a kit for its host's files and the system over
// that kit, and its name in test names and listings.
struct SystemMaker {
  const char* name;
  std::unique_ptr<HostKit> (*makeKit)();
  std::shared_ptr<System> (*makeSystem)(HostKit& kit);
  // Whether the system tells files apart beyond their directory entries (by a file
  // number). MS-DOS cannot: there a file moved over another with the same attributes,
  // size, date and time stands for it.
  bool tellsFilesApart = true;
};

// Prints a maker as its system's name, so that test listings read "Native", not bytes.
inline void PrintTo(const SystemMaker& maker, std::ostream* out) { *out << maker.name; }

// The systems that the contract suite of this test program runs against.
std::vector<SystemMaker> ContractSystems();

// The kit of the in-memory host, and of the host of the system built for.
std::unique_ptr<HostKit> MakeFakeHostKit();
std::unique_ptr<HostKit> MakeNativeHostKit();

}  // namespace tidewell::platform::testing
