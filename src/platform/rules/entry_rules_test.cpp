// The attribute and identity rules that every build applies to a directory entry.
#include "platform/rules/entry_rules.h"

#include <gtest/gtest.h>

#include "platform/rules/file_identity.h"

namespace tidewell::platform {
namespace {

TEST(EntryRulesTest, QualificationAndDeletionByAttributes) {
  struct Case {
    std::uint8_t attributes;
    bool withMaskZero;     // found by a search with mask 0
    bool withMaskGuarded;  // found with hidden, system and directory in the mask
    bool withMaskLabel;    // found with the volume-label bit in the mask
    bool deletable;
  };
  const Case cases[] = {
      {0, true, true, true, true},
      {kAttrArchive, true, true, true, true},
      {kAttrReadOnly, true, true, true, false},
      {kAttrReadOnly | kAttrArchive, true, true, true, false},
      {kAttrHidden, false, true, false, true},
      {kAttrSystem, false, true, false, false},
      {kAttrDirectory, false, true, false, false},
      {kAttrVolumeLabel, false, false, true, false},
      {kAttrVolumeLabel | kAttrArchive, false, false, true, false},
      {kAttrHidden | kAttrSystem | kAttrArchive, false, true, false, false},
  };
  const std::uint16_t guarded = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (const Case& c : cases) {
    EXPECT_EQ(QualifiesByAttributes(c.attributes, 0), c.withMaskZero) << int{c.attributes};
    EXPECT_EQ(QualifiesByAttributes(c.attributes, guarded), c.withMaskGuarded) << int{c.attributes};
    EXPECT_EQ(QualifiesByAttributes(c.attributes, kAttrVolumeLabel), c.withMaskLabel)
        << int{c.attributes};
    EXPECT_EQ(IsDeletable(c.attributes), c.deletable) << int{c.attributes};
  }
}

// A look at the entry before its removal: protected entries give 75 even when they were
// changed too; an ordinary file goes only while it is the file dated.
TEST(EntryRulesTest, RemovalRefusalPutsProtectionBeforeIdentity) {
  struct Case {
    std::uint8_t attributes;
    bool stillTheFileDated;
    FailureCode refusal;
  };
  const Case cases[] = {
      {kAttrArchive, true, codes::kNone},
      {0, true, codes::kNone},
      {kAttrHidden, true, codes::kNone},
      {kAttrArchive, false, codes::kFileNotFound},
      {kAttrReadOnly, true, codes::kPathFileAccessError},
      {kAttrReadOnly, false, codes::kPathFileAccessError},
      {kAttrSystem, false, codes::kPathFileAccessError},
      {kAttrDirectory, true, codes::kPathFileAccessError},
      {kAttrVolumeLabel, true, codes::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemovalRefusal(c.attributes, c.stillTheFileDated), c.refusal)
        << int{c.attributes} << " " << c.stillTheFileDated;
  }
}

// Both kinds of identity are the same file only when every field agrees.
TEST(EntryRulesTest, IdentitiesAreTheSameFileOnlyWhenEveryFieldAgrees) {
  const DosFileIdentity dated{
      .size = 1000, .time = 0x73FD, .date = 0x00A8, .attributes = kAttrArchive};
  const DosFileIdentity dosCases[] = {
      {.size = 1001, .time = 0x73FD, .date = 0x00A8, .attributes = kAttrArchive},
      {.size = 1000, .time = 0x73FE, .date = 0x00A8, .attributes = kAttrArchive},
      {.size = 1000, .time = 0x73FD, .date = 0x00A9, .attributes = kAttrArchive},
      {.size = 1000, .time = 0x73FD, .date = 0x00A8, .attributes = kAttrArchive | kAttrReadOnly},
  };
  // The same fields, given apart, are the same file.
  EXPECT_TRUE(
      dated ==
      (DosFileIdentity{.size = 1000, .time = 0x73FD, .date = 0x00A8, .attributes = kAttrArchive}));
  for (const DosFileIdentity& now : dosCases) {
    EXPECT_FALSE(dated == now) << now.size << " " << now.time << " " << now.date << " "
                               << int{now.attributes};
  }

  const HostFileIdentity host{.volume = 1, .file = 2, .lastWrite = 3};
  EXPECT_TRUE(host == (HostFileIdentity{.volume = 1, .file = 2, .lastWrite = 3}));
  for (const HostFileIdentity& now : {HostFileIdentity{.volume = 9, .file = 2, .lastWrite = 3},
                                      HostFileIdentity{.volume = 1, .file = 9, .lastWrite = 3},
                                      HostFileIdentity{.volume = 1, .file = 2, .lastWrite = 9}}) {
    EXPECT_FALSE(host == now) << now.volume << " " << now.file << " " << now.lastWrite;
  }
}

}  // namespace
}  // namespace tidewell::platform
