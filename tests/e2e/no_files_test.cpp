// Runs that find nothing to prune: no matching entry at all, or matching entries of
// which none is a numbered issue.
#include <gtest/gtest.h>

#include <string>

#include "run_helpers.h"

namespace tidewell::e2e {
namespace {

using NoFilesTest = E2eTest;

TEST_F(NoFilesTest, EmptyDirectoryWritesTheNoFilesReport) {
  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out,
            "Tidewell 2.0  Copyright (c) 2026 the Tidewell developers\r\n"
            "\r\n"
            "\r\n"
            "              ** No Files **\r\n"
            "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
}

TEST_F(NoFilesTest, OnlyOtherBaseNamesPresentIsNoFiles) {
  MakeFile(dir_ / "NODEDIFF.123", {2024, 5, 1});
  MakeFile(dir_ / "README.TXT", {2024, 5, 1});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NODEDIFF.123", "README.TXT"}));
}

TEST_F(NoFilesTest, MatchingEntriesWithoutCandidatesWriteNothingAfterTheBanner) {
  MakeFile(dir_ / "NODELIST", {2024, 5, 1});
  MakeFile(dir_ / "NODELIST.ZIP", {2024, 5, 8});
  MakeFile(dir_ / "NODELIST.000", {2024, 5, 2});

  RunResult run = RunTidewell(dir_.path());

  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Entries(dir_.path()),
            (std::set<std::string>{"NODELIST", "NODELIST.ZIP", "NODELIST.000"}));
}

// A directory part that names no directory is a mistake a cron job or a batch file must
// hear of: the no-files report, a line naming the directory, status 1. A directory that
// exists and holds no issue is a quiet end, as before.
TEST_F(NoFilesTest, DirectoryPartNamingNoDirectoryIsNamedWithStatusOne) {
  MakeFile(dir_ / "NODELIST.123", {2024, 5, 1});
  MakeFile(dir_ / "MISSING", {2024, 5, 1});
  MakeSubdir(dir_ / "EMPTY", {2024, 5, 1});
  const std::string sep = HasDrives() ? "\\" : "/";
  for (const std::string& dir :
       {std::string("missing/"), "NOWHERE" + sep, std::string("EMPTY/NOWHERE/")}) {
    SCOPED_TRACE(dir);
    RunResult run = RunTidewell(dir_.path(), {dir + "nodelist"});
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(kNoFiles) + "The directory " + dir +
                           " does not exist.\r\n");
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
  }
  RunResult empty = RunTidewell(dir_.path(), {"EMPTY/"});
  EXPECT_EQ(empty.out, std::string(kBanner) + std::string(kNoFiles));
  EXPECT_EQ(empty.exit_code, 0) << Describe(empty);
  EXPECT_TRUE(EntryExists(dir_ / "NODELIST.123"));
}

}  // namespace
}  // namespace tidewell::e2e
