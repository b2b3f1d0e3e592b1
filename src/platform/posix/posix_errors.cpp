#include "platform/posix/posix_errors.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/rules/error_words.h"

namespace tidewell::platform {

namespace {

// The critical-error table. POSIX reports a failed request by its errno value alone, so
// each row (a kind of fault, sometimes limited to disks or to character devices) is given
// the errno values that report that kind of fault. Rows are tried in order and the first
// that matches gives the code; nothing is retried and no prompt is shown. Refused writes to
// standard output are lost, never raised, so the character-device rows serve only requests
// that do report their faults.
//
//  1. Sharing or lock violation, 70: the file or a lock on it is held elsewhere (EBUSY,
//     ETXTBSY, EDEADLK, ENOLCK); EAGAIN on a disk file can only come from a lock.
//  2. Write-protected medium, 70: a read-only file system (EROFS).
//     (Reported with the same code, "Permission denied", though no fault of the medium: a
//     directory whose entries may not be read, EACCES or EPERM.)
//  3. Unknown unit, 68: no such device or address (ENXIO, ENODEV).
//  4. Printer out of paper, 27: a character device with no room for more output (ENOSPC
//     on a character device).
//  5. Write fault, 25: a disk write that cannot be completed: no space left, the quota
//     used up, or the file too large (ENOSPC, EDQUOT on a disk; EFBIG on either).
//  6. Not ready, character device, 24: no medium, no answer in time, or not able to take
//     the request now (ENOMEDIUM, ETIMEDOUT, EAGAIN on a character device).
//  7. Any other error on a character device, 57.
//  8. Not ready, disk, 71: no medium in the drive (ENOMEDIUM).
//  9. Unknown medium type, disk, 72: a medium the drive cannot read (EMEDIUMTYPE).
// 10. Any other error on a disk, 57: EIO and whatever else the rows above do not name.
constexpr CriticalErrorRow kRows[] = {
    {EBUSY, Applies::kAny, codes::kPermissionDenied},
    {ETXTBSY, Applies::kAny, codes::kPermissionDenied},
    {EDEADLK, Applies::kAny, codes::kPermissionDenied},
    {ENOLCK, Applies::kAny, codes::kPermissionDenied},
    {EAGAIN, Applies::kDisk, codes::kPermissionDenied},
    {EROFS, Applies::kAny, codes::kPermissionDenied},
    {EACCES, Applies::kDirectory, codes::kPermissionDenied},
    {EPERM, Applies::kDirectory, codes::kPermissionDenied},
    {ENXIO, Applies::kAny, codes::kDeviceUnavailable},
    {ENODEV, Applies::kAny, codes::kDeviceUnavailable},
    {ENOSPC, Applies::kCharacter, codes::kOutOfPaper},
    {ENOSPC, Applies::kDisk, codes::kDeviceFault},
    {EDQUOT, Applies::kDisk, codes::kDeviceFault},
    {EFBIG, Applies::kAny, codes::kDeviceFault},
#ifdef ENOMEDIUM
    {ENOMEDIUM, Applies::kCharacter, codes::kDeviceTimeout},
#endif
    {ETIMEDOUT, Applies::kCharacter, codes::kDeviceTimeout},
    {EAGAIN, Applies::kCharacter, codes::kDeviceTimeout},
    AnyErrorRow(Applies::kCharacter, codes::kDeviceIoError),
#ifdef ENOMEDIUM
    {ENOMEDIUM, Applies::kDisk, codes::kDiskNotReady},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, Applies::kDisk, codes::kDiskMediaError},
#endif
    AnyErrorRow(Applies::kDisk, codes::kDeviceIoError),
};

// Faults of the device or medium that only the catch-all rows take.
constexpr long kOtherDeviceErrors[] = {
    EIO,
#ifdef EREMOTEIO
    EREMOTEIO,
#endif
};

// Removal refusals: EACCES and EPERM (the directory may not be written, or the entry is
// protected) and EISDIR are denied access; ENAMETOOLONG is a name the system cannot take.
constexpr RefusalRow kRemovalRows[] = {
    {EACCES, codes::kPathFileAccessError},
    {EPERM, codes::kPathFileAccessError},
    {EISDIR, codes::kPathFileAccessError},
    {ENAMETOOLONG, codes::kBadFileName},
};

// A directory that is not there to search: no such path, a component that is no
// directory, a loop of links, a path longer than the system takes.
constexpr RefusalRow kMissingDirectoryRows[] = {
    {ENOENT, codes::kNone},
    {ENOTDIR, codes::kNone},
    {ELOOP, codes::kNone},
    {ENAMETOOLONG, codes::kNone},
};

// A listing of entries that stops with an error and yet has simply ended: the directory was
// removed while it was read, so it has no more entries.
constexpr RefusalRow kListingEndRows[] = {
    {ENOENT, codes::kNone},
};

// The status of a listed entry refused for the entry itself: the directory can be listed
// but not searched, so its issues cannot be told apart, and the run must not end as though
// there were none (70, as for a directory whose entries may not be read). Any other refusal
// is an entry removed since it was read.
constexpr RefusalRow kEntryStatusRows[] = {
    {EACCES, codes::kPermissionDenied},
    {EPERM, codes::kPermissionDenied},
};

}  // namespace

const CriticalErrorTable kPosixCriticalErrors{SystemErrorKind::kErrno, kRows, kOtherDeviceErrors};

namespace {

// strerror_r's words, whichever of its two forms the C library has: the one that returns
// its text, and the one that writes it into the buffer.
[[maybe_unused]] const char* StrerrorWords(const char* returned, const char*) { return returned; }
[[maybe_unused]] const char* StrerrorWords(int failed, const char* buffer) {
  return failed == 0 ? buffer : "";
}

}  // namespace

std::string_view PosixErrorText(SystemError error, std::span<char> text) {
  if (error.kind == SystemErrorKind::kErrno) {
    std::array<char, 256> buffer{};
    const char* words = StrerrorWords(
        strerror_r(static_cast<int>(error.value), buffer.data(), buffer.size()), buffer.data());
    return CopyWords(words, text);
  }
  const std::string_view words = DosErrorWords(error);
  return words.empty() ? NumberedErrorWords(error, text) : CopyWords(words, text);
}

Status Critical(int err, DeviceKind kind) { return CriticalError(kPosixCriticalErrors, err, kind); }

bool IsCritical(int err) { return IsCriticalError(kPosixCriticalErrors, err); }

Status RemovalFailure(int err) {
  FailureCode code = codes::kNone;
  if (FindRefusal(kRemovalRows, err, code)) return Refused(code, SystemErrorKind::kErrno, err);
  if (IsCritical(err)) return Critical(err, DeviceKind::kDisk);
  return Refused(codes::kFileNotFound, SystemErrorKind::kErrno, err);
}

Result<bool> UnopenedDirectory(int err) {
  FailureCode ignored = codes::kNone;
  if (FindRefusal(kMissingDirectoryRows, err, ignored)) return false;
  return Critical(err, DeviceKind::kDirectory);
}

bool NamesNoKnownDirectory(int err) {
  FailureCode ignored = codes::kNone;
  return FindRefusal(kMissingDirectoryRows, err, ignored) || err == EACCES || err == EPERM;
}

Status ListingEnd(int err) {
  FailureCode ignored = codes::kNone;
  if (err == 0 || FindRefusal(kListingEndRows, err, ignored)) return Status();
  return Critical(err, DeviceKind::kDirectory);
}

bool IsDeviceFault(int err) {
#ifdef EREMOTEIO
  if (err == EREMOTEIO) return true;
#endif
  return err == EIO;
}

bool SaysGone(int err) { return err == ENOENT || err == ENOTDIR; }

bool SaysLinkLeadsNowhere(int err) {
  return SaysGone(err) || err == ELOOP || err == ENAMETOOLONG || err == EACCES;
}

Status UnexpectedStatusError(int err) {
  if (IsCritical(err)) return Critical(err, DeviceKind::kDisk);
  if (err == ENOMEM) return Refused(codes::kOutOfStringSpace, SystemErrorKind::kErrno, err);
  return Refused(codes::kUnexpectedSystemError, SystemErrorKind::kErrno, err);
}

Status RemovalStatusFailure(int err) {
  FailureCode code = codes::kNone;
  if (SaysGone(err)) return Refused(codes::kFileNotFound, SystemErrorKind::kErrno, err);
  if (FindRefusal(kRemovalRows, err, code)) return Refused(code, SystemErrorKind::kErrno, err);
  return UnexpectedStatusError(err);
}

Status EntryStatusFailure(int err) {
  if (IsCritical(err)) return Critical(err, DeviceKind::kDisk);
  FailureCode code = codes::kNone;
  if (FindRefusal(kEntryStatusRows, err, code)) return Refused(code, SystemErrorKind::kErrno, err);
  if (SaysGone(err)) return Status();
  return UnexpectedStatusError(err);
}

}  // namespace tidewell::platform
