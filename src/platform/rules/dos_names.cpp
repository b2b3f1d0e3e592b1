#include "platform/rules/dos_names.h"

#include <array>
#include <cstddef>

#include "platform/rules/path_syntax.h"

namespace tidewell::platform {

namespace {

// Whether `c` may stand in an 8.3 name: no control character (DEL included), no blank,
// none of the separator and wildcard characters; bytes from 128 up are allowed.
bool IsNameCharacter(unsigned char c) {
  if (c < 32 || c == 127) return false;
  switch (c) {
    case ' ':
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|':
      return false;
    default:
      return true;
  }
}

// A name or pattern split at its first "." (one that is a character of its own).
struct Parts {
  std::string_view name;
  std::string_view extension;
  bool dotted = false;  // whether it has the "."
};

Parts Split(std::string_view text, const LeadBytes& lead) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = lead.CharacterLength(text, at);
    if (length == 1 && text[at] == '.') return Parts{text.substr(0, at), text.substr(at + 1), true};
    at += length;
  }
  return Parts{text, std::string_view(), false};
}

// Whether every character of `part` may stand in a name, or is one of the wildcards when
// `wildcards` is set; a two-byte character may stand in any name.
bool HasOnlyNameCharacters(std::string_view part, const LeadBytes& lead, bool wildcards) {
  for (std::size_t at = 0; at < part.size();) {
    const std::size_t length = lead.CharacterLength(part, at);
    const char c = part[at];
    if (length == 1 && !(wildcards && (c == '?' || c == '*')) &&
        !IsNameCharacter(static_cast<unsigned char>(c))) {
      return false;
    }
    at += length;
  }
  return true;
}

// Whether every character of `part` may stand in a name and its length is 1 to `limit`.
bool IsValidPart(std::string_view part, std::size_t limit, const LeadBytes& lead) {
  return !part.empty() && part.size() <= limit && HasOnlyNameCharacters(part, lead, false);
}

// An 8-plus-3 form: the name part and the extension part, each padded with blanks, and
// which of its positions hold the second byte of a two-byte character.
struct PaddedName {
  std::array<char, kNamePartLength + kExtensionLength> bytes{};
  std::array<bool, kNamePartLength + kExtensionLength> second{};
};

// Writes `part` into `padded` from position `at` on (`width` positions): blank padded, cut
// at `width`, and when `expandStar` is set a "*" turns itself and the rest of the part
// into "?".
void PadPart(std::string_view part, PaddedName& padded, std::size_t at, std::size_t width,
             bool expandStar, const LeadBytes& lead) {
  std::size_t i = 0;
  bool star = false;
  while (i < width && i < part.size()) {
    const std::size_t length = lead.CharacterLength(part, i);
    star = expandStar && length == 1 && part[i] == '*';
    if (star) break;
    for (std::size_t k = 0; k < length && i + k < width; ++k) {
      padded.bytes[at + i + k] = part[i + k];
      padded.second[at + i + k] = k == 1;
    }
    i += length;
  }
  for (; i < width; ++i) padded.bytes[at + i] = star ? '?' : ' ';
}

// Brings `text` into 8-plus-3 form; name and extension split at the first ".", and a text
// without "." has a blank extension.
PaddedName ToPaddedForm(std::string_view text, bool expandStar, const LeadBytes& lead) {
  PaddedName padded;
  const Parts parts = Split(text, lead);
  PadPart(parts.name, padded, 0, kNamePartLength, expandStar, lead);
  PadPart(parts.extension, padded, kNamePartLength, kExtensionLength, expandStar, lead);
  return padded;
}

}  // namespace

bool IsValidDosName(std::string_view name, const LeadBytes& lead) {
  const Parts parts = Split(name, lead);
  if (!parts.dotted) return IsValidPart(parts.name, kNamePartLength, lead);
  return IsValidPart(parts.name, kNamePartLength, lead) &&
         IsValidPart(parts.extension, kExtensionLength, lead);
}

bool PatternCanMatch(std::string_view component, const LeadBytes& lead) {
  const Parts parts = Split(component, lead);
  return parts.name.size() <= kNamePartLength && parts.extension.size() <= kExtensionLength &&
         HasOnlyNameCharacters(parts.name, lead, true) &&
         HasOnlyNameCharacters(parts.extension, lead, true);
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name, const LeadBytes& lead) {
  pattern.remove_prefix(SlashDirectoryPartLength(pattern, lead));
  if (!PatternCanMatch(pattern, lead)) return false;
  const PaddedName wanted = ToPaddedForm(pattern, true, lead);
  const PaddedName given = ToPaddedForm(name, false, lead);
  for (std::size_t i = 0; i < wanted.bytes.size(); ++i) {
    const bool second = wanted.second[i];
    if (!second && wanted.bytes[i] == '?') continue;
    if (second != given.second[i]) return false;
    // Only a byte of its own is a letter whose case is ignored.
    const char want = second ? wanted.bytes[i] : UpperAscii(wanted.bytes[i]);
    const char have = second ? given.bytes[i] : UpperAscii(given.bytes[i]);
    if (want != have) return false;
  }
  return true;
}

}  // namespace tidewell::platform
