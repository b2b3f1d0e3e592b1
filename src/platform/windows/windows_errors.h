#pragma once

#include <span>
#include <string_view>

#include "base/failure.h"
#include "platform/rules/critical_errors.h"
#include "platform/windows/windows_api.h"

namespace tidewell::platform {

// The words of `error` in code page `cp`: the system's message for a Win32 error, the C
// library's for an errno value, the meaning of a DOS error code, "system error N" for any
// other; written into `text`, cut to fit.
std::string_view WindowsErrorText(UINT cp, SystemError error, std::span<char> text);

// The critical-error table of Windows: Win32 error codes by the kind of fault they report.
extern const CriticalErrorTable kWindowsCriticalErrors;

// What it means that a directory could not be opened for listing with the Win32 error
// `error`: false, no such directory, for a path that leads nowhere, that the system cannot
// take or finds too long, or that names a device or anything else that is no directory to
// list; or the failure of a critical error (exhausted memory among them) or of a directory
// that may not be read.
Result<bool> UnopenedDirectory(unsigned long error);

// The failure of a refused removal with the Win32 error `error`: denied access 75, a name
// the system cannot take 64, a device fault the critical error it is, any other 53.
Status RemovalFailure(unsigned long error);

// Whether a link's target could not be opened with the Win32 error `error` because nothing
// is there to open: the link leads nowhere.
bool LeadsNowhere(unsigned long error);

// What it means that a directory's listing stopped with the Win32 error `error`: success,
// no more entries; or the critical error.
Status ListingEnd(unsigned long error);

// What it means that a looked-up entry (or what its link leads to) could not be queried
// with the Win32 error `error`: false, no entry that can be dated (a sharing conflict
// among the refusals); or the critical error of a device or medium fault.
Result<bool> UnreadableEntry(unsigned long error);

}  // namespace tidewell::platform
