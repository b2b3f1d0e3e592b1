// The system of the MS-DOS layer's test program under the contract suite: DosSystem over
// the stand-in of DOS's interrupts on the in-memory host.
#include <memory>
#include <vector>

#include "platform/dos/dos_system.h"
#include "platform/emulation/host_kit.h"
#include "platform/fake/fake_dos.h"

namespace tidewell::platform::testing {

namespace {

// The stand-in, made before the system that reads the lead-byte table at its start.
struct DosOverFake {
  explicit DosOverFake(FakeHost& host) : dos(host) {}
  FakeDos dos;
  DosSystem system;
};

std::shared_ptr<System> DosOver(HostKit& kit) {
  // The kit of the in-memory host holds a FakeHost.
  auto both = std::make_shared<DosOverFake>(static_cast<FakeHost&>(kit.host()));
  return std::shared_ptr<System>(both, &both->system);
}

}  // namespace

std::vector<SystemMaker> ContractSystems() {
  return {{"MsDosOverFake", MakeFakeHostKit, DosOver, false}};
}

}  // namespace tidewell::platform::testing
