#include "platform/posix/posix_zone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace tidewell::platform {

namespace {

// The zone the system names when TZ is not set, and where zone names are looked up.
constexpr const char* kSystemZone = "/etc/localtime";
constexpr const char* kZoneDirectory = "/usr/share/zoneinfo";

// Room for a zone file: the largest zone files are a few KiB.
constexpr std::size_t kZoneFileRoom = 128 * 1024;

bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a zone abbreviation of a rule at `p`: three or more letters, or three or more
// letters, digits and signs between < and >.
bool ReadRuleName(const char*& p) {
  const char* at = p;
  std::size_t count = 0;
  if (*at == '<') {
    ++at;
    while (IsAsciiAlpha(*at) || IsAsciiDigit(*at) || *at == '+' || *at == '-') {
      ++at;
      ++count;
    }
    if (*at != '>' || count < 3) return false;
    p = at + 1;
    return true;
  }
  while (IsAsciiAlpha(*at)) {
    ++at;
    ++count;
  }
  if (count < 3) return false;
  p = at;
  return true;
}

// Reads an offset of a rule at `p`: an optional sign, hours, then optional :minutes and
// :seconds.
bool ReadRuleOffset(const char*& p) {
  const char* at = p;
  if (*at == '+' || *at == '-') ++at;
  for (int field = 0; field < 3; ++field) {
    if (field > 0) {
      if (*at != ':') break;
      ++at;
    }
    const char* digits = at;
    while (IsAsciiDigit(*at) && at - digits < 3) ++at;
    if (at == digits) return false;
  }
  p = at;
  return true;
}

// Whether TZ's text is a rule that the C library reads without a file: a standard zone's
// name and offset, then nothing, or a daylight zone's name and whatever follows it.
bool IsZoneRule(const char* tz) {
  const char* p = tz;
  if (!ReadRuleName(p) || !ReadRuleOffset(p)) return false;
  return *p == '\0' || ReadRuleName(p);
}

// Whether a zone name stands for UTC itself, which the C library keeps when it finds no
// file of that name (a system without zone files, TZ=UTC).
bool IsUtcName(std::string_view name) {
  if (name.substr(0, 4) == "Etc/") name.remove_prefix(4);
  for (const std::string_view utc : {"UTC", "UCT", "GMT", "Universal", "Zulu", "Greenwich"}) {
    if (name == utc) return true;
  }
  return false;
}

// A zone file's abbreviations and its closing rule, read from the bytes of the file.
struct ZoneFileNames {
  std::string_view abbreviations;  // NUL-terminated abbreviations, one after another
  std::string_view rule;           // the rule for times after the last transition
};

std::uint32_t BigEndian32(const char* p) {
  const auto b = [p](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]));
  };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Reads the names of a zone file in `bytes` (the data of its newest version); false when
// it is no zone file. `whole` is false when the file may go on past `bytes`, in which case
// the names may be missing.
bool ReadZoneFileNames(std::string_view bytes, bool whole, ZoneFileNames& names) {
  constexpr std::size_t kHeaderSize = 44;
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != "TZif") return false;
  const char version = bytes[4];
  std::size_t header = 0;
  std::size_t timeSize = 4;
  while (true) {
    if (bytes.size() - header < kHeaderSize || bytes.substr(header, 4) != "TZif") {
      return !whole;
    }
    const char* counts = bytes.data() + header + 20;
    const std::uint64_t isUt = BigEndian32(counts);
    const std::uint64_t isStd = BigEndian32(counts + 4);
    const std::uint64_t leaps = BigEndian32(counts + 8);
    const std::uint64_t times = BigEndian32(counts + 12);
    const std::uint64_t types = BigEndian32(counts + 16);
    const std::uint64_t chars = BigEndian32(counts + 20);
    const std::uint64_t data =
        times * timeSize + times + types * 6 + chars + leaps * (timeSize + 4) + isStd + isUt;
    const std::uint64_t start = header + kHeaderSize;
    if (data > bytes.size() - start) return !whole;
    if (timeSize == 8 || version < '2') {
      names.abbreviations = bytes.substr(start + times * timeSize + times + types * 6, chars);
      if (timeSize == 8) {
        std::string_view rest = bytes.substr(start + data);
        if (rest.size() >= 2 && rest[0] == '\n') {
          const std::size_t end = rest.find('\n', 1);
          if (end != std::string_view::npos) names.rule = rest.substr(1, end - 1);
        }
      }
      return true;
    }
    header = start + data;
    timeSize = 8;
  }
}

// Whether `zone`, an abbreviation the C library dates by, is one the zone file names.
bool NamesAbbreviation(const ZoneFileNames& names, std::string_view zone) {
  if (zone.empty()) return false;
  const std::string_view table = names.abbreviations;
  for (std::size_t at = 0; at < table.size(); ++at) {
    const std::size_t end = table.find('\0', at);
    if (table.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at) ==
        zone) {
      return true;
    }
  }
  // The rule's names, bare or between < and >.
  for (std::size_t at = names.rule.find(zone); at != std::string_view::npos;
       at = names.rule.find(zone, at + 1)) {
    const std::size_t after = at + zone.size();
    const bool startsName =
        at == 0 || !IsAsciiAlpha(names.rule[at - 1]) || names.rule[at - 1] == '<';
    const bool endsName = after == names.rule.size() || !IsAsciiAlpha(names.rule[after]);
    if (startsName && endsName) return true;
  }
  return false;
}

// Writes "tidewell: the time zone NAME REASON (the error's text)" and a line end on
// standard error; no error's text when `err` is 0.
void SayWhy(std::string_view zone, std::string_view reason, int err = 0) {
  std::array<char, 512> line{};
  std::size_t length = 0;
  const std::string_view open = err != 0 ? " (" : "";
  const std::string_view text = err != 0 ? std::strerror(err) : "";
  const std::string_view closing = err != 0 ? ")" : "";
  for (const std::string_view part :
       {std::string_view("tidewell: the time zone "), zone, std::string_view(" "), reason, open,
        text, closing, std::string_view("; local days cannot be told\n")}) {
    const std::size_t room = line.size() - length;
    const std::size_t take = part.size() < room ? part.size() : room;
    std::memcpy(line.data() + length, part.data(), take);
    length += take;
  }
  const char* next = line.data();
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    next += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The zone file's bytes, read whole where they fit.
std::array<char, kZoneFileRoom> zoneFile;

Status Load() {
  const char* tz = std::getenv("TZ");
  if (tz != nullptr && *tz == ':') ++tz;
  // An empty TZ is UTC; a rule needs no file (the C library reads the rule where no file
  // of that name can be read, and both say the same).
  if (tz != nullptr && (*tz == '\0' || IsZoneRule(tz))) {
    tzset();
    return Status();
  }
  std::array<char, 4096> path{};
  if (tz == nullptr) {
    std::strcpy(path.data(), kSystemZone);
  } else if (*tz == '/') {
    if (std::strlen(tz) >= path.size()) {
      SayWhy(tz, "is a path too long");
      return Status::Failed(codes::kZoneUnavailable);
    }
    std::strcpy(path.data(), tz);
  } else {
    const char* dir = std::getenv("TZDIR");
    if (dir == nullptr || *dir == '\0') dir = kZoneDirectory;
    if (std::strlen(dir) + 1 + std::strlen(tz) >= path.size()) {
      SayWhy(tz, "is a path too long");
      return Status::Failed(codes::kZoneUnavailable);
    }
    std::strcpy(path.data(), dir);
    std::strcat(path.data(), "/");
    std::strcat(path.data(), tz);
  }
  const std::string_view shown =
      tz != nullptr ? std::string_view(tz) : std::string_view(path.data());

  const int fd = open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      struct stat link {};
      // No /etc/localtime at all is UTC; one that leads nowhere names a zone that is not
      // there. A name of UTC itself is UTC with or without its file.
      const bool absent = tz == nullptr && lstat(path.data(), &link) != 0 && errno == ENOENT;
      if (absent || (tz != nullptr && IsUtcName(tz))) {
        tzset();
        return Status();
      }
    }
    SayWhy(shown, "cannot be opened", err);
    return Status::Failed(codes::kZoneUnavailable,
                          SystemError{SystemErrorKind::kErrno, static_cast<std::uint32_t>(err)});
  }
  std::size_t size = 0;
  int err = 0;
  while (size < zoneFile.size()) {
    const ssize_t got = read(fd, zoneFile.data() + size, zoneFile.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  if (err != 0) {
    SayWhy(shown, "cannot be read", err);
    return Status::Failed(codes::kZoneUnavailable,
                          SystemError{SystemErrorKind::kErrno, static_cast<std::uint32_t>(err)});
  }
  ZoneFileNames names;
  const bool whole = size < zoneFile.size();
  if (!ReadZoneFileNames(std::string_view(zoneFile.data(), size), whole, names)) {
    SayWhy(shown, "is no zone file");
    return Status::Failed(codes::kZoneUnavailable);
  }
  // The C library reads the file again itself, and dates in UTC when that fails: the zone
  // it dates by now must be one the file names. It reads the zone once: a local time asked
  // later (localtime_r) never loads it again.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  const bool dated = localtime_r(&now, &local) != nullptr;
  if (whole && (!dated || local.tm_zone == nullptr ||
                !NamesAbbreviation(names, std::string_view(local.tm_zone)))) {
    SayWhy(shown, "was not loaded by the C library");
    return Status::Failed(codes::kZoneUnavailable);
  }
  return Status();
}

}  // namespace

Status LoadLocalZone() {
  static const Status loaded = Load();
  return loaded;
}

}  // namespace tidewell::platform
