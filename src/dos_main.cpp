#include "driver/run.h"
#include "platform/dos/dos_interrupts.h"
#include "platform/dos/dos_system.h"

namespace {

// The program's one instance of the system services, in static storage.
tidewell::platform::DosSystem dos_system;

}  // namespace

extern "C" int tidewell_dos_main() {
  tidewell::platform::DosCommandTail tail;
  const int status = tidewell::driver::RunTidewell(dos_system, tail);
  // The run's candidate table has given its memory back; the notes give theirs.
  dos_system.ReleaseMemory();
  return status;
}
