#include "platform/native_system.h"

namespace tidewell::platform {

std::string NativeCommandTail(int argc, char** argv) {
  // The shell has already split what was typed; joining the words with single blanks gives
  // back the text after the program's name.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace tidewell::platform
