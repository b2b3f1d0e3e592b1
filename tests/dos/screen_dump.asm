; A test-only program for the DOSBox check: copies the colour text screen (B800:0000,
; 4000 bytes: 25 rows of up to 80 character and attribute pairs) to the file named in its
; command tail. Exit code 1 when the file cannot be written.
;
;   nasm -f bin -o SCRDUMP.COM screen_dump.asm

        cpu     386
        org     0x100

        ; The name: the command tail without its leading blanks, up to the CR.
        mov     si, 0x81
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        lea     dx, [si - 1]
.end:   cmp     al, 0x0D
        je      .ended
        lodsb
        jmp     .end
.ended: mov     byte [si - 1], 0

        mov     ah, 0x3C
        xor     cx, cx
        int     0x21
        jc      .failed
        mov     bx, ax
        push    ds
        mov     ax, 0xB800
        mov     ds, ax
        xor     dx, dx
        mov     cx, 4000
        mov     ah, 0x40
        int     0x21
        pop     ds
        jc      .failed
        mov     ah, 0x3E
        int     0x21
        mov     ax, 0x4C00
        int     0x21
.failed:
        mov     ax, 0x4C01
        int     0x21
