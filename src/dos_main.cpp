#include "driver/run.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/dos_system.h"

namespace {

// The program's one instance of the system services, in static storage.
tidewell::platform::DosSystem dos_system;

}  // namespace

extern "C" int tidewell_dos_main() {
  tidewell::platform::DosCommandTail tail;
  // The run gives back the memory of its candidate table, and the system that of its
  // notes, before the run's settings are put back.
  return tidewell::driver::RunTidewell(dos_system, tail);
}
