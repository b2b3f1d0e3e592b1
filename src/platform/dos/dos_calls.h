#pragma once

#include <cstdint>

#include "platform/dos/dos_interrupts.h"

// The small helpers of every INT call of the MS-DOS layer: register blocks, offsets, and
// the BIOS services the console and the key prompt use.
namespace tidewell::platform::dos {

// A register block with the program's data segment in DS and ES, for calls that take
// addresses of the program's data.
inline DosRegisters Registers(std::uint16_t ax) {
  DosRegisters registers;
  registers.eax = ax;
  registers.ds = tidewell_dos_data_segment;
  registers.es = tidewell_dos_data_segment;
  return registers;
}

// The 16-bit offset of an object of the data segment.
inline std::uint32_t Offset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

// The 16-bit offset of a handler in the code segment.
inline std::uint32_t CodeOffset(void (*handler)()) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handler));
}

// The AX a call gave back.
inline std::uint16_t Ax(const DosRegisters& registers) {
  return static_cast<std::uint16_t>(registers.eax);
}

// Whether a DOS call failed: its carry flag is set.
inline bool Failed(const DosRegisters& registers) { return (registers.flags & kDosCarryFlag) != 0; }

// The video BIOS's teletype output of one character on a display page.
inline void Teletype(char c, std::uint8_t page) {
  DosRegisters registers;
  registers.eax = 0x0E00u | static_cast<std::uint8_t>(c);
  registers.ebx = static_cast<std::uint32_t>(page) << 8;
  tidewell_dos_int10(&registers);
}

// The BIOS tick count (about 18.2 a second).
inline std::uint32_t Ticks() {
  DosRegisters registers;
  tidewell_dos_int1a(&registers);
  return ((registers.ecx & 0xFFFF) << 16) | (registers.edx & 0xFFFF);
}

}  // namespace tidewell::platform::dos
