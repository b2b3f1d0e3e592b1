#pragma once

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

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

}  // namespace tidewell::platform
