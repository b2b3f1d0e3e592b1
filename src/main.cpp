#include "driver/run.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  // The command tail is read inside the run, where a failure to read it is reported.
  return tidewell::driver::RunTidewell(tidewell::platform::NativeSystem(), [argc, argv] {
    return tidewell::platform::NativeCommandTail(argc, argv);
  });
}
