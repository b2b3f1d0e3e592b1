#include "platform/windows/windows_text.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rules/lead_bytes.h"

namespace tidewell::platform {

UINT NameCodePage() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetOEMCP();
}

LeadBytes LeadBytesOf(UINT cp) {
  static_assert(MAX_LEADBYTES == kLeadByteTableSize);
  CPINFO info{};
  if (GetCPInfo(cp, &info) == 0) return LeadBytes();
  LeadByteTable table{};
  std::memcpy(table.data(), info.LeadByte, table.size());
  return LeadBytes::FromTable(table);
}

bool Widen(UINT cp, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  const int length = static_cast<int>(bytes.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int needed = MultiByteToWideChar(cp, flags, bytes.data(), length, nullptr, 0);
  if (needed == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;  // code pages that take no flags
    needed = MultiByteToWideChar(cp, flags, bytes.data(), length, nullptr, 0);
  }
  if (needed <= 0) return false;
  wide.resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(cp, flags, bytes.data(), length, wide.data(), needed) == needed;
}

bool NarrowExact(UINT cp, std::wstring_view wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int needed = WideCharToMultiByte(cp, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    needed = WideCharToMultiByte(cp, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  }
  if (needed <= 0) return false;
  bytes.resize(static_cast<std::size_t>(needed));
  WideCharToMultiByte(cp, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  // A code page that takes no flags may have put a look-alike or its default character in;
  // only the way back tells.
  std::wstring back;
  return Widen(cp, bytes, back) && back == wide;
}

// A character of the command tail that the name code page cannot spell exactly stands in
// the tail as this byte and the four upper-case hexadecimal digits of its UTF-16 unit (or
// units). No name holds the byte, a control character, so a name part with it matches no
// name; a directory part with it turns back into exactly the characters typed. Nothing is
// ever replaced by a look-alike.
constexpr char kUnspelt = '\x01';

std::string NarrowTail(UINT cp, std::wstring_view wide) {
  std::string bytes;
  std::size_t at = 0;
  while (at < wide.size()) {
    const bool pair =
        IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() && IS_LOW_SURROGATE(wide[at + 1]);
    const std::wstring_view character = wide.substr(at, pair ? 2 : 1);
    at += character.size();
    std::string spelt;
    if (character[0] != static_cast<wchar_t>(kUnspelt) && NarrowExact(cp, character, spelt)) {
      bytes += spelt;
      continue;
    }
    for (const wchar_t unit : character) {
      std::array<char, 8> marked{};
      std::snprintf(marked.data(), marked.size(), "%c%04X", kUnspelt, unsigned{unit});
      bytes.append(marked.data(), 5);
    }
  }
  return bytes;
}

bool WidenPath(UINT cp, std::string_view bytes, std::wstring& wide) {
  wide.clear();
  while (true) {
    const std::size_t marker = bytes.find(kUnspelt);
    std::wstring run;
    if (!Widen(cp, bytes.substr(0, marker), run)) return false;
    wide += run;
    if (marker == std::string_view::npos) return true;
    const std::string_view digits = bytes.substr(marker + 1, 4);
    unsigned unit = 0;
    for (const char digit : digits) {
      const char* const hex = "0123456789ABCDEF";
      const char* const found = digit != '\0' ? std::strchr(hex, digit) : nullptr;
      if (found == nullptr) return false;
      unit = unit * 16 + static_cast<unsigned>(found - hex);
    }
    if (digits.size() != 4) return false;
    wide += static_cast<wchar_t>(unit);
    bytes.remove_prefix(marker + 5);
  }
}

bool IsVerbatim(std::wstring_view path) { return path.rfind(L"\\\\?\\", 0) == 0; }

}  // namespace tidewell::platform
