#pragma once

#include <string_view>

#include "base/failure.h"
#include "platform/emulation/host.h"

namespace tidewell::platform {

// Whether failed host requests are traced: TIDEWELL_TRACE set to anything but "" or "0"
// when the program starts.
bool TracingFailures();

// Writes one line to standard error for a failed host request, when tracing: the request,
// the path it was about, the failure code and the system's own code with its words, e.g.
// "tidewell: remove NODELIST.100: failure 70, errno 30 (Read-only file system)".
void TraceFailure(const Host& host, std::string_view request, std::string_view path,
                  Status failure);

// `outcome`, traced when it is a failure.
template <typename T>
T Traced(const Host& host, std::string_view request, std::string_view path, T outcome) {
  if (!StatusFrom(outcome).ok() && TracingFailures()) {
    TraceFailure(host, request, path, StatusFrom(outcome));
  }
  return outcome;
}

}  // namespace tidewell::platform
