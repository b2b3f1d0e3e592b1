#pragma once

#include <cstddef>
#include <string_view>

namespace tidewell::platform {

// Where the directory part of a path ends on a system whose only separator is "/": just
// after the last "/"; 0 when there is none.
inline std::size_t SlashDirectoryPartLength(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the directory part of a path ends on a system with drive letters, where "\" and
// "/" both separate: just after the last of them, or after a leading drive's ":"; 0 when
// there is none.
inline std::size_t DriveDirectoryPartLength(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos) return separator + 1;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

}  // namespace tidewell::platform
