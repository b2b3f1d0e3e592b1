#include "platform/rules/critical_errors.h"

#include <gtest/gtest.h>

namespace tidewell::platform {
namespace {

// A table whose first row is error 0, as INT 24h's write protection is: a row that takes
// any error is a flag of its own, so error 0 is an error like any other.
constexpr CriticalErrorRow kRows[] = {
    {0, Applies::kAny, codes::kPermissionDenied},
    {2, Applies::kDisk, codes::kDiskNotReady},
    {5, Applies::kDirectory, codes::kPermissionDenied},
    AnyErrorRow(Applies::kCharacter, codes::kDeviceIoError),
    AnyErrorRow(Applies::kDisk, codes::kDeviceIoError),
};
constexpr long kOther[] = {12};
constexpr CriticalErrorTable kTable{SystemErrorKind::kInt24, kRows, kOther};

TEST(CriticalErrorsTest, ErrorZeroHasItsOwnRowAndAnyErrorIsAFlag) {
  struct Case {
    long error;
    DeviceKind kind;
    FailureCode code;
    bool critical;
  };
  const Case cases[] = {
      {0, DeviceKind::kDisk, codes::kPermissionDenied, true},
      {0, DeviceKind::kCharacter, codes::kPermissionDenied, true},
      {2, DeviceKind::kDisk, codes::kDiskNotReady, true},
      {2, DeviceKind::kCharacter, codes::kDeviceIoError, true},
      {5, DeviceKind::kDirectory, codes::kPermissionDenied, false},  // a refusal elsewhere
      {5, DeviceKind::kDisk, codes::kDeviceIoError, false},
      {12, DeviceKind::kDisk, codes::kDeviceIoError, true},
      {99, DeviceKind::kDisk, codes::kDeviceIoError, false},  // only the catch-all takes it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CriticalErrorCode(kTable, c.error, c.kind), c.code) << c.error;
    EXPECT_EQ(IsCriticalError(kTable, c.error), c.critical) << c.error;
  }
}

// The failed Status of a critical error or a refusal carries the host's own code, in the
// numbering its table names.
TEST(CriticalErrorsTest, FailuresCarryTheHostsOwnCode) {
  const Status critical = CriticalError(kTable, 2, DeviceKind::kDisk);
  EXPECT_EQ(critical.code(), codes::kDiskNotReady);
  EXPECT_EQ(critical.cause(), (SystemError{SystemErrorKind::kInt24, 2}));
  const Status refused = Refused(codes::kPathFileAccessError, SystemErrorKind::kDosError, 5);
  EXPECT_EQ(refused.code(), codes::kPathFileAccessError);
  EXPECT_EQ(refused.cause(), (SystemError{SystemErrorKind::kDosError, 5}));
  // Success carries nothing, whatever it was made with.
  EXPECT_FALSE(Status::Failed(codes::kNone, {SystemErrorKind::kErrno, 5}).cause().known());
  EXPECT_FALSE(Status::Failed(codes::kFileNotFound).cause().known());
}

}  // namespace
}  // namespace tidewell::platform
