#include "platform/rules/dos_names.h"

#include <array>
#include <cstddef>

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

// Whether every character of `part` may stand in a name and its length is 1 to `limit`.
bool IsValidPart(std::string_view part, std::size_t limit) {
  if (part.empty() || part.size() > limit) return false;
  for (char c : part) {
    if (!IsNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// An 8-plus-3 form: the name part and the extension part, each padded with blanks.
using PaddedName = std::array<char, kNamePartLength + kExtensionLength>;

// Writes `part` into `out` (`width` positions): blank padded, cut at `width`, and when
// `expandStar` is set a "*" turns itself and the rest of the part into "?".
void PadPart(std::string_view part, char* out, std::size_t width, bool expandStar) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    if (expandStar && part[i] == '*') break;
    out[i] = part[i];
  }
  const char fill = (i < width && i < part.size()) ? '?' : ' ';
  for (; i < width; ++i) out[i] = fill;
}

// Brings `text` into 8-plus-3 form; name and extension split at the first ".", and a text
// without "." has a blank extension.
PaddedName ToPaddedForm(std::string_view text, bool expandStar) {
  PaddedName padded{};
  const std::size_t dot = text.find('.');
  const std::string_view name = text.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  PadPart(name, padded.data(), kNamePartLength, expandStar);
  PadPart(extension, padded.data() + kNamePartLength, kExtensionLength, expandStar);
  return padded;
}

}  // namespace

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsValidPart(name, kNamePartLength);
  return IsValidPart(name.substr(0, dot), kNamePartLength) &&
         IsValidPart(name.substr(dot + 1), kExtensionLength);
}

bool PatternCanMatch(std::string_view component) {
  const std::size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  if (name.size() > kNamePartLength || extension.size() > kExtensionLength) return false;
  for (const std::string_view part : {name, extension}) {
    for (const char c : part) {
      if (c != '?' && c != '*' && !IsNameCharacter(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  const std::size_t slash = pattern.rfind('/');
  if (slash != std::string_view::npos) pattern.remove_prefix(slash + 1);
  if (!PatternCanMatch(pattern)) return false;
  const PaddedName wanted = ToPaddedForm(pattern, true);
  const PaddedName given = ToPaddedForm(name, false);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && UpperAscii(wanted[i]) != UpperAscii(given[i])) return false;
  }
  return true;
}

DosStamp PackDosStamp(const std::tm& local) {
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) {
    return DosStamp{PackTime({0, 0, 0}), PackDate({kFirstYear, 1, 1})};
  }
  if (year > kLastYear) {
    return DosStamp{PackTime({23, 59, 58}), PackDate({kLastYear, 12, 31})};
  }
  return DosStamp{PackTime({local.tm_hour, local.tm_min, local.tm_sec}),
                  PackDate({year, local.tm_mon + 1, local.tm_mday})};
}

}  // namespace tidewell::platform
