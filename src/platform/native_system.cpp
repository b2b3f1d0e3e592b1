#include "platform/native_system.h"

#include "platform/emulation/emulation.h"

namespace tidewell::platform {

std::unique_ptr<System> MakeNativeSystem() { return MakeEmulation(MakeNativeHost()); }

System& NativeSystem() {
  // Made on first use, in static storage, over the host's own static instance: getting it
  // needs no free memory.
  static Emulation emulation(NativeHost());
  return emulation;
}

}  // namespace tidewell::platform
