#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/failure_trap.h"
#include "platform/system.h"
#include "sysfiles/dir_search.h"
#include "sysfiles/file_stamp.h"
#include "textio/console_writer.h"
#include "tidewell_version.h"

namespace tidewell::driver {

// The banner line that every run starts with; its version follows the project version.
inline constexpr const char* kBanner =
    "Tidewell " TIDEWELL_SHORT_VERSION "  Copyright (c) 2026 the Tidewell developers";
// The base name used when the command tail is empty.
inline constexpr const char* kDefaultBaseName = "NODELIST";

// A found file that the candidate check accepted, with the key of its last-write date.
struct Candidate {
  std::string name;               // exactly as the search gave it
  std::optional<double> dateKey;  // empty when the file's date could not be read
};

// The base name a command tail gives: leading blanks dropped, letters a to z upper-cased
// (only after the directory part, as the system delimits it), "NODELIST" if empty.
std::string BaseNameFromTail(const std::string& commandTail, const platform::System& system);

// One run of the program over the system's services: banner, scan, candidate check,
// keeper and failure trap, with all of the run's state.
class Run {
 public:
  // A run for the command tail (everything after the program's name) that `commandTail`
  // gives; it is asked once the banner is written, where a failure is reported.
  Run(platform::System& system, std::function<std::string()> commandTail);
  // A run for the given command tail.
  Run(platform::System& system, std::string commandTail);

  // Runs the whole job and gives the exit status.
  int Execute();

  // The candidates recorded so far, in the order the search yielded them.
  const std::vector<Candidate>& candidates() const { return candidateTable_; }
  // The base name and search pattern of the run.
  const std::string& baseName() const { return baseName_; }
  const std::string& searchPattern() const { return searchPattern_; }

 private:
  // Writes the banner line and an empty line.
  void WriteBanner();
  // Walks the search and hands every found entry to the entry handler.
  void Scan();
  // Reads the found entry's name and records it when the candidate check accepts it.
  void EntryHandler();
  // Decides from the name's suffix whether the entry is a candidate.
  void CandidateCheck();
  // The date key of the named file, or nothing when its date cannot be read.
  std::optional<double> DateKeyOf(const std::string& name);
  // Writes the report that nothing matches the base name.
  void NoFilesReport();
  // Keeps the candidates with the newest date, deletes the others, reports each kept one.
  void NewestIssueKeeper();

  platform::System& system_;
  std::function<std::string()> commandTail_;
  textio::ConsoleWriter writer_;
  FailureTrap trap_;
  sysfiles::DirectorySearch search_;
  sysfiles::FileStamp stamp_;

  std::string baseName_;
  std::string searchPattern_;
  std::string nameBuffer_;
  std::int16_t searchResult_ = 0;
  std::string entryName_;
  bool passedOver_ = true;
  bool nothingFound_ = false;
  std::vector<Candidate> candidateTable_;
};

// Runs Tidewell once over the given system with the given command tail; the exit status.
int RunTidewell(platform::System& system, const std::string& commandTail);
// The same, with the command tail that `commandTail` gives when the run asks for it.
int RunTidewell(platform::System& system, std::function<std::string()> commandTail);

}  // namespace tidewell::driver
