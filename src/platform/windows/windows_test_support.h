// Helpers for the Windows tests: paths as Win32 takes them exactly, and scratch trees.
#pragma once

#include "platform/windows/windows_api.h"

#include <string>

namespace tidewell::platform::testing {

// ASCII text as UTF-16 (the tests' names and paths are ASCII).
inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The form of an absolute path that Win32 takes without rewriting device names.
inline std::wstring Exact(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// Removes a directory tree, read-only and device-named entries included.
inline void RemoveTree(const std::wstring& exactDir) {
  WIN32_FIND_DATAW entry{};
  const HANDLE finder = FindFirstFileW((exactDir + L"\\*").c_str(), &entry);
  if (finder != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = exactDir + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(finder, &entry) != 0);
    FindClose(finder);
  }
  SetFileAttributesW(exactDir.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(exactDir.c_str());
}

// How many handles the process holds.
inline long OpenHandleCount() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) != 0 ? static_cast<long>(count) : -1;
}

}  // namespace tidewell::platform::testing
