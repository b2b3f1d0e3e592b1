// The systems of the hosted test program under the contract suite: the emulation over the
// host of the system built for, and over the in-memory host.
#include <memory>
#include <vector>

#include "platform/emulation/emulation.h"
#include "platform/emulation/host_kit.h"

namespace tidewell::platform::testing {

namespace {

std::shared_ptr<System> EmulationOver(HostKit& kit) {
  return std::make_shared<Emulation>(kit.host());
}

}  // namespace

std::vector<SystemMaker> ContractSystems() {
  return {{"Native", MakeNativeHostKit, EmulationOver}, {"Fake", MakeFakeHostKit, EmulationOver}};
}

}  // namespace tidewell::platform::testing
