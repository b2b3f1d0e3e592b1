#pragma once

#include <string>

#include "driver/run.h"

namespace tidewell::driver::testing {

// The banner line and the empty line after it.
inline std::string Banner() { return std::string(kBanner) + "\r\n\r\n"; }

// The report written when nothing matches the base name.
inline std::string NoFiles() { return "\r\n" + std::string(14, ' ') + "** No Files **\r\n\r\n"; }

// The failure report for a code and a mark, between its two empty lines.
inline std::string Report(int code, int mark) {
  return "\r\n" + std::string(15, ' ') + "Unexpected Error  " + std::to_string(code) + "  at  " +
         std::to_string(mark) + " \r\n\r\n";
}

// The line after a failure report that explains it.
inline std::string Explained(const std::string& line) { return line + "\r\n"; }

// The line that reports a kept file.
inline std::string Saved(const std::string& name) { return name + " saved.\r\n"; }

}  // namespace tidewell::driver::testing
