/*
 * Exercises the object that MakeNativeSystem returns on a POSIX host: DOS-style searches, dates
 * and deletions on real temporary files, the mapping of errno values to failure codes, and the
 * handling of console and interrupts. The file tests share a fixture that supplies a directory and
 * a system object. The order of calls matters in them, because the last FindFirst decides in which
 * directory bare names are later opened or deleted. Checks that may hang, lose privileges or
 * rearrange the standard streams run in forked children. These report through their exit code, and
 * a small number there names the step that failed.
 */
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/failure.h"
#include "platform/find_record.h"
#include "platform/native_system.h"
#include "platform/posix_errors.h"
#include "platform/system_test_support.h"

namespace tidewell::platform {
namespace {

using namespace ::tidewell::platform::testing;

// Runs `body` in a child process that ends with body's result, and gives the child's wait
// status. The child is stopped by an alarm should it hang.
int RunInChild(const std::function<int()>& body) {
  // The child works on a copy of the parent's memory, so whatever body changes in captured
  // variables is lost to the caller. Only the exit code comes back, and it keeps just eight bits,
  // so body should return 0 to 255.
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGALRM's default action ends the process, so a hang reaches the parent as "killed by
    // signal" and not as an exit code.
    alarm(10);
    int result = 100;
    try {
      result = body();
    } catch (...) {
      // An exception must not unwind into the test framework's frames, which the child has copied
      // from the parent. 101 marks that case.
      result = 101;
    }
    // _exit leaves without exit handlers and without flushing the stdio buffers copied from the
    // parent, so nothing the parent had buffered is written twice.
    _exit(result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Describes a child's wait status for a failure message.
std::string DescribeStatus(int status) {
  // The exit code means something only for a child that ended by itself, so the signal case has to
  // be asked first.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with " + std::to_string(WEXITSTATUS(status));
}

// Makes `dir` the current directory for the guard's lifetime.
class CurrentDirectoryGuard {
 public:
  // saved_ is initialised before the body changes the directory, so it holds the old one. A guard
  // local to a test body is destroyed before TearDown, so the process has already left the
  // temporary directory when that is removed.
  explicit CurrentDirectoryGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  ~CurrentDirectoryGuard() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// The exit status of a child that could not become an unprivileged user.
constexpr int kNoUnprivilegedUser = 77;

// Runs `body` in a child as an unprivileged user (root's permission bits restrict
// nothing), in a temporary directory of that user's that is removed afterwards.
int RunUnprivileged(const std::function<int(const std::string& dir)>& body) {
  // The result is a wait status, not body's number. Callers test WIFEXITED before they compare
  // WEXITSTATUS with kNoUnprivilegedUser or 0. The change of user happens in the child, so the
  // test process keeps its rights.
  return RunInChild([&] {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // The groups go first and the user last: once setuid has given up root, the process may no
      // longer change its groups. A process that isn't root to begin with skips this and stays the
      // user it is.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        return kNoUnprivilegedUser;
      }
    }
    // Made after the change of user, so that the directory belongs to the user body runs as.
    // mkdtemp overwrites the six X characters in the string itself, and dir then holds the real
    // name.
    std::string dir = (std::filesystem::temp_directory_path() / "tidewell-perm-XXXXXX").string();
    // Having no directory to work in is reported with the same code, so the caller skips the test
    // in this case too.
    if (mkdtemp(dir.data()) == nullptr) return kNoUnprivilegedUser;
    const int result = body(dir);
    std::error_code ignored;
    // Gives the owner full rights on the top directory again, because remove_all has to list and
    // enter it. This doesn't reach into subdirectories: a body that locks those must unlock them
    // before it returns.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
    return result;
  });
}

// A fresh temporary directory and a fresh system object for each test.
class PosixSystemTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on dir_ and
  // system_ being set.
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidewell-posix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    system_ = MakeNativeSystem();
  }
  void TearDown() override {
    // The system object can hold the searched directory open, so it is released before the
    // directory is removed.
    system_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A plain join, so name may itself contain a path such as "sub/NODELIST.123", or a pattern such
  // as "NODELIST.*".
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // An existing file of that name is emptied and reused. A failed ASSERT in this and the other
  // helpers marks the test as failed but returns only from the helper, and the test body goes on.
  void MakeFile(const std::string& name, mode_t mode = 0644, off_t size = 0) {
    const int fd = open(Path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    // Growing a file this way writes no data. On file systems with sparse files, even the size of
    // 4 GiB and 10 bytes used below takes almost no space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    // The mode is set by chmod and not on creation, because the umask would take bits away from a
    // creation mode.
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  void MakeDir(const std::string& name) { ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name; }
  void MakeFifo(const std::string& name) { ASSERT_EQ(mkfifo(Path(name).c_str(), 0644), 0); }
  void MakeLink(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }
  void SetLastWrite(const std::string& name, std::time_t when) {
    // The first element is the access time and the second the modification time. With flags 0 a
    // symbolic link is followed, so its target would be dated.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is missing still counts as existing.
    // The deletion tests depend on this.
    return lstat(Path(name).c_str(), &st) == 0;
  }

  std::string dir_;
  std::unique_ptr<System> system_;
};

// A name must fit the 8.3 form and the pattern. ".NODELIST" has nothing before its dot,
// "NODELIST.1234" has four characters after it, and "NODELIST.123.gz" has two dots. A blank or a
// question mark rules a name out as well. Lower case matches and is reported as it is spelled on
// disk.
TEST_F(PosixSystemTest, YieldsOnlyValidNamesWithTheirAttributes) {
  MakeFile("NODELIST.123");
  MakeFile("NODELIST.124", 0444);
  MakeFile("nodelist.130");
  MakeFile("NODELIST");
  MakeFile(".NODELIST");
  MakeFile(".NODELIST.125");
  MakeFile("NODELIST.1234");
  MakeFile("NODELIST.123.gz");
  MakeFile("NODE LST.126");
  MakeFile("NODELIST.1?7");
  MakeFile("OTHER.123");
  MakeDir("NODELIST.DIR");
  MakeFifo("NODELIST.FIF");

  // With a search mask of 0, directories and FIFOs are left out. 0x20 is the archive bit, and a
  // file without write permission adds 0x01, which gives 0x21.
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.*"), 0),
            (std::map<std::string, int>{{"NODELIST", 0x20},
                                        {"NODELIST.123", 0x20},
                                        {"NODELIST.124", 0x21},
                                        {"nodelist.130", 0x20}}));
  // The mask adds kinds of entries to the plain files and doesn't replace them: the directory
  // comes back as 0x10 and the FIFO as 0x04.
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.*"), kAttrDirectory | kAttrSystem),
            (std::map<std::string, int>{{"NODELIST", 0x20},
                                        {"NODELIST.123", 0x20},
                                        {"NODELIST.124", 0x21},
                                        {"nodelist.130", 0x20},
                                        {"NODELIST.DIR", 0x10},
                                        {"NODELIST.FIF", 0x04}}));
}

TEST_F(PosixSystemTest, YieldsEntriesInTheOrderTheDirectoryGivesThem) {
  // Enough entries that reading the directory takes several reads.
  for (int i = 0; i < 3000; ++i) {
    const std::string number = std::to_string(i % 1000);
    // The number runs through 0 to 999 three times. i = 5 gives "NODELIST.5", i = 1005 gives
    // "NODELIST.5.x", which has two dots, and i = 2005 gives "OTHER.5", which misses the pattern.
    // Only the first thousand may be found, and the others lie among them in the directory.
    MakeFile(i < 1000   ? "NODELIST." + number
             : i < 2000 ? "NODELIST." + number + ".x"
                        : "OTHER." + number);
  }
  std::vector<std::string> expected;
  // The expected list comes from readdir on the same directory, filtered by the same two name
  // checks. It therefore holds the file system's own order, whatever that is, and a search that
  // sorted its results would fail.
  DIR* stream = opendir(dir_.c_str());
  ASSERT_NE(stream, nullptr);
  while (const dirent* entry = readdir(stream)) {
    if (IsValidDosName(entry->d_name) && MatchesDosPattern("NODELIST.*", entry->d_name)) {
      expected.push_back(entry->d_name);
    }
  }
  closedir(stream);
  // Guards the comparison below: were the filter to let nothing through, two empty lists would
  // agree.
  ASSERT_EQ(expected.size(), 1000u);

  std::vector<std::string> names;
  for (const Found& found : SearchAll(*system_, Path("NODELIST.*"), 0)) {
    names.push_back(found.name);
  }
  EXPECT_EQ(names, expected);
}

TEST_F(PosixSystemTest, RecordHoldsTheLocalStampAndTheLowSizeBits) {
  // The size is 4294967296 + 10. The record keeps the low 32 bits, so 10 is left.
  MakeFile("A.1", 0644, (off_t{1} << 32) + 10);
  SetLastWrite("A.1", LocalTime(1999, 5, 8, 14, 31, 59));
  MakeFile("B.1", 0644, 70000);
  SetLastWrite("B.1", LocalTime(1975, 6, 1, 8, 0, 0));

  ASSERT_EQ(system_->FindFirst(Path("A.1").c_str(), 0), kFound);
  const Found a = FoundIn(system_->GetTransferRecord());
  // The time word packs hours, minutes and units of two seconds: 59 seconds become 29, and
  // 14:31:59 gives 28672 + 992 + 29 = 29693.
  EXPECT_EQ(a.time, (14 << 11) | (31 << 5) | 29);
  // Years count from 1980, so 1999 is 19, and the word is 9728 + 160 + 8 = 9896.
  EXPECT_EQ(a.date, (19 << 9) | (5 << 5) | 8);
  EXPECT_EQ(a.size, 10u);

  ASSERT_EQ(system_->FindFirst(Path("B.1").c_str(), 0), kFound);
  const Found b = FoundIn(system_->GetTransferRecord());
  // A stamp of 1975 lies before the first year the date word can express, so it is raised to the
  // earliest value, midnight on 1 January 1980.
  EXPECT_EQ(b.time, 0);
  EXPECT_EQ(b.date, (1 << 5) | 1);  // 1 January 1980
  EXPECT_EQ(b.size, 70000u);

  // The stamp query of an open handle gives the same words.
  const FileHandle handle = system_->OpenForReading("A.1", kOpenReadDenyNone);
  ASSERT_NE(handle, kNoHandle);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system_->GetFileDateTime(handle, time, date);
  system_->Close(handle);
  EXPECT_EQ(time, a.time);
  EXPECT_EQ(date, a.date);
}

// The date of the entry just found may come from the status the search took; any other
// name, or the same name after a further request, must be queried afresh.
TEST_F(PosixSystemTest, StampOfTheEntryJustFoundNeverStandsInForAnotherQuery) {
  MakeFile("A.1");
  SetLastWrite("A.1", LocalTime(2001, 1, 1, 12, 0, 0));
  MakeFile("B.1");
  SetLastWrite("B.1", LocalTime(2002, 2, 2, 12, 0, 0));
  // The lambda returns a value, and ASSERT can't be used in such a function, so a missing handle
  // is reported by EXPECT and the query still runs.
  const auto dateOf = [&](const char* name) {
    const FileHandle handle = system_->OpenForReading(name, kOpenReadDenyNone);
    EXPECT_NE(handle, kNoHandle) << name;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    system_->GetFileDateTime(handle, time, date);
    system_->Close(handle);
    return date;
  };
  // The three days differ in year, month and day, so a date from the wrong file or the wrong
  // moment can't pass for the right one. kDateA is 10752 + 32 + 1 = 10785.
  constexpr std::uint16_t kDateA = (21 << 9) | (1 << 5) | 1;
  constexpr std::uint16_t kDateB = (22 << 9) | (2 << 5) | 2;
  constexpr std::uint16_t kDateLater = (23 << 9) | (3 << 5) | 3;

  ASSERT_EQ(system_->FindFirst(Path("A.1").c_str(), 0), kFound);
  EXPECT_EQ(dateOf("B.1"), kDateB);  // another name than the one found
  // The file changes after the search has taken its status. An answer of kDateA below would
  // therefore be the outdated status from the search.
  SetLastWrite("A.1", LocalTime(2003, 3, 3, 12, 0, 0));
  EXPECT_EQ(dateOf("A.1"), kDateLater);  // the open of B.1 came in between

  SetLastWrite("A.1", LocalTime(2001, 1, 1, 12, 0, 0));
  ASSERT_EQ(system_->FindFirst(Path("A.1").c_str(), 0), kFound);
  EXPECT_EQ(dateOf("A.1"), kDateA);
  SetLastWrite("A.1", LocalTime(2003, 3, 3, 12, 0, 0));
  EXPECT_EQ(dateOf("A.1"), kDateLater);  // a second open queries afresh
  // A.1 is the only match, so the search ends here. The request also comes between the find and
  // the next open, which must again see the file's present date.
  ASSERT_EQ(system_->FindNext(), kNoMoreFiles);
  EXPECT_EQ(dateOf("A.1"), kDateLater);
}

TEST_F(PosixSystemTest, ResultCodesForMissingDirectoryNothingFoundAndTheEnd) {
  MakeFile("NODELIST.123");
  MakeFile("PLAIN.TXT");
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);  // no search yet
  EXPECT_EQ(system_->FindFirst(Path("missing/NODELIST.*").c_str(), 0), kPathNotFound);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
  // A plain file in the place of a directory counts as a missing path, the same as a name that
  // doesn't exist.
  EXPECT_EQ(system_->FindFirst(Path("PLAIN.TXT/NODELIST.*").c_str(), 0), kPathNotFound);
  // Without a wildcard the pattern matches only the exact name, and "NODELIST.123" isn't
  // "NODELIST". The directory exists, so the result speaks of the file and not of the path.
  EXPECT_EQ(system_->FindFirst(Path("NODELIST").c_str(), 0), kFileNotFound);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
  // A pattern at the root searches the root.
  EXPECT_EQ(system_->FindFirst("/TIDEWELL.~~~", 0), kFileNotFound);
  EXPECT_EQ(system_->FindFirst(Path("NODELIST.*").c_str(), 0), kFound);
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
  // Asking again after the end gives the same answer and doesn't start the search over.
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
}

TEST_F(PosixSystemTest, FindNextContinuesOnlyTheLiveSearchFromItsOwnRecord) {
  // Three matches leave a name unread both times the search is refused below, so kNoMoreFiles
  // can't come from a search that has simply run out.
  for (const char* name : {"X.1", "X.2", "X.3"}) MakeFile(name);
  std::array<std::uint8_t, kTransferRecordSize> mine{};
  std::array<std::uint8_t, kTransferRecordSize> other{};
  system_->SetTransferRecord(mine.data());
  ASSERT_EQ(system_->FindFirst(Path("X.*").c_str(), 0), kFound);
  // The caller's own buffer is used in place. It must outlive its use as the transfer record.
  EXPECT_EQ(system_->GetTransferRecord(), mine.data());
  const std::string first = FoundIn(mine.data()).name;

  system_->SetTransferRecord(other.data());
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);  // a record that holds no search

  system_->SetTransferRecord(mine.data());
  ASSERT_EQ(system_->FindNext(), kFound);
  EXPECT_NE(FoundIn(mine.data()).name, first);

  // A new search leaves the old one's record with nothing to continue.
  const std::array<std::uint8_t, kTransferRecordSize> oldSearch = mine;
  system_->SetTransferRecord(other.data());
  ASSERT_EQ(system_->FindFirst(Path("X.*").c_str(), 0), kFound);
  // The buffer holds exactly the bytes with which the first search could still have gone on to its
  // third name. They are refused because another search has started since.
  mine = oldSearch;
  system_->SetTransferRecord(mine.data());
  EXPECT_EQ(system_->FindNext(), kNoMoreFiles);
}

TEST_F(PosixSystemTest, DirectoryPartNamesTheSearchedDirectoryRelativeToTheCurrentOne) {
  MakeDir("sub");
  MakeFile("sub/NODELIST.123");
  MakeFile("NODELIST.999");
  // The relative patterns below depend on this: "sub/..." has to find the file in the subdirectory
  // and the bare pattern the one beside it.
  const CurrentDirectoryGuard inside(dir_);
  const std::vector<Found> found = SearchAll(*system_, "sub/NODELIST.*", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "NODELIST.123");
  EXPECT_EQ(SearchAll(*system_, "NODELIST.*", 0).size(), 1u);
  EXPECT_EQ(SearchAll(*system_, "NODELIST.*", 0)[0].name, "NODELIST.999");
}

TEST_F(PosixSystemTest, SymbolicLinksShowTheirTargetAndDanglingOnesAreSkipped) {
  MakeFile("target-file.data", 0444, 5);
  MakeDir("target-dir");
  MakeLink("NODELIST.125", "target-file.data");
  MakeLink("NODELIST.126", "missing-target");
  MakeLink("NODELIST.127", "target-dir");
  // A link to itself can't be resolved, and the search treats it like the link with a missing
  // target.
  MakeLink("NODELIST.128", "NODELIST.128");  // a loop

  const std::vector<Found> found = SearchAll(*system_, Path("NODELIST.*"), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "NODELIST.125");
  // The attributes and the size are those of target-file.data: mode 0444 gives the read-only bit
  // and its five bytes the size. The name remains that of the link, since the target's own name
  // doesn't fit 8.3.
  EXPECT_EQ(found[0].attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(AttributesByName(*system_, Path("NODELIST.*"), kAttrDirectory),
            (std::map<std::string, int>{{"NODELIST.125", 0x21}, {"NODELIST.127", 0x10}}));
}

TEST_F(PosixSystemTest, OpenTakesTheStatusWithoutBlockingAndRefusesDirectoriesAndMissingNames) {
  MakeFifo("PIPE.1");
  MakeDir("SUB");
  MakeFile("FILE.1");
  SetLastWrite("FILE.1", LocalTime(2001, 2, 3, 4, 5, 6));
  // The search makes the temporary directory the place where the bare names below are looked up.
  // Which entry it finds doesn't matter.
  ASSERT_EQ(system_->FindFirst(Path("*.*").c_str(), 0), kFound);

  // A FIFO without a writer would block any real open for reading; the child's alarm ends
  // such a wait.
  const int status = RunInChild([&] {
    const FileHandle pipe = system_->OpenForReading("PIPE.1", kOpenReadDenyNone);
    return pipe == kNoHandle ? 1 : 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  EXPECT_EQ(system_->OpenForReading("SUB", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system_->OpenForReading("MISSING.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system_->OpenForReading("", kOpenReadDenyNone), kNoHandle);
  // A name with a directory part is opened by its path, in the other open mode as well.
  const FileHandle byPath = system_->OpenForReading(Path("FILE.1").c_str(), kOpenReadCompat);
  ASSERT_NE(byPath, kNoHandle);
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  system_->GetFileDateTime(byPath, time, date);
  system_->Close(byPath);
  EXPECT_EQ(date, (21 << 9) | (2 << 5) | 3);
  // 04:05:06 gives 8192 + 160 + 3 = 8355, because six seconds are three units of two.
  EXPECT_EQ(time, (4 << 11) | (5 << 5) | 3);
}

TEST_F(PosixSystemTest, HandlesAreFewAndReleasedByClose) {
  MakeFile("FILE.1");
  ASSERT_EQ(system_->FindFirst(Path("FILE.1").c_str(), 0), kFound);
  std::vector<FileHandle> handles;
  for (FileHandle handle = system_->OpenForReading("FILE.1", kOpenReadDenyNone);
       handle != kNoHandle && handles.size() < 1000;
       handle = system_->OpenForReading("FILE.1", kOpenReadDenyNone)) {
    handles.push_back(handle);
  }
  // More than four handles also makes sure that handles[2], used below, exists.
  ASSERT_GT(handles.size(), 4u);
  ASSERT_LT(handles.size(), 1000u);  // the table fills up
  system_->Close(handles[2]);
  system_->Close(handles[2]);  // a second close of the same handle releases nothing more
  // One slot was freed, so exactly one open succeeds and the next is refused. Had the second Close
  // released something too, both would succeed.
  EXPECT_NE(system_->OpenForReading("FILE.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_EQ(system_->OpenForReading("FILE.1", kOpenReadDenyNone), kNoHandle);
}

TEST_F(PosixSystemTest, OpenNeedsNoReadPermission) {
  const int status = RunUnprivileged([](const std::string& dir) {
    const std::string path = dir + "/LOCKED.1";
    // The mode applies to later opens, so this descriptor can still be obtained for a file that
    // nobody may read.
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0000);
    if (fd < 0) return 2;
    close(fd);
    const timespec times[2] = {{LocalTime(2010, 10, 10, 10, 10, 10), 0},
                               {LocalTime(2010, 10, 10, 10, 10, 10), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return 3;
    // Guards the premise of the test: where the file could be read after all, a successful
    // OpenForReading would prove nothing.
    if (open(path.c_str(), O_RDONLY) >= 0) return 4;  // the file really cannot be read
    int result = 0;
    {
      const auto system = MakeNativeSystem();
      if (system->FindFirst((dir + "/*.*").c_str(), 0) != kFound) result = 5;
      const FileHandle handle = system->OpenForReading("LOCKED.1", kOpenReadDenyNone);
      std::uint16_t time = 0;
      std::uint16_t date = 0;
      if (handle == kNoHandle) {
        result = 6;
      } else {
        system->GetFileDateTime(handle, time, date);
        system->Close(handle);
        // 10 October 2010 gives 15360 + 320 + 10 = 15690. The date comes from the file's status,
        // which needs no read permission on the file itself.
        if (date != ((30 << 9) | (10 << 5) | 10)) result = 7;
      }
    }
    return result;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoUnprivilegedUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

TEST_F(PosixSystemTest, DirectoryThatCannotBeReadOrSearchedIsPermissionDenied) {
  const int status = RunUnprivileged([](const std::string& dir) {
    const std::string issues = dir + "/issues";
    const std::string hidden = dir + "/hidden";
    if (mkdir(issues.c_str(), 0755) != 0 || mkdir(hidden.c_str(), 0755) != 0) return 2;
    for (const std::string& path : {issues + "/NODELIST.001", hidden + "/TARGET.1"}) {
      const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) return 3;
      close(fd);
    }
    if (symlink((hidden + "/TARGET.1").c_str(), (issues + "/NODELIST.002").c_str()) != 0) return 4;
    // Raises 70 when the search fails as it should, and 0 when it yields an entry.
    const auto searchFailure = [&](const std::string& pattern) -> int {
      // A new system object for each pattern, so no state of an earlier search can affect the next
      // result.
      const auto system = MakeNativeSystem();
      try {
        const std::int16_t result = system->FindFirst(pattern.c_str(), 0);
        // FindFirst can report trouble by its result or by raising a Failure. Adding 100 keeps the
        // two apart: a returned 2 becomes 102, while a raised code comes back unchanged.
        return result == kFound ? 0 : 100 + result;
      } catch (const Failure& failure) {
        return failure.code();
      }
    };
    int result = 0;
    // A link whose target lies out of reach is passed over; the issue beside it is found.
    if (chmod(hidden.c_str(), 0) != 0) result = 5;
    // 102 is a returned 2, the DOS code for a file not found. The unreachable link is the only
    // match, so nothing is left to find, but that is no failure of the search.
    if (result == 0 && searchFailure(issues + "/NODELIST.002") != 102) result = 6;
    if (result == 0 && searchFailure(issues + "/NODELIST.*") != 0) result = 7;
    // Listed but not searchable, and searchable but not listed: neither is "no files".
    if (result == 0 && chmod(issues.c_str(), 0644) != 0) result = 8;
    if (result == 0 && searchFailure(issues + "/NODELIST.*") != codes::kPermissionDenied) {
      result = 9;
    }
    if (result == 0 && chmod(issues.c_str(), 0333) != 0) result = 10;
    if (result == 0 && searchFailure(issues + "/NODELIST.*") != codes::kPermissionDenied) {
      result = 11;
    }
    // Both directories get their modes back before the body returns, because the cleanup can't
    // enter or empty them otherwise.
    chmod(issues.c_str(), 0755);
    chmod(hidden.c_str(), 0755);
    return result;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoUnprivilegedUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

TEST_F(PosixSystemTest, DeleteRemovesExactlyTheNamedEntryOrRaises) {
  MakeFile("NODELIST.123");
  MakeFile("nodelist.123");
  MakeFile("NODELIST.124", 0444);
  MakeFile("target-file.data");
  MakeDir("NODELIST.DIR");
  MakeFifo("NODELIST.FIF");
  MakeLink("NODELIST.LNK", "target-file.data");
  MakeLink("NODELIST.DNG", "missing-target");
  ASSERT_EQ(system_->FindFirst(Path("NODELIST.*").c_str(), 0), kFound);

  // The rows run in order on the same directory and depend on one another. NODELIST.123 is deleted
  // by the first of its two rows, and so must be reported as not found by the second.
  struct DeleteCase {
    const char* name;
    // The code 0 stands for a deletion that goes through without raising anything.
    FailureCode code;
    bool gone;  // whether the entry is gone afterwards
  };
  const DeleteCase cases[] = {
      {"NODELIST.124", codes::kPathFileAccessError, false},  // read-only, root or not
      {"NODELIST.DIR", codes::kPathFileAccessError, false},
      {"NODELIST.FIF", codes::kPathFileAccessError, false},
      {"NODELIST.999", codes::kFileNotFound, true},
      {"NODELIST.DNG", codes::kFileNotFound, false},  // a link to nothing is nothing there
      {"NODELIST.1234", codes::kBadFileName, true},
      {"target-file.data", codes::kBadFileName, false},
      {"", codes::kBadFileName, true},
      {"../X.1", codes::kBadFileName, true},
      {"NODELIST.123", 0, true},
      {"NODELIST.123", codes::kFileNotFound, true},
      {"NODELIST.LNK", 0, true},
  };
  for (const DeleteCase& c : cases) {
    EXPECT_EQ(RaisedCode([&] { system_->DeleteFile(c.name); }), c.code) << c.name;
    // With an empty name, Path would give the temporary directory itself, which exists, so there
    // is no entry to check.
    if (*c.name != '\0') {
      EXPECT_EQ(!Exists(c.name), c.gone) << c.name;
    }
  }
  EXPECT_TRUE(Exists("nodelist.123"));      // its case twin stays
  EXPECT_TRUE(Exists("target-file.data"));  // the link went, not its target
}

// A name is deleted only while its entry is the file it was dated as: a file moved over it,
// one rewritten with a new time, or a link turned to another file stays.
TEST_F(PosixSystemTest, DeleteRemovesOnlyTheFileThatWasDated) {
  for (const char* name : {"MOVED.1", "REWRITE.1", "LINK.1", "SAME.1", "TARGET.1", "OTHER.1"}) {
    // TARGET.1 and OTHER.1 serve only as the two targets of LINK.1. The link is left out here
    // because it must be created as a link.
    if (std::string(name) != "LINK.1") MakeFile(name);
  }
  MakeLink("LINK.1", "TARGET.1");
  ASSERT_EQ(system_->FindFirst(Path("*.*").c_str(), 0), kFound);
  for (const char* name : {"MOVED.1", "REWRITE.1", "LINK.1", "SAME.1"}) {
    // Dating a name through the system object is what later allows its deletion, so this has to
    // come before the changes below.
    ASSERT_TRUE(DateByName(*system_, name)) << name;
  }
  MakeFile("NEW.1");
  // The name stays the same, but it now belongs to another file than the one that was dated.
  ASSERT_EQ(rename(Path("NEW.1").c_str(), Path("MOVED.1").c_str()), 0);
  SetLastWrite("REWRITE.1", LocalTime(2024, 5, 20, 12, 0, 0));
  ASSERT_EQ(unlink(Path("LINK.1").c_str()), 0);
  MakeLink("LINK.1", "OTHER.1");

  for (const char* name : {"MOVED.1", "REWRITE.1", "LINK.1"}) {
    // A mismatch is reported as a file not found, even though an entry of that name is there and
    // stays.
    EXPECT_EQ(RaisedCode([&] { system_->DeleteFile(name); }), codes::kFileNotFound) << name;
    EXPECT_TRUE(Exists(name)) << name;
  }
  // Unchanged, it goes; once dated anew, so does a replaced one.
  EXPECT_EQ(RaisedCode([&] { system_->DeleteFile("SAME.1"); }), 0);
  EXPECT_FALSE(Exists("SAME.1"));
  ASSERT_TRUE(DateByName(*system_, "MOVED.1"));
  EXPECT_EQ(RaisedCode([&] { system_->DeleteFile("MOVED.1"); }), 0);
  EXPECT_FALSE(Exists("MOVED.1"));
}

TEST_F(PosixSystemTest, NamesResolveInTheSearchedDirectoryNotTheCurrentOne) {
  MakeDir("issues");
  MakeDir("here");
  for (const char* name : {"issues/A.1", "issues/B.1", "here/A.1", "here/B.1", "here/C.1"}) {
    MakeFile(name);
  }
  const CurrentDirectoryGuard inside(Path("here"));

  // Before any search: the current directory.
  system_->DeleteFile("C.1");
  EXPECT_FALSE(Exists("here/C.1"));

  ASSERT_EQ(system_->FindFirst(Path("issues/*.*").c_str(), 0), kFound);
  system_->DeleteFile("A.1");
  EXPECT_FALSE(Exists("issues/A.1"));
  EXPECT_TRUE(Exists("here/A.1"));

  // The directory opened by the search stays the one, even when its path is taken over.
  ASSERT_EQ(rename(Path("issues").c_str(), Path("moved").c_str()), 0);
  MakeDir("issues");
  MakeFile("issues/B.1");
  system_->DeleteFile("B.1");
  EXPECT_FALSE(Exists("moved/B.1"));
  EXPECT_TRUE(Exists("issues/B.1"));
  EXPECT_TRUE(Exists("here/B.1"));

  // After a search whose directory is missing, bare names resolve nowhere.
  EXPECT_EQ(system_->FindFirst("missing/*.*", 0), kPathNotFound);
  // Falling back to the current directory would delete here/B.1, a file the caller didn't mean.
  // The failed search has also let go of the directory held before it.
  EXPECT_EQ(RaisedCode([&] { system_->DeleteFile("B.1"); }), codes::kFileNotFound);
  EXPECT_EQ(system_->OpenForReading("B.1", kOpenReadDenyNone), kNoHandle);
  EXPECT_TRUE(Exists("here/B.1"));
}

TEST_F(PosixSystemTest, LeavesNoDescriptorOpen) {
  MakeFile("NODELIST.123");
  MakeFile("NODELIST.124");
  MakeFifo("NODELIST.FIF");
  // Taken as a baseline, since the process already has descriptors of its own open. Only the
  // difference counts.
  const int before = OpenDescriptors();
  {
    const auto system = MakeNativeSystem();
    // With 500 rounds, a single descriptor left open per round would exceed the allowance of two
    // by far.
    for (int i = 0; i < 500; ++i) {
      ASSERT_EQ(SearchAll(*system, Path("NODELIST.*"), 0).size(), 2u);
      ASSERT_EQ(system->FindFirst(Path("missing/*.*").c_str(), 0), kPathNotFound);
      // Stops after the first of two matches, so the next round's search has to release one that
      // hasn't reached its end.
      ASSERT_EQ(system->FindFirst(Path("NODELIST.*").c_str(), 0), kFound);  // searched again
      for (const char* name : {"NODELIST.123", "NODELIST.FIF", "NODELIST.999"}) {
        const FileHandle handle = system->OpenForReading(name, kOpenReadDenyNone);
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        // For NODELIST.999 the handle is kNoHandle, so this query and the Close after it are also
        // made without an open file.
        system->GetFileDateTime(handle, time, date);
        system->Close(handle);
      }
      ASSERT_EQ(RaisedCode([&] { system->DeleteFile("NODELIST.999"); }), codes::kFileNotFound);
    }
    EXPECT_LE(OpenDescriptors(), before + 2);  // at most the searched directory and its reader
  }
  // The system object is gone at this point, and whatever it still held while alive must have been
  // released with it.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(PosixErrorsTest, CriticalErrorsTakeTheCodeOfTheFirstMatchingRow) {
  // The same errno can mean different things on different devices, hence the kind. A full disk
  // gives kDeviceFault, while the same ENOSPC from a character device such as a printer gives
  // kOutOfPaper.
  struct Case {
    int err;
    DeviceKind kind;
    FailureCode code;
  };
  const Case cases[] = {
      {EBUSY, DeviceKind::kDisk, codes::kPermissionDenied},
      {ETXTBSY, DeviceKind::kCharacter, codes::kPermissionDenied},
      {ENOLCK, DeviceKind::kDisk, codes::kPermissionDenied},
      {EAGAIN, DeviceKind::kDisk, codes::kPermissionDenied},
      {EAGAIN, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {EROFS, DeviceKind::kDisk, codes::kPermissionDenied},
      {EACCES, DeviceKind::kDirectory, codes::kPermissionDenied},
      {EPERM, DeviceKind::kDirectory, codes::kPermissionDenied},
      {ENXIO, DeviceKind::kDisk, codes::kDeviceUnavailable},
      {ENODEV, DeviceKind::kCharacter, codes::kDeviceUnavailable},
      {ENOSPC, DeviceKind::kCharacter, codes::kOutOfPaper},
      {ENOSPC, DeviceKind::kDisk, codes::kDeviceFault},
      {EFBIG, DeviceKind::kCharacter, codes::kDeviceFault},
      {ETIMEDOUT, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {ETIMEDOUT, DeviceKind::kDisk, codes::kDeviceIoError},
      {EIO, DeviceKind::kCharacter, codes::kDeviceIoError},
      {EIO, DeviceKind::kDisk, codes::kDeviceIoError},
      {EIO, DeviceKind::kDirectory, codes::kDeviceIoError},
#ifdef ENOMEDIUM
      {ENOMEDIUM, DeviceKind::kCharacter, codes::kDeviceTimeout},
      {ENOMEDIUM, DeviceKind::kDisk, codes::kDiskNotReady},
      {ENOMEDIUM, DeviceKind::kDirectory, codes::kDiskNotReady},
#endif
#ifdef EMEDIUMTYPE
      {EMEDIUMTYPE, DeviceKind::kDisk, codes::kDiskMediaError},
      {EMEDIUMTYPE, DeviceKind::kCharacter, codes::kDeviceIoError},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CriticalErrorCode(c.err, c.kind), c.code)
        << std::strerror(c.err) << " kind " << static_cast<int>(c.kind);
    // The raising function must agree with the one that only returns the code, so both are checked
    // on the same rows.
    EXPECT_EQ(RaisedCode([&] { RaiseCriticalError(c.err, c.kind); }), c.code);
  }
  for (const int err : {EIO, EROFS, EBUSY, ENXIO, ENOSPC}) {
    EXPECT_TRUE(IsCriticalError(err)) << std::strerror(err);
  }
  // EACCES and EPERM have a code in the table above and still don't count as critical. Mapping an
  // error and classifying it are separate questions, and a change to one doesn't carry over to the
  // other.
  for (const int err : {ENOENT, ENOTDIR, EACCES, EPERM, ENAMETOOLONG, ELOOP}) {
    EXPECT_FALSE(IsCriticalError(err)) << std::strerror(err);
  }
}

TEST(PosixConsoleTest, RefusedWritesNeitherStopNorEndTheProcess) {
  enum class Stdout { kClosed, kPipeWithoutReader, kFullDevice };
  for (const Stdout kind : {Stdout::kClosed, Stdout::kPipeWithoutReader, Stdout::kFullDevice}) {
    const int status = RunInChild([kind] {
      // A forked child inherits the signal's handling. Were it ignored in the parent, the pipe
      // case would pass without showing that WriteOutput itself copes with SIGPIPE.
      std::signal(SIGPIPE, SIG_DFL);  // as a fresh process finds it
      if (kind == Stdout::kClosed) close(STDOUT_FILENO);
      if (kind == Stdout::kPipeWithoutReader) {
        int ends[2];
        if (pipe(ends) != 0) return 2;
        // The pipe was made in this child, so closing this end leaves it with no reader at all,
        // and a write fails at once.
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
      }
      if (kind == Stdout::kFullDevice) {
        // Writes to this device fail with ENOSPC, as on a full disk.
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0) return 0;  // no such device here: nothing to show
        dup2(full, STDOUT_FILENO);
        close(full);
      }
      const auto system = MakeNativeSystem();
      system->WriteOutput(std::string(100000, 'x'));
      // A second write after the refused one shows that the object can still be called once its
      // output has failed.
      system->WriteOutput("NODELIST.130 saved.\r\n");
      return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "stdout kind " << static_cast<int>(kind) << ": " << DescribeStatus(status);
  }
}

// Does nothing on purpose. A handler must be installed, since SIGALRM's default action would end
// the process and an ignored signal wouldn't interrupt a write.
void NoteSignal(int) {}

TEST(PosixConsoleTest, WriteDeliversEveryByteThoughSignalsCutWritesShort) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string bytes;
  // A mebibyte is far more than a pipe usually holds, so the writer has to wait for the reader
  // many times. The letters repeat after 23, which doesn't divide the usual block sizes: 4096 is
  // 178 * 23 + 2, so a lost or doubled block shifts the pattern by two letters.
  for (int i = 0; i < 1 << 20; ++i) bytes += static_cast<char>('A' + i % 23);
  // Forked by hand because the parent has to read while the child writes. RunInChild waits for the
  // child first, and with a full pipe neither would get any further.
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    // A frequent signal without restart makes writes to the slowly read pipe end early.
    struct sigaction note {};
    note.sa_handler = NoteSignal;
    sigaction(SIGALRM, &note, nullptr);
    // Fires every 500 microseconds. The flags of note are zero, so SA_RESTART is not set and
    // interrupted calls aren't resumed by the system.
    const itimerval often{{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &often, nullptr);
    MakeNativeSystem()->WriteOutput(bytes);
    _exit(0);
  }
  // The parent's copy of the write end has to go, or read would not report the end of the data
  // after the child has exited.
  close(ends[1]);
  std::string received;
  std::array<char, 4096> chunk{};
  for (ssize_t got; (got = read(ends[0], chunk.data(), chunk.size())) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    received.append(chunk.data(), static_cast<std::size_t>(got));
    // The pause keeps the pipe full, so the child is often inside a blocked write when the timer
    // fires.
    usleep(20);
  }
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  EXPECT_EQ(received.size(), bytes.size());
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print two strings of a mebibyte.
  EXPECT_TRUE(received == bytes);
}

// Opens a pseudo-terminal; gives the master's descriptor and the terminal's name.
bool OpenPseudoTerminal(int& master, std::string& terminal) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  // The terminal side can be opened only after grantpt and unlockpt, so the name is handed out
  // last. O_NOCTTY above keeps the terminal from becoming the controlling one of the test process.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  terminal = ptsname(master);
  return true;
}

TEST(PosixConsoleTest, ConsoleIsFoundOnTheStandardStreamsWithItsColumns) {
  int master = -1;
  std::string terminal;
  ASSERT_TRUE(OpenPseudoTerminal(master, terminal));
  const int status = RunInChild([&] {
    const int tty = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    const int null = open("/dev/null", O_RDWR);
    if (tty < 0 || null < 0) return 2;
    // 24 rows and 40 columns. The width differs from the 80 expected without a terminal, so an
    // answer of 40 can only come from this one.
    const winsize forty{24, 40, 0, 0};
    if (ioctl(tty, TIOCSWINSZ, &forty) != 0) return 3;
    // One object serves all the arrangements below, so its answers must follow the descriptors as
    // they are at the time of the call and not as they were when it was made.
    const auto system = MakeNativeSystem();
    // Standard output on the terminal.
    dup2(null, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (!system->StdoutIsConsole() || system->ConsoleColumns() != 40) return 4;
    if (!system->StdinIsRedirected()) return 5;
    // Standard output redirected: the terminal's columns come from standard error.
    dup2(null, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
    if (system->StdoutIsConsole() || system->ConsoleColumns() != 40) return 6;
    // ... or from standard input.
    dup2(null, STDERR_FILENO);
    dup2(tty, STDIN_FILENO);
    if (system->ConsoleColumns() != 40 || system->StdinIsRedirected()) return 7;
    // No terminal anywhere.
    dup2(null, STDIN_FILENO);
    // With no terminal on any of the three streams, a width of 80 columns is assumed.
    if (system->ConsoleColumns() != 80) return 8;
    return 0;
  });
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

TEST(PosixConsoleTest, WaitForKeyDiscardsEarlierKeysAndPutsTheTerminalBack) {
  int master = -1;
  std::string terminal;
  ASSERT_TRUE(OpenPseudoTerminal(master, terminal));
  // Held open in the parent too, so the terminal side exists from before the keys are typed until
  // the test closes it. The child inherits this descriptor.
  const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(write(master, "abc", 3), 3);  // typed before the prompt
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    dup2(slave, STDIN_FILENO);
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    MakeNativeSystem()->WaitForKey();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    // Compares the local flags and the two values that control how a read waits, the settings that
    // reading a single key without a line end usually changes.
    const bool restored = after.c_lflag == before.c_lflag &&
                          after.c_cc[VMIN] == before.c_cc[VMIN] &&
                          after.c_cc[VTIME] == before.c_cc[VTIME];
    _exit(restored ? 0 : 1);
  }
  // The keys typed before the prompt must not answer it: the child still waits.
  usleep(1000 * 1000);
  int status = 0;
  // WNOHANG returns 0 while the child is still running. Another value means it has ended, and
  // status already describes how.
  const pid_t early = waitpid(pid, &status, WNOHANG);
  EXPECT_EQ(early, 0) << "the earlier keys ended the wait: " << DescribeStatus(status);
  // A key typed now ends it.
  while (early == 0 && waitpid(pid, &status, WNOHANG) == 0) {
    ASSERT_EQ(write(master, "k", 1), 1);
    usleep(200 * 1000);
  }
  close(slave);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
}

// Written inside a signal handler and read outside it, which the language allows for this type.
volatile std::sig_atomic_t interrupts = 0;
void CountInterrupt(int) { interrupts = interrupts + 1; }

TEST(PosixRunSettingsTest, InterruptsAreIgnoredUntilTheirHandlingIsPutBack) {
  struct sigaction counting {};
  counting.sa_handler = CountInterrupt;
  struct sigaction original {};
  // Installed before the system object exists, so this is the handling that RestoreInterrupts has
  // to put back. Had it set the default action, the second raise would end the test process.
  ASSERT_EQ(sigaction(SIGINT, &counting, &original), 0);
  interrupts = 0;
  {
    const auto system = MakeNativeSystem();
    system->IgnoreInterrupts();
    // raise returns only after the signal has been dealt with, so the counter can be checked on
    // the next line.
    std::raise(SIGINT);
    EXPECT_EQ(interrupts, 0);
    system->RestoreInterrupts();
    std::raise(SIGINT);
    // Exactly 1: the interrupt raised while they were ignored has been dropped and is not
    // delivered late.
    EXPECT_EQ(interrupts, 1);
  }
  // The handler belongs to the whole process, so the earlier one is put back for the tests that
  // follow.
  sigaction(SIGINT, &original, nullptr);
}

}  // namespace
}  // namespace tidewell::platform
