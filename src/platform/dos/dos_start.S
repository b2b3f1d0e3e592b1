// Start-up code and the interrupt entry points of the MS-DOS program, real mode on a 386.
// The compiled code is 32-bit code with size prefixes: it calls with calll/retl, keeps its
// arguments on the stack at 4(%esp) and up, and addresses memory through 32-bit registers,
// so the high half of ESP must be zero.

        .code16

        .section .text.dos_entry,"ax",@progbits
        .globl _start
_start:
        // DOS starts the program with DS = ES = the PSP and SS:SP from the header, where
        // SS is the data segment. Everything up to the processor check's message is code
        // that an 8086 runs.
        //
        // First DOS's interrupt-key checking off, before any other DOS call: while it is
        // on, DOS acts on a Ctrl+C or Ctrl+Break typed before the run at the next call it
        // checks, and ends the program there. Function 33h itself is never checked (DOS 1
        // has none and changes nothing). The setting found is put back at every end.
        movw    $0x3300, %ax
        int     $0x21
        movb    %dl, %cs:found_break_checking
        movw    $0x3301, %ax
        xorb    %dl, %dl
        int     $0x21
        // Then the DOS version: below 2.10 the program says so and ends, having changed
        // nothing, with exit code 1 (DOS 2.0), or on DOS 1, which answers function 30h
        // with AL = 0 and has no function 4Ch, by INT 20h, which it runs with CS = the
        // PSP: at PSP:0.
        movw    $0x3000, %ax
        int     $0x21
        cmpb    $2, %al
        jb      dos_1
        ja      version_ok
        cmpb    $10, %ah
        jae     version_ok
dos_1:
        movb    %al, %bl
        movw    $0x3301, %ax
        movb    %cs:found_break_checking, %dl
        int     $0x21
        pushw   %cs
        popw    %ds
        movw    $old_dos_message, %dx
        movb    $0x09, %ah
        int     $0x21
        cmpb    $2, %bl
        jb      1f
        movw    $0x4C01, %ax
        int     $0x21
1:      pushw   %es
        xorw    %ax, %ax
        pushw   %ax
        lret
version_ok:
        // The transfer record that DOS gave the program, put back at every end
        // (leave_program): a program that runs this one finds it as it was.
        pushw   %es
        movb    $0x2F, %ah
        int     $0x21
        movw    %bx, %cs:saved_transfer_record
        movw    %es, %cs:saved_transfer_record + 2
        popw    %es
        // Then the processor and the x87 are checked; without a 386 or a 387 the program
        // says so and ends with exit code 1, having changed nothing.
        //
        // An 8086 or 80186 keeps FLAGS bits 12 to 15 set; a 286 in real mode keeps bits 12
        // to 14 clear. A 386 in virtual-8086 mode (under a memory manager) may not let them
        // change either, but then the machine status word shows protected mode, which no
        // 286 running DOS has.
        pushf
        popw    %cx
        movw    %cx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      no_386
        movw    %cx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf
        testw   $0x7000, %ax
        jnz     have_386
        smsw    %ax
        testb   $1, %al
        jz      no_386
have_386:
        // The control word the x87 has now is put back at the end, once an x87 proves to
        // be there: without one this stores nothing.
        fnstcw  %cs:saved_control_word
        // An x87 answers FNINIT with a status word whose low byte is 0 and a control word
        // of 037Fh; with none, nothing is stored. The no-wait forms never wait for an x87
        // that is not there.
        movw    %sp, %bp
        movw    $0x5A5A, %ax
        pushw   %ax
        fninit
        fnstsw  -2(%bp)
        popw    %ax
        testb   %al, %al
        jnz     no_387
        pushw   %ax
        fnstcw  -2(%bp)
        popw    %ax
        andw    $0x103F, %ax
        cmpw    $0x003F, %ax
        jne     no_387
        movb    $1, %cs:x87_found
        // A 287 takes +infinity and -infinity as equal (projective closure after FNINIT),
        // a 387 or later does not; the program's code needs a 387.
        fldz
        fld1
        fdiv    %st(1), %st
        fld     %st(0)
        fchs
        fcompp
        pushw   %ax
        fnstsw  -2(%bp)
        popw    %ax
        fninit
        testb   $0x40, %ah
        jnz     no_387
#ifdef TIDEWELL_DOS_TEST_NO_387
        // A test build: the checks ran and passed, and the program ends as without a 387.
        jmp     no_387
#endif
        jmp     start_program

no_386:
no_387:
        pushw   %cs
        popw    %ds
        movw    $no_387_message, %dx
        movb    $0x09, %ah
        int     $0x21
        movb    $1, %al
        // Every end of the program from here on, with the exit code in AL: DOS's transfer
        // record, the x87's control word and DOS's interrupt-key checking are put back as
        // the program found them, then the program ends (function 4Ch). The checking is
        // off while the record is put back (the run may have put it back on already), so
        // that a key typed during the run cannot end the program at that call; 33h and
        // 4Ch are never checked.
leave_program:
        movb    %al, %bl
        movw    $0x3301, %ax
        xorb    %dl, %dl
        int     $0x21
        ldsw    %cs:saved_transfer_record, %dx
        movb    $0x1A, %ah
        int     $0x21
        cmpb    $0, %cs:x87_found
        je      1f
        fldcw   %cs:saved_control_word
1:      movw    $0x3301, %ax
        movb    %cs:found_break_checking, %dl
        int     $0x21
        movb    %bl, %al
        movb    $0x4C, %ah
        int     $0x21
no_387_message:
        .ascii  "Tidewell needs an 80386 or later with a math coprocessor.\r\n$"
old_dos_message:
        .ascii  "Tidewell needs DOS 2.10 or later.\r\n$"
// What leave_program puts back: DOS's transfer record (2Fh), the x87's control word, and
// whether there is an x87 to put it back into.
saved_transfer_record:
        .word   0x80, 0
saved_control_word:
        .word   0x037F
x87_found:
        .byte   0
found_break_checking:
        .byte   0

start_program:
        movw    %es, %bx
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        cld

        // Zero bss.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        movw    %bx, tidewell_dos_psp_segment
        movw    %cs, tidewell_dos_code_segment
        movw    %ds, tidewell_dos_data_segment
        movw    %ds, %cs:handler_data_segment
        movb    %cs:found_break_checking, %al
        movb    %al, tidewell_dos_break_checking

        // The command tail: its length byte and text at PSP:80h.
        pushw   %ds
        movw    %bx, %ds
        movw    $0x80, %si
        movw    $tidewell_dos_command_tail, %di
        movw    $128, %cx
        rep movsb
        popw    %ds

        // The x87: 53-bit precision, round to nearest, every exception masked, so that
        // doubles round as IEEE doubles.
        fninit
        fldcw   %cs:control_word

        // The static constructors.
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        calll   *(%esi)
        addl    $4, %esi
        jmp     1b
2:
        calll   tidewell_dos_main
        jmp     leave_program

control_word:
        .word   0x027F
// The data segment, for the handlers that DOS calls with its own segments.
handler_data_segment:
        .word   0

// [[noreturn]] void tidewell_dos_exit(std::uint8_t code): ends the program with the exit
// code, putting back what the start-up code found (leave_program).
        .section .text.tidewell_dos_exit,"ax",@progbits
        .globl tidewell_dos_exit
tidewell_dos_exit:
        movb    4(%esp), %al
        jmp     leave_program

// Critical-error handler (INT 24h). Records the error (DI's low byte), the device
// information in AH and, for a character device, its attribute word, then ends the
// request. Where DOS allows the answer "fail" (from DOS 3 on, when AH bit 3 is set) it
// answers so, keeping every register but AL as DOS requires, and the call returns error
// 83. Elsewhere DOS would turn "fail" into "abort", which ends the program without its
// clean-up, and "ignore" would let DOS go on as if the transfer had worked. There the
// handler returns to the program itself: it drops what it pushed and the return address
// and flags of INT 24h, takes back the registers of the INT 21h caller that DOS saved
// below them, and returns from that INT 21h with carry set and AX = 83. DOS stays in its
// critical-error state until the next call of a function above 0Ch, which the caller
// makes at once (DosSystem::Call).
        .globl tidewell_dos_critical_handler
tidewell_dos_critical_handler:
        pushw   %ds
        pushw   %es
        pushw   %bx
        movw    %cs:handler_data_segment, %bx
        movw    %bx, %ds
        movw    %di, tidewell_dos_critical_error
        movb    %ah, tidewell_dos_critical_device
        movw    $0, tidewell_dos_critical_attribute
        testb   $0x80, %ah
        jz      1f
        movw    %bp, %es
        movw    %es:4(%si), %bx
        movw    %bx, tidewell_dos_critical_attribute
1:      movb    $1, tidewell_dos_critical_raised
        testb   $0x08, %ah
        jz      2f
        cmpb    $0, tidewell_dos_critical_can_fail
        je      2f
        movb    $3, %al
        popw    %bx
        popw    %es
        popw    %ds
        iret
        // The stack: the three words pushed here; IP, CS and FLAGS of INT 24h; AX, BX, CX,
        // DX, SI, DI, BP, DS and ES of the INT 21h caller; IP, CS and FLAGS of INT 21h.
2:      addw    $12, %sp
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        movw    $83, %ax
        pushw   %bp
        movw    %sp, %bp
        orb     $0x01, 6(%bp)
        popw    %bp
        iret

// Interrupt-key handler (INT 23h): returning with IRET lets DOS go on with the request, so
// the key does not end the run.
        .globl tidewell_dos_break_handler
tidewell_dos_break_handler:
        iret

// void tidewell_dos_int10/int1a/int21(DosRegisters* registers), one per vector: loads
// EAX..EDI, DS and ES from the block, raises the interrupt, and stores the registers and
// the flags back into the block. Block layout: eax 0, ebx 4, ecx 8, edx 12, esi 16,
// edi 20, ds 24, es 26, flags 28 (dos_interrupts.h asserts the same offsets).
        .macro INTERRUPT_CALL name, vector
        .section .text.\name,"ax",@progbits
        .globl \name
\name:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    24(%esp), %ebp
        movw    26(%ebp), %es
        movl    0(%ebp), %eax
        movl    4(%ebp), %ebx
        movl    8(%ebp), %ecx
        movl    12(%ebp), %edx
        movl    16(%ebp), %esi
        movl    20(%ebp), %edi
        movw    24(%ebp), %ds
        pushl   %ebp
        int     $\vector
        popl    %ebp
        pushfw
        popw    28(%ebp)
        movl    %eax, 0(%ebp)
        movl    %ebx, 4(%ebp)
        movl    %ecx, 8(%ebp)
        movl    %edx, 12(%ebp)
        movl    %esi, 16(%ebp)
        movl    %edi, 20(%ebp)
        movw    %ds, 24(%ebp)
        movw    %es, 26(%ebp)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .endm

        INTERRUPT_CALL tidewell_dos_int10, 0x10
        INTERRUPT_CALL tidewell_dos_int1a, 0x1A
        INTERRUPT_CALL tidewell_dos_int21, 0x21

// std::uint16_t tidewell_dos_bios_word(std::uint16_t offset): a word of the BIOS data area
// at 0040:offset.
        .section .text.tidewell_dos_bios_word,"ax",@progbits
        .globl tidewell_dos_bios_word
tidewell_dos_bios_word:
        pushw   %es
        pushl   %ebx
        movw    $0x40, %ax
        movw    %ax, %es
        movl    10(%esp), %ebx
        movzwl  %es:(%bx), %eax
        popl    %ebx
        popw    %es
        retl

// void tidewell_dos_far_copy(std::uint16_t to_segment, std::uint16_t to_offset,
//                            std::uint16_t from_segment, std::uint16_t from_offset,
//                            std::uint16_t count): copies bytes between any two segments.
        .section .text.tidewell_dos_far_copy,"ax",@progbits
        .globl tidewell_dos_far_copy
tidewell_dos_far_copy:
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    16(%esp), %es
        movw    20(%esp), %di
        movw    28(%esp), %si
        movw    32(%esp), %cx
        movw    24(%esp), %ds
        cld
        rep movsb
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        retl
