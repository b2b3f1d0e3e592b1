#include <cstddef>
#include <string_view>

#include "base/owned_text.h"
#include "platform/native_system.h"
#include "platform/windows/windows_api.h"
#include "platform/windows/windows_text.h"

namespace tidewell::platform {

Status NativeCommandTail::AppendTo(OwnedText& tail) {
  // The command line as typed, not as the runtime split it: the tail is everything after
  // the program's name. That name runs to the first blank or tab outside double quotes,
  // the quotes only keeping blanks inside it, as the runtime reads the first argument.
  const std::wstring_view line(GetCommandLineW());
  std::size_t end = 0;
  bool quoted = false;
  while (end < line.size()) {
    const wchar_t c = line[end];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
    ++end;
  }
  return WithMemory([&] { return tail.Append(NarrowTail(NameCodePage(), line.substr(end))); });
}

}  // namespace tidewell::platform
