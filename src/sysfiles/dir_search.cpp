#include "sysfiles/dir_search.h"

#include "platform/rules/find_record.h"
#include "sysfiles/bounded_copy.h"

namespace tidewell::sysfiles {

namespace fr = platform::find_record;

namespace {

// A search step's answer as the 16-bit result word the module writes: the system's code.
Result<std::int16_t> WordOf(const Result<platform::SearchResult>& step) {
  TIDEWELL_TRY(step);
  return static_cast<std::int16_t>(step.value());
}

// Reinterprets a 16-bit word as the signed value stored in a result.
std::int16_t AsSigned(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// Puts the noted transfer record back when a find service returns, whatever it gives.
class TransferRecordGuard {
 public:
  explicit TransferRecordGuard(platform::System& system)
      : system_(system), saved_(system.GetTransferRecord()) {}
  ~TransferRecordGuard() { system_.SetTransferRecord(saved_); }
  TransferRecordGuard(const TransferRecordGuard&) = delete;
  TransferRecordGuard& operator=(const TransferRecordGuard&) = delete;

 private:
  platform::System& system_;
  std::uint8_t* saved_;
};

}  // namespace

DirectorySearch::DirectorySearch(platform::System& system) : system_(system) {}

template <typename Service>
Status DirectorySearch::WithFindRecord(std::int16_t& result, Service service) {
  TransferRecordGuard guard(system_);
  system_.SetTransferRecord(findRecord_.data());
  const Result<std::int16_t> code = service();
  TIDEWELL_TRY(code);
  result = code.value();
  return Status();
}

Status DirectorySearch::DirFindFirst(std::string_view pattern, const std::int16_t& attributeMask,
                                     std::int16_t& result) {
  return WithFindRecord(result, [&]() -> Result<std::int16_t> {
    if (pattern.empty()) return std::int16_t{-1};
    const std::string_view text = pattern.substr(0, pattern.find('\0'));
    // The directory part names where to look: cut short, it would name another directory.
    const std::size_t dirLength = system_.DirectoryPartLength(text);
    if (dirLength >= platform::kMaxPathLength) {
      return static_cast<std::int16_t>(platform::kPathNotFound);
    }
    const std::size_t copied = CopyUntilNul(text, dirLength, patternBuffer_.data());
    CopyUntilNul(text.substr(dirLength), kPatternNameLimit, patternBuffer_.data() + copied);
    return WordOf(
        system_.FindFirst(patternBuffer_.data(), static_cast<std::uint16_t>(attributeMask)));
  });
}

Status DirectorySearch::DirFindNext(std::int16_t& result) {
  return WithFindRecord(result, [&] { return WordOf(system_.FindNext()); });
}

void DirectorySearch::DirGetName(std::span<char> buffer, std::int16_t& length) {
  if (buffer.size() < kNameBufferLength) {
    length = -1;
    return;
  }
  const std::uint8_t* name = findRecord_.data() + fr::kNameOffset;
  std::int16_t copied = 0;
  while (copied < static_cast<std::int16_t>(platform::kLongestName) && name[copied] != 0) {
    buffer[static_cast<std::size_t>(copied)] = static_cast<char>(name[copied]);
    ++copied;
  }
  length = copied;
}

void DirectorySearch::DirGetAttr(std::int16_t& attribute) {
  attribute = static_cast<std::int8_t>(findRecord_[fr::kAttributeOffset]);
}

void DirectorySearch::DirGetSize(std::int16_t& low, std::int16_t& high) {
  low = AsSigned(platform::GetWord(findRecord_.data() + fr::kSizeOffset));
  high = AsSigned(platform::GetWord(findRecord_.data() + fr::kSizeOffset + 2));
}

void DirectorySearch::DirGetSizeLong(std::int32_t& size) {
  size = static_cast<std::int32_t>(platform::GetDword(findRecord_.data() + fr::kSizeOffset));
}

void DirectorySearch::DirGetTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second) {
  const platform::TimeFields time =
      platform::UnpackTime(platform::GetWord(findRecord_.data() + fr::kTimeOffset));
  hour = static_cast<std::int16_t>(time.hour);
  minute = static_cast<std::int16_t>(time.minute);
  second = static_cast<std::int16_t>(time.second);
}

void DirectorySearch::DirGetDate(std::int16_t& month, std::int16_t& day, std::int16_t& year) {
  const platform::DateFields date =
      platform::UnpackDate(platform::GetWord(findRecord_.data() + fr::kDateOffset));
  month = static_cast<std::int16_t>(date.month);
  day = static_cast<std::int16_t>(date.day);
  year = static_cast<std::int16_t>(date.year);
}

}  // namespace tidewell::sysfiles
