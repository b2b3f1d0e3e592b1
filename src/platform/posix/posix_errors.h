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

// Whether a look-up of a path that answered `err` found no directory the user can know
// of: the path leads nowhere, or where the user may not look.
bool NamesNoKnownDirectory(int err);

// What it means that reading a directory's entries stopped with `err` (0 at its end):
// success, no more entries; or the critical error.
Status ListingEnd(int err);

// What it means that the status of a listed entry could not be taken with `err`: success,
// an entry to pass over (removed since it was read); a directory that can be listed but
// not searched (70); or as UnexpectedStatusError.
Status EntryStatusFailure(int err);

// Whether `err` reports a fault of the device or medium itself, not a refusal.
bool IsDeviceFault(int err);

// Whether a status query's `err` says that the entry is not there: no such name (any
// more), or a part of its path that is no directory.
bool SaysGone(int err);

// Whether following a link answered that it leads nowhere the run can date: to nothing,
// round a loop of links, along a path too long, or where the user may not look.
bool SaysLinkLeadsNowhere(int err);

// The failure of a status query that answered an error its caller takes as no answer: a
// critical error, 14 for memory, and 32 for anything else (a stale handle of a network
// file system, a number too large, a loop where no link is followed): nothing is assumed
// of the entry, least of all that it is gone.
Status UnexpectedStatusError(int err);

// The failure of the status query before a removal: 53 when the entry is gone, the
// removal's refusal where the query meets one (a directory that may not be searched, a
// name the system cannot take), else as UnexpectedStatusError.
Status RemovalStatusFailure(int err);

}  // namespace tidewell::platform
