#pragma once

#include <cstdint>
#include <span>

#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

// An INT 24h error code (DI's low byte) as an error of the table: 100h above the code,
// since the table takes error 0 for "any error" and write protection is code 0.
constexpr long Int24Error(std::uint8_t code) { return 0x100 + code; }

// The critical-error table of MS-DOS: INT 24h's error codes (100h above DI's low byte, so
// that write protection, code 0, is no "any error") by the kind of fault they report.
extern const CriticalErrorTable kDosCriticalErrors;

// How a refused deletion (41h) reads: denied access 75; any other refusal is 53.
extern const std::span<const RefusalRow> kDosRemovalRefusals;

}  // namespace tidewell::platform
