#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "platform/emulation/host.h"
#include "platform/rules/dated_removal.h"
#include "platform/system.h"

namespace tidewell::platform {

// One directory entry of the fake file system.
struct FakeEntry {
  std::string name;                        // as it stands in the directory, any case
  std::uint8_t attributes = kAttrArchive;  // attribute bits the search reports
  std::uint16_t time = 0;                  // last-write time word
  std::uint16_t date = 0;                  // last-write date word
  std::uint32_t size = 0;                  // size in bytes
  bool openable = true;                    // false: its status cannot be taken (and the
                                           // listing does not tell which file it is)
  std::uint64_t file = 0;                  // which file it is; AddEntry numbers it when 0
};

// The operations the fake counts and lets a test intercept.
enum class FakeCall {
  kOpenDirectory,
  kNextEntry,
  kLookUp,
  kRemove,
  kCheckRemoval,
  kNamesDirectory,
  kWrite,
  kWaitForKey,
};

// What runs before each operation of the fake, with the operation's kind and its name,
// directory or bytes: a code other than kNone makes the operation fail with it.
using FakeHook = std::function<FailureCode(FakeCall call, std::string_view argument)>;

// A hook that makes the first `call` whose argument holds `text` (any argument when `text`
// is empty) fail with `code`, and lets every other call through. `struck`, when given,
// tells afterwards whether it did.
inline FakeHook FailOnce(FakeCall call, FailureCode code, std::string_view text = {},
                         std::shared_ptr<bool> struck = std::make_shared<bool>(false)) {
  return [=, text = std::string(text)](FakeCall made, std::string_view argument) {
    if (*struck || made != call || argument.find(text) == std::string_view::npos) {
      return codes::kNone;
    }
    *struck = true;
    return code;
  };
}

// An in-memory host for tests: directories of entries in directory order, console output
// collected as bytes, and a hook that runs before each operation, so that a test can make
// it fail with any code (a critical error, exhausted memory) or change the entries at any
// chosen moment.
class FakeHost : public Host {
 public:
  FakeHost();

  // Makes directory `path` ("parent/name", or "name" in the current directory): its
  // entry in the parent and its own empty listing.
  void MakeDirectory(const std::string& path);
  // Adds an entry at the end of directory `dir` ("" is the current directory).
  void AddEntry(const FakeEntry& entry, const std::string& dir = "");
  // Adds an ordinary file last written on the given date at noon.
  void AddFile(const std::string& name, int year, int month, int day,
               std::uint8_t attributes = kAttrArchive, const std::string& dir = "");
  // The entry of that exact name, to change in place; nullptr when there is none.
  FakeEntry* EntryNamed(const std::string& name, const std::string& dir = "");
  // Takes an entry away by exact name, as another program would; true when there was one.
  // (RemoveEntry is the host's own removal, with its checks and its hook.)
  bool DropEntry(const std::string& name, const std::string& dir = "");
  // The names in directory `dir`, in directory order.
  std::vector<std::string> Names(const std::string& dir = "") const;
  // The entries of directory `dir` (its key, as MakeDirectory names it), in directory
  // order, to read or change in place; nullptr when there is no such directory.
  std::vector<FakeEntry>* Listing(const std::string& dir);

  // Runs before every operation (none when empty).
  FakeHook hook;
  // The system's own code that a failure the hook asks for carries (none by default).
  SystemError hookCause;

  std::string currentDirectory;      // where "" and bare names lead before any search
  bool listingIdentifies = true;     // whether the listing tells which file each entry is,
                                     // so that an open right after it needs no status query
  std::string output;                // every byte written to standard output
  bool console = false;              // whether standard output is the console
  int columns = 80;                  // the console's column count
  bool stdinRedirected = true;       // whether standard input is redirected
  int keyWaits = 0;                  // how often WaitForKey ran
  bool interruptsIgnored = false;    // between ApplyRunSettings and RestoreRunSettings
  std::vector<std::string> deleted;  // names removed, in order
  std::map<FakeCall, int> calls;     // how often each operation ran
  LeadBytes leadBytes;               // the lead bytes of its names' code page
  // What its clock shows: by default the last day a date word holds, so that no file is
  // after it unless a test moves the clock back.
  DateFields today{kLastYear, 12, 31};
  FailureCode clockFailure = codes::kNone;  // what reading the clock gives, when set

  std::size_t DirectoryPartLength(std::string_view path) const override;
  LeadBytes NameLeadBytes() const override { return leadBytes; }
  Result<bool> OpenDirectory(std::string_view dir) override;
  void CloseDirectory() override;
  Result<bool> NextEntry(const NameFilter& filter, HostEntry& entry) override;
  Result<bool> LookUp(std::string_view name, HostEntry& entry) override;
  Status RemoveEntry(std::string_view name, const FileIdentity& expected) override;
  Status CheckRemoval(std::string_view name, const FileIdentity& expected) override;
  Result<bool> NamesDirectory(std::string_view path) override;
  bool StdoutIsConsole() override { return console; }
  int ConsoleColumns() override { return columns; }
  Status WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override { return stdinRedirected; }
  void WaitForKey() override;
  // "system error N", or the words of a DOS error code.
  std::string_view ErrorText(SystemError error, std::span<char> text) const override;
  void ApplyRunSettings() override { interruptsIgnored = true; }
  void RestoreRunSettings() override { interruptsIgnored = false; }
  Result<DateFields> CurrentDate() override {
    if (clockFailure != codes::kNone) return Status::Failed(clockFailure);
    return today;
  }

 private:
  // Counts the operation and runs the hook; the failure it asks for, if any.
  Status Enter(FakeCall call, std::string_view argument);
  // The entry a name stands for: a bare name in the open directory, a name with a
  // directory part in that directory; nullptr when there is none.
  FakeEntry* Resolve(std::string_view name);
  // The removal's steps: the entry a name stands for now, and its deletion.
  Result<bool> LookUpNow(std::string_view name, EntryNow& now);
  Status DeleteNow(std::string_view name);
  friend Status RemoveIfStill<FakeHost>(FakeHost&, std::string_view, const FileIdentity&, bool);
  // What the host tells of `entry`.
  static void Describe(const FakeEntry& entry, HostEntry& out);

  std::map<std::string, std::vector<FakeEntry>> dirs_;
  bool open_ = false;           // whether a directory is open
  std::string openDir_;         // which one
  std::size_t next_ = 0;        // the index at which its listing goes on
  std::uint64_t nextFile_ = 1;  // the number the next new file gets
};

}  // namespace tidewell::platform
