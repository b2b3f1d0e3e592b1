#include "driver/tail_request.h"

#include <array>
#include <cstddef>
#include <span>

#include "base/ascii.h"

namespace tidewell::driver {

namespace {

using textio::ItemEnding;

// Whether two texts are equal with the letters a to z taken as A to Z.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Whether `word` is one of `words`, the letters' case aside.
template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (const std::string_view candidate : words) {
    if (EqualIgnoringCase(word, candidate)) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 4> kHelpWords = {"/?", "-?", "-h", "--help"};
constexpr std::array<std::string_view, 1> kVersionWords = {"--version"};
constexpr std::array<std::string_view, 3> kDryRunWords = {"--dry-run", "-n", "/N"};
constexpr std::array<std::string_view, 3> kVerboseWords = {"--verbose", "-v", "/V"};

// Whether a word of the tail is shaped like an option: it starts with "-", or with "/"
// followed by at least one character and no further "/" or "\" (read by character, so
// that the second byte of a two-byte character is no separator). A "/" alone, and a word
// like /srv/nodes/, is a path.
bool IsOptionShaped(std::string_view word, const platform::LeadBytes& lead) {
  if (word.empty()) return false;
  if (word.front() == '-') return true;
  if (word.front() != '/' || word.size() == 1) return false;
  for (std::size_t at = 1; at < word.size();) {
    const std::size_t length = lead.CharacterLength(word, at);
    if (length == 1 && (word[at] == '/' || word[at] == '\\')) return false;
    at += length;
  }
  return true;
}

// A usage error for `word`.
TailReading Fault(UsageFault fault, std::string_view word) {
  TailReading reading;
  reading.request = TailRequest::kUsageError;
  reading.fault = fault;
  reading.word = word;
  return reading;
}

// The usage text, in the path syntax of a system whose only separator is "/".
constexpr std::array<std::string_view, 19> kSlashUsage = {
    "Usage: tidewell [OPTION]... [DIRECTORY/][BASENAME]",
    "",
    "Keeps the issues BASENAME.nnn written on the newest day and deletes the others.",
    "BASENAME is NODELIST when none is given; the wildcards ? and * widen it.",
    "In a path the last part is the base name, the rest is the directory: both",
    "  tidewell /srv/nodes/nodelist",
    "  tidewell /srv/nodes/",
    "prune the NODELIST series in /srv/nodes. A directory needs its closing /.",
    "",
    "  --dry-run, -n, /N   report each issue it would delete, and delete nothing",
    "  --verbose, -v, /V   report each issue it deletes",
    "  --help, -h, -?, /?  this text",
    "  --version           the banner alone",
    "",
    "Options come first, in any case. Other words that start with - and words like",
    "/X (a / and a name with no further /) are refused: write a base name such as",
    "-X as ./-X and a directory such as /srv as /srv/.",
    "",
    "The manual: man tidewell",
};

// The usage text, in the path syntax of a system with drives, where "\" separates.
constexpr std::array<std::string_view, 20> kDriveUsage = {
    "Usage: tidewell [OPTION]... [DIRECTORY\\][BASENAME]",
    "",
    "Keeps the issues BASENAME.nnn written on the newest day and deletes the others.",
    "BASENAME is NODELIST when none is given; the wildcards ? and * widen it.",
    "In a path the last part is the base name, the rest is the directory: both",
    "  tidewell C:\\NODES\\NODELIST",
    "  tidewell C:\\NODES\\",
    "prune the NODELIST series in C:\\NODES. A directory needs its closing \\; a",
    "drive alone (tidewell A:) means that drive's current directory.",
    "",
    "  --dry-run, -n, /N   report each issue it would delete, and delete nothing",
    "  --verbose, -v, /V   report each issue it deletes",
    "  --help, -h, -?, /?  this text",
    "  --version           the banner alone",
    "",
    "Options come first, in any case. Any other word that starts with - or with /",
    "and holds no further / or \\ is refused: write a base name such as -X as .\\-X",
    "and a directory such as \\NODES as \\NODES\\.",
    "",
    "The manual: tidewell.txt in the release's zip archive (MS-DOS: DOC\\TIDEWELL\\)",
};

}  // namespace

TailReading ReadCommandTail(std::string_view tail, const platform::LeadBytes& lead) {
  std::size_t start = 0;
  std::size_t end = tail.size();
  while (start < end && IsTailBlank(tail[start])) ++start;
  while (end > start && IsTailBlank(tail[end - 1])) --end;
  const std::string_view text = tail.substr(start, end - start);

  TailReading reading;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t wordEnd = at;
    while (wordEnd < text.size() && !IsTailBlank(text[wordEnd])) ++wordEnd;
    const std::string_view word = text.substr(at, wordEnd - at);
    if (!IsOptionShaped(word, lead)) break;
    if (IsOneOf(word, kHelpWords) || IsOneOf(word, kVersionWords)) {
      // Help and the version are asked for alone: with other words the tail may mean
      // something else, and no search is better than a guess.
      if (word.size() != text.size()) return Fault(UsageFault::kNotAlone, word);
      reading.request = IsOneOf(word, kHelpWords) ? TailRequest::kHelp : TailRequest::kVersion;
      return reading;
    }
    bool* option = IsOneOf(word, kDryRunWords)    ? &reading.dryRun
                   : IsOneOf(word, kVerboseWords) ? &reading.verbose
                                                  : nullptr;
    if (option == nullptr) return Fault(UsageFault::kUnknown, word);
    if (*option) return Fault(UsageFault::kRepeated, word);
    *option = true;
    at = wordEnd;
    while (at < text.size() && IsTailBlank(text[at])) ++at;
  }
  reading.baseText = text.substr(at);
  return reading;
}

Status WriteUsage(const platform::System& system, textio::ConsoleWriter& writer) {
  // A system with drives reads "A:" as a directory part.
  const bool drives = system.DirectoryPartLength("A:") != 0;
  const std::span<const std::string_view> lines =
      drives ? std::span<const std::string_view>(kDriveUsage) : kSlashUsage;
  for (const std::string_view line : lines) {
    TIDEWELL_TRY(writer.WriteText(line, ItemEnding::LineEnd));
  }
  return Status();
}

Status AppendShown(OwnedText& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const char shown = byte < 0x20 || byte == 0x7F ? '?' : c;
    TIDEWELL_TRY(line.Append(std::string_view(&shown, 1)));
  }
  return Status();
}

Status WriteUsageFault(const TailReading& reading, textio::ConsoleWriter& writer) {
  std::string_view before = "Unknown option: ";
  std::string_view after = "";
  if (reading.fault == UsageFault::kRepeated) {
    before = "Option given twice: ";
  } else if (reading.fault == UsageFault::kNotAlone) {
    before = "Option ";
    after = " goes alone, without other words.";
  }
  OwnedText line;
  TIDEWELL_TRY(line.Append(before));
  TIDEWELL_TRY(AppendShown(line, reading.word));
  TIDEWELL_TRY(line.Append(after));
  return writer.WriteText(line.view(), ItemEnding::LineEnd);
}

}  // namespace tidewell::driver
