#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "platform/fake/fake_host.h"

namespace tidewell::driver::testing {

// A fake host's hook that makes the first `call` whose argument holds `text` (any argument
// when `text` is empty) fail with `code`, and lets every other call through. `struck`, when
// given, tells afterwards whether it did.
inline std::function<FailureCode(platform::FakeCall, std::string_view)> FailOnce(
    platform::FakeCall call, FailureCode code, std::string_view text = {},
    std::shared_ptr<bool> struck = std::make_shared<bool>(false)) {
  return [=](platform::FakeCall made, std::string_view argument) {
    if (*struck || made != call || argument.find(text) == std::string_view::npos) {
      return codes::kNone;
    }
    *struck = true;
    return code;
  };
}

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
