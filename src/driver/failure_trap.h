#pragma once

#include <cstdint>

#include "base/failure.h"
#include "driver/failure_explanation.h"
#include "platform/system.h"
#include "textio/console_writer.h"

namespace tidewell::driver {

// The number written after " at " in a failure report: fixed by the failing step's place.
using LocationMark = std::uint16_t;

// The mark of every step up to and including the candidate check's decision.
inline constexpr LocationMark kMarkUntilCheckEnd = 0;
// The mark of every step from the candidate check's end on: the no-files report, the
// keeper and its report lines, and the trap's own steps.
inline constexpr LocationMark kMarkFromCheckEnd = 1090;

// Exit statuses: a run that ends as planned, and one that ends with a failure message.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;

// The message text of a failure code; "Unprintable error" for a code that has none.
const char* FailureMessage(FailureCode code);

// The one place that handles the run's failures: absorbs code 13 so that the scan goes
// on, reports every other code and ends the run, and turns a failure it cannot take into
// the untrapped-failure message.
class FailureTrap {
 public:
  // The trap's states over the run.
  enum class State { Unarmed, Armed, Running };
  // Where the run goes on after the trap took a failure.
  enum class Resumption { EndOfCandidateCheck, EndOfRun };

  // A trap that reports through the writer; unarmed until ArmFailureTrap.
  FailureTrap(platform::System& system, textio::ConsoleWriter& writer);

  // From now on every trappable failure of the run goes to the trap.
  void ArmFailureTrap();
  // Takes a failure raised by a step with the given mark. Code 13 resumes at the end of
  // the candidate check; every other code is reported and ends the run. A failure the trap
  // cannot take (unarmed, or raised while it runs) gets the untrapped-failure message.
  Resumption Take(FailureCode code, LocationMark mark);
  // The same for a failure as a step handed it on: the report is followed by a line that
  // explains it in words, with the system's own words for the error it carries.
  Resumption Take(Status failure, LocationMark mark);
  // Writes the untrapped-failure message and, at an interactive console, the key prompt.
  void UntrappedFailureMessage(FailureCode code, LocationMark mark);

  // Whether a failure message was written, which makes the run's exit status 1.
  bool failed() const { return failed_; }

  // What the run is working on, kept up to date by its steps for the explanation line.
  FailureSubject& subject() { return subject_; }

 private:
  // Writes the report line of a failure between two empty lines.
  Status FailureReport(FailureCode code, LocationMark mark);

  platform::System& system_;
  textio::ConsoleWriter& writer_;
  State state_ = State::Unarmed;
  bool failed_ = false;
  FailureSubject subject_;
};

}  // namespace tidewell::driver
