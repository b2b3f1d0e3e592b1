#include "driver/run.h"

namespace tidewell::driver {

using textio::ItemEnding;

namespace {

// Keeps the interrupt key from acting on the run and puts its handling back at the end.
class InterruptGuard {
 public:
  explicit InterruptGuard(platform::System& system) : system_(system) {
    system_.IgnoreInterrupts();
  }
  ~InterruptGuard() { system_.RestoreInterrupts(); }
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
  const std::size_t start = commandTail.find_first_not_of(' ');
  if (start == std::string_view::npos) return baseName.Append(kDefaultBaseName);
  const std::string_view text = commandTail.substr(start);
  const std::size_t directoryLength = system.DirectoryPartLength(text);
  if (directoryLength != 0 &&
      text.find_first_not_of(' ', directoryLength) == std::string_view::npos) {
    // A directory alone: the default series in that directory. A name part of blanks alone
    // could match no 8.3 name, so it counts as none.
    TIDEWELL_TRY(baseName.Append(text.substr(0, directoryLength)));
    return baseName.Append(kDefaultBaseName);
  }
  TIDEWELL_TRY(baseName.Append(text));
  // A directory part names a directory on a file system that may tell case apart, so it is
  // used as typed; only the name part is upper-cased, by character of the names' code page.
  baseName.UpperCaseFrom(directoryLength, system.NameLeadBytes());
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
  const TailReading reading = ReadCommandTail(commandTail_.view());
  request_ = reading.request;
  if (request_ == TailRequest::kHelp) return WriteUsage(system_, writer_);
  if (request_ == TailRequest::kVersion) return Status();
  TIDEWELL_TRY(FormBaseName(reading.baseText, system_, baseName_));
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
  // Help and the version touch no file: the run ends before any search.
  if (request_ == TailRequest::kHelp || request_ == TailRequest::kVersion) return kExitNormal;
  trap_.ArmFailureTrap();

  bool busy = false;
  if (const Status failure = ClaimDirectory(busy); !failure.ok()) {
    trap_.Take(failure.code(), kMarkUntilCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  if (busy) return kExitFailure;
  const Status scanned = Scan();
  // What the search put back is told even when the search then failed.
  const Status told = LeftoverReport();
  if (const Status failure = scanned.ok() ? told : scanned; !failure.ok()) {
    trap_.Take(failure.code(), kMarkUntilCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  if (const Status failure = nothingFound_ ? NoFilesReport() : NewestIssueKeeper(); !failure.ok()) {
    trap_.Take(failure.code(), kMarkFromCheckEnd);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  return kExitNormal;
}

Status Run::Scan() {
  searchPattern_.Clear();
  TIDEWELL_TRY(searchPattern_.Append(baseName_.view()));
  TIDEWELL_TRY(searchPattern_.Append(".*"));
  TIDEWELL_TRY(search_.DirFindFirst(searchPattern_.view(), 0, searchResult_));
  if (searchResult_ != 0) {
    nothingFound_ = true;
    return Status();
  }
  while (searchResult_ == 0) {
    TIDEWELL_TRY(EntryHandler());
    TIDEWELL_TRY(search_.DirFindNext(searchResult_));
  }
  return Status();
}

Status Run::NoFilesReport() {
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::LineEnd));
  TIDEWELL_TRY(writer_.WriteText("", ItemEnding::ZoneAdvance));
  TIDEWELL_TRY(writer_.WriteText("** No Files **", ItemEnding::LineEnd));
  return writer_.WriteText("", ItemEnding::LineEnd);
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
