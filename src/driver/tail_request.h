#pragma once

#include <string_view>

#include "base/failure.h"
#include "platform/system.h"
#include "textio/console_writer.h"

namespace tidewell::driver {

// What a command tail asks of the run.
enum class TailRequest {
  kPrune,    // search, keep the newest issues and delete the others
  kDryRun,   // the same run, reporting each issue it would delete instead of deleting it
  kHelp,     // the banner and the usage text; no search
  kVersion,  // the banner alone; no search
};

// A command tail as read: the request, and the text the base name is formed from.
struct TailReading {
  TailRequest request = TailRequest::kPrune;
  // The whole tail for a prune, what follows the option word for a dry run, empty for
  // help and version.
  std::string_view baseText;
};

// Reads a command tail. After the leading blanks, and with the letters' case aside: a tail
// that is exactly /?, -?, -h or --help (trailing blanks aside) asks for help, exactly
// --version for the version; a tail that starts with the word --dry-run or -n, alone or
// followed by a blank, asks for a dry run whose base name is formed from the rest. Every
// other tail is a prune whose base name is formed from the whole tail.
TailReading ReadCommandTail(std::string_view tail);

// Writes the usage text, line by line, with the examples in the path syntax of the
// system's own rule (drive letters and "\" where the system has drives).
Status WriteUsage(const platform::System& system, textio::ConsoleWriter& writer);

}  // namespace tidewell::driver
