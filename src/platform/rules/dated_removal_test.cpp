// The removal of a dated name: what the notes let through, and the look just before the
// deletion, over a system whose entries a test sets.
#include "platform/rules/dated_removal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tidewell::platform {
namespace {

// A system of one directory whose entries the test sets, with failures to give on demand.
class TableSystem final : public DatingSystem {
 public:
  std::map<std::string, EntryNow, std::less<>> entries;
  std::vector<std::string> deleted;
  std::vector<std::string> lookedUp;
  FailureCode lookUpFailure = codes::kNone;
  FailureCode deleteFailure = codes::kNone;
  int justFoundEnded = 0;

  // Dates `name` as the file now there.
  Status Date(const std::string& name) { return NoteDated(name, entries.at(name).identity); }

  std::size_t DirectoryPartLength(std::string_view) const override { return 0; }
  LeadBytes NameLeadBytes() const override { return LeadBytes(); }
  std::uint8_t* GetTransferRecord() override { return nullptr; }
  void SetTransferRecord(std::uint8_t*) override {}
  Result<SearchResult> FindFirst(const char*, std::uint16_t) override { return kNoMatch; }
  Result<SearchResult> FindNext() override { return kNoMoreFiles; }
  Version GetVersion() override { return Version{5, 0}; }
  Result<FileHandle> OpenForReading(const char*, std::uint8_t) override { return kNoHandle; }
  Status GetFileDateTime(FileHandle, std::uint16_t&, std::uint16_t&) override { return Status(); }
  void Close(FileHandle) override {}
  Result<bool> NamesDirectory(std::string_view) override { return false; }
  bool StdoutIsConsole() override { return false; }
  int ConsoleColumns() override { return kDefaultConsoleColumns; }
  Status WriteOutput(std::string_view) override { return Status(); }
  bool StdinIsRedirected() override { return true; }
  void WaitForKey() override {}
  std::string_view ErrorText(SystemError, std::span<char>) const override { return {}; }
  void ApplyRunSettings() override {}
  void RestoreRunSettings() override {}
  Result<DateFields> GetDate() override { return DateFields{2001, 2, 3}; }

 private:
  void BeforeRemoval() override { ++justFoundEnded; }
  Status RemoveDatedEntry(std::string_view name, const FileIdentity& expected,
                          bool remove) override {
    return RemoveIfStill(*this, name, expected, remove);
  }
  friend Status RemoveIfStill<TableSystem>(TableSystem&, std::string_view, const FileIdentity&,
                                           bool);
  Result<bool> LookUpNow(std::string_view name, EntryNow& now) {
    lookedUp.emplace_back(name);
    if (lookUpFailure != codes::kNone) return Status::Failed(lookUpFailure);
    const auto found = entries.find(name);
    if (found == entries.end()) return false;
    now = found->second;
    return true;
  }
  Status DeleteNow(std::string_view name) {
    if (deleteFailure != codes::kNone) return Status::Failed(deleteFailure);
    entries.erase(entries.find(name));
    deleted.emplace_back(name);
    return Status();
  }
};

// An identity that differs from every other one the test makes with another `n`.
FileIdentity IdentityNumber(int n) {
  FileIdentity identity;
#if defined(TIDEWELL_DOS) || defined(TIDEWELL_DOS_SERVICES)
  identity.size = static_cast<std::uint32_t>(n);
#else
  identity.file = static_cast<std::uint64_t>(n);
#endif
  return identity;
}

// What happens to an entry between its dating and its removal.
enum class Between {
  kNothing,
  kNeverDated,
  kDatedAgainSame,      // dated twice as the same file
  kDatedAgainReplaced,  // replaced, then dated again as the new file
  kReplaced,            // another file moved over it
  kMadeReadOnly,
  kReplacedByReadOnly,
  kGone,
};

TEST(DatedRemovalTest, RemovesOnlyTheOneFileANameWasDatedAs) {
  struct Case {
    const char* what;
    std::uint8_t attributes;
    Between between;
    FailureCode code;
    bool gone;
  };
  const Case cases[] = {
      {"unchanged", kAttrArchive, Between::kNothing, codes::kNone, true},
      {"never dated", kAttrArchive, Between::kNeverDated, codes::kFileNotFound, false},
      {"dated twice, one file", kAttrArchive, Between::kDatedAgainSame, codes::kNone, true},
      {"dated as two files", kAttrArchive, Between::kDatedAgainReplaced, codes::kFileNotFound,
       false},
      {"replaced", kAttrArchive, Between::kReplaced, codes::kFileNotFound, false},
      {"made read-only", kAttrArchive, Between::kMadeReadOnly, codes::kPathFileAccessError, false},
      {"replaced by a read-only one", kAttrArchive, Between::kReplacedByReadOnly,
       codes::kPathFileAccessError, false},
      {"read-only when dated", kAttrReadOnly, Between::kNothing, codes::kPathFileAccessError,
       false},
      {"a directory", kAttrDirectory, Between::kNothing, codes::kPathFileAccessError, false},
      {"a system entry", kAttrSystem, Between::kNothing, codes::kPathFileAccessError, false},
      {"hidden", kAttrHidden, Between::kNothing, codes::kNone, true},
      {"gone", kAttrArchive, Between::kGone, codes::kFileNotFound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableSystem system;
    const std::string name = "NODELIST.123";
    system.entries[name] = EntryNow{c.attributes, IdentityNumber(1)};
    system.entries["NODELIST.124"] = EntryNow{kAttrArchive, IdentityNumber(9)};
    if (c.between != Between::kNeverDated) {
      ASSERT_TRUE(system.Date(name).ok());
    }
    ASSERT_TRUE(system.Date("NODELIST.124").ok());
    EntryNow& entry = system.entries[name];
    switch (c.between) {
      case Between::kDatedAgainSame:
        ASSERT_TRUE(system.Date(name).ok());
        break;
      case Between::kDatedAgainReplaced:
        entry.identity = IdentityNumber(2);
        ASSERT_TRUE(system.Date(name).ok());
        break;
      case Between::kReplaced:
        entry.identity = IdentityNumber(2);
        break;
      case Between::kMadeReadOnly:
        entry.attributes |= kAttrReadOnly;
        break;
      case Between::kReplacedByReadOnly:
        entry = EntryNow{kAttrReadOnly | kAttrArchive, IdentityNumber(2)};
        break;
      case Between::kGone:
        system.entries.erase(name);
        break;
      default:
        break;
    }
    const bool there = system.entries.contains(name);
    // The check foresees what the removal gives, and changes nothing.
    EXPECT_EQ(system.CheckRemoval(name).code(), c.code);
    EXPECT_EQ(system.entries.contains(name), there);
    EXPECT_EQ(system.RemoveFile(name).code(), c.code);
    EXPECT_EQ(!system.entries.contains(name), c.gone);
    EXPECT_EQ(system.justFoundEnded, 2);
    // The other name dated is untouched, and still goes.
    EXPECT_TRUE(system.RemoveFile("NODELIST.124").ok());
    EXPECT_EQ(system.deleted.back(), "NODELIST.124");
  }
}

TEST(DatedRemovalTest, ANameDeletedIsForgottenUntilDatedAgain) {
  TableSystem system;
  system.entries["NODELIST.123"] = EntryNow{kAttrArchive, IdentityNumber(1)};
  ASSERT_TRUE(system.Date("NODELIST.123").ok());
  ASSERT_TRUE(system.RemoveFile("NODELIST.123").ok());
  // A new file under the name that went stands for nothing until it is dated.
  system.entries["NODELIST.123"] = EntryNow{kAttrArchive, IdentityNumber(1)};
  EXPECT_EQ(system.RemoveFile("NODELIST.123").code(), codes::kFileNotFound);
  ASSERT_TRUE(system.Date("NODELIST.123").ok());
  EXPECT_TRUE(system.RemoveFile("NODELIST.123").ok());
  EXPECT_EQ(system.deleted, (std::vector<std::string>{"NODELIST.123", "NODELIST.123"}));
}

TEST(DatedRemovalTest, NamesOutsideTheFormAreRefusedBeforeAnyLook) {
  TableSystem system;
  for (const char* name : {"NODELIST.1234", "sub\\NODELIST.123", "", "NODE LST.1", "*.*"}) {
    EXPECT_EQ(system.CheckRemoval(name).code(), codes::kBadFileName) << name;
    EXPECT_EQ(system.RemoveFile(name).code(), codes::kBadFileName) << name;
  }
  EXPECT_TRUE(system.lookedUp.empty());
}

// A failed look or deletion hands its failure on and keeps the note, so that the name
// still stands for its file.
TEST(DatedRemovalTest, AFailedLookOrDeletionKeepsTheNote) {
  struct Case {
    FailureCode lookUp;
    FailureCode deletion;
    FailureCode check;  // what CheckRemoval gives
  };
  const Case cases[] = {
      {codes::kDiskNotReady, codes::kNone, codes::kDiskNotReady},
      {codes::kNone, codes::kPathFileAccessError, codes::kNone},
      {codes::kNone, codes::kDeviceIoError, codes::kNone},
  };
  for (const Case& c : cases) {
    TableSystem system;
    system.entries["NODELIST.123"] = EntryNow{kAttrArchive, IdentityNumber(1)};
    ASSERT_TRUE(system.Date("NODELIST.123").ok());
    system.lookUpFailure = c.lookUp;
    system.deleteFailure = c.deletion;
    EXPECT_EQ(system.CheckRemoval("NODELIST.123").code(), c.check);
    const FailureCode failure = c.lookUp != codes::kNone ? c.lookUp : c.deletion;
    EXPECT_EQ(system.RemoveFile("NODELIST.123").code(), failure);
    EXPECT_TRUE(system.entries.contains("NODELIST.123"));
    system.lookUpFailure = codes::kNone;
    system.deleteFailure = codes::kNone;
    EXPECT_TRUE(system.RemoveFile("NODELIST.123").ok()) << failure;
    EXPECT_FALSE(system.entries.contains("NODELIST.123"));
  }
}

}  // namespace
}  // namespace tidewell::platform
