#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/ascii.h"
#include "platform/rules/dos_format.h"
#include "platform/rules/lead_bytes.h"

namespace tidewell::platform {

// The 8.3 rules read a name or pattern in the code page of `lead` (a single-byte one unless
// given), by character: a two-byte character counts two towards a part's length, as the
// system counts it, may stand in any name, and its second byte is never a ".", a wildcard
// or a letter to fold.

// Whether a name is a valid 8.3 name: 1 to 8 characters, then optionally one "." and 1 to
// 3 characters, with none of the characters that such names forbid.
bool IsValidDosName(std::string_view name, const LeadBytes& lead = LeadBytes());

// Whether the last component of a search pattern can match some 8.3 name: a name part of at
// most 8 characters and an extension of at most 3 ("*" and "?" counting one each), made of
// characters that names may hold and the wildcards. Anything else matches no name, rather
// than the names its first characters would: a mistyped base name (NODELIST_OLD, or
// "NODE DIFF") must not reach another series.
bool PatternCanMatch(std::string_view component, const LeadBytes& lead = LeadBytes());

// Whether `name` matches the last component of a search `pattern` the way 8.3 names are
// matched: both brought to 8-plus-3 form, "?" matching any position, case ignored (ASCII).
// A pattern whose name part has more than 8 characters, or whose extension more than 3
// ("*" and "?" counting one each), matches no name. A byte of a two-byte character matches
// only the same byte of a two-byte character, and a byte of its own only a byte of its own.
bool MatchesDosPattern(std::string_view pattern, std::string_view name,
                       const LeadBytes& lead = LeadBytes());

// Upper-cases the letters a to z of `text`, which starts where a character does, in place.
inline void UpperCaseName(std::span<char> text, const LeadBytes& lead = LeadBytes()) {
  const std::string_view view(text.data(), text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = lead.CharacterLength(view, at);
    if (length == 1) text[at] = UpperAscii(text[at]);
    at += length;
  }
}

}  // namespace tidewell::platform
