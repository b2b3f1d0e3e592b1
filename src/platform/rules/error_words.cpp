#include "platform/rules/error_words.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace tidewell::platform {

namespace {

// The words of DOS's error codes 1 to 39, by code. An INT 24h code n reports the fault
// that DOS error 19 + n names (0, write protection, is error 19).
constexpr std::array<std::string_view, 40> kDosErrors = {
    "",                                 // 0: no error
    "invalid function",                 // 1
    "file not found",                   // 2
    "path not found",                   // 3
    "too many open files",              // 4
    "access denied",                    // 5
    "invalid handle",                   // 6
    "memory control blocks destroyed",  // 7
    "insufficient memory",              // 8
    "invalid memory block address",     // 9
    "invalid environment",              // 10
    "invalid format",                   // 11
    "invalid access code",              // 12
    "invalid data",                     // 13
    "",                                 // 14: not used
    "invalid drive",                    // 15
    "the current directory",            // 16
    "not the same device",              // 17
    "no more files",                    // 18
    "disk write-protected",             // 19
    "unknown unit",                     // 20
    "drive not ready",                  // 21
    "unknown command",                  // 22
    "data error (CRC)",                 // 23
    "bad request structure length",     // 24
    "seek error",                       // 25
    "unknown media type",               // 26
    "sector not found",                 // 27
    "printer out of paper",             // 28
    "write fault",                      // 29
    "read fault",                       // 30
    "general failure",                  // 31
    "sharing violation",                // 32
    "lock violation",                   // 33
    "invalid disk change",              // 34
    "FCB unavailable",                  // 35
    "sharing buffer overflow",          // 36
    "code page mismatch",               // 37
    "end of input",                     // 38
    "insufficient disk space",          // 39
};

// The DOS error code that INT 24h's code `code` stands for.
constexpr std::uint32_t kInt24Offset = 19;

}  // namespace

std::string_view DosErrorWords(SystemError error) {
  std::uint32_t code = error.value;
  if (error.kind == SystemErrorKind::kInt24) {
    code += kInt24Offset;
  } else if (error.kind != SystemErrorKind::kDosError) {
    return {};
  }
  return code < kDosErrors.size() ? kDosErrors[code] : std::string_view();
}

std::string_view CopyWords(std::string_view words, std::span<char> text) {
  const std::size_t length = words.size() < text.size() ? words.size() : text.size();
  for (std::size_t i = 0; i < length; ++i) text[i] = words[i];
  return std::string_view(text.data(), length);
}

std::string_view NumberedErrorWords(SystemError error, std::span<char> text) {
  std::array<char, 32> words{};
  constexpr std::string_view kLead = "system error ";
  std::size_t length = CopyWords(kLead, words).size();
  const char* end =
      std::to_chars(words.data() + length, words.data() + words.size(), error.value).ptr;
  length = static_cast<std::size_t>(end - words.data());
  return CopyWords(std::string_view(words.data(), length), text);
}

}  // namespace tidewell::platform
