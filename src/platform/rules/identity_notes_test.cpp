// The notes of which file each name was dated as, shared by every build: what each sequence
// of notes, deletions and look-ups leaves, and growth far past the first index size and
// past what 16-bit index slots can number.
#include "platform/rules/identity_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::platform {
namespace {

// A distinct identity for each number.
FileIdentity IdentityOf(int n) {
  FileIdentity identity;
  identity.file = static_cast<std::uint64_t>(n);
  identity.lastWrite = n * 7;
  return identity;
}

TEST(IdentityNotesTest, EachSequenceLeavesTheOneIdentityOrNone) {
  struct Step {
    enum { kNote, kForget } action;
    int identity;  // for kNote
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int found;  // the identity Find gives, or -1 for none
  };
  const Case cases[] = {
      {"never noted", {}, -1},
      {"noted once", {{Step::kNote, 1}}, 1},
      {"noted twice as the same file", {{Step::kNote, 1}, {Step::kNote, 1}}, 1},
      {"noted as two files", {{Step::kNote, 1}, {Step::kNote, 2}}, -1},
      {"conflicted stays so", {{Step::kNote, 1}, {Step::kNote, 2}, {Step::kNote, 1}}, -1},
      {"forgotten", {{Step::kNote, 1}, {Step::kForget, 0}}, -1},
      {"dated again after its deletion",
       {{Step::kNote, 1}, {Step::kForget, 0}, {Step::kNote, 2}},
       2},
      {"a conflicted name forgotten, then dated",
       {{Step::kNote, 1}, {Step::kNote, 2}, {Step::kForget, 0}, {Step::kNote, 3}},
       3},
      {"forgetting a name never noted", {{Step::kForget, 0}, {Step::kNote, 4}}, 4},
  };
  for (const Case& c : cases) {
    IdentityNotes notes;
    // Neighbours in the same table, which no step may disturb.
    ASSERT_TRUE(notes.Note("NODELIST.12", IdentityOf(100)));
    ASSERT_TRUE(notes.Note("nodelist.123", IdentityOf(101)));
    for (const Step& step : c.steps) {
      if (step.action == Step::kNote) {
        ASSERT_TRUE(notes.Note("NODELIST.123", IdentityOf(step.identity))) << c.what;
      } else {
        notes.Forget("NODELIST.123");
      }
    }
    const std::optional<FileIdentity> found = notes.Find("NODELIST.123");
    if (c.found < 0) {
      EXPECT_FALSE(found.has_value()) << c.what;
    } else {
      EXPECT_TRUE(found == IdentityOf(c.found)) << c.what;
    }
    EXPECT_TRUE(notes.Find("NODELIST.12") == IdentityOf(100)) << c.what;
    EXPECT_TRUE(notes.Find("nodelist.123") == IdentityOf(101)) << c.what;
  }
}

TEST(IdentityNotesTest, NamesLongerThanAnyDeletableOneAreNotNoted) {
  IdentityNotes notes;
  EXPECT_TRUE(notes.Note("NODELIST.1234", IdentityOf(1)));
  EXPECT_FALSE(notes.Find("NODELIST.1234").has_value());
  EXPECT_FALSE(notes.Find("NODELIST.123").has_value());
  EXPECT_TRUE(notes.Note("ABCDEFGH.XYZ", IdentityOf(2)));  // the longest 8.3 name
  EXPECT_TRUE(notes.Find("ABCDEFGH.XYZ") == IdentityOf(2));
  EXPECT_TRUE(notes.Note("", IdentityOf(3)));
  EXPECT_TRUE(notes.Find("") == IdentityOf(3));
  EXPECT_FALSE(notes.Find("A").has_value());
}

// 70,000 names: the index is built anew many times, and its slots widen past 65,535
// entries; every note keeps its own identity and state throughout.
TEST(IdentityNotesTest, ManyNamesKeepTheirNotesAsTheIndexGrowsAndWidens) {
  constexpr int kCount = 70000;
  const auto name = [](int n) { return "N" + std::to_string(n) + ".1"; };
  IdentityNotes notes;
  for (int n = 0; n < kCount; ++n) ASSERT_TRUE(notes.Note(name(n), IdentityOf(n))) << n;
  for (int n = 0; n < kCount; n += 3) notes.Forget(name(n));
  for (int n = 1; n < kCount; n += 3) ASSERT_TRUE(notes.Note(name(n), IdentityOf(n + 1)));
  for (int n = 0; n < kCount; ++n) {
    const std::optional<FileIdentity> found = notes.Find(name(n));
    if (n % 3 == 2) {
      ASSERT_TRUE(found == IdentityOf(n)) << n;
    } else {
      ASSERT_FALSE(found.has_value()) << n;
    }
  }
  EXPECT_FALSE(notes.Find(name(kCount)).has_value());

  // Released, the notes are gone, and new ones can be made.
  notes.Release();
  EXPECT_FALSE(notes.Find(name(2)).has_value());
  ASSERT_TRUE(notes.Note(name(2), IdentityOf(5)));
  EXPECT_TRUE(notes.Find(name(2)) == IdentityOf(5));
}

// The most names a narrow index numbers, and one more: the note that first needs a wide
// slot is found at once, not only after a later note widens the index again.
TEST(IdentityNotesTest, EveryNoteIsFoundAtTheIndexWidthsEdge) {
  const auto name = [](int n) { return "E" + std::to_string(n) + ".1"; };
  for (const int count : {65535, 65536}) {
    IdentityNotes notes;
    for (int n = 0; n < count; ++n) ASSERT_TRUE(notes.Note(name(n), IdentityOf(n))) << n;
    for (int n = 0; n < count; ++n)
      ASSERT_TRUE(notes.Find(name(n)) == IdentityOf(n)) << count << ": " << n;
    EXPECT_FALSE(notes.Find(name(count)).has_value()) << count;
  }
}

}  // namespace
}  // namespace tidewell::platform
