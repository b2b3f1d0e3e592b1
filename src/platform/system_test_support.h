// Helpers for the tests of the system services: what a search step left in the transfer
// record, whole searches, and results without their Status.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "platform/rules/find_record.h"
#include "platform/system.h"

namespace tidewell::platform::testing {

// One entry as a search step left it in the transfer record.
struct Found {
  std::string name;
  std::uint8_t attributes;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
};

// The entry in a filled transfer record.
inline Found FoundIn(const std::uint8_t* record) {
  return Found{reinterpret_cast<const char*>(record + find_record::kNameOffset),
               record[find_record::kAttributeOffset], GetWord(record + find_record::kTimeOffset),
               GetWord(record + find_record::kDateOffset),
               GetDword(record + find_record::kSizeOffset)};
}

// The lead bytes of code page 932 (81h-9Fh, E0h-FCh). In it ピ is 83 73, ゴ 83 53 (the
// second bytes are "s" and "S") and ソ 83 5C (the second byte is a backslash).
inline constexpr LeadBytes kCodePage932 = LeadBytes::FromTable({0x81, 0x9F, 0xE0, 0xFC, 0, 0});
// ピ, ゴ and ソ as bytes of code page 932.
inline const std::string kPi = "\x83\x73";
inline const std::string kGo = "\x83\x53";
inline const std::string kSo = "\x83\x5C";

// A failed search step as CodeOf gives it: its failure code negated.
constexpr SearchResult FailedWith(FailureCode code) {
  return static_cast<SearchResult>(-static_cast<int>(code));
}

// A search step's result, or FailedWith its failure code when the request failed.
inline SearchResult CodeOf(const Result<SearchResult>& result) {
  return result.ok() ? result.value() : FailedWith(result.status().code());
}

// Prints a search result by its number, as the system gives it.
inline void PrintTo(SearchResult result, std::ostream* out) { *out << static_cast<int>(result); }

// Every entry a search yields, in order.
inline std::vector<Found> SearchAll(System& system, const std::string& pattern,
                                    std::uint16_t mask) {
  std::vector<Found> found;
  for (SearchResult result = CodeOf(system.FindFirst(pattern.c_str(), mask)); result == kFound;
       result = CodeOf(system.FindNext())) {
    found.push_back(FoundIn(system.GetTransferRecord()));
  }
  return found;
}

// The names a search yields with their attribute bytes.
inline std::map<std::string, int> AttributesByName(System& system, const std::string& pattern,
                                                   std::uint16_t mask) {
  std::map<std::string, int> attributes;
  for (const Found& found : SearchAll(system, pattern, mask)) {
    attributes[found.name] = found.attributes;
  }
  return attributes;
}

// The handle an open gave; kNoHandle when it was refused or failed.
inline FileHandle HandleOf(const Result<FileHandle>& handle) {
  return handle.ok() ? handle.value() : kNoHandle;
}

// Opens a file by name, as the stamp query does; kNoHandle when refused or failed.
inline FileHandle Open(System& system, const std::string& name) {
  const Result<FileHandle> handle = system.OpenForReading(name.c_str(), kOpenReadDenyNone);
  return handle.ok() ? handle.value() : kNoHandle;
}

// Dates a file by name as the stamp query does (open, date and time words, close); the
// date word, or -1 when it cannot be opened.
inline int DateByName(System& system, const std::string& name) {
  const FileHandle handle = Open(system, name);
  if (handle == kNoHandle) return -1;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  const Status dated = system.GetFileDateTime(handle, time, date);
  system.Close(handle);
  return dated.ok() ? date : -1;
}

// A date word.
constexpr std::uint16_t DateWord(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// The broken-down local time of the given calendar fields, daylight saving left to mktime.
inline std::tm LocalFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return local;
}

// A point in time given in local time.
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local = LocalFields(year, month, day, hour, minute, second);
  return std::mktime(&local);
}

#ifndef _WIN32
// How many descriptors the process holds.
inline int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}
#endif

}  // namespace tidewell::platform::testing
