#pragma once

#include <cstddef>
#include <string_view>

#include "platform/rules/dos_format.h"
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

// How a directory part on a system with drive letters starts: the drive it names (0 for
// the current drive, 1 for A, 2 for B, ...) and whether it starts at that drive's root.
struct DirectoryStart {
  unsigned drive = 0;
  bool rooted = false;
};

// The start of directory part `part` (as DriveDirectoryPartLength delimits it).
constexpr DirectoryStart StartOfDirectory(std::string_view part,
                                          const LeadBytes& lead = LeadBytes()) {
  DirectoryStart start;
  std::size_t at = 0;
  if (part.size() >= 2 && part[1] == ':' && lead.CharacterLength(part, 0) == 1) {
    const char letter = part[0];
    if (letter >= 'a' && letter <= 'z') start.drive = static_cast<unsigned>(letter - 'a' + 1);
    if (letter >= 'A' && letter <= 'Z') start.drive = static_cast<unsigned>(letter - 'A' + 1);
    at = 2;
  }
  start.rooted = at < part.size() && (part[at] == '\\' || part[at] == '/');
  return start;
}

// The length of directory part `part` qualified from its drive's root, as the system
// resolves it ("C:\", the directories, a closing "\"), given the length of the current
// directory of that drive as the system keeps it (without the drive and the first "\";
// 0 at the root). "." and ".." count as written, which can only make the path count
// longer than it is.
constexpr std::size_t QualifiedDirectoryLength(std::string_view part, std::size_t currentLength,
                                               const LeadBytes& lead = LeadBytes()) {
  const std::size_t driveLength =
      part.size() >= 2 && part[1] == ':' && lead.CharacterLength(part, 0) == 1 ? 2 : 0;
  const std::size_t rest = part.size() - driveLength;
  if (StartOfDirectory(part, lead).rooted) return 2 + rest;
  return 3 + currentLength + (currentLength > 0 ? 1 : 0) + rest;
}

// The longest path of a file that MS-DOS takes, its NUL included: a drive, ":\", the 64
// characters of the longest directory path that DOS keeps, "\" and the longest 8.3 name.
inline constexpr std::size_t kDosPathLimit = 3 + 64 + 1 + kNameBufferSize;
// The longest path, its NUL included, that Windows takes in a form other than "\\?\"
// (MAX_PATH), in UTF-16 units.
inline constexpr std::size_t kWindowsPathLimit = 260;

// Whether every name a search in a directory can find fits after it in a path of at most
// `pathLimit` characters, NUL included: the directory, `directoryLength` characters in the
// form the system counts (on MS-DOS qualified from the drive's root), a separator where it
// does not end in one, and the longest 8.3 name. A search in a directory where it does not
// would find names that the date query and the deletion then cannot reach, so such a
// directory is one the system cannot search at all.
constexpr bool FoundNamesFit(std::size_t directoryLength, bool endsInSeparator,
                             std::size_t pathLimit) {
  return directoryLength + (endsInSeparator ? 0 : 1) + kNameBufferSize <= pathLimit;
}

}  // namespace tidewell::platform
