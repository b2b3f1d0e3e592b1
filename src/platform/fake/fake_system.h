#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/emulation/emulation.h"
#include "platform/fake/fake_host.h"

namespace tidewell::platform {

// The system services emulated over the in-memory host, for the tests of the modules
// above them: the host's entries, output and hook, and a record of what was asked of the
// services themselves.
class FakeSystem : public FakeHost, public Emulation {
 public:
  FakeSystem() : Emulation(static_cast<FakeHost&>(*this)) {}

  Version version{5, 0};                       // what GetVersion reports
  std::vector<std::string> patterns;           // the pattern of every search, in order
  std::vector<std::uint8_t> openModes;         // the mode byte of every open, in order
  FailureCode dateTimeFailure = codes::kNone;  // what every date and time request gives

  // How many handles are open now.
  int OpenHandles() const { return static_cast<int>(open_.size()); }

  Version GetVersion() override { return version; }
  Result<SearchResult> FindFirst(const char* pattern, std::uint16_t attributeMask) override {
    patterns.emplace_back(pattern);
    return Emulation::FindFirst(pattern, attributeMask);
  }
  Result<FileHandle> OpenForReading(const char* name, std::uint8_t mode) override {
    openModes.push_back(mode);
    const Result<FileHandle> handle = Emulation::OpenForReading(name, mode);
    if (handle.ok() && handle.value() != kNoHandle) open_.insert(handle.value());
    return handle;
  }
  Status GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) override {
    if (dateTimeFailure != codes::kNone) return Status::Failed(dateTimeFailure);
    return Emulation::GetFileDateTime(handle, time, date);
  }
  void Close(FileHandle handle) override {
    open_.erase(handle);
    Emulation::Close(handle);
  }

 private:
  std::set<FileHandle> open_;
};

}  // namespace tidewell::platform
