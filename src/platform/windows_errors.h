#pragma once

#include "platform/failure.h"

namespace tidewell::platform {

// What a failed request went to: the critical-error rows differ by the kind of device.
enum class DeviceKind {
  kDisk,       // a file, or a name looked up, on a disk
  kDirectory,  // the entries of a directory being read (a disk request too)
  kCharacter,  // a character device: a console, a pipe, a printer
};

// The failure code of the first critical-error row that `error` (a Win32 error code, as
// GetLastError gives it) matches for a request to a device of `kind`.
FailureCode CriticalErrorCode(unsigned long error, DeviceKind kind);

// Whether `error` reports a fault of the device, the medium or a lock (a critical error)
// rather than a refusal of the request itself, such as a missing name.
bool IsCriticalError(unsigned long error);

// Abandons the request: raises the failure that CriticalErrorCode gives.
[[noreturn]] void RaiseCriticalError(unsigned long error, DeviceKind kind);

}  // namespace tidewell::platform
