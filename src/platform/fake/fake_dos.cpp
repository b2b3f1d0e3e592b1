#include "platform/fake/fake_dos.h"

#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "platform/dos/dos_calls.h"
#include "platform/rules/dos_names.h"
#include "platform/rules/entry_rules.h"
#include "platform/rules/find_record.h"

namespace tidewell::platform {

namespace {

FakeDos* current = nullptr;  // the one the interrupt functions reach

// The record's reserved bytes: a mark, then the number of the search that filled it.
constexpr std::uint32_t kSearchMark = 0x534F4446;  // "FDOS" read low byte first
constexpr std::size_t kMarkAt = 0;
constexpr std::size_t kSearchAt = 4;

// The segment at which function 6300h says the lead-byte table is.
constexpr std::uint16_t kTableSegment = 0xF000;

// DOS's error codes.
namespace dos_error {
constexpr std::uint16_t kNoSuchFile = 2;
constexpr std::uint16_t kNoSuchPath = 3;
constexpr std::uint16_t kNoHandleLeft = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kBadHandle = 6;
constexpr std::uint16_t kNoMoreFiles = 18;
constexpr std::uint16_t kFailedThroughInt24 = 83;
}  // namespace dos_error

// The INT 24h code that reports a failure of the critical-error table, for a disk or a
// character device; -1 for a code that is none of the table's.
int Int24CodeOf(FailureCode code, bool character) {
  switch (code) {
    case codes::kPermissionDenied:
      return 0x00;  // write-protected
    case codes::kDeviceUnavailable:
      return 0x01;  // unknown unit
    case codes::kOutOfPaper:
      return 0x09;
    case codes::kDeviceFault:
      return 0x0A;  // write fault
    case codes::kDeviceTimeout:
      return character ? 0x02 : -1;  // not ready
    case codes::kDiskNotReady:
      return character ? -1 : 0x02;
    case codes::kDiskMediaError:
      return character ? -1 : 0x07;  // unknown medium
    case codes::kDeviceIoError:
      return 0x0C;  // general failure
    default:
      return -1;
  }
}

std::string_view TextAt(const void* data) { return static_cast<const char*>(data); }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// The parent of a directory key; the root ("") has none.
std::string ParentOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

FakeDos::FakeDos(FakeHost& host) : host_(host) { current = this; }

FakeDos::~FakeDos() {
  if (current == this) current = nullptr;
}

void FakeDos::Fail(DosRegisters& registers, std::uint16_t error) {
  registers.eax = error;
  registers.flags |= kDosCarryFlag;
}

void FakeDos::Succeed(DosRegisters& registers) {
  registers.flags = static_cast<std::uint16_t>(registers.flags & ~kDosCarryFlag);
}

bool FakeDos::Enter(FakeCall call, std::string_view argument, DosRegisters& registers,
                    bool characterDevice) {
  ++host_.calls[call];
  if (!host_.hook) return true;
  const FailureCode code = host_.hook(call, argument);
  if (code == codes::kNone) return true;
  const int int24 = Int24CodeOf(code, characterDevice);
  if (int24 >= 0) {
    // What the program's handler records before it answers "fail".
    tidewell_dos_critical_raised = 1;
    tidewell_dos_critical_error = static_cast<std::uint16_t>(int24);
    tidewell_dos_critical_device = characterDevice ? 0x80 : 0x00;
    tidewell_dos_critical_attribute = characterDevice ? 0x8000 : 0x0000;
    Fail(registers, dos_error::kFailedThroughInt24);
  } else {
    Fail(registers,
         code == codes::kPathFileAccessError ? dos_error::kAccessDenied : dos_error::kNoSuchFile);
  }
  return false;
}

FakeDos::Resolved FakeDos::Resolve(std::string_view path) const {
  Resolved resolved;
  if (path.size() >= 2 && path[1] == ':') {
    if (UpperAscii(path[0]) != 'C') return resolved;  // the one drive there is
    path.remove_prefix(2);
  }
  std::string directory = host_.currentDirectory;
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) {
    directory.clear();
    path.remove_prefix(1);
  }
  while (true) {
    const std::size_t separator = path.find_first_of("\\/");
    if (separator == std::string_view::npos) break;
    const std::string_view component = path.substr(0, separator);
    path.remove_prefix(separator + 1);
    if (component == ".") continue;
    if (component == "..") {
      if (directory.empty()) return resolved;  // the root has no parent
      directory = ParentOf(directory);
      continue;
    }
    const FakeEntry* entry = EntryOf(directory, component);
    if (entry == nullptr || (entry->attributes & kAttrDirectory) == 0) return resolved;
    directory = directory.empty() ? entry->name : directory + "/" + entry->name;
  }
  resolved.directoryFound = host_.Listing(directory) != nullptr;
  resolved.directory = directory;
  resolved.last = std::string(path);
  return resolved;
}

FakeEntry* FakeDos::EntryOf(const std::string& directory, std::string_view name) const {
  std::vector<FakeEntry>* entries = host_.Listing(directory);
  if (entries == nullptr) return nullptr;
  for (FakeEntry& entry : *entries) {
    if (SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

FakeEntry* FakeDos::NamedEntry(FakeCall call, DosRegisters& registers, std::string& directory) {
  const std::string_view path = TextAt(registers.data);
  if (!Enter(call, path, registers)) return nullptr;
  const Resolved resolved = Resolve(path);
  if (!resolved.directoryFound) {
    Fail(registers, dos_error::kNoSuchPath);
    return nullptr;
  }
  FakeEntry* entry = resolved.last.empty() ? nullptr : EntryOf(resolved.directory, resolved.last);
  if (entry == nullptr) Fail(registers, dos_error::kNoSuchFile);
  directory = resolved.directory;
  return entry;
}

bool FakeDos::FillFromSearch(std::uint32_t number) {
  if (number >= searches_.size() || record_ == nullptr) return false;
  Search& search = searches_[number];
  const std::vector<FakeEntry>* entries = host_.Listing(search.directory);
  if (entries == nullptr) return false;
  // Every directory but the root lists "." and ".." first.
  const std::size_t dots = search.directory.empty() ? 0 : 2;
  while (search.next < dots + entries->size()) {
    const std::size_t at = search.next++;
    FakeEntry dot;
    if (at < dots) {
      dot.name = at == 0 ? "." : "..";
      dot.attributes = kAttrDirectory;
    }
    const FakeEntry& entry = at < dots ? dot : (*entries)[at - dots];
    // A DOS directory entry holds 8 and 3 characters at most: a longer name is none DOS
    // could list (names that are no valid 8.3 names within that room it lists as they are).
    if (entry.name.size() > kLongestName) continue;
    const bool matches = at < dots ? search.pattern == "*.*" || search.pattern == entry.name
                                   : MatchesDosPattern(search.pattern, entry.name);
    if (!matches || !QualifiesByAttributes(entry.attributes, search.mask)) continue;
    PutDword(record_ + kMarkAt, kSearchMark);
    PutDword(record_ + kSearchAt, number);
    FillFindRecord(record_, entry.attributes, entry.time, entry.date, entry.size, entry.name);
    return true;
  }
  return false;
}

void FakeDos::Int21(DosRegisters& registers) {
  const auto function = static_cast<std::uint8_t>(registers.eax >> 8);
  const auto al = static_cast<std::uint8_t>(registers.eax & 0xFF);
  ++calls[function];
  Succeed(registers);
  switch (function) {
    case 0x07:  // a key, without echo
      registers.eax = 0x0D;
      return;
    case 0x0C:  // the key buffer emptied, then the input function in AL
      host_.WaitForKey();
      registers.eax = 0x0D;
      return;
    case 0x19:  // the current drive: C:
      registers.eax = 2;
      return;
    case 0x1A:
      record_ = static_cast<std::uint8_t*>(const_cast<void*>(registers.data));
      return;
    case 0x25:  // the vectors set are not used here
      return;
    case 0x2A: {
      registers.ecx = static_cast<std::uint32_t>(host_.today.year);
      registers.edx = static_cast<std::uint32_t>(host_.today.month << 8 | host_.today.day);
      return;
    }
    case 0x2F:  // ES:BX: the transfer record, whose offset alone stands for it here
      registers.ebx = dos::Offset(record_);
      return;
    case 0x30:
      registers.eax = static_cast<std::uint32_t>(minor << 8 | major);
      return;
    case 0x33:
      if (al == 0) registers.edx = breakChecking;
      if (al == 1) breakChecking = static_cast<std::uint16_t>(registers.edx & 0xFF);
      return;
    case 0x35:
      registers.ebx = 0;
      registers.es = 0;
      return;
    case 0x3D: {  // open
      std::string directory;
      const FakeEntry* entry = NamedEntry(FakeCall::kLookUp, registers, directory);
      if (entry == nullptr) return;
      if ((entry->attributes & kAttrDirectory) != 0 || !entry->openable) {
        return Fail(registers, dos_error::kAccessDenied);
      }
      std::uint16_t handle = 5;
      while (handle < kHandleSlots && handles_.contains(handle)) ++handle;
      if (handle == kHandleSlots) return Fail(registers, dos_error::kNoHandleLeft);
      handles_[handle] = Handle{directory, entry->name};
      registers.eax = handle;
      return;
    }
    case 0x3E:
      if (handles_.erase(static_cast<std::uint16_t>(registers.ebx)) == 0) {
        Fail(registers, dos_error::kBadHandle);
      }
      return;
    case 0x40: {  // write; the only handle written is standard output
      const std::string_view bytes(static_cast<const char*>(registers.data),
                                   registers.ecx & 0xFFFF);
      if (!Enter(FakeCall::kWrite, bytes, registers, host_.console)) return;
      host_.output.append(bytes);
      registers.eax = static_cast<std::uint32_t>(bytes.size());
      return;
    }
    case 0x41: {  // delete
      std::string directory;
      const FakeEntry* entry = NamedEntry(FakeCall::kRemove, registers, directory);
      if (entry == nullptr) return;
      if ((entry->attributes & (kAttrReadOnly | kAttrDirectory | kAttrVolumeLabel)) != 0) {
        return Fail(registers, dos_error::kAccessDenied);
      }
      const std::string name = entry->name;
      host_.DropEntry(name, directory);
      host_.deleted.push_back(name);
      return;
    }
    case 0x44: {  // a handle's device information
      const bool output = registers.ebx == 1;
      const bool console = output ? host_.console : !host_.stdinRedirected;
      registers.edx = console ? (0x80u | (output ? 0x02u : 0x01u)) : 0u;
      return;
    }
    case 0x47: {  // the current directory of drive DL, without the drive and first "\"
      if ((registers.edx & 0xFF) > 3) return Fail(registers, 0x0F);  // no such drive
      char* out = static_cast<char*>(const_cast<void*>(registers.data));
      std::string text = host_.currentDirectory;
      for (char& c : text) c = c == '/' ? '\\' : UpperAscii(c);
      // DOS's buffer holds 64 bytes, the NUL included.
      if (text.size() > 63) text.resize(63);
      std::memcpy(out, text.c_str(), text.size() + 1);
      return;
    }
    case 0x4E: {  // find first
      const std::string_view pattern = TextAt(registers.data);
      const Resolved resolved = Resolve(pattern);
      if (!Enter(FakeCall::kOpenDirectory, pattern.substr(0, pattern.size() - resolved.last.size()),
                 registers)) {
        return;
      }
      if (!resolved.directoryFound) return Fail(registers, dos_error::kNoSuchPath);
      searches_.push_back(
          Search{resolved.directory, resolved.last, static_cast<std::uint16_t>(registers.ecx), 0});
      if (!FillFromSearch(static_cast<std::uint32_t>(searches_.size() - 1))) {
        Fail(registers, dos_error::kNoSuchFile);
      }
      return;
    }
    case 0x4F: {  // find next, from the record's reserved bytes
      if (!Enter(FakeCall::kNextEntry, "", registers)) return;
      if (record_ == nullptr || GetDword(record_ + kMarkAt) != kSearchMark ||
          !FillFromSearch(GetDword(record_ + kSearchAt))) {
        Fail(registers, dos_error::kNoMoreFiles);
      }
      return;
    }
    case 0x57: {  // a handle's date and time
      const auto found = handles_.find(static_cast<std::uint16_t>(registers.ebx));
      if (al != 0 || found == handles_.end()) return Fail(registers, dos_error::kBadHandle);
      const FakeEntry* entry = EntryOf(found->second.directory, found->second.name);
      if (entry == nullptr) return Fail(registers, dos_error::kBadHandle);
      registers.ecx = entry->time;
      registers.edx = entry->date;
      return;
    }
    case 0x63:  // the lead-byte table, at DS:SI
      registers.ds = kTableSegment;
      registers.esi = 0;
      registers.eax &= 0xFF00;
      return;
    default:
      Fail(registers, 1);  // no such function
  }
}

void FakeDos::Int10(DosRegisters& registers) {
  switch (static_cast<std::uint8_t>(registers.eax >> 8)) {
    case 0x0F:  // the video mode; page 0
      registers.ebx = 0;
      return;
    case 0x03:  // the cursor
      registers.edx = cursorColumn_;
      return;
    case 0x0E: {  // teletype
      const char c = static_cast<char>(registers.eax & 0xFF);
      host_.output.push_back(c);
      if (c == '\r') {
        cursorColumn_ = 0;
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        ++cursorColumn_;
        if (cursorColumn_ >= host_.columns) cursorColumn_ = 0;
      }
      return;
    }
    case 0x0A:  // a character in place, the cursor left on it
      host_.output.push_back(static_cast<char>(registers.eax & 0xFF));
      return;
    default:
      return;
  }
}

void FakeDos::Int1A(DosRegisters& registers) {
  // The tick count moves on at every reading.
  static std::uint32_t ticks = 0;
  ++ticks;
  registers.ecx = ticks >> 16;
  registers.edx = ticks & 0xFFFF;
}

std::uint16_t FakeDos::BiosWord(std::uint16_t offset) const {
  return offset == 0x4A ? static_cast<std::uint16_t>(host_.columns) : 0;
}

void FakeDos::FarCopyToData(void* to, std::uint16_t fromSegment, std::uint16_t fromOffset,
                            std::uint16_t count) const {
  if (fromSegment != kTableSegment || fromOffset + count > leadByteTable.size()) return;
  std::memcpy(to, leadByteTable.data() + fromOffset, count);
}

namespace dos {

void Int21(DosRegisters& registers) { current->Int21(registers); }
void Int10(DosRegisters& registers) { current->Int10(registers); }
void Int1A(DosRegisters& registers) { current->Int1A(registers); }
std::uint16_t BiosWord(std::uint16_t offset) { return current->BiosWord(offset); }
void FarCopyToData(void* to, std::uint16_t from_segment, std::uint16_t from_offset,
                   std::uint16_t count) {
  current->FarCopyToData(to, from_segment, from_offset, count);
}

}  // namespace dos

}  // namespace tidewell::platform

// The handlers whose addresses ApplyRunSettings hands to function 25h.
extern "C" {
void tidewell_dos_critical_handler() {}
void tidewell_dos_break_handler() {}
}
