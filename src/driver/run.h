#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "base/owned_text.h"
#include "driver/candidate_table.h"
#include "driver/failure_trap.h"
#include "driver/tail_request.h"
#include "platform/command_tail.h"
#include "platform/system.h"
#include "sysfiles/dir_search.h"
#include "sysfiles/file_stamp.h"
#include "textio/console_writer.h"
#include "textio/number_text.h"
#include "tidewell_version.h"

namespace tidewell::driver {

// The banner line that every run starts with.
inline constexpr const char* kBanner =
    "Tidewell " TIDEWELL_SHORT_VERSION "  Copyright (c) 2026 the Tidewell developers";
// The base name used when the command tail is empty.
inline constexpr std::string_view kDefaultBaseName = "NODELIST";
// The exit status of a tail the run does not take: a usage error, or a base name that
// names a directory. Nothing is searched and nothing deleted.
inline constexpr int kExitUsage = 2;

using platform::CommandTailSource;

// Forms the base name a command tail gives in `baseName`: leading blanks dropped, letters
// a to z upper-cased (only after the directory part, as the system delimits it),
// "NODELIST" if empty. A directory part alone (followed by nothing but blanks) names the
// NODELIST series in that directory.
Status FormBaseName(std::string_view commandTail, const platform::System& system,
                    OwnedText& baseName);

// One run of the program over the system's services: banner, scan, candidate check,
// keeper and failure trap, with all of the run's state.
class Run {
 public:
  // A run whose command tail comes from `commandTail`, asked once the banner is written.
  Run(platform::System& system, CommandTailSource& commandTail);

  // Runs the whole job and gives the exit status.
  int Execute();

 private:
  // The run's steps, from the banner to the end of the keeper; the exit status.
  int ExecuteSteps();
  // Writes the banner line and an empty line and reads the command tail: for help, writes
  // the usage text; for a run, forms the base name.
  Status Prologue();
  // Whether the name part of the tail, as typed or upper-cased and without wildcards,
  // names a directory, which the run then refuses: one meant with its closing separator.
  Result<bool> NamePartIsDirectory();
  // Writes the line that says the name part is a directory and how to name the issues in
  // it.
  Status DirectoryNameReport();
  // Holds the base name's directory against other runs for the rest of the run; `busy` is
  // set, and a line says so, when another run still works there after a few seconds.
  Status ClaimDirectory(bool& busy);
  // Writes the line naming the files an interrupted run left under private names, which
  // the search put back (or, in a dry run, found); nothing when there were none.
  Status LeftoverReport();
  // Walks the search and hands every found entry to the entry handler.
  Status Scan();
  // Reads the found entry's name and records it when the candidate check accepts it.
  Status EntryHandler();
  // Decides from the name's suffix whether the entry is a candidate.
  Status CandidateCheck();
  // Writes the report that nothing matches the base name, and a line naming the directory
  // part when it names no directory.
  Status NoFilesReport();
  // Stops the run with failure 30 when a candidate is dated after the day after the
  // system's current day; the failure's subject names that file and its date.
  Status FutureDateCheck();
  // Keeps the candidates with the newest date, deletes the others (in a dry run, reports
  // each of them instead), reports each kept one.
  Status NewestIssueKeeper();

  platform::System& system_;
  CommandTailSource& commandTailSource_;
  textio::ConsoleWriter writer_;
  FailureTrap trap_;
  sysfiles::DirectorySearch search_;
  sysfiles::FileStamp stamp_;

  OwnedText commandTail_;
  TailReading reading_;  // its texts are views into commandTail_
  OwnedText baseName_;
  OwnedText searchPattern_;
  std::array<char, sysfiles::DirectorySearch::kNameBufferLength> nameBuffer_{};
  std::int16_t searchResult_ = 0;
  textio::ShortText<platform::kLongestName> entryName_;
  bool passedOver_ = true;
  bool nothingFound_ = false;
  bool directoryMissing_ = false;  // the search's directory was not found
  CandidateTable candidateTable_;
};

// Runs Tidewell once over the given system with the given command tail; the exit status.
int RunTidewell(platform::System& system, std::string_view commandTail);
// The same, with the command tail that `commandTail` gives when the run asks for it.
int RunTidewell(platform::System& system, CommandTailSource& commandTail);

}  // namespace tidewell::driver
