#include "driver/run.h"

#include "platform/rules/dos_names.h"

namespace tidewell::driver {

using textio::ItemEnding;

namespace {

// Keeps the interrupt key from acting on the run and puts its handling back at the end.
class InterruptGuard {
 public:
  explicit InterruptGuard(platform::System& system) : system_(system) {
    system_.ApplyRunSettings();
  }
  ~InterruptGuard() { system_.RestoreRunSettings(); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  platform::System& system_;
};

// A command tail given as text.
class FixedTail final : public CommandTailSource {
 public:
  explicit FixedTail(std::string_view tail) : tail_(tail) {}
  Status AppendTo(OwnedText& tail) override { return tail.Append(tail_); }

 private:
  std::string_view tail_;
};

}  // namespace

Status FormBaseName(std::string_view commandTail, const platform::System& system,
                    OwnedText& baseName) {
  baseName.Clear();
  const std::size_t start = commandTail.find_first_not_of(" \t");
  if (start == std::string_view::npos) return baseName.Append(kDefaultBaseName);
  const std::string_view text = commandTail.substr(start);
  const std::size_t directoryLength = system.DirectoryPartLength(text);
  if (directoryLength != 0 &&
      text.find_first_not_of(" \t", directoryLength) == std::string_view::npos) {
    // A directory alone: the default series in that directory. A name part of blanks alone
    // could match no 8.3 name, so it counts as none.
    TIDEWELL_TRY(baseName.Append(text.substr(0, directoryLength)));
    return baseName.Append(kDefaultBaseName);
  }
  TIDEWELL_TRY(baseName.Append(text));
  // A directory part names a directory on a file system that may tell case apart, so it is
  // used as typed; only the name part is upper-cased, by character of the names' code page.
  platform::UpperCaseName(baseName.chars().subspan(directoryLength), system.NameLeadBytes());
  return Status();
}

Run::Run(platform::System& system, CommandTailSource& commandTail)
    : system_(system),
      commandTailSource_(commandTail),
      writer_(system),
      trap_(system, writer_),
      search_(system),
      stamp_(system) {}

Status Run::Prologue() {
  TIDEWELL_TRY(writer_.WriteText(kBanner, ItemEnding::LineEnd));
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::LineEnd));
  TIDEWELL_TRY(commandTailSource_.AppendTo(commandTail_));
  reading_ = ReadCommandTail(commandTail_.view(), system_.NameLeadBytes());
  if (reading_.request == TailRequest::kHelp) return WriteUsage(system_, writer_);
  if (reading_.request == TailRequest::kVersion) return Status();
  if (reading_.request == TailRequest::kUsageError) {
    TIDEWELL_TRY(WriteUsageFault(reading_, writer_));
    return WriteUsage(system_, writer_);
  }
  TIDEWELL_TRY(FormBaseName(reading_.baseText, system_, baseName_));
  nameBuffer_.fill(' ');
  return Status();
}

int Run::Execute() {
  InterruptGuard interrupts(system_);
  const int status = ExecuteSteps();
  // The candidates give their memory back while the run's settings still hold: on MS-DOS
  // that is a DOS call, at which an interrupt key typed during the run would act once
  // DOS's checking is put back.
  candidateTable_.Release();
  return status;
}

int Run::ExecuteSteps() {
  // Before the trap is armed a failure can only end the run untrapped.
  if (const Status failure = Prologue(); !failure.ok()) {
    trap_.UntrappedFailureMessage(failure.code(), kMarkUntilCheckEnd);
    return kExitFailure;
  }
  // Help, the version and a usage error touch no file: the run ends before any search.
  if (reading_.request == TailRequest::kUsageError) return kExitUsage;
  if (reading_.request != TailRequest::kPrune) return kExitNormal;
  trap_.ArmFailureTrap();

  // A directory named without its closing separator would have the run prune the series of
  // that name in the directory above it: the run refuses it and says how to name it.
  trap_.subject().Set(FailureStep::kSearch, baseName_.view());
  const Result<bool> directory = NamePartIsDirectory();
  Status checked = directory.status();
  if (checked.ok() && directory.value()) {
    checked = DirectoryNameReport();
    if (checked.ok()) return kExitUsage;
  }
  if (!checked.ok()) {
    trap_.Take(checked, kMarkUntilCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }

  bool busy = false;
  if (const Status failure = ClaimDirectory(busy); !failure.ok()) {
    trap_.Take(failure, kMarkUntilCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  if (busy) return kExitFailure;
  const Status scanned = Scan();
  // What the search put back is told even when the search then failed.
  const Status told = LeftoverReport();
  if (const Status failure = scanned.ok() ? told : scanned; !failure.ok()) {
    trap_.Take(failure, kMarkUntilCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  if (const Status failure = nothingFound_ ? NoFilesReport() : NewestIssueKeeper(); !failure.ok()) {
    trap_.Take(failure, kMarkFromCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  // A directory that is not there is a mistake to report, not a series without issues.
  return directoryMissing_ ? kExitFailure : kExitNormal;
}

Result<bool> Run::NamePartIsDirectory() {
  const std::string_view typed = reading_.baseText;
  const std::size_t directoryLength = system_.DirectoryPartLength(typed);
  const std::string_view name = typed.substr(directoryLength);
  // An empty name part is the default series; one with wildcards names a series.
  if (name.empty() || name.find_first_of("?*") != std::string_view::npos) return false;
  const Result<bool> asTyped = system_.NamesDirectory(typed);
  if (!asTyped.ok() || asTyped.value()) return asTyped;
  // Upper-cased, as the search will look for it.
  if (baseName_.view() == typed) return false;
  return system_.NamesDirectory(baseName_.view());
}

Status Run::DirectoryNameReport() {
  // The separator of the system's own path syntax: "\" where the system has drives.
  const std::string_view separator = system_.DirectoryPartLength("A:") != 0 ? "\\" : "/";
  OwnedText line;
  TIDEWELL_TRY(AppendShown(line, reading_.baseText));
  TIDEWELL_TRY(line.Append(" is a directory; for the issues in it write "));
  TIDEWELL_TRY(AppendShown(line, reading_.baseText));
  TIDEWELL_TRY(line.Append(separator));
  return writer_.WriteText(line.view(), ItemEnding::LineEnd);
}

Status Run::Scan() {
  searchPattern_.Clear();
  TIDEWELL_TRY(searchPattern_.Append(baseName_.view()));
  TIDEWELL_TRY(searchPattern_.Append(".*"));
  trap_.subject().Set(FailureStep::kSearch, searchPattern_.view());
  TIDEWELL_TRY(search_.DirFindFirst(searchPattern_.view(), 0, searchResult_));
  if (searchResult_ != 0) {
    nothingFound_ = true;
    directoryMissing_ = searchResult_ == static_cast<std::int16_t>(platform::kPathNotFound);
    return Status();
  }
  while (searchResult_ == 0) {
    TIDEWELL_TRY(EntryHandler());
    trap_.subject().Set(FailureStep::kSearch, searchPattern_.view());
    TIDEWELL_TRY(search_.DirFindNext(searchResult_));
  }
  return Status();
}

Status Run::NoFilesReport() {
  trap_.subject().Set(FailureStep::kNoFilesReport, {});
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::LineEnd));
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::ZoneAdvance));
  TIDEWELL_TRY(writer_.WriteText("** No Files **", ItemEnding::LineEnd));
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::LineEnd));
  if (!directoryMissing_) return Status();
  const std::string_view typed = reading_.baseText;
  const std::size_t directoryLength = system_.DirectoryPartLength(typed);
  OwnedText line;
  if (directoryLength == 0) {
    TIDEWELL_TRY(line.Append("The current directory does not exist."));
  } else {
    TIDEWELL_TRY(line.Append("The directory "));
    TIDEWELL_TRY(AppendShown(line, typed.substr(0, directoryLength)));
    TIDEWELL_TRY(line.Append(" does not exist."));
  }
  return writer_.WriteText(line.view(), ItemEnding::LineEnd);
}

int RunTidewell(platform::System& system, std::string_view commandTail) {
  FixedTail tail(commandTail);
  return RunTidewell(system, tail);
}

int RunTidewell(platform::System& system, CommandTailSource& commandTail) {
  Run run(system, commandTail);
  return run.Execute();
}

}  // namespace tidewell::driver
