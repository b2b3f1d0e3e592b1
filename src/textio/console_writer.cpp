#include "textio/console_writer.h"

#include <array>
#include <cstddef>

#include "textio/number_text.h"

namespace tidewell::textio {

// Up to a request's worth of bytes in fixed storage; every item the program writes fits.
class ConsoleWriter::Pending {
 public:
  explicit Pending(platform::System& system) : system_(system) {}
  // Adds bytes, sending what is gathered first when they do not fit.
  Status Add(std::string_view bytes) {
    while (!bytes.empty()) {
      if (length_ == bytes_.size()) TIDEWELL_TRY(Send());
      const std::size_t room = bytes_.size() - length_;
      const std::size_t taken = bytes.size() < room ? bytes.size() : room;
      for (std::size_t i = 0; i < taken; ++i) bytes_[length_++] = bytes[i];
      bytes.remove_prefix(taken);
    }
    return Status();
  }
  // Sends what is gathered.
  Status Send() {
    const std::size_t length = length_;
    length_ = 0;
    if (length == 0) return Status();
    return system_.WriteOutput(std::string_view(bytes_.data(), length));
  }

 private:
  platform::System& system_;
  std::array<char, 512> bytes_{};
  std::size_t length_ = 0;
};

ConsoleWriter::ConsoleWriter(platform::System& system)
    : system_(system),
      screen_(system.StdoutIsConsole()),
      width_(platform::UsableConsoleColumns(system.ConsoleColumns())),
      lead_(system.NameLeadBytes()) {}

Status ConsoleWriter::WriteText(std::string_view text, ItemEnding ending) {
  return WriteItem(text, ending);
}

Status ConsoleWriter::WriteInt16(std::int16_t value, ItemEnding ending) {
  return WriteInt32(value, ending);
}

Status ConsoleWriter::WriteInt32(std::int32_t value, ItemEnding ending) {
  ShortText<12> item;
  item.Append(WriteInteger(value).view());
  item.Append(" ");
  return WriteItem(item.view(), ending);
}

Status ConsoleWriter::WriteItem(std::string_view item, ItemEnding ending) {
  Pending out(system_);
  const long length = static_cast<long>(item.size());
  // Fit rule: an item that would pass the line's end starts on a new line, unless it
  // already starts at column 0. On the stream col may exceed W, so this is signed.
  if (col_ > 0 && length > static_cast<long>(width_) - col_) TIDEWELL_TRY(PutLineEnd(out));
  TIDEWELL_TRY(Put(out, item));
  switch (ending) {
    case ItemEnding::LineEnd:
      TIDEWELL_TRY(PutLineEnd(out));
      break;
    case ItemEnding::StayOnLine:
      break;
    case ItemEnding::ZoneAdvance: {
      const int blanks = kZoneWidth - (col_ % kZoneWidth);
      const int zoneStart = col_ + blanks;
      if (zoneStart + kZoneWidth <= width_) {
        static constexpr std::string_view kBlanks = "              ";
        TIDEWELL_TRY(Put(out, kBlanks.substr(0, static_cast<std::size_t>(blanks))));
      } else if (col_ > 0) {
        TIDEWELL_TRY(PutLineEnd(out));
      }
      break;
    }
  }
  // The whole item and its ending reach standard output before the call returns.
  return out.Send();
}

Status ConsoleWriter::Put(Pending& out, std::string_view chars) {
  if (!screen_) {
    TIDEWELL_TRY(out.Add(chars));
    col_ += static_cast<int>(chars.size());
    return Status();
  }
  // A character that would fall beyond the last column is carried to the next row, and
  // only when that character comes: the writer moves there itself, so that a line of
  // exactly the width followed by a line end takes one row on every console, whether or
  // not it moves on by itself at the last column. A two-byte character of the names' code
  // page takes two columns and is never split between rows: when only one is left, it
  // starts the next row (unless it starts a row already, on a console of one column).
  for (std::size_t at = 0; at < chars.size();) {
    const std::size_t length = lead_.CharacterLength(chars, at);
    if (col_ >= width_ || (col_ > 0 && col_ + static_cast<int>(length) > width_)) {
      TIDEWELL_TRY(out.Add("\r\n"));
      col_ = 0;
    }
    TIDEWELL_TRY(out.Add(chars.substr(at, length)));
    col_ += static_cast<int>(length);
    at += length;
  }
  return Status();
}

Status ConsoleWriter::PutLineEnd(Pending& out) {
  TIDEWELL_TRY(out.Add("\r\n"));
  col_ = 0;
  return Status();
}

}  // namespace tidewell::textio
