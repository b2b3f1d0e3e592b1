#pragma once

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

// The critical-error table of Windows: Win32 error codes by the kind of fault they report.
extern const CriticalErrorTable kWindowsCriticalErrors;

}  // namespace tidewell::platform
