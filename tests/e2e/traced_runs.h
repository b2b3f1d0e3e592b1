// Whether this suite is built with a sanitizer, whose runtime in the binary under test
// makes system calls of its own (writes of its reports, descriptors, a symbolizer's pipes):
// a case that counts or fails the program's own calls, or limits its descriptors, cannot
// tell the two apart there.
#pragma once

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TIDEWELL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TIDEWELL_SANITIZED_BUILD 1
#endif
#endif

#ifdef TIDEWELL_SANITIZED_BUILD
#define TIDEWELL_SKIP_WHEN_SANITIZED() \
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own"
#else
#define TIDEWELL_SKIP_WHEN_SANITIZED() static_cast<void>(0)
#endif

// Whether the binary under test reads directories with readdir, which lists through a
// descriptor of its own beside the directory's: built so, or said so by
// TIDEWELL_BINARY_READS_WITH_READDIR when this suite runs against another build's binary.
inline bool BinaryReadsWithReaddir() {
#ifdef TIDEWELL_PORTABLE_DIRECTORY_READ
  return true;
#else
  const char* said = std::getenv("TIDEWELL_BINARY_READS_WITH_READDIR");
  return said != nullptr && *said != '\0' && *said != '0';
#endif
}
