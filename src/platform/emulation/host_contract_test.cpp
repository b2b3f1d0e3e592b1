// The contract every system keeps, written once and run against each: in the hosted test
// program the emulation over the host of the system built for (a real temporary
// directory) and over the in-memory host, in the MS-DOS layer's test program the native
// MS-DOS services over a stand-in of DOS's interrupts on the in-memory host. Each test
// drives the system services as the program does, so that what it shows is what the run
// would meet. Where hosts differ by design, the kit says so: listing order (a POSIX
// directory's own order, a Windows directory's order by name, the fake's order of
// creation), names that differ only in case, the hidden attribute; where systems do, the
// maker does.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulation/host_kit.h"
#include "platform/rules/dos_names.h"
#include "platform/system_test_support.h"

namespace tidewell::platform::testing {
namespace {

class HostContractTest : public ::testing::TestWithParam<SystemMaker> {
 protected:
  void SetUp() override {
    kit_ = GetParam().makeKit();
    system_ = GetParam().makeSystem(*kit_);
  }
  void TearDown() override {
    system_.reset();
    kit_.reset();
  }

  // The date word of a file made with these traits.
  static std::uint16_t DateOf(const FileTraits& traits) {
    return DateWord(traits.year, traits.month, traits.day);
  }

  std::unique_ptr<HostKit> kit_;
  std::shared_ptr<System> system_;
};

TEST_P(HostContractTest, ListsOnlyValidMatchingNamesWithTheirAttributes) {
  kit_->MakeFile("NODELIST.123");
  kit_->MakeFile("NODELIST.124", {.readOnly = true});
  kit_->MakeFile("nodelist.130");
  kit_->MakeFile("NODELIST");
  kit_->MakeFile("NODELIST.1234");  // no 8.3 name: never looked at, whatever the pattern
  kit_->MakeFile("NODELIST.123.gz");
  kit_->MakeFile("NODE LST.126");
  kit_->MakeFile("OTHER.123");
  kit_->MakeDir("NODELIST.DIR");
  std::map<std::string, int> plain = {
      {"NODELIST", 0x20}, {"NODELIST.123", 0x20}, {"NODELIST.124", 0x21}, {"nodelist.130", 0x20}};
  if (kit_->HasHiddenAttribute()) kit_->MakeFile("NODELIST.125", {.hidden = true});

  EXPECT_EQ(AttributesByName(*system_, kit_->Path("NODELIST.*"), 0), plain);
  std::map<std::string, int> all = plain;
  all["NODELIST.DIR"] = 0x10;
  if (kit_->HasHiddenAttribute()) all["NODELIST.125"] = 0x22;
  EXPECT_EQ(AttributesByName(*system_, kit_->Path("NODELIST.*"), kAttrDirectory | kAttrHidden),
            all);
  // The 8.3 rule matches: "?" also stands for a missing character.
  EXPECT_EQ(AttributesByName(*system_, kit_->Path("NODELIST.12?"), 0),
            (std::map<std::string, int>{{"NODELIST.123", 0x20}, {"NODELIST.124", 0x21}}));
  EXPECT_EQ(AttributesByName(*system_, kit_->Path("NODELIST.???"), 0).size(), 4u);
}

TEST_P(HostContractTest, ListsInTheOrderOfTheDirectoryAcrossManyEntries) {
  // Enough entries that the host reads the directory in several pieces.
  for (int i = 0; i < 1500; ++i) {
    const std::string number = std::to_string(i % 500);
    kit_->MakeFile(i < 500    ? "NODELIST." + number
                   : i < 1000 ? "NODELIST." + number + ".x"
                              : "OTHER." + number);
  }
  std::vector<std::string> expected;
  for (const std::string& name : kit_->ListingOrder()) {
    if (IsValidDosName(name) && MatchesDosPattern("NODELIST.*", name)) expected.push_back(name);
  }
  ASSERT_EQ(expected.size(), 500u);
  std::vector<std::string> names;
  for (const Found& found : SearchAll(*system_, kit_->Path("NODELIST.*"), 0)) {
    names.push_back(found.name);
  }
  EXPECT_EQ(names, expected);
}

TEST_P(HostContractTest, RecordHoldsTheLocalStampClampedAndTheSize) {
  const FileTraits late{
      .year = 1999, .month = 5, .day = 8, .hour = 14, .minute = 31, .second = 59, .size = 70000};
  kit_->MakeFile("A.1", late);
  kit_->MakeFile("B.1", {.year = 1975, .month = 6, .day = 1, .hour = 8});

  ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("A.1").c_str(), 0)), kFound);
  const Found a = FoundIn(system_->GetTransferRecord());
  EXPECT_EQ(a.time, (14 << 11) | (31 << 5) | 29);
  EXPECT_EQ(a.date, DateOf(late));
  EXPECT_EQ(a.size, 70000u);
  // The stamp query of an open handle gives the same words.
  EXPECT_EQ(DateByName(*system_, "A.1"), a.date);

  // Before 1980: the first moment of 1980.
  ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("B.1").c_str(), 0)), kFound);
  const Found b = FoundIn(system_->GetTransferRecord());
  EXPECT_EQ(b.time, 0);
  EXPECT_EQ(b.date, DateWord(1980, 1, 1));
}

TEST_P(HostContractTest, ResultCodesForMissingDirectoryNothingFoundAndTheEnd) {
  kit_->MakeFile("NODELIST.123");
  kit_->MakeFile("PLAIN.TXT");
  EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles);  // no search yet
  EXPECT_EQ(CodeOf(system_->FindFirst(kit_->Path("missing/NODELIST.*").c_str(), 0)), kPathNotFound);
  EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles);
  EXPECT_EQ(CodeOf(system_->FindFirst(kit_->Path("PLAIN.TXT/NODELIST.*").c_str(), 0)),
            kPathNotFound);
  EXPECT_EQ(CodeOf(system_->FindFirst(kit_->Path("NODELIST").c_str(), 0)), kNoMatch);
  EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles);
  // A pattern that no 8.3 name can match finds nothing, in a directory that is there; a
  // missing directory is missing whatever the pattern.
  EXPECT_EQ(CodeOf(system_->FindFirst(kit_->Path("NODELIST_OLD.*").c_str(), 0)), kNoMatch);
  EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles);
  EXPECT_EQ(CodeOf(system_->FindFirst(kit_->Path("missing/NODELIST_OLD.*").c_str(), 0)),
            kPathNotFound);
  EXPECT_EQ(CodeOf(system_->FindFirst(kit_->Path("NODELIST.*").c_str(), 0)), kFound);
  EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles);
  EXPECT_EQ(CodeOf(system_->FindNext()), kNoMoreFiles);
}

TEST_P(HostContractTest, DirectoryPartIsRelativeToTheCurrentDirectory) {
  kit_->MakeDir("sub");
  kit_->MakeFile("sub/NODELIST.123");
  kit_->MakeFile("NODELIST.999");
  kit_->EnterScratch();
  const std::vector<Found> inSub = SearchAll(*system_, "sub/NODELIST.*", 0);
  const std::vector<Found> here = SearchAll(*system_, "NODELIST.*", 0);
  kit_->LeaveScratch();
  ASSERT_EQ(inSub.size(), 1u);
  EXPECT_EQ(inSub[0].name, "NODELIST.123");
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here[0].name, "NODELIST.999");
}

TEST_P(HostContractTest, OpenTakesTheStatusAndRefusesDirectoriesAndMissingNames) {
  kit_->MakeFile("NODELIST.123", {.year = 2010, .month = 10, .day = 10, .readOnly = true});
  kit_->MakeDir("NODELIST.DIR");
  ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("NODELIST.*").c_str(), kAttrDirectory)), kFound);
  // A read-only file opens like any other: only its status is asked for.
  EXPECT_EQ(DateByName(*system_, "NODELIST.123"), DateWord(2010, 10, 10));
  EXPECT_EQ(DateByName(*system_, kit_->Path("NODELIST.123")), DateWord(2010, 10, 10));
  EXPECT_EQ(Open(*system_, "NODELIST.DIR"), kNoHandle);
  EXPECT_EQ(Open(*system_, "MISSING.1"), kNoHandle);
  EXPECT_EQ(Open(*system_, ""), kNoHandle);
}

TEST_P(HostContractTest, RemoveTakesExactlyTheNamedOrdinaryWritableFile) {
  kit_->MakeFile("NODELIST.123");
  kit_->MakeFile("NODELIST.124", {.readOnly = true});
  kit_->MakeDir("NODELIST.DIR");
  if (kit_->CaseSensitive()) kit_->MakeFile("nodelist.123");
  std::vector<DeleteRow> rows = {
      {"NODELIST.124", codes::kPathFileAccessError, false},  // read-only: protected, never deleted
      {"NODELIST.DIR", codes::kFileNotFound, false},         // never dated: it stands for no file
      {"NODELIST.125", codes::kFileNotFound, true},
      {"NODELIST.1234", codes::kBadFileName, true},
      {"sub/NODELIST.123", codes::kBadFileName, true},
      {"", codes::kBadFileName, true},
      {"NODELIST.123", codes::kNone, true},
      {"NODELIST.123", codes::kFileNotFound, true},  // gone now
  };
  std::vector<std::string> dated = {"NODELIST.123", "NODELIST.124"};
  kit_->AddDeleteRows(rows, dated);
  ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("NODELIST.*").c_str(), 0)), kFound);
  for (const std::string& name : dated) {
    ASSERT_NE(DateByName(*system_, name), -1) << name;
  }
  kit_->BeforeDeletions();
  for (const DeleteRow& row : rows) {
    // Asked first, the check foresees exactly what the removal then gives, and removes
    // nothing itself.
    const bool there = !row.name.empty() && kit_->Exists(row.name);
    EXPECT_EQ(system_->CheckRemoval(row.name).code(), row.code) << "check of " << row.name;
    if (!row.name.empty()) {
      EXPECT_EQ(kit_->Exists(row.name), there) << "check of " << row.name;
    }
    EXPECT_EQ(system_->RemoveFile(row.name).code(), row.code) << row.name;
    if (!row.name.empty()) {
      EXPECT_EQ(!kit_->Exists(row.name), row.gone) << row.name;
    }
  }
  kit_->AfterDeletions();
  // Exactly that name: its twin in another case stays.
  if (kit_->CaseSensitive()) {
    EXPECT_TRUE(kit_->Exists("nodelist.123"));
  }
}

// A name is removed only while its entry is the one file it was dated as: a file moved
// over it, or one rewritten with a new time, stays; so does a name dated as two files.
TEST_P(HostContractTest, RemoveTakesOnlyTheFileThatWasDated) {
  for (const char* name : {"MOVED.1", "REWRITE.1", "SAME.1"}) kit_->MakeFile(name);
  // Where a file is known by its entry alone, the new one differs in its size.
  kit_->MakeFile("NEW.1", {.size = GetParam().tellsFilesApart ? 0u : 1u});
  ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("*.*").c_str(), 0)), kFound);
  for (const char* name : {"MOVED.1", "REWRITE.1", "SAME.1"}) {
    ASSERT_NE(DateByName(*system_, name), -1) << name;
  }
  kit_->MoveOver("NEW.1", "MOVED.1");
  kit_->SetLastWrite("REWRITE.1", {.year = 2024, .month = 5, .day = 20});

  for (const char* name : {"MOVED.1", "REWRITE.1"}) {
    EXPECT_EQ(system_->RemoveFile(name).code(), codes::kFileNotFound) << name;
    EXPECT_TRUE(kit_->Exists(name)) << name;
  }
  // Unchanged, it goes, dated once or twice; dated anew as the file now there, a replaced
  // one still stands for two files and stays.
  ASSERT_NE(DateByName(*system_, "SAME.1"), -1);
  EXPECT_TRUE(system_->RemoveFile("SAME.1").ok());
  EXPECT_FALSE(kit_->Exists("SAME.1"));
  ASSERT_NE(DateByName(*system_, "MOVED.1"), -1);
  EXPECT_EQ(system_->RemoveFile("MOVED.1").code(), codes::kFileNotFound);
  EXPECT_TRUE(kit_->Exists("MOVED.1"));
}

// Whether a path names a directory, as the system looks names up: relative to the current
// directory, "." and ".." included; a file or nothing is none.
TEST_P(HostContractTest, NamesDirectoryTellsDirectoriesFromFilesAndNothing) {
  kit_->MakeDir("nodes");
  kit_->MakeDir("nodes/inner");
  kit_->MakeFile("NODELIST.123");
  kit_->MakeFile("nodes/NODELIST");
  kit_->EnterScratch();
  struct Case {
    std::string path;
    bool directory;
  };
  std::vector<Case> cases = {
      {"nodes", true},
      {".", true},
      {"..", true},
      {"nodes/inner", true},
      {"nodes/..", true},
      {"nodes/.", true},
      {"NODELIST.123", false},
      {"nodes/NODELIST", false},
      {"missing", false},
      {"", false},
  };
  // Where ".." is looked up, it leads nowhere from what is no directory.
  const bool folded = kit_->FoldsDotDotAsText();
  cases.push_back({"missing/..", folded});
  cases.push_back({"NODELIST.123/..", folded});
  if (!kit_->CaseSensitive()) cases.push_back({"NODES", true});
  std::vector<bool> answers;
  for (const Case& c : cases) {
    const Result<bool> answer = system_->NamesDirectory(c.path);
    answers.push_back(answer.ok() && answer.value());
  }
  kit_->LeaveScratch();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(answers[i], cases[i].directory) << "'" << cases[i].path << "'";
  }
  const Result<bool> absolute = system_->NamesDirectory(kit_->Path("nodes"));
  EXPECT_TRUE(absolute.ok() && absolute.value()) << kit_->Path("nodes");
}

TEST_P(HostContractTest, BareNamesResolveInTheSearchedDirectoryNotTheCurrentOne) {
  kit_->MakeDir("issues");
  kit_->MakeDir("here");
  for (const char* name : {"issues/A.1", "issues/B.1", "here/A.1", "here/B.1"}) {
    kit_->MakeFile(name, {.year = std::string(name).starts_with("here") ? 2002 : 2001});
  }
  kit_->MakeFile("C.1", {.year = 2003});
  kit_->EnterScratch();
  // Before any search: the current directory.
  const bool here = DateByName(*system_, "C.1") == DateWord(2003, 2, 3);
  const Result<SearchResult> found = system_->FindFirst("issues/*.*", 0);
  const int dateOfA = DateByName(*system_, "A.1");
  const int dateOfB = DateByName(*system_, "B.1");
  const Status removed = system_->RemoveFile("B.1");
  // After a search whose directory is missing, bare names resolve nowhere.
  const Result<SearchResult> missing = system_->FindFirst("missing/*.*", 0);
  const Status removedNowhere = system_->RemoveFile("A.1");
  const FileHandle openedNowhere = Open(*system_, "A.1");
  kit_->LeaveScratch();

  EXPECT_TRUE(here);
  EXPECT_EQ(CodeOf(found), kFound);
  EXPECT_EQ(dateOfA, DateWord(2001, 2, 3));
  EXPECT_EQ(dateOfB, DateWord(2001, 2, 3));
  EXPECT_TRUE(removed.ok());
  EXPECT_FALSE(kit_->Exists("issues/B.1"));
  EXPECT_TRUE(kit_->Exists("here/B.1"));
  EXPECT_EQ(CodeOf(missing), kPathNotFound);
  EXPECT_EQ(removedNowhere.code(), codes::kFileNotFound);
  EXPECT_EQ(openedNowhere, kNoHandle);
  EXPECT_TRUE(kit_->Exists("issues/A.1"));
}

// However many requests, the host holds at most its open directory and its listing, and
// nothing once the directory is let go.
TEST_P(HostContractTest, LeavesNothingOpen) {
  if (kit_->OpenResources() < 0) GTEST_SKIP() << "this host holds nothing of the system's";
  kit_->MakeFile("NODELIST.123");
  kit_->MakeFile("NODELIST.124");
  kit_->MakeDir("NODELIST.DIR");
  const long before = kit_->OpenResources();
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(SearchAll(*system_, kit_->Path("NODELIST.*"), 0).size(), 2u);
    ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("missing/*.*").c_str(), 0)), kPathNotFound);
    ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("NODELIST.*").c_str(), 0)), kFound);
    for (const char* name : {"NODELIST.123", "NODELIST.DIR", "NODELIST.999"}) {
      const FileHandle handle = Open(*system_, name);
      std::uint16_t time = 0;
      std::uint16_t date = 0;
      ASSERT_TRUE(system_->GetFileDateTime(handle, time, date).ok());
      system_->Close(handle);
    }
    ASSERT_EQ(system_->RemoveFile("NODELIST.999").code(), codes::kFileNotFound);
  }
  EXPECT_LE(kit_->OpenResources(), before + 2);
  ASSERT_EQ(CodeOf(system_->FindFirst(kit_->Path("missing/*.*").c_str(), 0)), kPathNotFound);
  EXPECT_EQ(kit_->OpenResources(), before);
}

INSTANTIATE_TEST_SUITE_P(Systems, HostContractTest, ::testing::ValuesIn(ContractSystems()),
                         [](const ::testing::TestParamInfo<SystemMaker>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tidewell::platform::testing
