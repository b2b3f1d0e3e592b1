#pragma once

#include <span>
#include <string_view>

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

// The critical-error table of a POSIX system: errno values by the kind of fault they
// report.
extern const CriticalErrorTable kPosixCriticalErrors;

// The words of `error`: strerror's for an errno value, the meaning of a DOS error code,
// "system error N" for any other; written into `text`, cut to fit.
std::string_view PosixErrorText(SystemError error, std::span<char> text);

// The failed Status of a critical error `err` in a request to `kind`.
Status Critical(int err, DeviceKind kind);

// Whether `err` is a critical error rather than a refusal.
bool IsCritical(int err);

// The failure of a refused removal, from the errno of the status query or the removal:
// the refusal rows' code, the critical error, or 53 for any other.
Status RemovalFailure(int err);

// What it means that a directory could not be opened for listing with `err`: false, no
// such directory to search; or the critical error.
Result<bool> UnopenedDirectory(int err);

// What it means that reading a directory's entries stopped with `err` (0 at its end):
// success, no more entries; or the critical error.
Status ListingEnd(int err);

// What it means that the status of a listed entry could not be taken with `err`: success,
// an entry to pass over (removed since it was read); or the failure that ends the search.
Status EntryStatusFailure(int err);

}  // namespace tidewell::platform
