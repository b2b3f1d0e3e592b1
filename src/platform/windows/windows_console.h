#pragma once

#include "platform/windows/windows_api.h"

// The console's parts that the host uses: what a handle is, the screen's width, keys.
namespace tidewell::platform {

// Whether `handle` is a console (not a file, a pipe or the null device).
bool IsConsole(HANDLE handle);

// The column count of the console screen buffer `handle`, or 0 when it is none.
int ColumnsOf(HANDLE handle);

// Whether a key-down event is a key a person presses to answer (not a lone shift, control,
// alt or lock key).
bool IsAnsweringKey(const KEY_EVENT_RECORD& key);

// Takes the interrupt keys (Ctrl-C and Ctrl-Break) and does nothing with them.
BOOL WINAPI IgnoreInterruptKey(DWORD event);

// Puts a console input mode back when it goes out of scope.
class ConsoleModeGuard {
 public:
  ConsoleModeGuard(HANDLE console, DWORD saved) : console_(console), saved_(saved) {}
  ConsoleModeGuard(const ConsoleModeGuard&) = delete;
  ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;
  ~ConsoleModeGuard() { SetConsoleMode(console_, saved_); }

 private:
  HANDLE console_;
  DWORD saved_;
};

}  // namespace tidewell::platform
