#pragma once

#include <cstddef>
#include <cstdint>

// The MS-DOS program's own entry points in dos_start.S and the state they share with the
// C++ code. Written from the published descriptions of the interrupt services.

// The PSP's command tail at 80h: a length byte, then up to 127 bytes of text.
inline constexpr std::size_t kDosCommandTailSize = 128;

extern "C" {

// The registers an interrupt call takes and gives back. The layout is the one dos_start.S
// reads and writes.
struct DosRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
  std::uint32_t esi = 0;
  std::uint32_t edi = 0;
  std::uint16_t ds = 0;
  std::uint16_t es = 0;
  std::uint16_t flags = 0;
#ifndef TIDEWELL_DOS
  // Elsewhere than on MS-DOS, where memory has no segments: the object of the program's
  // data that DS:DX or DS:SI hands DOS, for the stand-in that answers the call.
  const void* data = nullptr;
#endif
};

// The offsets at which dos_start.S reads and writes each register of the block.
static_assert(offsetof(DosRegisters, eax) == 0 && offsetof(DosRegisters, ebx) == 4 &&
                  offsetof(DosRegisters, ecx) == 8 && offsetof(DosRegisters, edx) == 12 &&
                  offsetof(DosRegisters, esi) == 16 && offsetof(DosRegisters, edi) == 20 &&
                  offsetof(DosRegisters, ds) == 24 && offsetof(DosRegisters, es) == 26 &&
                  offsetof(DosRegisters, flags) == 28,
              "dos_start.S copies the registers at these offsets");

// Raise INT 10h (video BIOS), INT 1Ah (clock BIOS) or INT 21h (DOS) with the block's
// registers, and store the registers and flags after it into the block.
void tidewell_dos_int10(DosRegisters* registers);
void tidewell_dos_int1a(DosRegisters* registers);
void tidewell_dos_int21(DosRegisters* registers);

// A word of the BIOS data area, 0040:offset.
std::uint16_t tidewell_dos_bios_word(std::uint16_t offset);

// Copies `count` bytes from from_segment:from_offset to to_segment:to_offset.
void tidewell_dos_far_copy(std::uint16_t to_segment, std::uint16_t to_offset,
                           std::uint16_t from_segment, std::uint16_t from_offset,
                           std::uint16_t count);

// The handlers that ApplyRunSettings installs: INT 24h (critical error) and INT 23h
// (interrupt key). Only their addresses are used.
void tidewell_dos_critical_handler();
void tidewell_dos_break_handler();

// Set by the start-up code: the PSP's, the code's and the data's segments, and the PSP's
// command tail (its length byte, then the text that ends in CR).
extern std::uint16_t tidewell_dos_psp_segment;
extern std::uint16_t tidewell_dos_code_segment;
extern std::uint16_t tidewell_dos_data_segment;
extern std::uint8_t tidewell_dos_command_tail[kDosCommandTailSize];
// DOS's interrupt-key checking (function 33h) as the start-up code found it, before it
// switched the checking off.
extern std::uint8_t tidewell_dos_break_checking;

// What the critical-error handler records, and whether it may answer "fail" where AH
// allows it (1 from DOS 3 on; DOS 2 has no such answer, and its AH bits mean nothing).
extern volatile std::uint8_t tidewell_dos_critical_raised;
extern volatile std::uint16_t tidewell_dos_critical_error;
extern volatile std::uint8_t tidewell_dos_critical_device;
extern volatile std::uint16_t tidewell_dos_critical_attribute;
extern std::uint8_t tidewell_dos_critical_can_fail;

// The program's entry after start-up; its result is the exit code.
int tidewell_dos_main();
}

// The carry flag in DosRegisters::flags: set when a DOS call failed.
inline constexpr std::uint16_t kDosCarryFlag = 0x0001;
