#pragma once

#include <cstdint>

namespace tidewell {

// A signed 16-bit number naming a failure of the run (6 overflow, 13 type mismatch, 53 ...).
using FailureCode = std::int16_t;

// The failure codes the run raises.
namespace codes {
inline constexpr FailureCode kNone = 0;
inline constexpr FailureCode kOverflow = 6;
inline constexpr FailureCode kTypeMismatch = 13;
inline constexpr FailureCode kOutOfStringSpace = 14;
inline constexpr FailureCode kDeviceTimeout = 24;
inline constexpr FailureCode kDeviceFault = 25;
inline constexpr FailureCode kOutOfPaper = 27;
// An issue is dated after the system's current day (one day of grace for zones): a
// wrong clock or a planted file would otherwise rule every later run.
inline constexpr FailureCode kFutureDate = 30;
// The time zone that TZ or the system names cannot be read, so local days are unknown.
inline constexpr FailureCode kZoneUnavailable = 31;
// The system answered a request in a way the run does not expect; nothing is assumed.
inline constexpr FailureCode kUnexpectedSystemError = 32;
inline constexpr FailureCode kFileNotFound = 53;
inline constexpr FailureCode kDeviceIoError = 57;
inline constexpr FailureCode kBadFileName = 64;
inline constexpr FailureCode kDeviceUnavailable = 68;
inline constexpr FailureCode kPermissionDenied = 70;
inline constexpr FailureCode kDiskNotReady = 71;
inline constexpr FailureCode kDiskMediaError = 72;
inline constexpr FailureCode kPathFileAccessError = 75;
}  // namespace codes

// Which system's numbering a carried error code is in.
enum class SystemErrorKind : std::uint8_t {
  kNone,      // no code of the system: the run's own rule decided, or none was given
  kErrno,     // a POSIX errno value
  kWin32,     // a Win32 error code
  kDosError,  // an MS-DOS error code (AX of a call that returned with carry set)
  kInt24,     // an MS-DOS critical-error code (the low byte of DI at INT 24h)
};

// The system's own code for what went wrong, kept beside the failure code so that a report
// can say the system's reason and a trace can show its number.
struct SystemError {
  SystemErrorKind kind = SystemErrorKind::kNone;
  std::uint32_t value = 0;

  // Whether a code of the system is carried.
  constexpr bool known() const { return kind != SystemErrorKind::kNone; }
  friend constexpr bool operator==(const SystemError&, const SystemError&) = default;
};

// The outcome of a request that can fail: success, or the code of the failure it met with,
// where the system gave one, the system's own code. Failures travel as these values from
// the system services up to the run logic, which alone decides what a failure does;
// nothing is thrown.
class [[nodiscard]] Status {
 public:
  // Success.
  constexpr Status() = default;
  // The failure `code`; kNone is success.
  static constexpr Status Failed(FailureCode code) { return Status(code, SystemError{}); }
  // The failure `code`, which the system reported as `cause`.
  static constexpr Status Failed(FailureCode code, SystemError cause) {
    return Status(code, cause);
  }

  // Whether the request succeeded.
  constexpr bool ok() const { return code_ == codes::kNone; }
  // The failure's code; kNone after a success.
  constexpr FailureCode code() const { return code_; }
  // The system's own code for the failure; none after a success or a failure of a rule.
  constexpr SystemError cause() const { return cause_; }

 private:
  constexpr Status(FailureCode code, SystemError cause)
      : code_(code), cause_(code == codes::kNone ? SystemError{} : cause) {}
  FailureCode code_ = codes::kNone;
  SystemError cause_;
};

// Stops the program at once when a rule of these values is broken; a check of builds made
// for testing, gone from release builds. It needs no runtime: every build can have it.
#ifdef NDEBUG
#define TIDEWELL_CHECK(condition) static_cast<void>(0)
#else
#define TIDEWELL_CHECK(condition)       \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (false)
#endif

// A value, or the failure that kept a request from giving one.
template <typename T>
class [[nodiscard]] Result {
 public:
  // The value.
  constexpr Result(T value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  // The failure; a success is no failure, and a Result made of one is a fault.
  constexpr Result(Status failure) : status_(failure) {  // NOLINT(google-explicit-constructor)
    TIDEWELL_CHECK(!failure.ok());
  }

  // Whether there is a value.
  constexpr bool ok() const { return status_.ok(); }
  // The value; reading it from a failed Result is a fault.
  constexpr const T& value() const {
    TIDEWELL_CHECK(ok());
    return value_;
  }
  // Success, or the failure.
  constexpr Status status() const { return status_; }

 private:
  T value_{};
  Status status_;
};

// The Status of a Status or of a Result, for TIDEWELL_TRY.
constexpr Status StatusFrom(Status status) { return status; }
template <typename T>
constexpr Status StatusFrom(const Result<T>& result) {
  return result.status();
}

}  // namespace tidewell

// Hands a failed Status, or the failure of a failed Result, on to the caller: the step
// stops here. A Result that succeeded keeps its value for the lines after.
#define TIDEWELL_TRY(expression)                                                        \
  do {                                                                                  \
    if (const ::tidewell::Status tidewell_status_ = ::tidewell::StatusFrom(expression); \
        !tidewell_status_.ok()) {                                                       \
      return tidewell_status_;                                                          \
    }                                                                                   \
  } while (false)
