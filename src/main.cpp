#include "driver/run.h"
#include "platform/native_system.h"

int main(int argc, char** argv) {
  const auto system = tidewell::platform::MakeNativeSystem();
  return tidewell::driver::RunTidewell(*system, tidewell::platform::NativeCommandTail(argc, argv));
}
