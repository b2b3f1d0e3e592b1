#pragma once

#include <memory>

#include "base/owned_text.h"
#include "platform/command_tail.h"
#include "platform/emulation/host.h"
#include "platform/system.h"

namespace tidewell::platform {

// A fresh instance of the operating system's plain operations under the emulation.
std::unique_ptr<Host> MakeNativeHost();

// The program's one instance of those operations, in static storage.
Host& NativeHost();

// A fresh instance of the system services of the operating system the program was built
// for.
std::unique_ptr<System> MakeNativeSystem();

// The program's one instance of those services, in static storage: getting it needs no
// free memory, so it cannot fail however little there is.
System& NativeSystem();

// The command tail the system hands the running program.
class NativeCommandTail final : public CommandTailSource {
 public:
  // The tail of a program started with these arguments.
  NativeCommandTail(int argc, char** argv) : argc_(argc), argv_(argv) {}
  Status AppendTo(OwnedText& tail) override;

 private:
  int argc_;
  char** argv_;
};

}  // namespace tidewell::platform
