#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/failure.h"
#include "platform/rules/dos_format.h"
#include "platform/rules/lead_bytes.h"

namespace tidewell::platform {

// Size of a transfer record that the find services fill.
inline constexpr std::size_t kTransferRecordSize = 128;

// The console's column count when there is no console to ask: the width of a text screen.
inline constexpr int kDefaultConsoleColumns = 80;

// The column count to write to, from what the console reported: none or less is the
// default width.
constexpr int UsableConsoleColumns(int reported) {
  return reported > 0 ? reported : kDefaultConsoleColumns;
}

// The handles that a program may have open at once, as the system's own table holds them.
inline constexpr int kHandleSlots = 20;

// The longest path, NUL included, that the system's file services take (Windows'
// extended-length paths; MS-DOS's 128-byte path buffers; POSIX's PATH_MAX). A longer path
// names nothing the system could find.
#ifdef _WIN32
inline constexpr std::size_t kMaxPathLength = 32 * 1024;
#elif defined(TIDEWELL_DOS) || defined(TIDEWELL_DOS_SERVICES)
inline constexpr std::size_t kMaxPathLength = 128;
#else
inline constexpr std::size_t kMaxPathLength = 4096;
#endif

// What a step of the find services answers: an entry found, or why none was. A type of
// its own, apart from the failure codes: kNoMatch (2) is the system's "file not found",
// nothing matches the pattern, which the run never reports, and is not the failure 53
// (codes::kFileNotFound) that a deletion reports.
enum class SearchResult : std::int16_t {
  kFound = 0,
  kNoMatch = 2,
  kPathNotFound = 3,
  kNoMoreFiles = 18,
};
inline constexpr SearchResult kFound = SearchResult::kFound;
inline constexpr SearchResult kNoMatch = SearchResult::kNoMatch;
inline constexpr SearchResult kPathNotFound = SearchResult::kPathNotFound;
inline constexpr SearchResult kNoMoreFiles = SearchResult::kNoMoreFiles;

// Open modes of OpenForReading, chosen by the system's major version.
inline constexpr std::uint8_t kOpenReadCompat = 0x00;
inline constexpr std::uint8_t kOpenReadDenyNone = 0x40;

// A handle given by OpenForReading; kNoHandle when the open failed.
using FileHandle = std::int32_t;
inline constexpr FileHandle kNoHandle = -1;

// A file that an interrupted run left under a private name in the searched directory (a
// deletion renames the file to a private name before it checks and removes it), as the
// search found it.
struct Leftover {
  std::string_view name;         // the file's own name, as it was before the deletion
  std::string_view privateName;  // the private name it was left under
  enum class Outcome : std::uint8_t {
    kPutBack,       // now under its own name again, and taking part in the search
    kWouldPutBack,  // a dry run: its own name is free, but nothing is renamed
    kNameTaken,     // left as it is: another entry has its own name now
    kNotRenamed,    // left as it is: the system refused to rename it
  } outcome = Outcome::kPutBack;
};

// The system's version number.
struct Version {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// The system services the run's modules call, in the shape of the MS-DOS services: find
// first and next into the current transfer record, handles, packed date and time words.
// An emulation provides them over Linux and Windows (and an in-memory host for tests), a
// thin native layer over MS-DOS itself. A disk or device error that the system reports
// during a request (a critical error) comes back as a failed Status with the code of the
// critical-error table; nothing is thrown.
class System {
 public:
  virtual ~System() = default;

  // --- Names ---

  // Where the directory part of a path ends: just after its last directory separator (or
  // a drive's ":" where the system has drives); 0 when it has none.
  virtual std::size_t DirectoryPartLength(std::string_view path) const = 0;
  // The lead bytes of the code page in which names and the command tail are written, the
  // same for the whole run; none for a single-byte code page.
  virtual LeadBytes NameLeadBytes() const = 0;

  // --- Directory services ---

  // Address of the current transfer record (kTransferRecordSize bytes).
  virtual std::uint8_t* GetTransferRecord() = 0;
  // Makes the record at `record` the one the find services fill.
  virtual void SetTransferRecord(std::uint8_t* record) = 0;
  // Starts a search for `pattern` (NUL-terminated, may carry a directory part) with the
  // attribute mask; fills the current transfer record; kFound or 2, 3, 18. The searched
  // directory becomes the one in which later bare names are resolved.
  virtual Result<SearchResult> FindFirst(const char* pattern, std::uint16_t attributeMask) = 0;
  // Continues the search whose state the current transfer record holds; kFound or 18.
  virtual Result<SearchResult> FindNext() = 0;

  // --- File services ---
  // Names without a directory part are resolved in the directory of the last search
  // started (the current directory before any search, nowhere after a search whose
  // directory was not found).

  // The system's version.
  virtual Version GetVersion() = 0;
  // Opens a file by name (NUL-terminated) for reading with the mode byte; kNoHandle when
  // the system refuses. Never blocks and never changes the file.
  virtual Result<FileHandle> OpenForReading(const char* name, std::uint8_t mode) = 0;
  // The last-write time and date words of an open handle. Notes, under the name the handle
  // was opened by, which file was dated (a symbolic link by the file it leads to) and its
  // exact last-write time, for RemoveFile.
  virtual Status GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) = 0;
  // Releases a handle given by OpenForReading.
  virtual void Close(FileHandle handle) = 0;
  // Deletes exactly the one directory entry of this name; 53, 64, 75 or a critical error
  // when it cannot. A name that was dated is deleted only while its entry is still the
  // file dated, with the same last-write time; a file replaced or rewritten since then
  // gives 53 and stays.
  virtual Status RemoveFile(std::string_view name) = 0;
  // Whether RemoveFile(name) would be refused now, asked without removing anything: the
  // failure it would give for what can be seen beforehand (a name not dated, an entry no
  // longer the file dated, read-only, a directory or read-only volume that refuses the
  // removal), or success when nothing seen stands in its way.
  virtual Status CheckRemoval(std::string_view name) = 0;
  // Whether `path`, exactly as typed (a bare name in the current directory), names an
  // existing directory, as the system looks names up: "." and ".." included, a symbolic
  // link by what it leads to. False for a file and for nothing at all.
  virtual Result<bool> NamesDirectory(std::string_view path) = 0;

  // --- One run at a time in a directory ---
  // A system whose deletion renames a file to a private name before removing it keeps
  // other runs out of the directory, and puts back what an interrupted run left. The
  // others (MS-DOS, Windows) need neither: these do nothing there.

  // Holds the directory in which `name` (a base name or pattern, its directory part as
  // typed) would be searched against other runs, for the rest of the run, waiting a few
  // seconds for one that holds it; false when another run still holds it. The search of
  // that directory then puts back each file an interrupted run left under a private name
  // there, unless `mayRename` is false (a dry run), when it only finds them.
  virtual Result<bool> ClaimDirectory(std::string_view name, bool mayRename) {
    static_cast<void>(name);
    static_cast<void>(mayRename);
    return true;
  }
  // Leftover `index` (from 0, in the order the search met them); false past the last.
  virtual bool LeftoverAt(std::size_t index, Leftover& leftover) const {
    static_cast<void>(index);
    static_cast<void>(leftover);
    return false;
  }
  // After a RemoveFile that failed: the private name under which the file stays, because
  // its own name was taken before it could be put back; empty when the file is back under
  // its own name (or never left it).
  virtual std::string_view StrandedName() const { return {}; }

  // --- Console ---

  // Whether standard output is the console (a terminal); asked once at start.
  virtual bool StdoutIsConsole() = 0;
  // The console's column count (kDefaultConsoleColumns when there is none).
  virtual int ConsoleColumns() = 0;
  // Writes bytes to standard output before returning. A refused write is lost; only a
  // critical error of the output device fails.
  virtual Status WriteOutput(std::string_view bytes) = 0;
  // Whether standard input is anything other than the console.
  virtual bool StdinIsRedirected() = 0;
  // Pauses briefly, discards keys already typed, then waits for one key without echo.
  virtual void WaitForKey() = 0;

  // --- Errors ---

  // The system's own words for the error `error` carried by a failure (the text of an
  // errno value or a Win32 error, the meaning of a DOS error code), written into `text`
  // and cut to fit; empty when it has none.
  virtual std::string_view ErrorText(SystemError error, std::span<char> text) const = 0;

  // --- Run settings ---

  // Keeps the interrupt key (and whatever else of the system would end the run from
  // outside) from acting on the run until RestoreRunSettings.
  virtual void ApplyRunSettings() = 0;
  // Puts back the settings found by ApplyRunSettings.
  virtual void RestoreRunSettings() = 0;

  // --- Clock ---

  // The current day as the system's own clock gives it, in local time (year, month, day);
  // a failure when the clock cannot be read.
  virtual Result<DateFields> GetDate() = 0;
};

}  // namespace tidewell::platform
