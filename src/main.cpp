#include "driver/run.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  tidewell::platform::NativeCommandTail tail(argc, argv);
  return tidewell::driver::RunTidewell(tidewell::platform::NativeSystem(), tail);
}
