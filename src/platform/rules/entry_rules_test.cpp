// The attribute and identity rules that every build applies to a directory entry.
#include "platform/rules/entry_rules.h"

#include <gtest/gtest.h>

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

TEST(EntryRulesTest, SameEntryOnlyWhenEveryFieldAgrees) {
  const DosEntryStamp dated{kAttrArchive, 0x73FD, 0x00A8, 1000};
  struct Case {
    DosEntryStamp now;
    bool same;
  };
  const Case cases[] = {
      {{kAttrArchive, 0x73FD, 0x00A8, 1000}, true},
      {{kAttrArchive | kAttrReadOnly, 0x73FD, 0x00A8, 1000}, false},
      {{kAttrArchive, 0x73FE, 0x00A8, 1000}, false},
      {{kAttrArchive, 0x73FD, 0x00A9, 1000}, false},
      {{kAttrArchive, 0x73FD, 0x00A8, 1001}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameEntry(dated, c.now), c.same)
        << int{c.now.attributes} << " " << c.now.time << " " << c.now.date << " " << c.now.size;
  }
}

}  // namespace
}  // namespace tidewell::platform
