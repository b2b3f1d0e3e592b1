#pragma once

#include "base/failure.h"
#include "base/owned_text.h"

namespace tidewell::platform {

// Where a run's command tail comes from.
class CommandTailSource {
 public:
  virtual ~CommandTailSource() = default;
  // Appends the command tail (everything typed after the program's name) to `tail`.
  virtual Status AppendTo(OwnedText& tail) = 0;
};

}  // namespace tidewell::platform
