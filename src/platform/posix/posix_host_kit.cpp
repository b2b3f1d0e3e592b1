#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "platform/emulation/host_kit.h"
#include "platform/native_system.h"
#include "platform/system_test_support.h"

namespace tidewell::platform::testing {

namespace {

// The POSIX host over a real temporary directory.
class PosixHostKit final : public HostKit {
 public:
  PosixHostKit() : host_(MakeNativeHost()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidewell-host-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~PosixHostKit() override {
    host_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  Host& host() override { return *host_; }
  std::string Path(const std::string& name) const override { return dir_ + "/" + name; }
  void MakeFile(const std::string& name, const FileTraits& traits) override {
    const int fd = open(Path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (ftruncate(fd, traits.size) != 0) std::abort();
    close(fd);
    SetLastWrite(name, traits);
    if (traits.readOnly) chmod(Path(name).c_str(), 0444);
  }
  void MakeDir(const std::string& name) override { mkdir(Path(name).c_str(), 0755); }
  void SetLastWrite(const std::string& name, const FileTraits& when) override {
    const std::time_t seconds =
        LocalTime(when.year, when.month, when.day, when.hour, when.minute, when.second);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, Path(name).c_str(), times, 0);
  }
  void MoveOver(const std::string& from, const std::string& to) override {
    rename(Path(from).c_str(), Path(to).c_str());
  }
  bool Exists(const std::string& name) const override {
    struct stat st {};
    return lstat(Path(name).c_str(), &st) == 0;
  }
  std::vector<std::string> ListingOrder() const override {
    std::vector<std::string> names;
    DIR* stream = opendir(dir_.c_str());
    while (const dirent* entry = stream != nullptr ? readdir(stream) : nullptr) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    if (stream != nullptr) closedir(stream);
    return names;
  }
  void EnterScratch() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void LeaveScratch() override { std::filesystem::current_path(saved_); }
  bool CaseSensitive() const override { return true; }
  bool HasHiddenAttribute() const override { return false; }
  long OpenResources() const override { return OpenDescriptors(); }

  // What only POSIX has: FIFOs, symbolic links, names no 8.3 name can be, and a directory
  // put where a dated file was.
  void AddDeleteRows(std::vector<DeleteRow>& rows, std::vector<std::string>& dated) override {
    MakeFile("target-file.data", {});
    MakeFile("NODELIST.RPL", {});
    mkfifo(Path("NODELIST.FIF").c_str(), 0644);
    symlink("target-file.data", Path("NODELIST.LNK").c_str());
    symlink("missing-target", Path("NODELIST.DNG").c_str());
    for (const char* name : {"NODELIST.RPL", "NODELIST.FIF", "NODELIST.LNK"}) {
      dated.emplace_back(name);
    }
    const DeleteRow own[] = {
        {"NODELIST.RPL", codes::kPathFileAccessError, false},  // a directory now
        {"NODELIST.FIF", codes::kPathFileAccessError, false},
        {"NODELIST.DNG", codes::kFileNotFound, false},  // a link to nothing was never dated
        {"target-file.data", codes::kBadFileName, false},
        {"../X.1", codes::kBadFileName, true},
        {"NODELIST.LNK", codes::kNone, true},  // the link goes, never its target
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
  }
  void BeforeDeletions() override {
    unlink(Path("NODELIST.RPL").c_str());
    MakeDir("NODELIST.RPL");
  }
  void AfterDeletions() override { EXPECT_TRUE(Exists("target-file.data")); }

 private:
  std::unique_ptr<Host> host_;
  std::string dir_;
  std::filesystem::path saved_;
};

}  // namespace

std::unique_ptr<HostKit> MakeNativeHostKit() { return std::make_unique<PosixHostKit>(); }

}  // namespace tidewell::platform::testing
