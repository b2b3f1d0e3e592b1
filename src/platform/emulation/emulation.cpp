#include "platform/emulation/emulation.h"

#include <cstring>
#include <utility>

#include "platform/emulation/failure_trace.h"
#include "platform/rules/dos_names.h"
#include "platform/rules/entry_rules.h"
#include "platform/rules/find_record.h"

namespace tidewell::platform {

namespace {

// A transfer record filled by these find services starts with this signature and the
// serial number of its search; find next continues only the live search, and only from a
// record that carries its serial number.
constexpr std::uint32_t kSignature = 0x4C554D45;  // "EMUL" read low byte first
constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kSerialAt = 4;

}  // namespace

// --- PatternFilter ---

void Emulation::PatternFilter::Set(std::string_view pattern, const LeadBytes& lead) {
  lead_ = lead;
  matchesNothing_ = pattern.size() > pattern_.size() || !PatternCanMatch(pattern, lead_);
  length_ = matchesNothing_ ? 0 : pattern.size();
  std::memcpy(pattern_.data(), pattern.data(), length_);
  // The prefix is read byte by byte and folded on both sides, whatever the code page: it
  // only turns away names that cannot match (a byte of a two-byte character matches only
  // the same byte, which is equal folded too), and it ends at the first "?", "*", "." or
  // blank byte even inside a pair, which lets more through. MatchesDosPattern then reads
  // the name by character.
  prefixLength_ = 0;
  while (prefixLength_ < prefix_.size() && prefixLength_ < length_) {
    const char c = pattern_[prefixLength_];
    if (c == '?' || c == '*' || c == '.' || c == ' ') break;
    prefix_[prefixLength_++] = UpperAscii(c);
  }
}

bool Emulation::PatternFilter::Wants(std::string_view name) const {
  if (matchesNothing_ || name.size() < prefixLength_) return false;
  for (std::size_t i = 0; i < prefixLength_; ++i) {
    if (UpperAscii(name[i]) != prefix_[i]) return false;
  }
  // Names outside the 8.3 form never take part.
  return IsValidDosName(name, lead_) &&
         MatchesDosPattern(std::string_view(pattern_.data(), length_), name, lead_);
}

// --- Emulation ---

Emulation::Emulation(Host& host) : host_(host), record_(defaultRecord_.data()) {}

Emulation::~Emulation() { CloseSearch(); }

std::size_t Emulation::DirectoryPartLength(std::string_view path) const {
  return host_.DirectoryPartLength(path);
}

LeadBytes Emulation::NameLeadBytes() const { return host_.NameLeadBytes(); }

void Emulation::CloseSearch() {
  justFoundValid_ = false;
  searchLive_ = false;
  host_.CloseDirectory();
}

Result<SearchResult> Emulation::FindFirst(const char* pattern, std::uint16_t attributeMask) {
  CloseSearch();
  ++serial_;
  const std::string_view text(pattern);
  const std::size_t dirLength = host_.DirectoryPartLength(text);
  filter_.Set(text.substr(dirLength), host_.NameLeadBytes());
  mask_ = attributeMask;
  bareNames_ = BareNames::kNowhere;
  const Result<bool> opened = Traced(host_, "open directory", text.substr(0, dirLength),
                                     host_.OpenDirectory(text.substr(0, dirLength)));
  TIDEWELL_TRY(opened);
  if (!opened.value()) return kPathNotFound;
  bareNames_ = BareNames::kSearchedDirectory;
  searchLive_ = true;
  PutDword(record_ + kSignatureAt, kSignature);
  PutDword(record_ + kSerialAt, serial_);
  const Result<bool> found = FillNextMatch();
  TIDEWELL_TRY(found);
  return found.value() ? kFound : kNoMatch;
}

Result<SearchResult> Emulation::FindNext() {
  justFoundValid_ = false;
  if (!searchLive_ || GetDword(record_ + kSignatureAt) != kSignature ||
      GetDword(record_ + kSerialAt) != serial_) {
    return kNoMoreFiles;
  }
  const Result<bool> found = FillNextMatch();
  TIDEWELL_TRY(found);
  return found.value() ? kFound : kNoMoreFiles;
}

Result<bool> Emulation::FillNextMatch() {
  justFoundValid_ = false;
  HostEntry entry;
  while (true) {
    const Result<bool> next =
        Traced(host_, "read directory", "(the searched one)", host_.NextEntry(filter_, entry));
    if (!next.ok() || !next.value()) {
      searchLive_ = false;
      return next;
    }
    if (!QualifiesByAttributes(entry.attributes, mask_)) continue;
    justFound_ = DatedOf(entry.name, entry);
    justFoundValid_ = justFound_.named;
    FillFindRecord(record_, entry.attributes, justFound_.time, justFound_.date, entry.size,
                   entry.name);
    return true;
  }
}

Emulation::Dated Emulation::DatedOf(std::string_view name, const HostEntry& entry) {
  Dated dated;
  dated.named = name.size() < dated.name.size();
  if (dated.named) std::memcpy(dated.name.data(), name.data(), name.size());
  const DosStamp stamp = PackDosStamp(entry.lastWrite);
  dated.time = stamp.time;
  dated.date = stamp.date;
  dated.identified = entry.identified;
  dated.identity = entry.identity;
  return dated;
}

Result<FileHandle> Emulation::OpenForReading(const char* name, std::uint8_t /*mode*/) {
  // Sharing modes have no counterpart on the hosts, so the mode byte asks for nothing; the
  // open takes the file's status, which needs no read permission and never blocks.
  if (name == nullptr || *name == '\0') return kNoHandle;
  const std::string_view text(name);
  // The entry the search has just yielded, opened by its bare name before any other
  // request, takes the status the search step took of it a moment ago: a change by another
  // process since then is one that could as well have come just after this open, so the
  // date given is one a fresh query could have given. It saves a query per candidate.
  const bool justFound =
      justFoundValid_ && justFound_.identified && std::strcmp(name, justFound_.name.data()) == 0;
  justFoundValid_ = false;
  std::size_t slot = 0;
  while (slot < handleUsed_.size() && handleUsed_[slot]) ++slot;
  if (slot == handleUsed_.size()) return kNoHandle;
  Dated dated;
  if (justFound) {
    dated = justFound_;
  } else {
    const bool bare = host_.DirectoryPartLength(text) == 0;
    if (bare && bareNames_ == BareNames::kNowhere) return kNoHandle;
    HostEntry entry;
    const Result<bool> known = Traced(host_, "look up", text, host_.LookUp(text, entry));
    TIDEWELL_TRY(known);
    if (!known.value() || (entry.attributes & kAttrDirectory) != 0) return kNoHandle;
    dated = DatedOf(text, entry);
  }
  handles_[slot] = dated;
  handleUsed_[slot] = true;
  return kFirstHandle + static_cast<FileHandle>(slot);
}

Status Emulation::GetFileDateTime(FileHandle handle, std::uint16_t& time, std::uint16_t& date) {
  const long slot = static_cast<long>(handle) - kFirstHandle;
  if (slot < 0 || slot >= static_cast<long>(handles_.size()) ||
      !handleUsed_[static_cast<std::size_t>(slot)]) {
    return Status();  // not an open handle: nothing to report
  }
  const Dated& dated = handles_[static_cast<std::size_t>(slot)];
  time = dated.time;
  date = dated.date;
  if (!dated.named || !dated.identified) return Status();
  return NoteDated(std::string_view(dated.name.data()), dated.identity);
}

void Emulation::Close(FileHandle handle) {
  const long slot = static_cast<long>(handle) - kFirstHandle;
  if (slot >= 0 && slot < static_cast<long>(handles_.size())) {
    handleUsed_[static_cast<std::size_t>(slot)] = false;
  }
}

Status Emulation::RemoveDatedEntry(std::string_view name, const FileIdentity& expected,
                                   bool remove) {
  if (bareNames_ == BareNames::kNowhere) return Status::Failed(codes::kFileNotFound);
  if (!remove) return host_.CheckRemoval(name, expected);
  return Traced(host_, "remove", name, host_.RemoveEntry(name, expected));
}

Result<bool> Emulation::NamesDirectory(std::string_view path) {
  justFoundValid_ = false;
  if (path.empty()) return false;
  return host_.NamesDirectory(path);
}

Result<bool> Emulation::ClaimDirectory(std::string_view name, bool mayRename) {
  return host_.ClaimDirectory(name.substr(0, host_.DirectoryPartLength(name)), mayRename);
}

int Emulation::ConsoleColumns() { return UsableConsoleColumns(host_.ConsoleColumns()); }

Status Emulation::WriteOutput(std::string_view bytes) {
  return Traced(host_, "write", "standard output", host_.WriteOutput(bytes));
}

namespace {

// Holds the host, so that it is made before the emulation over it and goes after it.
struct HostHolder {
  std::unique_ptr<Host> host;
};

// The emulation with its own host.
class OwningEmulation final : private HostHolder, public Emulation {
 public:
  explicit OwningEmulation(std::unique_ptr<Host> owned)
      : HostHolder{std::move(owned)}, Emulation(*host) {}
};

}  // namespace

std::unique_ptr<System> MakeEmulation(std::unique_ptr<Host> host) {
  return std::make_unique<OwningEmulation>(std::move(host));
}

}  // namespace tidewell::platform
