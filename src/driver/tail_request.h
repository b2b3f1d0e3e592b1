#pragma once

#include <string_view>

#include "base/failure.h"
#include "base/owned_text.h"
#include "platform/rules/lead_bytes.h"
#include "platform/system.h"
#include "textio/console_writer.h"

namespace tidewell::driver {

// What a command tail asks of the run.
enum class TailRequest {
  kPrune,       // search, keep the newest issues and delete (or, in a dry run, list) the others
  kHelp,        // the banner and the usage text; no search
  kVersion,     // the banner alone; no search
  kUsageError,  // a word that looks like an option and is none here; no search
};

// Why a tail is a usage error.
enum class UsageFault {
  kNone,
  kUnknown,   // a word shaped like an option that names none
  kRepeated,  // an option given a second time, in any of its spellings
  kNotAlone,  // help or version with other words
};

// A command tail as read: the request, its options, and the text the base name is formed
// from.
struct TailReading {
  TailRequest request = TailRequest::kPrune;
  bool dryRun = false;   // report each issue that would be deleted instead of deleting it
  bool verbose = false;  // report each deletion
  // What follows the option words, blanks at both ends dropped; empty for help, version
  // and a usage error.
  std::string_view baseText;
  // For a usage error: why, and the word as typed.
  UsageFault fault = UsageFault::kNone;
  std::string_view word;
};

// Whether `c` separates the words of a command tail: a blank or a tab.
constexpr bool IsTailBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a command tail, whose characters are in the code page of `lead`. Blanks and tabs
// at both ends are dropped. The leading words shaped like options (starting with "-", or
// with "/" followed by at least one character and no further "/" or "\") are options, in
// any order and the letters' case aside: --dry-run, -n, /N and --verbose, -v, /V, each at
// most once; /?, -?, -h, --help (help) and --version only as the whole tail. Any other
// such word is a usage error. The first word that is not shaped like an option starts the
// base name, and the rest of the tail, inner blanks included, goes with it. A "/" alone is
// a directory (the root), not an option word; a "-" alone is an unknown option word.
TailReading ReadCommandTail(std::string_view tail,
                            const platform::LeadBytes& lead = platform::LeadBytes());

// Writes the usage text, line by line, with the examples in the path syntax of the
// system's own rule (drive letters and "\" where the system has drives).
Status WriteUsage(const platform::System& system, textio::ConsoleWriter& writer);

// Appends `text` as typed to `line`, its control characters shown as "?", so that a line
// that quotes the tail cannot move the cursor or ring the bell.
Status AppendShown(OwnedText& line, std::string_view text);

// Writes the line that names the word of a usage error.
Status WriteUsageFault(const TailReading& reading, textio::ConsoleWriter& writer);

}  // namespace tidewell::driver
