#pragma once

#include <memory>

#include "platform/system.h"

namespace tidewell::platform {

// The system services of the operating system the program was built for.
std::unique_ptr<System> MakeNativeSystem();

}  // namespace tidewell::platform
