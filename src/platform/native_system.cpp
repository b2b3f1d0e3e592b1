#include "platform/native_system.h"

#include "platform/emulation/emulation.h"

namespace tidewell::platform {

std::unique_ptr<System> MakeNativeSystem() { return MakeEmulation(MakeNativeHost()); }

}  // namespace tidewell::platform
