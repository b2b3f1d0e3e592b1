#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/find_record.h"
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

// Every entry a search yields, in order.
inline std::vector<Found> SearchAll(System& system, const std::string& pattern,
                                    std::uint16_t mask) {
  std::vector<Found> found;
  for (std::int16_t result = system.FindFirst(pattern.c_str(), mask); result == kFound;
       result = system.FindNext()) {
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

// The failure code a call raises, or 0 when it raises none.
template <typename Call>
FailureCode RaisedCode(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

// Dates a file by name as the stamp query does (open, date and time words, close); false
// when it cannot be opened.
inline bool DateByName(System& system, const std::string& name) {
  const FileHandle handle = system.OpenForReading(name.c_str(), kOpenReadDenyNone);
  if (handle == kNoHandle) return false;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system.GetFileDateTime(handle, time, date);
  system.Close(handle);
  return true;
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
