#include "platform/windows/windows_errors.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/rules/error_words.h"
#include "platform/windows/windows_api.h"

namespace tidewell::platform {

namespace {

// The critical-error table. Windows reports a failed request by its error code alone, so
// each row of the classic table (a fault kind, sometimes limited to disks or to character
// devices) is given the error codes that report that kind of fault. Rows are tried in
// order and the first that matches gives the code; nothing is retried, and with
// SEM_FAILCRITICALERRORS in force the system shows no box of its own.
//
//  0. Exhausted memory, 14: ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY. No fault of a
//     device, and no row of the classic table, whose system tells of exhausted memory as an
//     answer of its own; Windows reports it as the error of whatever request met it, and
//     the run gives it the code of exhausted memory, as everywhere else.
//  1. Sharing or lock violation, 70: the file, a region of it or the whole drive is held
//     by another process (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION,
//     ERROR_SHARING_BUFFER_EXCEEDED, ERROR_LOCK_FAILED, ERROR_DRIVE_LOCKED).
//  2. Write-protected medium, 70: ERROR_WRITE_PROTECT.
//     (Not a row of its own in the classic table but reported with the same code,
//     "Permission denied": a directory whose entries may not be listed, ERROR_ACCESS_DENIED
//     while reading a directory.)
//  3. Unknown unit, 68: a drive letter or device that does not exist or is not connected
//     (ERROR_BAD_UNIT, ERROR_INVALID_DRIVE, ERROR_DEV_NOT_EXIST,
//     ERROR_DEVICE_NOT_CONNECTED).
//  4. Printer out of paper, 27: ERROR_OUT_OF_PAPER; and a character device with no room
//     for more output (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL on a character device).
//  5. Write fault, 25: ERROR_WRITE_FAULT; and a disk write that cannot be completed for
//     want of space (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL on a disk).
//  6. Not ready, character device, 24: no medium, or no answer in time
//     (ERROR_NOT_READY, ERROR_NO_MEDIA_IN_DRIVE, ERROR_SEM_TIMEOUT on a character device).
//  7. Any other error on a character device, 57.
//  8. Not ready, disk, 71: ERROR_NOT_READY, ERROR_NO_MEDIA_IN_DRIVE.
//  9. Unknown medium type, disk, 72: a medium the drive cannot read or that was changed
//     under the request (ERROR_WRONG_DISK, ERROR_NOT_DOS_DISK, ERROR_UNRECOGNIZED_MEDIA,
//     ERROR_MEDIA_CHANGED).
// 10. Any other error on a disk, 57: data errors (ERROR_CRC, ERROR_SEEK,
//     ERROR_SECTOR_NOT_FOUND, ERROR_READ_FAULT, ERROR_GEN_FAILURE, ERROR_BAD_COMMAND,
//     ERROR_BAD_LENGTH, ERROR_IO_DEVICE, ERROR_DISK_OPERATION_FAILED, ERROR_FILE_CORRUPT,
//     ERROR_DISK_CORRUPT) and whatever else the rows above do not name.
constexpr CriticalErrorRow kRows[] = {
    {ERROR_NOT_ENOUGH_MEMORY, Applies::kAny, codes::kOutOfStringSpace},
    {ERROR_OUTOFMEMORY, Applies::kAny, codes::kOutOfStringSpace},
    {ERROR_SHARING_VIOLATION, Applies::kAny, codes::kPermissionDenied},
    {ERROR_LOCK_VIOLATION, Applies::kAny, codes::kPermissionDenied},
    {ERROR_SHARING_BUFFER_EXCEEDED, Applies::kAny, codes::kPermissionDenied},
    {ERROR_LOCK_FAILED, Applies::kAny, codes::kPermissionDenied},
    {ERROR_DRIVE_LOCKED, Applies::kAny, codes::kPermissionDenied},
    {ERROR_WRITE_PROTECT, Applies::kAny, codes::kPermissionDenied},
    {ERROR_ACCESS_DENIED, Applies::kDirectory, codes::kPermissionDenied},
    {ERROR_BAD_UNIT, Applies::kAny, codes::kDeviceUnavailable},
    {ERROR_INVALID_DRIVE, Applies::kAny, codes::kDeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, Applies::kAny, codes::kDeviceUnavailable},
    {ERROR_DEVICE_NOT_CONNECTED, Applies::kAny, codes::kDeviceUnavailable},
    {ERROR_OUT_OF_PAPER, Applies::kAny, codes::kOutOfPaper},
    {ERROR_DISK_FULL, Applies::kCharacter, codes::kOutOfPaper},
    {ERROR_HANDLE_DISK_FULL, Applies::kCharacter, codes::kOutOfPaper},
    {ERROR_WRITE_FAULT, Applies::kAny, codes::kDeviceFault},
    {ERROR_DISK_FULL, Applies::kDisk, codes::kDeviceFault},
    {ERROR_HANDLE_DISK_FULL, Applies::kDisk, codes::kDeviceFault},
    {ERROR_NOT_READY, Applies::kCharacter, codes::kDeviceTimeout},
    {ERROR_NO_MEDIA_IN_DRIVE, Applies::kCharacter, codes::kDeviceTimeout},
    {ERROR_SEM_TIMEOUT, Applies::kCharacter, codes::kDeviceTimeout},
    AnyErrorRow(Applies::kCharacter, codes::kDeviceIoError),
    {ERROR_NOT_READY, Applies::kDisk, codes::kDiskNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, Applies::kDisk, codes::kDiskNotReady},
    {ERROR_WRONG_DISK, Applies::kDisk, codes::kDiskMediaError},
    {ERROR_NOT_DOS_DISK, Applies::kDisk, codes::kDiskMediaError},
    {ERROR_UNRECOGNIZED_MEDIA, Applies::kDisk, codes::kDiskMediaError},
    {ERROR_MEDIA_CHANGED, Applies::kDisk, codes::kDiskMediaError},
    AnyErrorRow(Applies::kDisk, codes::kDeviceIoError),
};

// Device and data errors that only the any-other-error rows take.
constexpr long kOtherDeviceErrors[] = {
    ERROR_CRC,          ERROR_SEEK,         ERROR_SECTOR_NOT_FOUND,
    ERROR_READ_FAULT,   ERROR_GEN_FAILURE,  ERROR_BAD_COMMAND,
    ERROR_BAD_LENGTH,   ERROR_IO_DEVICE,    ERROR_DISK_OPERATION_FAILED,
    ERROR_FILE_CORRUPT, ERROR_DISK_CORRUPT,
};

// A directory that is not there to list: a path that leads nowhere, that the system cannot
// take, or that it finds too long (a path longer than it takes names nothing it could list).
constexpr RefusalRow kMissingDirectoryRows[] = {
    {ERROR_FILE_NOT_FOUND, codes::kNone},  {ERROR_PATH_NOT_FOUND, codes::kNone},
    {ERROR_DIRECTORY, codes::kNone},       {ERROR_INVALID_NAME, codes::kNone},
    {ERROR_BAD_PATHNAME, codes::kNone},    {ERROR_BAD_NETPATH, codes::kNone},
    {ERROR_BAD_NET_NAME, codes::kNone},    {ERROR_FILENAME_EXCED_RANGE, codes::kNone},
    {ERROR_BUFFER_OVERFLOW, codes::kNone},
};

// Removal refusals: denied access (a read-only file, or one that may not be deleted) is
// 75; a name the system cannot take, 64.
constexpr RefusalRow kRemovalRows[] = {
    {ERROR_ACCESS_DENIED, codes::kPathFileAccessError},
    {ERROR_INVALID_NAME, codes::kBadFileName},
    {ERROR_BAD_PATHNAME, codes::kBadFileName},
    {ERROR_FILENAME_EXCED_RANGE, codes::kBadFileName},
};

// A directory that may not be opened for listing is one whose entries may not be read: a
// critical error of a directory (70), not an answer that it is not there.
constexpr long kUnlistableDirectory[] = {ERROR_ACCESS_DENIED};

// A link's target that is not there: no such file, or no such directory on its path.
constexpr RefusalRow kNowhereRows[] = {
    {ERROR_FILE_NOT_FOUND, codes::kNone},
    {ERROR_PATH_NOT_FOUND, codes::kNone},
};

// A listing that ends with an error and yet has simply ended: no more entries, or none at
// all (only a drive's root can hold no entry at all).
constexpr RefusalRow kListingEndRows[] = {
    {ERROR_NO_MORE_FILES, codes::kNone},
    {ERROR_FILE_NOT_FOUND, codes::kNone},
};

// A look-up that a sharing conflict refuses: the sharing rules refuse the open, which is an
// answer (no entry that can be dated), not a fault of the device.
constexpr RefusalRow kLookUpRefusalRows[] = {
    {ERROR_SHARING_VIOLATION, codes::kNone},
    {ERROR_LOCK_VIOLATION, codes::kNone},
};

// Whether `error` is among `errors`.
bool Among(std::span<const long> errors, long error) {
  for (const long listed : errors) {
    if (listed == error) return true;
  }
  return false;
}

}  // namespace

const CriticalErrorTable kWindowsCriticalErrors{SystemErrorKind::kWin32, kRows, kOtherDeviceErrors};

Result<bool> UnopenedDirectory(unsigned long error) {
  const long code = static_cast<long>(error);
  FailureCode ignored = codes::kNone;
  if (FindRefusal(kMissingDirectoryRows, code, ignored)) return false;
  if (IsCriticalError(kWindowsCriticalErrors, code) || Among(kUnlistableDirectory, code)) {
    return CriticalError(kWindowsCriticalErrors, code, DeviceKind::kDirectory);
  }
  return false;  // a device or anything else that is no directory to list
}

Status RemovalFailure(unsigned long error) {
  const long code = static_cast<long>(error);
  FailureCode refusal = codes::kNone;
  if (FindRefusal(kRemovalRows, code, refusal)) {
    return Refused(refusal, SystemErrorKind::kWin32, code);
  }
  if (IsCriticalError(kWindowsCriticalErrors, code)) {
    return CriticalError(kWindowsCriticalErrors, code, DeviceKind::kDisk);
  }
  return Refused(codes::kFileNotFound, SystemErrorKind::kWin32, code);
}

bool LeadsNowhere(unsigned long error) {
  FailureCode ignored = codes::kNone;
  return FindRefusal(kNowhereRows, static_cast<long>(error), ignored);
}

Status ListingEnd(unsigned long error) {
  const long code = static_cast<long>(error);
  FailureCode ignored = codes::kNone;
  if (FindRefusal(kListingEndRows, code, ignored)) return Status();
  return CriticalError(kWindowsCriticalErrors, code, DeviceKind::kDirectory);
}

Result<bool> UnreadableEntry(unsigned long error) {
  const long code = static_cast<long>(error);
  FailureCode ignored = codes::kNone;
  if (FindRefusal(kLookUpRefusalRows, code, ignored)) return false;
  if (IsCriticalError(kWindowsCriticalErrors, code)) {
    return CriticalError(kWindowsCriticalErrors, code, DeviceKind::kDisk);
  }
  return false;
}

std::string_view WindowsErrorText(UINT cp, SystemError error, std::span<char> text) {
  if (error.kind == SystemErrorKind::kErrno) {
    return CopyWords(std::strerror(static_cast<int>(error.value)), text);
  }
  if (error.kind != SystemErrorKind::kWin32) {
    const std::string_view words = DosErrorWords(error);
    return words.empty() ? NumberedErrorWords(error, text) : CopyWords(words, text);
  }
  std::array<wchar_t, 512> wide{};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error.value), 0, wide.data(),
                                static_cast<DWORD>(wide.size()), nullptr);
  // The message ends with a full stop and a line end, which the sentence around it has.
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                        wide[length - 1] == L' ' || wide[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) return NumberedErrorWords(error, text);
  const int written =
      WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(length), text.data(),
                          static_cast<int>(text.size()), cp == CP_UTF8 ? nullptr : "?", nullptr);
  if (written <= 0) return NumberedErrorWords(error, text);
  return std::string_view(text.data(), static_cast<std::size_t>(written));
}

}  // namespace tidewell::platform
