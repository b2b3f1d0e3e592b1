#include "platform/fake_system.h"

#include <algorithm>
#include <ctime>

#include "platform/dos_names.h"
#include "platform/failure.h"
#include "platform/find_record.h"
#include "platform/path_syntax.h"

namespace tidewell::platform {

namespace {

// Continuation state in a transfer record's reserved bytes: a signature that marks the
// record as filled by this fake, the serial number of the search, and the index in the
// directory at which the search goes on.
constexpr std::uint32_t kSignature = 0x4B414654;  // "TFAK" read low byte first
constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kSerialAt = 4;
constexpr std::size_t kNextAt = 8;

// The directory part of a pattern or name: everything before its last "/", "/" for a
// part at the root, "" (the current directory) when there is none.
std::string DirectoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The last component of a pattern or name.
std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Fills `record` with the first entry from the record's next index on that is a valid
// name, matches `patternName` and qualifies for `mask`; moves the index past it. False,
// with the index at the end, when no entry is left.
bool FillNextMatch(const std::vector<FakeEntry>& entries, std::string_view patternName,
                   std::uint16_t mask, std::uint8_t* record) {
  for (std::size_t i = GetDword(record + kNextAt); i < entries.size(); ++i) {
    const FakeEntry& entry = entries[i];
    if (!IsValidDosName(entry.name) || !MatchesDosPattern(patternName, entry.name) ||
        !QualifiesByAttributes(entry.attributes, mask)) {
      continue;
    }
    FillFindRecord(record, entry.attributes, entry.time, entry.date, entry.size, entry.name);
    PutDword(record + kNextAt, static_cast<std::uint32_t>(i + 1));
    return true;
  }
  PutDword(record + kNextAt, static_cast<std::uint32_t>(entries.size()));
  return false;
}

// The entry a name stands for: a bare name in `searchDir`, a name with a directory part
// in that directory; nullptr when there is none.
const FakeEntry* Resolve(const std::map<std::string, std::vector<FakeEntry>>& dirs,
                         const std::string& searchDir, std::string_view name) {
  const std::string dir =
      name.find('/') == std::string_view::npos ? searchDir : DirectoryPart(name);
  const std::string_view last = LastComponent(name);
  const auto found = dirs.find(dir);
  if (found == dirs.end()) return nullptr;
  for (const FakeEntry& entry : found->second) {
    if (entry.name == last) return &entry;
  }
  return nullptr;
}

}  // namespace

FakeSystem::FakeSystem() : record_(defaultRecord_.data()) { dirs_[""]; }

void FakeSystem::AddEntry(const FakeEntry& entry, const std::string& dir) {
  dirs_[dir].push_back(entry);
  if (entry.file == 0) dirs_[dir].back().file = nextFile_++;
}

FakeEntry* FakeSystem::EntryNamed(const std::string& name, const std::string& dir) {
  const auto found = dirs_.find(dir);
  if (found == dirs_.end()) return nullptr;
  for (FakeEntry& entry : found->second) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void FakeSystem::AddFile(const std::string& name, int year, int month, int day,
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

bool FakeSystem::RemoveEntry(const std::string& name, const std::string& dir) {
  const auto found = dirs_.find(dir);
  if (found == dirs_.end()) return false;
  auto& entries = found->second;
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const FakeEntry& e) { return e.name == name; });
  if (at == entries.end()) return false;
  entries.erase(at);
  return true;
}

std::vector<std::string> FakeSystem::Names(const std::string& dir) const {
  std::vector<std::string> names;
  const auto found = dirs_.find(dir);
  if (found == dirs_.end()) return names;
  for (const FakeEntry& entry : found->second) names.push_back(entry.name);
  return names;
}

int FakeSystem::OpenHandles() const { return static_cast<int>(handles_.size()); }

std::size_t FakeSystem::DirectoryPartLength(std::string_view path) const {
  return SlashDirectoryPartLength(path);
}

std::uint8_t* FakeSystem::GetTransferRecord() { return record_; }

void FakeSystem::SetTransferRecord(std::uint8_t* record) { record_ = record; }

std::int16_t FakeSystem::FindFirst(const char* pattern, std::uint16_t attributeMask) {
  ++calls[FakeCall::kFindFirst];
  if (hook) hook(FakeCall::kFindFirst, pattern);
  const std::string_view text(pattern);
  searchDir_ = DirectoryPart(text);
  searchPatternName_ = std::string(LastComponent(text));
  searchMask_ = attributeMask;
  ++searchSerial_;
  if (dirs_.find(searchDir_) == dirs_.end()) return kPathNotFound;
  PutDword(record_ + kSignatureAt, kSignature);
  PutDword(record_ + kSerialAt, searchSerial_);
  PutDword(record_ + kNextAt, 0);
  return FillNextMatch(dirs_[searchDir_], searchPatternName_, searchMask_, record_) ? kFound
                                                                                    : kFileNotFound;
}

std::int16_t FakeSystem::FindNext() {
  ++calls[FakeCall::kFindNext];
  if (hook) {
    std::string pattern = searchDir_;
    if (!pattern.empty() && pattern != "/") pattern += '/';
    hook(FakeCall::kFindNext, pattern + searchPatternName_);
  }
  if (GetDword(record_ + kSignatureAt) != kSignature ||
      GetDword(record_ + kSerialAt) != searchSerial_ || dirs_.find(searchDir_) == dirs_.end()) {
    return kNoMoreFiles;
  }
  return FillNextMatch(dirs_[searchDir_], searchPatternName_, searchMask_, record_) ? kFound
                                                                                    : kNoMoreFiles;
}

Version FakeSystem::GetVersion() { return version; }

FileHandle FakeSystem::OpenForReading(const char* name, std::uint8_t mode) {
  ++calls[FakeCall::kOpen];
  if (hook) hook(FakeCall::kOpen, name);
  openModes.push_back(mode);
  const FakeEntry* entry = Resolve(dirs_, searchDir_, name);
  if (entry == nullptr || !entry->openable || (entry->attributes & kAttrDirectory) != 0) {
    return kNoHandle;
  }
  const FileHandle handle = nextHandle_++;
  handles_[handle] = OpenFile{name, *entry};
  return handle;
}

void FakeSystem::GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) {
  ++calls[FakeCall::kGetDateTime];
  if (hook) hook(FakeCall::kGetDateTime, "");
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return;
  const FakeEntry& entry = found->second.entry;
  time = entry.time;
  date = entry.date;
  dated_[found->second.name] = Dated{entry.file, entry.time, entry.date};
}

void FakeSystem::Close(FileHandle handle) {
  ++calls[FakeCall::kClose];
  if (hook) hook(FakeCall::kClose, "");
  handles_.erase(handle);
}

void FakeSystem::DeleteFile(std::string_view name) {
  ++calls[FakeCall::kDelete];
  if (hook) hook(FakeCall::kDelete, name);
  if (!IsValidDosName(name)) RaiseFailure(codes::kBadFileName);
  const FakeEntry* entry = Resolve(dirs_, searchDir_, name);
  if (entry == nullptr) RaiseFailure(codes::kFileNotFound);
  if ((entry->attributes & (kAttrDirectory | kAttrReadOnly)) != 0) {
    RaiseFailure(codes::kPathFileAccessError);
  }
  const std::string deletedName(name);
  // Only the file that was dated, as it was then.
  const auto dated = dated_.find(deletedName);
  if (dated != dated_.end()) {
    const Dated& was = dated->second;
    if (was.file != entry->file || was.time != entry->time || was.date != entry->date) {
      RaiseFailure(codes::kFileNotFound);
    }
    dated_.erase(dated);
  }
  RemoveEntry(deletedName, searchDir_);
  deleted.push_back(deletedName);
}

bool FakeSystem::StdoutIsConsole() { return console; }

int FakeSystem::ConsoleColumns() { return columns; }

void FakeSystem::WriteOutput(std::string_view bytes) {
  ++calls[FakeCall::kWrite];
  if (hook) hook(FakeCall::kWrite, bytes);
  output.append(bytes);
}

bool FakeSystem::StdinIsRedirected() { return stdinRedirected; }

void FakeSystem::WaitForKey() {
  ++calls[FakeCall::kWaitForKey];
  if (hook) hook(FakeCall::kWaitForKey, "");
  ++keyWaits;
}

void FakeSystem::IgnoreInterrupts() { interruptsIgnored = true; }

void FakeSystem::RestoreInterrupts() { interruptsIgnored = false; }

}  // namespace tidewell::platform
