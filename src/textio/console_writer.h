#pragma once

#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "platform/system.h"

namespace tidewell::textio {

// What follows an item on the console line.
enum class ItemEnding {
  LineEnd,     // end the line after the item
  StayOnLine,  // leave the line open; the next item follows at once
  ZoneAdvance  // move to the start of the next 14-column print zone
};

// Writes the program's console lines item by item, unbuffered, keeping the current column
// so that it can place print zones and start an item that would not fit on a new line.
class ConsoleWriter {
 public:
  // Width of a print zone.
  static constexpr int kZoneWidth = 14;

  // Asks the system once whether standard output is the console, for its width and for
  // the lead bytes of its code page.
  explicit ConsoleWriter(platform::System& system);

  // Writes a text item, then applies its ending. The only failure is a critical error of
  // the output device.
  Status WriteText(std::string_view text, ItemEnding ending);
  // Writes a 16-bit number item (sign position, digits, one blank), then its ending.
  Status WriteInt16(std::int16_t value, ItemEnding ending);
  // Writes a 32-bit number item (sign position, digits, one blank), then its ending.
  Status WriteInt32(std::int32_t value, ItemEnding ending);

  // The number of character positions used on the current line.
  int column() const { return col_; }

 private:
  // Bytes gathered for one request; what does not fit goes out in several.
  class Pending;

  // Writes one item of any kind under the fit rule, then its ending, in one request.
  Status WriteItem(std::string_view item, ItemEnding ending);
  // Adds characters to the pending bytes and moves the column past them.
  Status Put(Pending& out, std::string_view chars);
  // Adds a line end to the pending bytes.
  Status PutLineEnd(Pending& out);

  platform::System& system_;
  bool screen_;
  int width_;
  platform::LeadBytes lead_;  // a two-byte character takes two columns, on one row
  int col_ = 0;
};

}  // namespace tidewell::textio
