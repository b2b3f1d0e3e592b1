#pragma once

#include <cstddef>
#include <string_view>

#include "platform/rules/lead_bytes.h"

namespace tidewell::platform {

// Where the directory part of a path ends on a system whose only separator is "/": just
// after the last "/"; 0 when there is none. The path is read by character, so the second
// byte of a two-byte character is never a separator.
inline std::size_t SlashDirectoryPartLength(std::string_view path,
                                            const LeadBytes& lead = LeadBytes()) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = lead.CharacterLength(path, at);
    if (length == 1 && path[at] == '/') end = at + 1;
    at += length;
  }
  return end;
}

// Where the directory part of a path ends on a system with drive letters, where "\" and
// "/" both separate: just after the last of them, or after a leading drive's ":"; 0 when
// there is none. The path is read by character, so the second byte of a two-byte
// character is never a separator nor a drive's ":".
inline std::size_t DriveDirectoryPartLength(std::string_view path,
                                            const LeadBytes& lead = LeadBytes()) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = lead.CharacterLength(path, at);
    if (length == 1 && (path[at] == '/' || path[at] == '\\')) end = at + 1;
    at += length;
  }
  if (end != 0) return end;
  if (path.size() >= 2 && path[1] == ':' && lead.CharacterLength(path, 0) == 1) return 2;
  return 0;
}

}  // namespace tidewell::platform
