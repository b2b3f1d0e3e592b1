#include "platform/native_system.h"

#include "platform/emulation/emulation.h"

namespace tidewell::platform {

std::unique_ptr<System> MakeNativeSystem() { return MakeEmulation(MakeNativeHost()); }

System& NativeSystem() {
  // Made on first use, over the host's own static instance.
  static Emulation emulation(NativeHost());
  return emulation;
}

}  // namespace tidewell::platform
