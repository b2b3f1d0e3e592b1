#pragma once

#include <cstdint>

// Which file a directory entry is, as precisely as each kind of system can tell: what the
// run notes of every file it dates, so that a deletion takes only the file that was dated.
namespace tidewell::platform {

// What a host tells: the volume (device), the file's number on it, and its exact last-write
// time in the host's own units.
struct HostFileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::int64_t lastWrite = 0;

  bool operator==(const HostFileIdentity&) const = default;
};

// What MS-DOS tells: no file number through its services, only the directory entry, so a
// file is its attributes, size and date and time words. A file replaced by another with
// all four the same cannot be told apart. Packed, as the notes hold one for every name
// dated in conventional memory.
struct [[gnu::packed]] DosFileIdentity {
  std::uint32_t size = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint8_t attributes = 0;

  bool operator==(const DosFileIdentity&) const = default;
};
static_assert(sizeof(DosFileIdentity) == 9, "one is noted for every name dated: kept compact");

// The identity of the system built for (MS-DOS's also where its services are built to run
// over a stand-in, TIDEWELL_DOS_SERVICES).
#if defined(TIDEWELL_DOS) || defined(TIDEWELL_DOS_SERVICES)
using FileIdentity = DosFileIdentity;
#else
using FileIdentity = HostFileIdentity;
#endif

}  // namespace tidewell::platform
