#include <algorithm>
#include <memory>

#include "platform/emulation/host_kit.h"
#include "platform/fake/fake_host.h"
#include "platform/rules/dos_names.h"
#include "platform/system_test_support.h"

namespace tidewell::platform::testing {

namespace {

// The in-memory host, its scratch directory "work".
class FakeHostKit final : public HostKit {
 public:
  FakeHostKit() { host_.MakeDirectory("work"); }

  Host& host() override { return host_; }
  std::string Path(const std::string& name) const override { return "work/" + name; }
  void MakeFile(const std::string& name, const FileTraits& traits) override {
    const auto [dir, last] = Split(name);
    FakeEntry entry;
    entry.name = last;
    entry.attributes = static_cast<std::uint8_t>(
        kAttrArchive | (traits.readOnly ? kAttrReadOnly : 0) | (traits.hidden ? kAttrHidden : 0));
    const DosStamp stamp = StampOf(traits);
    entry.time = stamp.time;
    entry.date = stamp.date;
    entry.size = traits.size;
    host_.AddEntry(entry, dir);
  }
  void MakeDir(const std::string& name) override { host_.MakeDirectory("work/" + name); }
  void SetLastWrite(const std::string& name, const FileTraits& when) override {
    const auto [dir, last] = Split(name);
    FakeEntry* entry = host_.EntryNamed(last, dir);
    const DosStamp stamp = StampOf(when);
    entry->time = stamp.time;
    entry->date = stamp.date;
  }
  void MoveOver(const std::string& from, const std::string& to) override {
    FakeEntry moved = *host_.EntryNamed(from, "work");
    host_.DropEntry(from, "work");
    const FakeEntry* old = host_.EntryNamed(to, "work");
    moved.name = to;
    if (old != nullptr) host_.DropEntry(to, "work");
    host_.AddEntry(moved, "work");
  }
  bool Exists(const std::string& name) const override {
    const auto [dir, last] = Split(name);
    const std::vector<std::string> names = host_.Names(dir);
    return std::find(names.begin(), names.end(), last) != names.end();
  }
  std::vector<std::string> ListingOrder() const override { return host_.Names("work"); }
  void EnterScratch() override { host_.currentDirectory = "work"; }
  void LeaveScratch() override { host_.currentDirectory.clear(); }
  bool CaseSensitive() const override { return true; }
  bool HasHiddenAttribute() const override { return true; }
  long OpenResources() const override { return -1; }  // nothing to leak

 private:
  // The directory key and last component of a name in the scratch directory.
  static std::pair<std::string, std::string> Split(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {"work", name};
    return {"work/" + name.substr(0, slash), name.substr(slash + 1)};
  }
  static DosStamp StampOf(const FileTraits& traits) {
    return PackDosStamp(LocalFields(traits.year, traits.month, traits.day, traits.hour,
                                    traits.minute, traits.second));
  }

  FakeHost host_;
};

}  // namespace

std::unique_ptr<HostKit> MakeFakeHostKit() { return std::make_unique<FakeHostKit>(); }

}  // namespace tidewell::platform::testing
