#pragma once

#include <cstdint>
#include <span>

#include "base/failure.h"

namespace tidewell::platform {

// What a failed request went to: the critical-error rows differ by the kind of device.
enum class DeviceKind {
  kDisk,       // a file, or a name looked up, on a disk
  kDirectory,  // the entries of a directory being read (a disk request too)
  kCharacter,  // a character device: a terminal or console, a pipe, a printer
};

// Which requests a row of a critical-error table applies to.
enum class Applies {
  kAny,        // every request
  kDisk,       // disk files and directories
  kDirectory,  // reading a directory's entries only
  kCharacter,  // character devices only
};

// One row of a host's critical-error table: a host error (an errno value, a Win32 error
// code, an INT 24h code) reporting a kind of fault, the requests it covers and the failure
// code it gives; or, with `anyError`, a row that takes whatever error the rows above it
// left over (its `error` is then not read).
struct CriticalErrorRow {
  long error;
  Applies applies;
  FailureCode code;
  bool anyError = false;
};

// The row that takes every error the rows above it left over, for requests `applies`
// covers.
constexpr CriticalErrorRow AnyErrorRow(Applies applies, FailureCode code) {
  return CriticalErrorRow{0, applies, code, true};
}

// A host's critical-error table: which numbering its errors are in, rows tried in order
// (the first that matches giving the code), and the device and data errors that only the
// catch-all rows take.
struct CriticalErrorTable {
  SystemErrorKind kind;
  std::span<const CriticalErrorRow> rows;
  std::span<const long> otherDeviceErrors;
};

// The failure code of the first row that `error` matches for a request to `kind`.
FailureCode CriticalErrorCode(const CriticalErrorTable& table, long error, DeviceKind kind);

// Whether `error` reports a fault of the device, the medium or a lock (a critical error)
// rather than a refusal of the request itself: every error a row names, but for rows
// limited to reading a directory (a denied access is a refusal wherever else it arises),
// and the other device errors.
bool IsCriticalError(const CriticalErrorTable& table, long error);

// One row of a host's refusal table: a host error by which the system refuses a request
// itself (no device or medium at fault), and what the refusal means to the run: a failure
// code, or kNone where it is an answer ("there is no such directory").
struct RefusalRow {
  long error;
  FailureCode code;
};

// Whether `error` has a row in `rows`, and if so its code into `code`.
bool FindRefusal(std::span<const RefusalRow> rows, long error, FailureCode& code);

// The failed Status of a critical error, carrying the host's error.
inline Status CriticalError(const CriticalErrorTable& table, long error, DeviceKind kind) {
  return Status::Failed(CriticalErrorCode(table, error, kind),
                        SystemError{table.kind, static_cast<std::uint32_t>(error)});
}

// The failure `code` of a refusal that the system gave as `error` in the numbering `kind`.
inline Status Refused(FailureCode code, SystemErrorKind kind, long error) {
  return Status::Failed(code, SystemError{kind, static_cast<std::uint32_t>(error)});
}

}  // namespace tidewell::platform
