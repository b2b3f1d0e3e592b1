; A test-only resident program for the DOSBox check: DOSBox's own lead-byte table is
; always empty, so this program hooks INT 21h and answers function 6300h (the lead-byte
; table) the way the DOS of a double-byte country does: AL 0, carry clear, and DS:SI at
; the table TABLE, the bytes of its ranges. Without TABLE it answers as a DOS that has no
; table: carry set, AL FFh.
;
;   nasm -f bin -DTABLE="0x81,0x9F,0xE0,0xFC,0,0" -o DBCS.COM lead_byte_table.asm
;   nasm -f bin -o NODBCS.COM lead_byte_table.asm

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
%ifdef TABLE
table:  db      TABLE
%endif

hook:   cmp     ax, 0x6300
        jne     .chain
%ifdef TABLE
        push    cs
        pop     ds
        mov     si, table
        xor     al, al
        clc
%else
        mov     al, 0xFF
        stc
%endif
        sti                     ; as DOS returns: interrupts on
        retf    2

.chain: jmp     far [cs:previous]

        INSTALL_HOOK
