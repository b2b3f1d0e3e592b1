#pragma once

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

// The critical-error table of a POSIX system: errno values by the kind of fault they
// report.
extern const CriticalErrorTable kPosixCriticalErrors;

// How a refused removal of an entry reads: denied access 75, a name the system cannot take
// 64; any other refusal is 53, and a device fault the critical error it is.
extern const std::span<const RefusalRow> kPosixRemovalRefusals;

// The refusals of an open of a directory that mean there is no such directory to search
// (code kNone); any other error is a critical one.
extern const std::span<const RefusalRow> kPosixMissingDirectory;

}  // namespace tidewell::platform
