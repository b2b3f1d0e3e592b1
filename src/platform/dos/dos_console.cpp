// The console services of the MS-DOS layer: what standard output and input are, the
// screen's width, the screen writer over the video BIOS, and the key prompt.
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_system.h"

namespace tidewell::platform {

using namespace dos;

bool DosSystem::StdoutIsConsole() {
  DosRegisters registers = Registers(DosFunction::kDeviceIoctl);
  registers.ebx = 1;
  Int21(registers);
  const std::uint16_t info = static_cast<std::uint16_t>(registers.edx);
  // A character device (bit 7) that is the console's output (bit 1).
  return !Failed(registers) && (info & 0x80) != 0 && (info & 0x02) != 0;
}

bool DosSystem::StdinIsRedirected() {
  DosRegisters registers = Registers(DosFunction::kDeviceIoctl);
  registers.ebx = 0;
  Int21(registers);
  const std::uint16_t info = static_cast<std::uint16_t>(registers.edx);
  // Anything but a character device (bit 7) that is the console's input (bit 0).
  return Failed(registers) || (info & 0x80) == 0 || (info & 0x01) == 0;
}

int DosSystem::ConsoleColumns() { return UsableConsoleColumns(BiosWord(0x4A)); }

// The BIOS teletype moves the cursor to the next row as soon as a character is written
// into the last column, so a line of exactly the screen's width and its CR LF would take
// two rows. A character bound for the last column is therefore written in place (INT 10h
// function 0Ah, which keeps the cell's colour and leaves the cursor on it), and the CR LF
// that follows moves to the next row once. The console writer itself carries a character
// beyond the last column to the next row, so nothing else is ever written there.
void DosSystem::WriteToScreen(std::string_view bytes) {
  DosRegisters mode;
  mode.eax = 0x0F00;
  Int10(mode);
  const auto page = static_cast<std::uint8_t>(mode.ebx >> 8);
  const int columns = ConsoleColumns();
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x20) {
      // CR leaves the last column; LF moves down and keeps the column.
      Teletype(c, page);
      if (c == '\r') cursorInLastColumn_ = false;
      continue;
    }
    if (cursorInLastColumn_) {
      // Nothing is written past the last column in place: the row ends first.
      Teletype('\r', page);
      Teletype('\n', page);
      cursorInLastColumn_ = false;
    }
    DosRegisters cursor;
    cursor.eax = 0x0300;
    cursor.ebx = static_cast<std::uint32_t>(page) << 8;
    Int10(cursor);
    const int column = static_cast<int>(cursor.edx & 0xFF);
    if (column < columns - 1) {
      Teletype(c, page);
      continue;
    }
    DosRegisters in_place;
    in_place.eax = 0x0A00u | static_cast<std::uint8_t>(c);
    in_place.ebx = static_cast<std::uint32_t>(page) << 8;
    in_place.ecx = 1;
    Int10(in_place);
    cursorInLastColumn_ = true;
  }
}

Status DosSystem::WriteOutput(std::string_view bytes) {
  if (StdoutIsConsole()) {
    WriteToScreen(bytes);
    return Status();
  }
  while (!bytes.empty()) {
    DosRegisters registers = Registers(DosFunction::kWrite);
    registers.ebx = 1;
    registers.ecx = static_cast<std::uint32_t>(bytes.size());
    PassInDx(registers, bytes.data());
    TIDEWELL_TRY(Call(registers, DeviceKind::kDisk));
    // A refused write, or one that wrote nothing (a full disk), is lost.
    if (Failed(registers) || Ax(registers) == 0) return Status();
    bytes.remove_prefix(Ax(registers) < bytes.size() ? Ax(registers) : bytes.size());
  }
  return Status();
}

void DosSystem::WaitForKey() {
  // A short pause, two ticks of the BIOS clock, so that a key already on its way is
  // discarded with those typed before.
  for (int changes = 0; changes < 2;) {
    const std::uint32_t start = Ticks();
    while (Ticks() == start) {
    }
    ++changes;
  }
  // Function 0Ch discards the typed keys, then 07h waits for one without echo; an
  // extended key comes as 0 and a second code.
  DosRegisters registers = Registers(DosFunction::kFlushAndInput, 0x07);
  Int21(registers);
  if ((registers.eax & 0xFF) == 0) {
    registers = Registers(DosFunction::kDirectInput);
    Int21(registers);
  }
}

}  // namespace tidewell::platform
