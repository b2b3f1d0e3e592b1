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

// Whether `text` starts with the word `word`: the word itself, alone or followed by a blank.
bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && EqualIgnoringCase(text.substr(0, word.size()), word) &&
         (text.size() == word.size() || text[word.size()] == ' ');
}

constexpr std::array<std::string_view, 4> kHelpWords = {"/?", "-?", "-h", "--help"};
constexpr std::string_view kVersionWord = "--version";
constexpr std::array<std::string_view, 2> kDryRunWords = {"--dry-run", "-n"};

// The usage text, in the path syntax of a system whose only separator is "/".
constexpr std::array<std::string_view, 14> kSlashUsage = {
    "Usage: tidewell [--dry-run] [DIRECTORY/][BASENAME]",
    "",
    "Keeps the issues BASENAME.nnn written on the newest day and deletes the others.",
    "BASENAME is NODELIST when none is given; the wildcards ? and * widen it.",
    "In a path the last part is the base name, the rest is the directory: both",
    "  tidewell /srv/nodes/nodelist/nodelist",
    "  tidewell /srv/nodes/nodelist/",
    "prune the NODELIST series in /srv/nodes/nodelist.",
    "",
    "  --dry-run, -n       report each issue it would delete, and delete nothing",
    "  --help, -h, -?, /?  this text",
    "  --version           the banner alone",
    "",
    "The manual: man tidewell",
};

// The usage text, in the path syntax of a system with drives, where "\" separates.
constexpr std::array<std::string_view, 15> kDriveUsage = {
    "Usage: tidewell [--dry-run] [DIRECTORY\\][BASENAME]",
    "",
    "Keeps the issues BASENAME.nnn written on the newest day and deletes the others.",
    "BASENAME is NODELIST when none is given; the wildcards ? and * widen it.",
    "In a path the last part is the base name, the rest is the directory: both",
    "  tidewell C:\\NODES\\NODELIST",
    "  tidewell C:\\NODES\\",
    "prune the NODELIST series in C:\\NODES. A drive alone (tidewell A:) means that",
    "drive's current directory.",
    "",
    "  --dry-run, -n       report each issue it would delete, and delete nothing",
    "  --help, -h, -?, /?  this text",
    "  --version           the banner alone",
    "",
    "The manual: tidewell.txt in the release's zip archive (MS-DOS: DOC\\TIDEWELL\\)",
};

}  // namespace

TailReading ReadCommandTail(std::string_view tail) {
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {TailRequest::kPrune, tail};
  const std::string_view text = tail.substr(start);
  // Blanks typed after a lone option word are easily typed and never seen: they do not
  // turn a request for help into a base name.
  const std::string_view word = text.substr(0, text.find_last_not_of(' ') + 1);
  for (const std::string_view help : kHelpWords) {
    if (EqualIgnoringCase(word, help)) return {TailRequest::kHelp, {}};
  }
  if (EqualIgnoringCase(word, kVersionWord)) return {TailRequest::kVersion, {}};
  for (const std::string_view dryRun : kDryRunWords) {
    if (StartsWithWord(text, dryRun)) return {TailRequest::kDryRun, text.substr(dryRun.size())};
  }
  return {TailRequest::kPrune, tail};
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

}  // namespace tidewell::driver
