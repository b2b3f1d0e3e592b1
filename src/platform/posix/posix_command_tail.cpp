#include "platform/native_system.h"

namespace tidewell::platform {

Status NativeCommandTail::AppendTo(OwnedText& tail) {
  // The shell has already split what was typed; joining the words with single blanks gives
  // back the text after the program's name.
  for (int i = 1; i < argc_; ++i) {
    if (i > 1) TIDEWELL_TRY(tail.Append(" "));
    TIDEWELL_TRY(tail.Append(argv_[i]));
  }
  return Status();
}

}  // namespace tidewell::platform
