#pragma once

#include <memory>
#include <string>

#include "platform/system.h"

namespace tidewell::platform {

// A fresh instance of the system services of the operating system the program was built
// for.
std::unique_ptr<System> MakeNativeSystem();

// The program's one instance of those services, in static storage: getting it needs no
// free memory, so it cannot fail however little there is.
System& NativeSystem();

// The command tail: everything after the program's name, its arguments joined by blanks.
std::string NativeCommandTail(int argc, char** argv);

}  // namespace tidewell::platform
