#include "platform/dos/dos_system.h"

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/owned_text.h"
#include "platform/rules/dos_names.h"
#include "platform/rules/entry_rules.h"
#include "platform/rules/find_record.h"
#include "platform/rules/path_syntax.h"

namespace tidewell::platform {

using namespace dos;

namespace {

// Search attribute mask for looking up one entry: hidden, system and directory entries
// too.
constexpr std::uint16_t kEveryEntry = kAttrHidden | kAttrSystem | kAttrDirectory;

// The lead bytes of the system's code page, from its lead-byte table (function 6300h, in
// MS-DOS 2.25 and from 3.2 on): none when the call fails, when the table is empty and when
// it is no table. A DOS without the function may return AL 0 and leave DS:SI as they were:
// they point at the zeroed copy, an empty table.
LeadBytes ReadLeadBytes() {
  LeadByteTable table{};
  DosRegisters registers = Registers(DosFunction::kLeadByteTable);
  PassInSi(registers, table.data());
  Int21(registers);
  if (Failed(registers) || (registers.eax & 0xFF) != 0) return LeadBytes();
  FarCopyToData(table.data(), registers.ds, static_cast<std::uint16_t>(registers.esi),
                static_cast<std::uint16_t>(table.size()));
  return LeadBytes::FromTable(table);
}

}  // namespace

DosSystem::DosSystem() : currentRecord_(defaultRecord_.data()), leadBytes_(ReadLeadBytes()) {}

Status DosSystem::Call(DosRegisters& registers, DeviceKind kind) {
  tidewell_dos_critical_raised = 0;
  Int21(registers);
  if (tidewell_dos_critical_raised == 0) return Status();
  // The handler answered "fail", or returned here itself where DOS allows no "fail": the
  // request was not carried out either way. After a return of its own DOS keeps its
  // critical-error state until a call of a function above 0Ch: 19h, which reads nothing,
  // ends it (after a "fail" it does nothing).
  DosRegisters reset = Registers(DosFunction::kCurrentDrive);
  Int21(reset);
  const bool character =
      (tidewell_dos_critical_device & 0x80) != 0 && (tidewell_dos_critical_attribute & 0x8000) != 0;
  return CriticalError(kDosCriticalErrors, static_cast<long>(tidewell_dos_critical_error & 0xFF),
                       character ? DeviceKind::kCharacter : kind);
}

std::size_t DosSystem::DirectoryPartLength(std::string_view path) const {
  return DriveDirectoryPartLength(path, leadBytes_);
}

// The program's records are all in its data segment, and only it changes which one DOS
// fills, so the current one is known without asking DOS. It is made DOS's own (function
// 1Ah) only when a search step is about to fill it, and only when DOS has another: a
// directory search that makes its own record current around each step, and the caller's
// again after it, costs one 1Ah for the whole search rather than two a step.
std::uint8_t* DosSystem::GetTransferRecord() { return currentRecord_; }

void DosSystem::SetTransferRecord(std::uint8_t* record) { currentRecord_ = record; }

void DosSystem::UseRecord(std::uint8_t* record) {
  if (record == dosRecord_) return;
  DosRegisters registers = Registers(DosFunction::kSetTransferRecord);
  PassInDx(registers, record);
  Int21(registers);
  dosRecord_ = record;
}

Result<SearchResult> DosSystem::FindFirst(const char* pattern, std::uint16_t attributeMask) {
  justFound_.valid = false;
  const std::string_view text(pattern);
  const std::size_t directory = DirectoryPartLength(text);
  searchDirectoryLength_ = 0;
  if (directory < searchDirectory_.size()) {
    std::memcpy(searchDirectory_.data(), text.data(), directory);
    searchDirectoryLength_ = directory;
  }
  searchMask_ = attributeMask;
  // A directory in which a found name's path (qualified from the root, as DOS resolves it)
  // would be longer than DOS takes could yield names that the date query and the deletion
  // cannot reach: it is searched as one that holds none.
  const std::string_view directoryPart = text.substr(0, directory);
  const Result<std::size_t> current = CurrentDirectoryLength(directoryPart);
  TIDEWELL_TRY(current);
  if (!FoundNamesFit(directory, true, kDosPathLimit) ||
      !FoundNamesFit(QualifiedDirectoryLength(directoryPart, current.value(), leadBytes_), true,
                     kDosPathLimit)) {
    if (currentRecord_ != nullptr) std::memset(currentRecord_, 0, find_record::kAttributeOffset);
    return kNoMatch;
  }
  // The system would cut a longer name part to 8 characters, and stop at a blank: such a
  // pattern matches nothing, as in every build, once its directory is known to be there.
  // The record is left with no search to continue.
  if (!PatternCanMatch(text.substr(directory), leadBytes_)) {
    if (currentRecord_ != nullptr) std::memset(currentRecord_, 0, find_record::kAttributeOffset);
    PathBuffer everything;
    constexpr std::string_view kEverything = "*.*";
    if (directory + kEverything.size() >= everything.size()) return kPathNotFound;
    std::memcpy(everything.data(), text.data(), directory);
    std::memcpy(everything.data() + directory, kEverything.data(), kEverything.size());
    everything[directory + kEverything.size()] = '\0';
    const Result<SearchResult> listed = LookUpEntry(everything.data());
    TIDEWELL_TRY(listed);
    return listed.value() == kPathNotFound ? kPathNotFound : kNoMatch;
  }
  if (currentRecord_ == nullptr) return kNoMatch;
  UseRecord(currentRecord_);
  DosRegisters registers = Registers(DosFunction::kFindFirst);
  registers.ecx = attributeMask;
  PassInDx(registers, pattern);
  TIDEWELL_TRY(Call(registers, DeviceKind::kDirectory));
  if (Failed(registers)) return SearchResultOf(registers);
  return TakeFoundEntry(kNoMatch);
}

Result<std::size_t> DosSystem::CurrentDirectoryLength(std::string_view directoryPart) {
  const DirectoryStart start = StartOfDirectory(directoryPart, leadBytes_);
  if (start.rooted) return std::size_t{0};
  // Function 47h: the drive's current directory, without the drive and the first "\", in
  // 64 bytes. A drive that is not there has none; its search then finds nothing anyway.
  std::array<char, 64> current{};
  DosRegisters registers = Registers(DosFunction::kCurrentDirectory);
  registers.edx = start.drive;
  PassInSi(registers, current.data());
  TIDEWELL_TRY(Call(registers, DeviceKind::kDirectory));
  if (Failed(registers)) return std::size_t{0};
  std::size_t length = 0;
  while (length < current.size() && current[length] != '\0') ++length;
  return length;
}

Result<SearchResult> DosSystem::FindNext() {
  justFound_.valid = false;
  if (currentRecord_ == nullptr) return kNoMoreFiles;
  UseRecord(currentRecord_);
  DosRegisters registers = Registers(DosFunction::kFindNext);
  TIDEWELL_TRY(Call(registers, DeviceKind::kDirectory));
  if (Failed(registers)) return kNoMoreFiles;
  return TakeFoundEntry(kNoMoreFiles);
}

SearchResult DosSystem::SearchResultOf(const DosRegisters& registers) {
  // DOS's error codes 2 and 18 are the search results of the same numbers.
  switch (static_cast<SearchResult>(Ax(registers))) {
    case SearchResult::kNoMatch:
      return kNoMatch;
    case SearchResult::kNoMoreFiles:
      return kNoMoreFiles;
    default:
      return kPathNotFound;  // a missing directory or drive, or a path DOS cannot take
  }
}

// DOS hands back whatever bytes an entry holds: a damaged entry, or a mounted host folder,
// can give a name with "+", "*", "?" or a blank, which no 8.3 name may hold, and a file
// system of another kind may answer a mask by rules of its own. Such an entry is passed
// over, as every build passes it over, so that it is never dated, deleted or reported;
// `exhausted` is the result when no entry is left. The entry taken is kept as the one just
// found, for an open of its name that comes next.
Result<SearchResult> DosSystem::TakeFoundEntry(SearchResult exhausted) {
  const std::uint8_t* record = currentRecord_;
  const char* name = reinterpret_cast<const char*>(record + find_record::kNameOffset);
  while (true) {
    std::size_t length = 0;
    while (length < kLongestName && name[length] != '\0') ++length;
    const std::uint8_t attributes = record[find_record::kAttributeOffset];
    if (IsValidDosName(std::string_view(name, length), leadBytes_) &&
        QualifiesByAttributes(attributes, searchMask_)) {
      justFound_.name.fill('\0');
      std::memcpy(justFound_.name.data(), name, length);
      justFound_.identity = IdentityIn(record);
      justFound_.valid = true;
      return kFound;
    }
    DosRegisters registers = Registers(DosFunction::kFindNext);
    TIDEWELL_TRY(Call(registers, DeviceKind::kDirectory));
    if (Failed(registers)) return exhausted;
  }
}

DosFileIdentity DosSystem::IdentityIn(const std::uint8_t* record) {
  DosFileIdentity identity;
  identity.size = GetDword(record + find_record::kSizeOffset);
  identity.time = GetWord(record + find_record::kTimeOffset);
  identity.date = GetWord(record + find_record::kDateOffset);
  identity.attributes = record[find_record::kAttributeOffset];
  return identity;
}

Version DosSystem::GetVersion() {
  if (!versionKnown_) {
    DosRegisters registers = Registers(DosFunction::kGetVersion);
    Int21(registers);
    version_.major = static_cast<std::uint8_t>(registers.eax & 0xFF);
    version_.minor = static_cast<std::uint8_t>((registers.eax >> 8) & 0xFF);
    versionKnown_ = true;
  }
  return version_;
}

bool DosSystem::Qualify(std::string_view name, PathBuffer& path) const {
  std::size_t length = 0;
  if (DirectoryPartLength(name) == 0) {
    std::memcpy(path.data(), searchDirectory_.data(), searchDirectoryLength_);
    length = searchDirectoryLength_;
  }
  if (name.size() >= path.size() - length) return false;
  std::memcpy(path.data() + length, name.data(), name.size());
  path[length + name.size()] = '\0';
  return true;
}

Result<FileHandle> DosSystem::OpenForReading(const char* name, std::uint8_t mode) {
  const std::string_view text(name);
  // The entry the search has just yielded, opened by its bare name before any other
  // request, is answered from the record the search step filled a moment ago, which holds
  // its date and time words: a change by another program since then is one that could as
  // well have come just after this open, so the date given is one a fresh query could
  // have given. It saves an open, a date query and a close, and a look-up of the entry,
  // per candidate.
  const bool justFound = justFound_.valid && text == justFound_.name.data();
  justFound_.valid = false;
  if (justFound && !recordHandle_.valid) {
    recordHandle_ = justFound_;
    recordHandle_.valid = true;
    return kRecordHandle;
  }
  PathBuffer path;
  if (!Qualify(text, path)) return kNoHandle;
  DosRegisters registers = Registers(DosFunction::kOpen, mode);
  PassInDx(registers, path.data());
  TIDEWELL_TRY(Call(registers, DeviceKind::kDisk));
  if (Failed(registers)) return kNoHandle;
  const FileHandle handle = Ax(registers);
  if (handle < kHandleSlots) {
    auto& slot = handleNames_[static_cast<std::size_t>(handle)];
    slot.fill('\0');
    const std::string_view bare = text.substr(DirectoryPartLength(text));
    std::memcpy(slot.data(), bare.data(), bare.size() < kLongestName ? bare.size() : kLongestName);
  }
  return handle;
}

Result<SearchResult> DosSystem::LookUpEntry(const char* path) {
  UseRecord(lookupRecord_.data());
  DosRegisters registers = Registers(DosFunction::kFindFirst);
  registers.ecx = kEveryEntry;
  PassInDx(registers, path);
  TIDEWELL_TRY(Call(registers, DeviceKind::kDirectory));
  return Failed(registers) ? SearchResultOf(registers) : kFound;
}

Status DosSystem::GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) {
  if (handle == kRecordHandle) {
    if (!recordHandle_.valid) return Status();  // not an open handle: nothing to report
    time = recordHandle_.identity.time;
    date = recordHandle_.identity.date;
    return NoteDated(recordHandle_.name.data(), recordHandle_.identity);
  }
  DosRegisters registers = Registers(DosFunction::kFileDateTime);
  registers.ebx = static_cast<std::uint32_t>(handle);
  TIDEWELL_TRY(Call(registers, DeviceKind::kDisk));
  if (Failed(registers)) {
    return Refused(codes::kFileNotFound, SystemErrorKind::kDosError, Ax(registers));
  }
  time = static_cast<std::uint16_t>(registers.ecx);
  date = static_cast<std::uint16_t>(registers.edx);
  if (handle >= kHandleSlots) return Status();

  // The note of what was dated: the entry's attributes and size with the handle's date and
  // time. An entry that cannot be found now is noted as one no later entry can match.
  const std::string_view name(handleNames_[static_cast<std::size_t>(handle)].data());
  DosFileIdentity identity;
  identity.time = time;
  identity.date = date;
  identity.attributes = 0xFF;
  identity.size = 0xFFFFFFFF;
  PathBuffer path;
  if (Qualify(name, path)) {
    const Result<SearchResult> found = LookUpEntry(path.data());
    TIDEWELL_TRY(found);
    if (found.value() == kFound) {
      identity.attributes = lookupRecord_[find_record::kAttributeOffset];
      identity.size = GetDword(lookupRecord_.data() + find_record::kSizeOffset);
    }
  }
  return NoteDated(name, identity);
}

void DosSystem::Close(FileHandle handle) {
  if (handle == kNoHandle) return;
  if (handle == kRecordHandle) {
    recordHandle_.valid = false;
    return;
  }
  DosRegisters registers = Registers(DosFunction::kClose);
  registers.ebx = static_cast<std::uint32_t>(handle);
  static_cast<void>(Call(registers, DeviceKind::kDisk));
}

// DOS gives a program no identity of a file beyond its directory entry: no inode, no
// file index, no starting cluster through these services. So "still the file dated" is
// checked as far as DOS can tell it, once, just before the deletion: the entry of this
// exact name still exists, with the attributes, size, date and time that it had when it
// was dated. A file replaced by another with all four the same cannot be told apart. DOS's
// own delete is not trusted with read-only entries (DOSBox deletes them), so the
// attributes are checked before it is asked. DOS tells nothing beforehand of a
// write-protected disk: that refusal comes with the deletion itself, as a critical error.
class DosSystem::RemovalSteps {
 public:
  explicit RemovalSteps(DosSystem& system) : system_(system) {}

  Result<bool> LookUpNow(std::string_view name, EntryNow& now) {
    if (!system_.Qualify(name, path_)) return false;
    const Result<SearchResult> found = system_.LookUpEntry(path_.data());
    TIDEWELL_TRY(found);
    const std::uint8_t* record = system_.lookupRecord_.data();
    const char* foundName = reinterpret_cast<const char*>(record + find_record::kNameOffset);
    if (found.value() != kFound || std::string_view(foundName) != name) return false;
    now.attributes = record[find_record::kAttributeOffset];
    now.identity = IdentityIn(record);
    return true;
  }

  // Deletes the path the look-up qualified.
  Status DeleteNow(std::string_view /*name*/) {
    DosRegisters registers = Registers(DosFunction::kDelete);
    PassInDx(registers, path_.data());
    TIDEWELL_TRY(system_.Call(registers, DeviceKind::kDisk));
    if (Failed(registers)) return DosRemovalFailure(Ax(registers));
    return Status();
  }

 private:
  DosSystem& system_;
  PathBuffer path_;
};

Status DosSystem::RemoveDatedEntry(std::string_view name, const FileIdentity& expected,
                                   bool remove) {
  RemovalSteps steps(*this);
  return RemoveIfStill(steps, name, expected, remove);
}

// A directory is what a search inside it can list: a search of PATH\*.* finds "." in
// every directory but a root, and in a root it finds an entry or none; only a path that
// names no directory (a file, nothing, a drive not there) gives "path not found".
Result<bool> DosSystem::NamesDirectory(std::string_view path) {
  justFound_.valid = false;
  // DOS would cut a longer name to 8.3 and find the directory of the shorter name: only a
  // name that is one, or "." or "..", can name a directory here.
  const std::string_view last = path.substr(DirectoryPartLength(path));
  if (last != "." && last != ".." && !IsValidDosName(last, leadBytes_)) return false;
  constexpr std::string_view kInside = "\\*.*";
  PathBuffer inside;
  if (path.empty() || path.size() + kInside.size() >= inside.size()) return false;
  std::memcpy(inside.data(), path.data(), path.size());
  std::memcpy(inside.data() + path.size(), kInside.data(), kInside.size());
  inside[path.size() + kInside.size()] = '\0';
  const Result<SearchResult> listed = LookUpEntry(inside.data());
  TIDEWELL_TRY(listed);
  return listed.value() != kPathNotFound;
}

void DosSystem::ApplyRunSettings() {
  if (interruptsTaken_) return;
  interruptsTaken_ = true;
  tidewell_dos_critical_can_fail = GetVersion().major >= 3 ? 1 : 0;

  // The start-up code switched the checking off already, and kept the setting it found.
  savedBreakChecking_ = tidewell_dos_break_checking;
  DosRegisters registers = Registers(DosFunction::kBreakFlag, 0x01);
  registers.edx = 0;
  Int21(registers);

  const struct {
    std::uint8_t vector;
    std::uint16_t* saved;
    void (*handler)();
  } vectors[] = {
      {0x23, savedBreakVector_, tidewell_dos_break_handler},
      {0x24, savedCriticalVector_, tidewell_dos_critical_handler},
  };
  for (const auto& vector : vectors) {
    registers = Registers(DosFunction::kGetVector, vector.vector);
    Int21(registers);
    vector.saved[0] = static_cast<std::uint16_t>(registers.ebx);
    vector.saved[1] = registers.es;
    registers = Registers(DosFunction::kSetVector, vector.vector);
    registers.ds = tidewell_dos_code_segment;
    registers.edx = CodeOffset(vector.handler);
    Int21(registers);
  }
}

void DosSystem::RestoreRunSettings() {
  // The notes give their memory back first: a DOS call, at which an interrupt key typed
  // during the run would act once DOS's checking is put back.
  ReleaseNotes();
  if (!interruptsTaken_) return;
  interruptsTaken_ = false;
  const struct {
    std::uint8_t vector;
    const std::uint16_t* saved;
  } vectors[] = {{0x23, savedBreakVector_}, {0x24, savedCriticalVector_}};
  for (const auto& vector : vectors) {
    DosRegisters registers = Registers(DosFunction::kSetVector, vector.vector);
    registers.edx = vector.saved[0];
    registers.ds = vector.saved[1];
    Int21(registers);
  }
  DosRegisters registers = Registers(DosFunction::kBreakFlag, 0x01);
  registers.edx = savedBreakChecking_;
  Int21(registers);
}

// DOS's date (function 2Ah): the year in CX, the month in DH, the day in DL.
Result<DateFields> DosSystem::GetDate() {
  DosRegisters registers = Registers(DosFunction::kGetDate);
  Int21(registers);
  return DateFields{static_cast<int>(registers.ecx & 0xFFFF),
                    static_cast<int>((registers.edx >> 8) & 0xFF),
                    static_cast<int>(registers.edx & 0xFF)};
}

Status DosCommandTail::AppendTo(OwnedText& tail) {
  // A length byte beyond the tail's room is taken as the room.
  const std::size_t length =
      std::min<std::size_t>(tidewell_dos_command_tail[0], kDosCommandTailSize - 1);
  const char* text = reinterpret_cast<const char*>(tidewell_dos_command_tail + 1);
  std::size_t end = 0;
  while (end < length && text[end] != '\r') ++end;
  return tail.Append(std::string_view(text, end));
}

}  // namespace tidewell::platform

// The shared state of the start-up code and the handlers.
extern "C" {
std::uint16_t tidewell_dos_psp_segment;
std::uint16_t tidewell_dos_code_segment;
std::uint16_t tidewell_dos_data_segment;
std::uint8_t tidewell_dos_command_tail[kDosCommandTailSize];
std::uint8_t tidewell_dos_break_checking;
volatile std::uint8_t tidewell_dos_critical_raised;
volatile std::uint16_t tidewell_dos_critical_error;
volatile std::uint8_t tidewell_dos_critical_device;
volatile std::uint16_t tidewell_dos_critical_attribute;
std::uint8_t tidewell_dos_critical_can_fail;
}
