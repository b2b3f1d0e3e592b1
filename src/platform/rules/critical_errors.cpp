#include "platform/rules/critical_errors.h"

namespace tidewell::platform {

namespace {

// Whether a row limited to `applies` covers a request to `kind`.
bool Covers(Applies applies, DeviceKind kind) {
  switch (applies) {
    case Applies::kAny:
      return true;
    case Applies::kDisk:
      return kind == DeviceKind::kDisk || kind == DeviceKind::kDirectory;
    case Applies::kDirectory:
      return kind == DeviceKind::kDirectory;
    case Applies::kCharacter:
      return kind == DeviceKind::kCharacter;
  }
  return false;
}

}  // namespace

FailureCode CriticalErrorCode(const CriticalErrorTable& table, long error, DeviceKind kind) {
  for (const CriticalErrorRow& row : table.rows) {
    if ((row.anyError || row.error == error) && Covers(row.applies, kind)) {
      return row.code;
    }
  }
  return codes::kDeviceIoError;
}

bool FindRefusal(std::span<const RefusalRow> rows, long error, FailureCode& code) {
  for (const RefusalRow& row : rows) {
    if (row.error == error) {
      code = row.code;
      return true;
    }
  }
  return false;
}

bool IsCriticalError(const CriticalErrorTable& table, long error) {
  for (const long other : table.otherDeviceErrors) {
    if (error == other) return true;
  }
  for (const CriticalErrorRow& row : table.rows) {
    if (!row.anyError && row.error == error && row.applies != Applies::kDirectory) {
      return true;
    }
  }
  return false;
}

}  // namespace tidewell::platform
