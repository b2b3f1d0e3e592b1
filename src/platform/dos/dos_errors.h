#pragma once

#include <cstdint>
#include <span>

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

// The critical-error table of MS-DOS: INT 24h's error codes (DI's low byte) by the kind of
// fault they report.
extern const CriticalErrorTable kDosCriticalErrors;

// The failure of a deletion (41h) that DOS refused with error code `error`, carrying it:
// denied access 75; any other refusal is 53.
Status DosRemovalFailure(long error);

}  // namespace tidewell::platform
