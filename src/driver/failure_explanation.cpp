#include "driver/failure_explanation.h"

#include <charconv>

namespace tidewell::driver {

namespace {

// Which failures a row of the words table applies to, besides its code.
enum class Steps : std::uint8_t {
  kAny,
  kSearch,
  kCheck,
  kDate,
  kRecord,
  kNoFilesReport,
  kDelete,
  kReport,
};
enum class Causes : std::uint8_t {
  kAny,
  kRule,    // the run's own rule decided: no code of the system is carried
  kSystem,  // the system refused and gave its code
};

// One row of the words table. The opening, where a row has one of its own, replaces the
// step's; in either, %N stands for the subject's name and %D for its date. A row with a
// date in its opening applies only once the date is known.
struct WordsRow {
  FailureCode code;
  Steps steps;
  Causes causes;
  const char* opening;  // nullptr: the step's own
  const char* reason;
};

// The words of every failure the run can raise, tried in order; the first row whose code,
// step and cause match gives them.
constexpr WordsRow kWords[] = {
    {codes::kOverflow, Steps::kCheck, Causes::kAny, nullptr, "it is a number too large"},
    {codes::kOverflow, Steps::kAny, Causes::kAny, nullptr, "a number is too large"},
    {codes::kTypeMismatch, Steps::kAny, Causes::kAny, nullptr,
     "its suffix is not a number of the kind its last character gives"},
    {codes::kOutOfStringSpace, Steps::kAny, Causes::kAny, nullptr,
     "the run has no memory left for it"},
    {codes::kDeviceTimeout, Steps::kAny, Causes::kAny, nullptr,
     "the device did not answer in time"},
    {codes::kDeviceFault, Steps::kAny, Causes::kAny, nullptr,
     "the device could not complete a write"},
    {codes::kOutOfPaper, Steps::kAny, Causes::kAny, nullptr,
     "the output device has no room for more"},
    {codes::kFutureDate, Steps::kAny, Causes::kAny, "%N is dated %D, after today",
     "the clock is wrong or the file's date is false"},
    {codes::kFutureDate, Steps::kAny, Causes::kAny, "%N is dated after today",
     "the clock is wrong or the file's date is false"},
    {codes::kZoneUnavailable, Steps::kAny, Causes::kAny, "The time zone cannot be read",
     "without it no file's local date is known"},
    {codes::kUnexpectedSystemError, Steps::kAny, Causes::kAny, nullptr,
     "the system answered in a way the run does not expect"},
    {codes::kFileNotFound, Steps::kDelete, Causes::kAny, nullptr,
     "it is gone or is no longer the file that was dated"},
    {codes::kFileNotFound, Steps::kAny, Causes::kAny, nullptr, "it was not found"},
    {codes::kDeviceIoError, Steps::kAny, Causes::kAny, nullptr,
     "the device reported an error reading or writing"},
    {codes::kBadFileName, Steps::kAny, Causes::kAny, nullptr, "the system cannot take its name"},
    {codes::kDeviceUnavailable, Steps::kAny, Causes::kAny, nullptr,
     "the drive or device does not exist"},
    {codes::kPermissionDenied, Steps::kSearch, Causes::kAny, nullptr,
     "the directory may not be read, or it is locked"},
    {codes::kPermissionDenied, Steps::kAny, Causes::kAny, nullptr,
     "it is locked or in use, or the disk is write-protected"},
    {codes::kDiskNotReady, Steps::kAny, Causes::kAny, nullptr, "the disk is not ready"},
    {codes::kDiskMediaError, Steps::kAny, Causes::kAny, nullptr,
     "the disk is of a kind the drive cannot read, or was changed"},
    {codes::kPathFileAccessError, Steps::kDelete, Causes::kRule, nullptr,
     "it is read-only, or no ordinary file"},
    {codes::kPathFileAccessError, Steps::kDelete, Causes::kSystem, nullptr,
     "the system refused to delete it"},
    {codes::kPathFileAccessError, Steps::kAny, Causes::kAny, nullptr, "access to it was denied"},
};

// The reason of a code without a row.
constexpr const char* kUnknownReason = "the failure has no description";

// How each step opens the sentence and what its failure left undone.
struct StepWords {
  const char* opening;
  const char* undone;
};

constexpr StepWords WordsOf(FailureStep step) {
  switch (step) {
    case FailureStep::kSearch:
      return {"The search for %N failed", "nothing was deleted"};
    case FailureStep::kCheck:
      return {"The suffix of %N could not be read", "nothing was deleted"};
    case FailureStep::kDate:
      return {"The date of %N could not be read", "nothing was deleted"};
    case FailureStep::kRecord:
      return {"%N could not be recorded", "nothing was deleted"};
    case FailureStep::kNoFilesReport:
      return {"The report could not be written", "nothing was deleted"};
    case FailureStep::kDelete:
      return {"%N was not deleted", "nothing after it was handled"};
    case FailureStep::kReport:
      return {"The report of %N could not be written", "nothing after it was handled"};
    case FailureStep::kClock:
      return {"The system's date could not be read", "nothing was deleted"};
  }
  return {"The run failed", "nothing after it was handled"};
}

constexpr bool Matches(Steps steps, FailureStep step) {
  switch (steps) {
    case Steps::kAny:
      return true;
    case Steps::kSearch:
      return step == FailureStep::kSearch;
    case Steps::kCheck:
      return step == FailureStep::kCheck;
    case Steps::kDate:
      return step == FailureStep::kDate;
    case Steps::kRecord:
      return step == FailureStep::kRecord;
    case Steps::kNoFilesReport:
      return step == FailureStep::kNoFilesReport;
    case Steps::kDelete:
      return step == FailureStep::kDelete;
    case Steps::kReport:
      return step == FailureStep::kReport;
  }
  return false;
}

constexpr bool Matches(Causes causes, SystemError cause) {
  switch (causes) {
    case Causes::kAny:
      return true;
    case Causes::kRule:
      return !cause.known();
    case Causes::kSystem:
      return cause.known();
  }
  return false;
}

// Whether a text holds the date marker.
constexpr bool NeedsDate(std::string_view text) { return text.find("%D") != text.npos; }

// A sentence formed in the caller's storage; what does not fit is cut off.
class Sentence {
 public:
  explicit Sentence(std::span<char> text) : text_(text) {}
  void Add(std::string_view part) {
    for (const char c : part) {
      if (length_ < text_.size()) text_[length_++] = c;
    }
  }
  // Appends `value` in decimal, at least `width` digits.
  void AddNumber(int value, int width) {
    std::array<char, 12> digits{};
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    for (auto length = end - digits.data(); length < width; ++length) Add("0");
    Add(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  // Appends `pattern` with the subject's name for %N and its date (year-month-day) for %D.
  void AddPattern(std::string_view pattern, const FailureSubject& subject) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'N') {
        Add(subject.name());
        ++i;
      } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'D') {
        AddNumber(subject.year(), 4);
        Add("-");
        AddNumber(subject.month(), 2);
        Add("-");
        AddNumber(subject.day(), 2);
        ++i;
      } else {
        Add(pattern.substr(i, 1));
      }
    }
  }
  std::string_view view() const { return std::string_view(text_.data(), length_); }

 private:
  std::span<char> text_;
  std::size_t length_ = 0;
};

}  // namespace

void FailureSubject::Set(FailureStep step, std::string_view name) {
  step_ = step;
  length_ = name.size() < name_.size() ? name.size() : name_.size();
  for (std::size_t i = 0; i < length_; ++i) name_[i] = name[i];
  dated_ = false;
}

void FailureSubject::SetDate(std::int16_t year, std::int16_t month, std::int16_t day) {
  dated_ = true;
  year_ = year;
  month_ = month;
  day_ = day;
}

std::string_view FormExplanation(Status failure, const FailureSubject& subject,
                                 const platform::System& system, std::span<char> text) {
  const StepWords step = WordsOf(subject.step());
  const char* opening = step.opening;
  const char* reason = kUnknownReason;
  for (const WordsRow& row : kWords) {
    if (row.code != failure.code() || !Matches(row.steps, subject.step()) ||
        !Matches(row.causes, failure.cause())) {
      continue;
    }
    if (row.opening != nullptr && NeedsDate(row.opening) && !subject.dated()) continue;
    if (row.opening != nullptr) opening = row.opening;
    reason = row.reason;
    break;
  }
  Sentence sentence(text);
  sentence.AddPattern(opening, subject);
  sentence.Add(": ");
  sentence.Add(reason);
  if (failure.cause().known()) {
    std::array<char, 160> words{};
    const std::string_view systemWords = system.ErrorText(failure.cause(), words);
    if (!systemWords.empty()) {
      sentence.Add(" (");
      sentence.Add(systemWords);
      sentence.Add(")");
    }
  }
  // A deletion that moved the file aside and could not give it its name back, since
  // another file took that name meanwhile, names where the file now is.
  if (subject.step() == FailureStep::kDelete && !system.StrandedName().empty()) {
    sentence.Add("; it stays as ");
    sentence.Add(system.StrandedName());
    sentence.Add(", since another file took its name");
  }
  sentence.Add("; ");
  sentence.Add(step.undone);
  sentence.Add(".");
  return sentence.view();
}

Status WriteExplanation(textio::ConsoleWriter& writer, Status failure,
                        const FailureSubject& subject, const platform::System& system) {
  std::array<char, kExplanationCapacity> text{};
  return writer.WriteText(FormExplanation(failure, subject, system, text),
                          textio::ItemEnding::LineEnd);
}

}  // namespace tidewell::driver
