#include "platform/fake_system.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/find_record.h"
#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

// Every name a search yields, in order.
std::vector<std::string> SearchAll(System& system, const char* pattern, std::uint16_t mask = 0) {
  std::vector<std::string> names;
  for (const Found& found : testing::SearchAll(system, pattern, mask)) names.push_back(found.name);
  return names;
}

TEST(FakeSystemTest, SearchYieldsValidMatchingQualifyingNamesInDirectoryOrder) {
  FakeSystem system;
  system.AddFile("NODELIST.130", 2024, 5, 8);
  system.AddFile("nodelist.123", 2024, 5, 1);
  system.AddFile("NODELIST.1234", 2024, 5, 1);
  system.AddFile("NODELIST.DIR", 2024, 5, 1, kAttrDirectory);
  system.AddFile("NODELIST.125", 2024, 5, 1, kAttrHidden);
  system.AddFile("NODELIST.124", 2024, 5, 1, kAttrReadOnly | kAttrArchive);
  system.AddFile("OTHER.123", 2024, 5, 1);
  system.AddFile("NODELIST", 2024, 5, 1);

  EXPECT_EQ(SearchAll(system, "NODELIST.*"),
            (std::vector<std::string>{"NODELIST.130", "nodelist.123", "NODELIST.124", "NODELIST"}));
  EXPECT_EQ(SearchAll(system, "NODELIST.*", kAttrDirectory | kAttrHidden),
            (std::vector<std::string>{"NODELIST.130", "nodelist.123", "NODELIST.DIR",
                                      "NODELIST.125", "NODELIST.124", "NODELIST"}));
}

TEST(FakeSystemTest, RecordCarriesTheEntryFieldsWithTheDateAtNoon) {
  FakeSystem system;
  system.AddEntry(FakeEntry{"BIG.DAT", kAttrArchive | kAttrReadOnly, 0x1234, 0x5678, 70000});
  system.AddFile("NODELIST.130", 2024, 5, 8);
  const std::uint8_t* record = system.GetTransferRecord();

  ASSERT_EQ(system.FindFirst("BIG.DAT", 0), kFound);
  EXPECT_EQ(record[find_record::kAttributeOffset], kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(GetWord(record + find_record::kTimeOffset), 0x1234);
  EXPECT_EQ(GetWord(record + find_record::kDateOffset), 0x5678);
  EXPECT_EQ(GetDword(record + find_record::kSizeOffset), 70000u);

  ASSERT_EQ(system.FindFirst("NODELIST.*", 0), kFound);
  EXPECT_EQ(GetWord(record + find_record::kTimeOffset), 12 << 11);
  EXPECT_EQ(GetWord(record + find_record::kDateOffset), (44 << 9) | (5 << 5) | 8);
}

TEST(FakeSystemTest, ResultCodesForMissingDirectoryNothingFoundAndEnd) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 2024, 5, 1, kAttrArchive, "issues");
  EXPECT_EQ(system.FindFirst("nowhere/NODELIST.*", 0), kPathNotFound);
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);
  EXPECT_EQ(system.FindFirst("NODELIST.*", 0), kFileNotFound);  // the current directory
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);
  EXPECT_EQ(system.FindFirst("issues/NODELIST.*", 0), kFound);
  EXPECT_EQ(system.SearchDirectory(), "issues");
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);
}

TEST(FakeSystemTest, FindNextContinuesFromTheCurrentRecord) {
  FakeSystem system;
  for (const char* name : {"NODELIST.001", "NODELIST.002", "NODELIST.003"}) {
    system.AddFile(name, 2024, 5, 1);
  }
  std::array<std::uint8_t, kTransferRecordSize> first{};
  std::array<std::uint8_t, kTransferRecordSize> other{};
  system.SetTransferRecord(first.data());
  ASSERT_EQ(system.FindFirst("NODELIST.*", 0), kFound);
  const std::array<std::uint8_t, kTransferRecordSize> afterFirst = first;
  ASSERT_EQ(system.FindNext(), kFound);
  EXPECT_EQ(FoundIn(first.data()).name, "NODELIST.002");

  // A record that holds no search continues nothing.
  system.SetTransferRecord(other.data());
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);

  // A copy of an earlier state of the record continues from there.
  other = afterFirst;
  ASSERT_EQ(system.FindNext(), kFound);
  EXPECT_EQ(FoundIn(other.data()).name, "NODELIST.002");

  system.SetTransferRecord(first.data());
  ASSERT_EQ(system.FindNext(), kFound);
  EXPECT_EQ(FoundIn(first.data()).name, "NODELIST.003");

  // A new search makes the records of the old one stale.
  ASSERT_EQ(system.FindFirst("NODELIST.*", 0), kFound);
  system.SetTransferRecord(other.data());
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);
}

TEST(FakeSystemTest, HookSeesEveryServiceAndCanRaiseOrChangeEntries) {
  FakeSystem system;
  system.AddFile("NODELIST.001", 2024, 5, 1, kAttrArchive, "dir");
  system.AddFile("NODELIST.002", 2024, 5, 2, kAttrArchive, "dir");
  std::vector<std::string> seen;
  system.hook = [&](FakeCall call, std::string_view argument) {
    seen.push_back(std::to_string(static_cast<int>(call)) + ":" + std::string(argument));
    if (call == FakeCall::kFindNext) system.RemoveEntry("NODELIST.002", "dir");
    if (call == FakeCall::kDelete && argument == "NODELIST.001") RaiseFailure(codes::kDiskNotReady);
  };

  ASSERT_EQ(system.FindFirst("dir/NODELIST.*", 0), kFound);
  EXPECT_EQ(system.FindNext(), kNoMoreFiles);  // the hook removed the second entry first
  const FileHandle handle = system.OpenForReading("NODELIST.001", kOpenReadDenyNone);
  ASSERT_NE(handle, kNoHandle);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system.GetFileDateTime(handle, time, date);
  system.Close(handle);
  system.WriteOutput("ab\r\n");
  system.WaitForKey();
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.001"); }), codes::kDiskNotReady);

  EXPECT_EQ(seen,
            (std::vector<std::string>{"0:dir/NODELIST.*", "1:dir/NODELIST.*", "2:NODELIST.001",
                                      "3:", "4:", "6:ab\r\n", "7:", "5:NODELIST.001"}));
  EXPECT_EQ(system.Names("dir"), std::vector<std::string>{"NODELIST.001"});  // not deleted
  EXPECT_TRUE(system.deleted.empty());
  EXPECT_EQ(system.calls[FakeCall::kDelete], 1);
  EXPECT_EQ(system.output, "ab\r\n");
  EXPECT_EQ(system.keyWaits, 1);
}

TEST(FakeSystemTest, OpenResolvesInTheSearchedDirectoryAndCountsHandles) {
  FakeSystem system;
  system.AddFile("A.1", 2024, 5, 1);
  system.AddFile("A.1", 2023, 1, 2, kAttrArchive, "sub");
  FakeEntry locked{"LOCKED.1"};
  locked.openable = false;
  system.AddEntry(locked, "sub");
  system.AddFile("SUBDIR", 2024, 5, 1, kAttrDirectory, "sub");

  ASSERT_EQ(system.FindFirst("sub/*.*", kAttrDirectory), kFound);
  const FileHandle handle = system.OpenForReading("A.1", kOpenReadCompat);
  ASSERT_NE(handle, kNoHandle);
  EXPECT_EQ(system.OpenHandles(), 1);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system.GetFileDateTime(handle, time, date);
  EXPECT_EQ(date, (43 << 9) | (1 << 5) | 2);  // the one in sub, not the current directory's
  system.Close(handle);
  EXPECT_EQ(system.OpenHandles(), 0);

  EXPECT_EQ(system.OpenForReading("LOCKED.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system.OpenForReading("SUBDIR", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system.OpenForReading("MISSING.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system.OpenHandles(), 0);
  EXPECT_EQ(system.openModes, (std::vector<std::uint8_t>{kOpenReadCompat, kOpenReadDenyNone,
                                                         kOpenReadDenyNone, kOpenReadDenyNone}));
}

TEST(FakeSystemTest, DeleteRemovesExactlyTheNamedEntryOrRaises) {
  FakeSystem system;
  system.AddFile("NODELIST.123", 2024, 5, 1, kAttrArchive, "dir");
  system.AddFile("nodelist.123", 2024, 5, 1, kAttrArchive, "dir");
  system.AddFile("NODELIST.124", 2024, 5, 1, kAttrReadOnly | kAttrArchive, "dir");
  system.AddFile("NODELIST.DIR", 2024, 5, 1, kAttrDirectory, "dir");
  system.AddFile("NODELIST.125", 2024, 5, 1);  // in the current directory only
  ASSERT_EQ(system.FindFirst("dir/NODELIST.*", 0), kFound);

  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.124"); }), codes::kPathFileAccessError);
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.DIR"); }), codes::kPathFileAccessError);
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.125"); }), codes::kFileNotFound);
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.1234"); }), codes::kBadFileName);
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("dir/NODELIST.123"); }), codes::kBadFileName);
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.123"); }), 0);
  EXPECT_EQ(RaisedCode([&] { system.DeleteFile("NODELIST.123"); }), codes::kFileNotFound);

  EXPECT_EQ(system.deleted, std::vector<std::string>{"NODELIST.123"});
  EXPECT_EQ(system.Names("dir"),
            (std::vector<std::string>{"nodelist.123", "NODELIST.124", "NODELIST.DIR"}));
  EXPECT_EQ(system.Names(), std::vector<std::string>{"NODELIST.125"});
}

}  // namespace
}  // namespace tidewell::platform
