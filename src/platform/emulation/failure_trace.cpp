#include "platform/emulation/failure_trace.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tidewell::platform {

namespace {

// How the trace names each numbering of a system's codes.
const char* KindName(SystemErrorKind kind) {
  switch (kind) {
    case SystemErrorKind::kNone:
      return "no system code";
    case SystemErrorKind::kErrno:
      return "errno";
    case SystemErrorKind::kWin32:
      return "Win32 error";
    case SystemErrorKind::kDosError:
      return "DOS error";
    case SystemErrorKind::kInt24:
      return "INT 24h code";
  }
  return "system code";
}

}  // namespace

bool TracingFailures() {
  static const bool tracing = [] {
    const char* value = std::getenv("TIDEWELL_TRACE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return tracing;
}

void TraceFailure(const Host& host, std::string_view request, std::string_view path,
                  Status failure) {
  // Formed in fixed storage, since memory may be what failed; a trace that cannot be
  // written is let go, and the run goes on as it would without it.
  std::array<char, 160> words{};
  const SystemError cause = failure.cause();
  const std::string_view text = cause.known() ? host.ErrorText(cause, words) : std::string_view();
  std::array<char, 512> line{};
  int length =
      std::snprintf(line.data(), line.size(), "tidewell: %.*s %.*s: failure %d, %s",
                    static_cast<int>(request.size()), request.data(), static_cast<int>(path.size()),
                    path.data(), failure.code(), KindName(cause.kind));
  if (length >= 0 && cause.known() && static_cast<std::size_t>(length) < line.size()) {
    const std::size_t at = static_cast<std::size_t>(length);
    const int more = text.empty() ? std::snprintf(line.data() + at, line.size() - at, " %lu",
                                                  static_cast<unsigned long>(cause.value))
                                  : std::snprintf(line.data() + at, line.size() - at, " %lu (%.*s)",
                                                  static_cast<unsigned long>(cause.value),
                                                  static_cast<int>(text.size()), text.data());
    length = more < 0 ? -1 : length + more;
  }
  if (length < 0) return;
  const std::size_t size = static_cast<std::size_t>(length) < line.size()
                               ? static_cast<std::size_t>(length)
                               : line.size() - 1;
  static_cast<void>(std::fwrite(line.data(), 1, size, stderr));
  static_cast<void>(std::fputc('\n', stderr));
  static_cast<void>(std::fflush(stderr));
}

}  // namespace tidewell::platform
