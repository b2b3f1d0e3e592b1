; A test-only resident program for the DOSBox checks: it stays resident with as much
; conventional memory as leaves FREE KiB free after it (or as little as it needs, when
; there is less), so that the programs run after it meet nearly exhausted memory. It gives
; its environment back first, so that what is free is one block.
;
;   nasm -f bin -DFREE=550 -o LEAVE550.COM leave_free.asm

        cpu     386
        org     0x100

start:  mov     es, [0x2C]
        mov     ah, 0x49
        int     0x21
        ; The program's own block holds all of the free memory: its size, in paragraphs,
        ; is in the memory block header just below the PSP.
        mov     ax, cs
        dec     ax
        mov     es, ax
        mov     dx, [es:3]
        ; Keep all but FREE KiB and the header of the block that follows.
        sub     dx, FREE * 64 + 1
        jb      .least
        cmp     dx, least
        jae     .keep
.least: mov     dx, least
.keep:  mov     ax, 0x3100
        int     0x21

; The paragraphs the program itself takes.
least   equ     (end - start + 0x100 + 15) / 16
end:
