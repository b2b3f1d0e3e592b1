#pragma once

#include "platform/windows/windows_api.h"

#include <new>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "platform/rules/lead_bytes.h"

// Text in the code page of names: the 8-bit texts of the run and Windows' wide ones.
namespace tidewell::platform {

// The code page in which names, the command tail and console output are 8-bit text: the
// console's output code page, or the OEM code page when the process has no console.
UINT NameCodePage();

// The lead bytes of code page `cp`, from the system's description of it: none for a
// single-byte code page, or one the system does not describe.
LeadBytes LeadBytesOf(UINT cp);

// `bytes` (in code page `cp`) as UTF-16; false when they are no valid text of that code
// page.
bool Widen(UINT cp, std::string_view bytes, std::wstring& wide);

// `wide` in code page `cp`; false unless the bytes turn back into exactly `wide`, so that
// a name given back to the system names the same entry.
bool NarrowExact(UINT cp, std::wstring_view wide, std::string& bytes);

// The command tail `wide` in code page `cp`, with every character the code page cannot
// spell exactly (and the marker byte's own character) in the marked form.
std::string NarrowTail(UINT cp, std::wstring_view wide);

// A path given in code page `cp`, the marked characters of NarrowTail among it, as UTF-16;
// false when it is no valid text of the code page.
bool WidenPath(UINT cp, std::string_view bytes, std::wstring& wide);

// Whether `path` is written in the form that Win32 passes to the file system untouched.
bool IsVerbatim(std::wstring_view path);

// Runs `operation`, whose wide texts need memory: exhausted memory is failure 14, as
// everywhere else in the run, and never an exception that leaves the host.
template <typename Operation>
auto WithMemory(Operation operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return Status::Failed(codes::kOutOfStringSpace);
  }
}

}  // namespace tidewell::platform
