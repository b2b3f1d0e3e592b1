#include "platform/windows/windows_console.h"

namespace tidewell::platform {

bool IsConsole(HANDLE handle) {
  // The null device is a character device too; only a console has a console mode.
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

int ColumnsOf(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      GetConsoleScreenBufferInfo(handle, &info) == 0) {
    return 0;
  }
  return info.dwSize.X > 0 ? info.dwSize.X : 0;
}

bool IsAnsweringKey(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown == 0) return false;
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

BOOL WINAPI IgnoreInterruptKey(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace tidewell::platform
