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

// The INT 21h functions the MS-DOS layer calls, by the number DOS gives each (AH).
enum class DosFunction : std::uint8_t {
  kDirectInput = 0x07,        // a key from standard input, without echo
  kFlushAndInput = 0x0C,      // empties the key buffer, then the input function in AL
  kCurrentDrive = 0x19,       // the current drive's number
  kSetTransferRecord = 0x1A,  // makes DS:DX the transfer record the find services fill
  kSetVector = 0x25,          // sets the interrupt vector AL to DS:DX
  kGetDate = 0x2A,            // the system's date: year, month, day
  kGetTransferRecord = 0x2F,  // the current transfer record's address
  kGetVersion = 0x30,         // the major and minor version
  kBreakFlag = 0x33,          // gets (AL 0) or sets (AL 1) the interrupt-key checking
  kGetVector = 0x35,          // the interrupt vector AL, in ES:BX
  kOpen = 0x3D,               // opens a file by name, with the access mode in AL
  kClose = 0x3E,              // closes a handle
  kWrite = 0x40,              // writes to a handle
  kDelete = 0x41,             // deletes a file by name
  kDeviceIoctl = 0x44,        // a handle's device information (AL 0)
  kCurrentDirectory = 0x47,   // the current directory of a drive
  kAllocate = 0x48,           // a memory block of BX paragraphs, its segment in AX
  kFreeBlock = 0x49,          // gives back the memory block whose segment is in ES
  kFindFirst = 0x4E,          // the first entry that matches a pattern
  kFindNext = 0x4F,           // the next entry of the search in the transfer record
  kFileDateTime = 0x57,       // gets (AL 0) a handle's last-write date and time
  kLeadByteTable = 0x63,      // the lead-byte table of the code page (AL 0)
};

// A register block for INT 21h function `function`, with `al` in AL, and the program's
// data segment in DS and ES.
inline DosRegisters Registers(DosFunction function, std::uint8_t al = 0) {
  return Registers(static_cast<std::uint16_t>(static_cast<unsigned>(function) << 8 | al));
}

// The 16-bit offset of an object of the data segment.
inline std::uint32_t Offset(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

// Hands DOS the object at `address` of the program's data in DS:DX.
inline void PassInDx(DosRegisters& registers, const void* address) {
  registers.edx = Offset(address);
#ifndef TIDEWELL_DOS
  registers.data = address;
#endif
}

// Hands DOS the object at `address` of the program's data in DS:SI.
inline void PassInSi(DosRegisters& registers, const void* address) {
  registers.esi = Offset(address);
#ifndef TIDEWELL_DOS
  registers.data = address;
#endif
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

// The interrupt services that DosSystem calls. In the MS-DOS program they are the
// interrupts themselves, through dos_start.S. A build for a test on another system links
// functions of these names that answer them from memory (src/platform/fake/fake_dos.h);
// memory there has no segments, and the register block also holds the address of the
// object that DS:DX or DS:SI hands DOS (PassInDx, PassInSi).
#ifdef TIDEWELL_DOS
inline void Int21(DosRegisters& registers) { tidewell_dos_int21(&registers); }
inline void Int10(DosRegisters& registers) { tidewell_dos_int10(&registers); }
inline void Int1A(DosRegisters& registers) { tidewell_dos_int1a(&registers); }
inline std::uint16_t BiosWord(std::uint16_t offset) { return tidewell_dos_bios_word(offset); }
// Copies `count` bytes from from_segment:from_offset to `to`, in the program's data.
inline void FarCopyToData(void* to, std::uint16_t from_segment, std::uint16_t from_offset,
                          std::uint16_t count) {
  tidewell_dos_far_copy(tidewell_dos_data_segment, static_cast<std::uint16_t>(Offset(to)),
                        from_segment, from_offset, count);
}
#else
void Int21(DosRegisters& registers);
void Int10(DosRegisters& registers);
void Int1A(DosRegisters& registers);
std::uint16_t BiosWord(std::uint16_t offset);
void FarCopyToData(void* to, std::uint16_t from_segment, std::uint16_t from_offset,
                   std::uint16_t count);
#endif

// The video BIOS's teletype output of one character on a display page.
inline void Teletype(char c, std::uint8_t page) {
  DosRegisters registers;
  registers.eax = 0x0E00u | static_cast<std::uint8_t>(c);
  registers.ebx = static_cast<std::uint32_t>(page) << 8;
  Int10(registers);
}

// The BIOS tick count (about 18.2 a second).
inline std::uint32_t Ticks() {
  DosRegisters registers;
  Int1A(registers);
  return ((registers.ecx & 0xFFFF) << 16) | (registers.edx & 0xFFFF);
}

}  // namespace tidewell::platform::dos
