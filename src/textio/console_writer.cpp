#include "textio/console_writer.h"

#include <string>

#include "textio/number_text.h"

namespace tidewell::textio {

ConsoleWriter::ConsoleWriter(platform::System& system)
    : system_(system), screen_(system.StdoutIsConsole()), width_(system.ConsoleColumns()) {
  if (width_ <= 0) width_ = 80;
}

void ConsoleWriter::WriteText(std::string_view text, ItemEnding ending) { WriteItem(text, ending); }

void ConsoleWriter::WriteInt16(std::int16_t value, ItemEnding ending) {
  WriteItem(WriteInteger(value) + " ", ending);
}

void ConsoleWriter::WriteInt32(std::int32_t value, ItemEnding ending) {
  WriteItem(WriteInteger(value) + " ", ending);
}

void ConsoleWriter::WriteItem(std::string_view item, ItemEnding ending) {
  std::string out;
  const long length = static_cast<long>(item.size());
  // Fit rule: an item that would pass the line's end starts on a new line, unless it
  // already starts at column 0. On the stream col may exceed W, so this is signed.
  if (col_ > 0 && length > static_cast<long>(width_) - col_) PutLineEnd(out);
  Put(out, item);
  switch (ending) {
    case ItemEnding::LineEnd:
      PutLineEnd(out);
      break;
    case ItemEnding::StayOnLine:
      break;
    case ItemEnding::ZoneAdvance: {
      const int blanks = kZoneWidth - (col_ % kZoneWidth);
      const int zoneStart = col_ + blanks;
      if (zoneStart + kZoneWidth <= width_) {
        Put(out, std::string(static_cast<std::size_t>(blanks), ' '));
      } else if (col_ > 0) {
        PutLineEnd(out);
      }
      break;
    }
  }
  // The whole item and its ending reach standard output before the call returns.
  system_.WriteOutput(out);
}

void ConsoleWriter::Put(std::string& out, std::string_view chars) {
  out.append(chars);
  if (!screen_) {
    col_ += static_cast<int>(chars.size());
    return;
  }
  // The screen carries a character that would fall beyond the last column to the next
  // row, and only when that character comes.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (col_ >= width_) col_ = 0;
    ++col_;
  }
}

void ConsoleWriter::PutLineEnd(std::string& out) {
  out.append("\r\n");
  col_ = 0;
}

}  // namespace tidewell::textio
