// DosSystem over the stand-in of DOS's interrupts: how the failures DOS reports come back.
// The contract suite covers the services themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos/dos_system.h"
#include "platform/fake/fake_dos.h"
#include "platform/system_test_support.h"

namespace tidewell::platform::testing {
namespace {

// A device's fault is a critical error that the handler answered: the table's code, with
// the INT 24h code carried, and DOS's critical-error state ended by a call of 19h. A
// refusal is DOS's error code turned into the failure the service gives.
TEST(FakeDosTest, FailuresComeBackAsTheTablesCodesWithDosOwnCode) {
  struct Case {
    const char* what;
    FakeCall call;
    FailureCode hooked;
    FailureCode expected;
    SystemErrorKind kind;
    std::uint32_t systemCode;
  };
  const Case cases[] = {
      {"search, drive not ready", FakeCall::kOpenDirectory, codes::kDiskNotReady,
       codes::kDiskNotReady, SystemErrorKind::kInt24, 0x02},
      {"search step, medium changed", FakeCall::kNextEntry, codes::kDiskMediaError,
       codes::kDiskMediaError, SystemErrorKind::kInt24, 0x07},
      {"open, general failure", FakeCall::kLookUp, codes::kDeviceIoError, codes::kDeviceIoError,
       SystemErrorKind::kInt24, 0x0C},
      {"deletion, write-protected", FakeCall::kRemove, codes::kPermissionDenied,
       codes::kPermissionDenied, SystemErrorKind::kInt24, 0x00},
      {"deletion, access denied", FakeCall::kRemove, codes::kPathFileAccessError,
       codes::kPathFileAccessError, SystemErrorKind::kDosError, 5},
      {"deletion, no such file", FakeCall::kRemove, codes::kFileNotFound, codes::kFileNotFound,
       SystemErrorKind::kDosError, 2},
      {"write to a file, write fault", FakeCall::kWrite, codes::kDeviceFault, codes::kDeviceFault,
       SystemErrorKind::kInt24, 0x0A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.AddFile("NODELIST.123", 2001, 2, 3);
    host.AddFile("NODELIST.124", 2001, 2, 4);
    FakeDos dos(host);
    DosSystem system;
    host.hook = [&](FakeCall call, std::string_view) {
      return call == c.call ? c.hooked : codes::kNone;
    };
    Status status;
    switch (c.call) {
      case FakeCall::kOpenDirectory:
        status = system.FindFirst("NODELIST.*", 0).status();
        break;
      case FakeCall::kNextEntry:
        ASSERT_EQ(CodeOf(system.FindFirst("NODELIST.*", 0)), kFound);
        status = system.FindNext().status();
        break;
      case FakeCall::kLookUp:
        status = system.OpenForReading("NODELIST.124", kOpenReadDenyNone).status();
        break;
      case FakeCall::kRemove: {
        host.hook = nullptr;
        ASSERT_NE(DateByName(system, "NODELIST.123"), -1);
        host.hook = [&](FakeCall call, std::string_view) {
          return call == c.call ? c.hooked : codes::kNone;
        };
        status = system.RemoveFile("NODELIST.123");
        break;
      }
      default:
        status = system.WriteOutput("NODELIST.124 saved.\r\n");
        break;
    }
    EXPECT_EQ(status.code(), c.expected);
    EXPECT_EQ(status.cause().kind, c.kind);
    EXPECT_EQ(status.cause().value, c.systemCode);
    EXPECT_EQ(dos.calls[0x19], c.kind == SystemErrorKind::kInt24 ? 1 : 0);
    EXPECT_EQ(host.Names().size(), 2u);  // nothing deleted
  }
}

}  // namespace
}  // namespace tidewell::platform::testing
