#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace tidewell::platform {

// One directory entry of the fake file system.
struct FakeEntry {
  std::string name;                        // as it stands in the directory, any case
  std::uint8_t attributes = kAttrArchive;  // attribute bits the search reports
  std::uint16_t time = 0;                  // last-write time word
  std::uint16_t date = 0;                  // last-write date word
  std::uint32_t size = 0;                  // size in bytes
  bool openable = true;                    // false: the system refuses to open it
  std::uint64_t file = 0;                  // which file it is; AddEntry numbers it when 0
};

// The services the fake counts and lets a test intercept.
enum class FakeCall {
  kFindFirst,
  kFindNext,
  kOpen,
  kGetDateTime,
  kClose,
  kDelete,
  kWrite,
  kWaitForKey,
};

// An in-memory system for tests: directories of entries in directory order, console
// output collected as bytes, and a hook that runs before each service so that a test can
// raise a Failure (a critical error) or change the entries at any chosen moment.
class FakeSystem : public System {
 public:
  FakeSystem();

  // Adds an entry at the end of directory `dir` ("" is the current directory).
  void AddEntry(const FakeEntry& entry, const std::string& dir = "");
  // Adds an ordinary file last written on the given date at noon.
  void AddFile(const std::string& name, int year, int month, int day,
               std::uint8_t attributes = kAttrArchive, const std::string& dir = "");
  // The entry of that exact name, to change in place; nullptr when there is none.
  FakeEntry* EntryNamed(const std::string& name, const std::string& dir = "");
  // Removes an entry by exact name; true when there was one.
  bool RemoveEntry(const std::string& name, const std::string& dir = "");
  // The names in directory `dir`, in directory order.
  std::vector<std::string> Names(const std::string& dir = "") const;

  // Runs before every service with its kind and its name or text argument.
  std::function<void(FakeCall call, std::string_view argument)> hook;

  std::string output;                   // every byte written to standard output
  bool console = false;                 // whether standard output is the console
  int columns = 80;                     // the console's column count
  bool stdinRedirected = true;          // whether standard input is redirected
  Version version{5, 0};                // what GetVersion reports
  int keyWaits = 0;                     // how often WaitForKey ran
  bool interruptsIgnored = false;       // between IgnoreInterrupts and RestoreInterrupts
  std::vector<std::uint8_t> openModes;  // the mode byte of every open, in order
  std::vector<std::string> deleted;     // names deleted, in order
  std::map<FakeCall, int> calls;        // how often each service ran

  // How many handles are open now.
  int OpenHandles() const;
  // The directory that bare names are resolved in (the last one searched).
  const std::string& SearchDirectory() const { return searchDir_; }

  std::size_t DirectoryPartLength(std::string_view path) const override;
  std::uint8_t* GetTransferRecord() override;
  void SetTransferRecord(std::uint8_t* record) override;
  std::int16_t FindFirst(const char* pattern, std::uint16_t attributeMask) override;
  std::int16_t FindNext() override;
  Version GetVersion() override;
  FileHandle OpenForReading(const char* name, std::uint8_t mode) override;
  void GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override;
  void Close(FileHandle handle) override;
  void DeleteFile(std::string_view name) override;
  bool StdoutIsConsole() override;
  int ConsoleColumns() override;
  void WriteOutput(std::string_view bytes) override;
  bool StdinIsRedirected() override;
  void WaitForKey() override;
  void IgnoreInterrupts() override;
  void RestoreInterrupts() override;

 private:
  std::map<std::string, std::vector<FakeEntry>> dirs_;
  std::array<std::uint8_t, kTransferRecordSize> defaultRecord_{};
  std::uint8_t* record_;
  std::string searchDir_;
  // state of the current search: directory, last pattern component, mask
  std::string searchPatternName_;
  std::uint16_t searchMask_ = 0;
  std::uint32_t searchSerial_ = 0;
  // An open handle: the name it was opened by and the entry as it was then.
  struct OpenFile {
    std::string name;
    FakeEntry entry;
  };
  // Which file a name was dated as, and its last-write words then.
  struct Dated {
    std::uint64_t file;
    std::uint16_t time;
    std::uint16_t date;
  };
  std::map<FileHandle, OpenFile> handles_;
  std::map<std::string, Dated> dated_;
  FileHandle nextHandle_ = 5;
  std::uint64_t nextFile_ = 1;
};

}  // namespace tidewell::platform
