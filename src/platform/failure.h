#pragma once

#include <cstdint>
#include <exception>

namespace tidewell {

// A signed 16-bit number naming a failure of the run (6 overflow, 13 type mismatch, 53 ...).
using FailureCode = std::int16_t;

// The one exception type of the run: carries the failure code and nothing else.
class Failure : public std::exception {
 public:
  explicit Failure(FailureCode code) noexcept : code_(code) {}
  // The failure code this exception carries.
  FailureCode code() const noexcept { return code_; }
  const char* what() const noexcept override { return "tidewell failure"; }

 private:
  FailureCode code_;
};

// Stops the failing operation and hands its code to whoever catches failures.
[[noreturn]] inline void RaiseFailure(FailureCode code) { throw Failure(code); }

// The failure codes the run raises.
namespace codes {
inline constexpr FailureCode kOverflow = 6;
inline constexpr FailureCode kTypeMismatch = 13;
inline constexpr FailureCode kOutOfStringSpace = 14;
inline constexpr FailureCode kDeviceTimeout = 24;
inline constexpr FailureCode kDeviceFault = 25;
inline constexpr FailureCode kOutOfPaper = 27;
inline constexpr FailureCode kFileNotFound = 53;
inline constexpr FailureCode kDeviceIoError = 57;
inline constexpr FailureCode kBadFileName = 64;
inline constexpr FailureCode kDeviceUnavailable = 68;
inline constexpr FailureCode kPermissionDenied = 70;
inline constexpr FailureCode kDiskNotReady = 71;
inline constexpr FailureCode kDiskMediaError = 72;
inline constexpr FailureCode kPathFileAccessError = 75;
}  // namespace codes

}  // namespace tidewell
