#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

namespace tidewell::platform {

// The system services of the operating system the program was built for.
std::unique_ptr<System> MakeNativeSystem();

// The command tail: everything after the program's name, its arguments joined by blanks.
std::string NativeCommandTail(int argc, char** argv);

}  // namespace tidewell::platform
