#include "platform/fake/fake_host.h"

#include <algorithm>

#include "platform/rules/dos_names.h"
#include "platform/rules/error_words.h"
#include "platform/rules/path_syntax.h"

namespace tidewell::platform {

namespace {

// The key of a directory given as typed with its trailing "/", relative to `current`: the
// current directory for "", "/" for the root, everything before the last "/" otherwise
// (after the current directory's key when it does not start at the root).
std::string DirectoryKey(std::string_view dir, const std::string& current) {
  if (dir.empty()) return current;
  if (dir == "/") return "/";
  const std::string key(dir.substr(0, dir.size() - 1));
  return dir.front() == '/' || current.empty() ? key : current + "/" + key;
}

}  // namespace

FakeHost::FakeHost() { dirs_[""]; }

void FakeHost::MakeDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  FakeEntry entry;
  entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
  entry.attributes = kAttrDirectory;
  AddEntry(entry, slash == std::string::npos ? "" : path.substr(0, slash));
  dirs_[path];
}

void FakeHost::AddEntry(const FakeEntry& entry, const std::string& dir) {
  dirs_[dir].push_back(entry);
  if (entry.file == 0) dirs_[dir].back().file = nextFile_++;
}

void FakeHost::AddFile(const std::string& name, int year, int month, int day,
                       std::uint8_t attributes, const std::string& dir) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  const DosStamp stamp = PackDosStamp(local);
  FakeEntry entry;
  entry.name = name;
  entry.attributes = attributes;
  entry.time = stamp.time;
  entry.date = stamp.date;
  AddEntry(entry, dir);
}

FakeEntry* FakeHost::EntryNamed(const std::string& name, const std::string& dir) {
  const auto found = dirs_.find(dir);
  if (found == dirs_.end()) return nullptr;
  for (FakeEntry& entry : found->second) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool FakeHost::DropEntry(const std::string& name, const std::string& dir) {
  const auto found = dirs_.find(dir);
  if (found == dirs_.end()) return false;
  auto& entries = found->second;
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const FakeEntry& e) { return e.name == name; });
  if (at == entries.end()) return false;
  // The listing goes on with the entry that followed the removed one.
  if (open_ && dir == openDir_ && static_cast<std::size_t>(at - entries.begin()) < next_) --next_;
  entries.erase(at);
  return true;
}

std::vector<std::string> FakeHost::Names(const std::string& dir) const {
  std::vector<std::string> names;
  const auto found = dirs_.find(dir);
  if (found == dirs_.end()) return names;
  for (const FakeEntry& entry : found->second) names.push_back(entry.name);
  return names;
}

std::vector<FakeEntry>* FakeHost::Listing(const std::string& dir) {
  const auto found = dirs_.find(dir);
  return found == dirs_.end() ? nullptr : &found->second;
}

Status FakeHost::Enter(FakeCall call, std::string_view argument) {
  ++calls[call];
  if (!hook) return Status();
  return Status::Failed(hook(call, argument), hookCause);
}

std::size_t FakeHost::DirectoryPartLength(std::string_view path) const {
  return SlashDirectoryPartLength(path, leadBytes);
}

Result<bool> FakeHost::OpenDirectory(std::string_view dir) {
  CloseDirectory();
  TIDEWELL_TRY(Enter(FakeCall::kOpenDirectory, dir));
  const std::string key = DirectoryKey(dir, currentDirectory);
  if (dirs_.find(key) == dirs_.end()) return false;
  open_ = true;
  openDir_ = key;
  next_ = 0;
  return true;
}

void FakeHost::CloseDirectory() {
  open_ = false;
  openDir_.clear();
}

void FakeHost::Describe(const FakeEntry& entry, HostEntry& out) {
  out.name = entry.name;
  out.attributes = entry.attributes;
  const DateFields date = UnpackDate(entry.date);
  const TimeFields time = UnpackTime(entry.time);
  out.lastWrite = std::tm{};
  out.lastWrite.tm_year = date.year - 1900;
  out.lastWrite.tm_mon = date.month - 1;
  out.lastWrite.tm_mday = date.day;
  out.lastWrite.tm_hour = time.hour;
  out.lastWrite.tm_min = time.minute;
  out.lastWrite.tm_sec = time.second;
  out.size = entry.size;
  out.identified = true;
#ifdef TIDEWELL_DOS_SERVICES
  // As MS-DOS tells a file: by its directory entry alone.
  out.identity = FileIdentity{entry.size, entry.time, entry.date, entry.attributes};
#else
  out.identity = FileIdentity{0, entry.file, (std::int64_t{entry.date} << 16) | entry.time};
#endif
}

Result<bool> FakeHost::NextEntry(const NameFilter& filter, HostEntry& entry) {
  TIDEWELL_TRY(Enter(FakeCall::kNextEntry, ""));
  if (!open_) return false;
  const auto found = dirs_.find(openDir_);
  if (found == dirs_.end()) return false;
  const std::vector<FakeEntry>& entries = found->second;
  while (next_ < entries.size()) {
    const FakeEntry& candidate = entries[next_++];
    if (!filter.Wants(candidate.name)) continue;
    Describe(candidate, entry);
    entry.identified = listingIdentifies && candidate.openable;
    return true;
  }
  return false;
}

FakeEntry* FakeHost::Resolve(std::string_view name) {
  const std::size_t dirLength = DirectoryPartLength(name);
  const std::string dir = dirLength > 0 ? DirectoryKey(name.substr(0, dirLength), currentDirectory)
                          : open_       ? openDir_
                                        : currentDirectory;
  return EntryNamed(std::string(name.substr(dirLength)), dir);
}

Result<bool> FakeHost::LookUp(std::string_view name, HostEntry& entry) {
  TIDEWELL_TRY(Enter(FakeCall::kLookUp, name));
  const FakeEntry* found = Resolve(name);
  if (found == nullptr || !found->openable) return false;
  Describe(*found, entry);
  entry.name = name;
  return true;
}

Result<bool> FakeHost::LookUpNow(std::string_view name, EntryNow& now) {
  const FakeEntry* found = Resolve(name);
  if (found == nullptr) return false;
  HostEntry described;
  Describe(*found, described);
  now.attributes = found->attributes;
  now.identity = described.identity;
  return true;
}

Status FakeHost::DeleteNow(std::string_view name) {
  const std::string removed(name);
  DropEntry(removed, open_ ? openDir_ : currentDirectory);
  deleted.push_back(removed);
  return Status();
}

Status FakeHost::CheckRemoval(std::string_view name, const FileIdentity& expected) {
  TIDEWELL_TRY(Enter(FakeCall::kCheckRemoval, name));
  return RemoveIfStill(*this, name, expected, false);
}

Result<bool> FakeHost::NamesDirectory(std::string_view path) {
  TIDEWELL_TRY(Enter(FakeCall::kNamesDirectory, path));
  const std::size_t dirLength = DirectoryPartLength(path);
  const std::string_view last = path.substr(dirLength);
  const std::string dir =
      dirLength > 0 ? DirectoryKey(path.substr(0, dirLength), currentDirectory) : currentDirectory;
  // Every directory of the fake has its "." and "..".
  if (last == "." || last == "..") return dirs_.find(dir) != dirs_.end();
  const FakeEntry* found = EntryNamed(std::string(last), dir);
  return found != nullptr && (found->attributes & kAttrDirectory) != 0;
}

Status FakeHost::RemoveEntry(std::string_view name, const FileIdentity& expected) {
  TIDEWELL_TRY(Enter(FakeCall::kRemove, name));
  return RemoveIfStill(*this, name, expected, true);
}

Status FakeHost::WriteOutput(std::string_view bytes) {
  TIDEWELL_TRY(Enter(FakeCall::kWrite, bytes));
  output.append(bytes);
  return Status();
}

void FakeHost::WaitForKey() {
  static_cast<void>(Enter(FakeCall::kWaitForKey, ""));
  ++keyWaits;
}

std::string_view FakeHost::ErrorText(SystemError error, std::span<char> text) const {
  const std::string_view words = DosErrorWords(error);
  return words.empty() ? NumberedErrorWords(error, text) : CopyWords(words, text);
}

}  // namespace tidewell::platform
