#pragma once

#include <span>
#include <string_view>

#include "base/failure.h"

namespace tidewell::platform {

// The meaning of an MS-DOS error code (the codes of the file services' carry-set returns)
// or of an INT 24h critical-error code, as a sentence fragment in lower case; empty for a
// code DOS does not define or an error of another system.
std::string_view DosErrorWords(SystemError error);

// `words` copied into `text`, cut to fit; the copy.
std::string_view CopyWords(std::string_view words, std::span<char> text);

// "system error N" (N in decimal) in `text`, for an error whose system gives no words.
std::string_view NumberedErrorWords(SystemError error, std::span<char> text);

}  // namespace tidewell::platform
