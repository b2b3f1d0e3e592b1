#pragma once

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

// The critical-error table of a POSIX system: errno values by the kind of fault they
// report.
extern const CriticalErrorTable kPosixCriticalErrors;

}  // namespace tidewell::platform
