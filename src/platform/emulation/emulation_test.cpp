// The emulation's own rules, over the in-memory host: how a search continues from its own
// record, the handle table, when the status the search took stands in for an open, and
// the notes of which file each name was dated as.
#include "platform/emulation/emulation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/fake/fake_host.h"
#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

class EmulationTest : public ::testing::Test {
 protected:
  FakeHost host_;
  Emulation system_{host_};
};

TEST_F(EmulationTest, FindNextContinuesOnlyTheLiveSearchFromItsOwnRecord) {
  for (const char* name : {"X.1", "X.2", "X.3"}) host_.AddFile(name, 1990, 1, 1);
  std::array<std::uint8_t, kTransferRecordSize> mine{};
  std::array<std::uint8_t, kTransferRecordSize> other{};
  system_.SetTransferRecord(mine.data());
  ASSERT_EQ(CodeOf(system_.FindFirst("X.*", 0)), kFound);
  EXPECT_EQ(system_.GetTransferRecord(), mine.data());
  EXPECT_EQ(FoundIn(mine.data()).name, "X.1");

  system_.SetTransferRecord(other.data());
  EXPECT_EQ(CodeOf(system_.FindNext()), kNoMoreFiles);  // a record that holds no search

  system_.SetTransferRecord(mine.data());
  ASSERT_EQ(CodeOf(system_.FindNext()), kFound);
  EXPECT_EQ(FoundIn(mine.data()).name, "X.2");

  // A new search leaves the old one's record with nothing to continue.
  const std::array<std::uint8_t, kTransferRecordSize> oldSearch = mine;
  system_.SetTransferRecord(other.data());
  ASSERT_EQ(CodeOf(system_.FindFirst("X.*", 0)), kFound);
  mine = oldSearch;
  system_.SetTransferRecord(mine.data());
  EXPECT_EQ(CodeOf(system_.FindNext()), kNoMoreFiles);
}

TEST_F(EmulationTest, RecordLayoutAndAttributeQualification) {
  host_.AddEntry(FakeEntry{"A.1", kAttrArchive | kAttrReadOnly, 0x73FD, 0x00A8, 65536 + 10});
  host_.AddEntry(FakeEntry{"B.1", kAttrHidden, 0, 0, 0});
  host_.AddEntry(FakeEntry{"C.1", kAttrSystem, 0, 0, 0});
  host_.AddEntry(FakeEntry{"D.1", kAttrVolumeLabel, 0, 0, 0});
  host_.AddEntry(FakeEntry{"E.1", kAttrDirectory, 0, 0, 0});
  ASSERT_EQ(CodeOf(system_.FindFirst("A.1", 0)), kFound);
  const std::uint8_t* record = system_.GetTransferRecord();
  EXPECT_EQ(record[find_record::kAttributeOffset], 0x21);
  EXPECT_EQ(GetWord(record + find_record::kTimeOffset), 0x73FD);
  EXPECT_EQ(GetWord(record + find_record::kDateOffset), 0x00A8);
  EXPECT_EQ(GetDword(record + find_record::kSizeOffset), 65536u + 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + find_record::kNameOffset)), "A.1");
  EXPECT_EQ(record[find_record::kNameOffset + 3], 0);  // NUL-terminated

  // Hidden, system and directory entries only when the mask asks; volume labels only then.
  EXPECT_EQ(AttributesByName(system_, "*.1", 0).size(), 1u);
  EXPECT_EQ(AttributesByName(system_, "*.1", kAttrHidden | kAttrSystem | kAttrDirectory).size(),
            4u);
  EXPECT_EQ(AttributesByName(system_, "*.1", kAttrVolumeLabel).size(), 2u);
}

TEST_F(EmulationTest, HandlesAreTwentyAndReleasedByClose) {
  host_.AddFile("A.1", 1990, 1, 1);
  std::array<FileHandle, Emulation::kHandleSlots> handles{};
  for (FileHandle& handle : handles) {
    handle = Open(system_, "A.1");
    ASSERT_NE(handle, kNoHandle);
  }
  EXPECT_EQ(Open(system_, "A.1"), kNoHandle);  // no slot left
  system_.Close(handles[7]);
  const FileHandle again = Open(system_, "A.1");
  EXPECT_EQ(again, handles[7]);
  for (const FileHandle handle : handles) system_.Close(handle);
  // A handle that is not open reports nothing.
  std::uint16_t time = 1, date = 2;
  EXPECT_TRUE(system_.GetFileDateTime(handles[0], time, date).ok());
  EXPECT_EQ(time, 1);
  EXPECT_EQ(date, 2);
  EXPECT_EQ(DateByName(system_, "A.1"), DateWord(1990, 1, 1));
}

// The date of the entry just found comes from the status the search took; any other name,
// or the same name after a further request, is asked of the host afresh.
TEST_F(EmulationTest, StatusOfTheEntryJustFoundStandsInOnlyForItsOwnNextOpen) {
  host_.AddFile("A.1", 2001, 1, 1);
  host_.AddFile("B.1", 2002, 2, 2);
  const auto statusQueries = [&] { return host_.calls[FakeCall::kLookUp]; };

  ASSERT_EQ(CodeOf(system_.FindFirst("A.1", 0)), kFound);
  host_.EntryNamed("A.1")->date = DateWord(2003, 3, 3);
  EXPECT_EQ(DateByName(system_, "A.1"), DateWord(2001, 1, 1));  // as the search saw it
  EXPECT_EQ(statusQueries(), 0);
  EXPECT_EQ(DateByName(system_, "A.1"), DateWord(2003, 3, 3));  // a second open asks afresh
  EXPECT_EQ(statusQueries(), 1);

  ASSERT_EQ(CodeOf(system_.FindFirst("A.1", 0)), kFound);
  EXPECT_EQ(DateByName(system_, "B.1"), DateWord(2002, 2, 2));  // another name
  host_.EntryNamed("A.1")->date = DateWord(2004, 4, 4);
  EXPECT_EQ(DateByName(system_, "A.1"), DateWord(2004, 4, 4));  // B.1's open came between
  EXPECT_EQ(statusQueries(), 3);

  ASSERT_EQ(CodeOf(system_.FindFirst("A.1", 0)), kFound);
  EXPECT_EQ(CodeOf(system_.FindNext()), kNoMoreFiles);
  EXPECT_EQ(DateByName(system_, "A.1"), DateWord(2004, 4, 4));  // after a further step
  EXPECT_EQ(statusQueries(), 4);
}

// Every dated name is noted until it is deleted, in a table that grows as needed.
TEST_F(EmulationTest, NotesOfManyDatedNamesEachCheckTheirOwnFile) {
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) host_.AddFile("N" + std::to_string(i) + ".1", 1990, 1, 1);
  ASSERT_EQ(CodeOf(system_.FindFirst("*.*", 0)), kFound);
  for (int i = 0; i < kCount; ++i) {
    ASSERT_NE(DateByName(system_, "N" + std::to_string(i) + ".1"), -1) << i;
  }
  // Every third file is rewritten: those stay, the others go.
  for (int i = 0; i < kCount; i += 3) {
    host_.EntryNamed("N" + std::to_string(i) + ".1")->date = DateWord(1991, 1, 1);
  }
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "N" + std::to_string(i) + ".1";
    EXPECT_EQ(system_.RemoveFile(name).code(), i % 3 == 0 ? codes::kFileNotFound : codes::kNone)
        << name;
  }
  EXPECT_EQ(host_.Names().size(), static_cast<std::size_t>(kCount / 3));
  // A name deleted and made again stands for no file until dated: it stays, as every name
  // never dated does.
  host_.AddFile("N1.1", 1992, 1, 1);
  EXPECT_EQ(system_.RemoveFile("N1.1").code(), codes::kFileNotFound);
  host_.AddFile("N9.9", 1992, 1, 1);
  EXPECT_EQ(system_.RemoveFile("N9.9").code(), codes::kFileNotFound);
  EXPECT_TRUE(host_.deleted.size() == static_cast<std::size_t>(kCount - kCount / 3));
}

TEST_F(EmulationTest, HostFailuresAreHandedOnAndTheSearchEnds) {
  host_.AddFile("A.1", 1990, 1, 1);
  host_.AddFile("A.2", 1990, 1, 1);
  ASSERT_EQ(CodeOf(system_.FindFirst("A.*", 0)), kFound);
  host_.hook = [](FakeCall call, std::string_view) {
    return call == FakeCall::kNextEntry ? codes::kDiskNotReady : codes::kNone;
  };
  EXPECT_EQ(CodeOf(system_.FindNext()), FailedWith(codes::kDiskNotReady));
  host_.hook = nullptr;
  EXPECT_EQ(CodeOf(system_.FindNext()), kNoMoreFiles);
  host_.hook = [](FakeCall call, std::string_view) {
    return call == FakeCall::kLookUp ? codes::kDeviceIoError : codes::kNone;
  };
  EXPECT_EQ(system_.OpenForReading("A.2", kOpenReadDenyNone).status().code(),
            codes::kDeviceIoError);
}

}  // namespace
}  // namespace tidewell::platform
