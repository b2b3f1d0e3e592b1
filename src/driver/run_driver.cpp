#include <utility>

#include "driver/run.h"

namespace tidewell::driver {

using textio::ItemEnding;

namespace {

// Upper-cases the letters a to z and leaves every other byte as it is.
void UpperCaseAscii(std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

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

}  // namespace

std::string BaseNameFromTail(const std::string& commandTail, const platform::System& system) {
  const std::size_t start = commandTail.find_first_not_of(' ');
  if (start == std::string::npos) return kDefaultBaseName;
  std::string base = commandTail.substr(start);
  // A directory part names a directory on a file system that may tell case apart, so it is
  // used as typed; only the name part is upper-cased.
  UpperCaseAscii(base, system.DirectoryPartLength(base));
  return base;
}

Run::Run(platform::System& system, std::function<std::string()> commandTail)
    : system_(system),
      commandTail_(std::move(commandTail)),
      writer_(system),
      trap_(system, writer_),
      search_(system),
      stamp_(system) {}

Run::Run(platform::System& system, std::string commandTail)
    : Run(system, [tail = std::move(commandTail)] { return tail; }) {}

void Run::WriteBanner() {
  writer_.WriteText(kBanner, ItemEnding::LineEnd);
  writer_.WriteText("", ItemEnding::LineEnd);
}

int Run::Execute() {
  InterruptGuard interrupts(system_);
  // Without the little memory that raising a failure takes, the run cannot begin; its
  // message is formed in fixed storage.
  const MemoryReserve reserve;
  if (!reserve.held()) {
    trap_.UntrappedFailureMessage(codes::kOutOfStringSpace, kMarkScan);
    return kExitFailure;
  }

  // Before the trap is armed a failure can only end the run untrapped.
  if (const auto failure = Attempt([&] {
        WriteBanner();
        baseName_ = BaseNameFromTail(commandTail_(), system_);
        nameBuffer_.assign(sysfiles::DirectorySearch::kNameBufferLength, ' ');
      })) {
    trap_.UntrappedFailureMessage(*failure, kMarkScan);
    return kExitFailure;
  }
  trap_.ArmFailureTrap();

  if (const auto failure = Attempt([&] { Scan(); })) {
    trap_.Take(*failure, kMarkScan);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  if (const auto failure = Attempt([&] {
        if (nothingFound_) {
          NoFilesReport();
        } else {
          NewestIssueKeeper();
        }
      })) {
    trap_.Take(*failure, kMarkKeeper);
    return trap_.failed() ? kExitFailure : kExitNormal;
  }
  return kExitNormal;
}

void Run::Scan() {
  candidateTable_.clear();
  searchPattern_ = baseName_ + ".*";
  search_.DirFindFirst(searchPattern_, 0, searchResult_);
  if (searchResult_ != 0) {
    nothingFound_ = true;
    return;
  }
  while (searchResult_ == 0) {
    EntryHandler();
    search_.DirFindNext(searchResult_);
  }
}

void Run::NoFilesReport() {
  writer_.WriteText("", ItemEnding::LineEnd);
  writer_.WriteText("", ItemEnding::ZoneAdvance);
  writer_.WriteText("** No Files **", ItemEnding::LineEnd);
  writer_.WriteText("", ItemEnding::LineEnd);
}

int RunTidewell(platform::System& system, const std::string& commandTail) {
  return RunTidewell(system, [&commandTail] { return commandTail; });
}

int RunTidewell(platform::System& system, std::function<std::string()> commandTail) {
  Run run(system, std::move(commandTail));
  return run.Execute();
}

}  // namespace tidewell::driver
