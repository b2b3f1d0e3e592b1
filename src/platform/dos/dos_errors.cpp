#include "platform/dos/dos_errors.h"

#include <cstdint>

#include "platform/dos/dos_system.h"
#include "platform/rules/error_words.h"

namespace tidewell::platform {

namespace {

// The errors are INT 24h's codes, named apart from the run's failure codes of the same
// names (kOutOfPaper is both a fault of the device and failure 27).
namespace int24 {
// INT 24h error codes (DI's low byte).
constexpr long kWriteProtected = 0x00;
constexpr long kUnknownUnit = 0x01;
constexpr long kNotReady = 0x02;
constexpr long kUnknownCommand = 0x03;
constexpr long kDataError = 0x04;
constexpr long kBadRequestLength = 0x05;
constexpr long kSeekError = 0x06;
constexpr long kUnknownMedium = 0x07;
constexpr long kSectorNotFound = 0x08;
constexpr long kOutOfPaper = 0x09;
constexpr long kWriteFault = 0x0A;
constexpr long kReadFault = 0x0B;
constexpr long kGeneralFailure = 0x0C;
constexpr long kSharingViolation = 0x0D;
constexpr long kLockViolation = 0x0E;
constexpr long kInvalidDiskChange = 0x0F;
constexpr long kSharingBufferOverflow = 0x11;
constexpr long kNoDiskSpace = 0x14;

}  // namespace int24

// MS-DOS error codes (AX after a call that returned with carry set).
namespace dos_error {
constexpr long kAccessDenied = 5;
}  // namespace dos_error

// The critical-error table. DOS tells the handler the kind of fault directly, so each row
// is its INT 24h code; rows are tried in order and the first that matches gives the code.
//  1. Sharing or lock violation, 70.
//  2. Write-protected medium, 70.
//  3. Unknown unit, 68.
//  4. Printer out of paper, 27; a character device with no room for more output.
//  5. Write fault, 25; a disk with no room for what is written.
//  6. Not ready, character device, 24.
//  7. Any other error on a character device, 57.
//  8. Not ready, disk, 71.
//  9. Unknown medium type or a disk changed under the request, 72.
// 10. Any other error on a disk, 57 (data, seek, sector, read and general failures).
constexpr CriticalErrorRow kRows[] = {
    {int24::kSharingViolation, Applies::kAny, codes::kPermissionDenied},
    {int24::kLockViolation, Applies::kAny, codes::kPermissionDenied},
    {int24::kSharingBufferOverflow, Applies::kAny, codes::kPermissionDenied},
    {int24::kWriteProtected, Applies::kAny, codes::kPermissionDenied},
    {int24::kUnknownUnit, Applies::kAny, codes::kDeviceUnavailable},
    {int24::kOutOfPaper, Applies::kAny, codes::kOutOfPaper},
    {int24::kNoDiskSpace, Applies::kCharacter, codes::kOutOfPaper},
    {int24::kWriteFault, Applies::kAny, codes::kDeviceFault},
    {int24::kNoDiskSpace, Applies::kDisk, codes::kDeviceFault},
    {int24::kNotReady, Applies::kCharacter, codes::kDeviceTimeout},
    AnyErrorRow(Applies::kCharacter, codes::kDeviceIoError),
    {int24::kNotReady, Applies::kDisk, codes::kDiskNotReady},
    {int24::kUnknownMedium, Applies::kDisk, codes::kDiskMediaError},
    {int24::kInvalidDiskChange, Applies::kDisk, codes::kDiskMediaError},
    AnyErrorRow(Applies::kDisk, codes::kDeviceIoError),
};

// Device and data errors that only the any-other-error rows take.
constexpr long kOtherDeviceErrors[] = {
    int24::kUnknownCommand, int24::kDataError, int24::kBadRequestLength, int24::kSeekError,
    int24::kSectorNotFound, int24::kReadFault, int24::kGeneralFailure,
};

// A refused deletion (41h): denied access, a read-only file or a directory, is 75; DOS's
// other refusals (no such file, no such path) are 53.
constexpr RefusalRow kRemovalRows[] = {
    {dos_error::kAccessDenied, codes::kPathFileAccessError},
};

}  // namespace

const CriticalErrorTable kDosCriticalErrors{SystemErrorKind::kInt24, kRows, kOtherDeviceErrors};

Status DosRemovalFailure(long error) {
  FailureCode refusal = codes::kFileNotFound;
  FindRefusal(kRemovalRows, error, refusal);
  return Refused(refusal, SystemErrorKind::kDosError, error);
}

// DOS keeps no texts for its error codes: their meanings come from the table of codes.
std::string_view DosSystem::ErrorText(SystemError error, std::span<char> text) const {
  const std::string_view words = DosErrorWords(error);
  return words.empty() ? NumberedErrorWords(error, text) : CopyWords(words, text);
}

}  // namespace tidewell::platform
