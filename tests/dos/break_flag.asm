; A test-only program for the DOSBox checks: the interrupt-key checking setting of DOS
; (INT 21h 33h). With "1" or "0" in its command tail it switches the checking on or off;
; with an empty tail its exit code is the setting (1 on, 0 off), so that a batch step
; after a run can tell whether the run put it back.
;
;   nasm -f bin -o BRKFLAG.COM break_flag.asm

        cpu     8086
        org     0x100

        mov     si, 0x81
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 0x0D
        je      .report
        sub     al, '0'
        mov     dl, al
        mov     ax, 0x3301
        int     0x21
        mov     ax, 0x4C00
        int     0x21
.report:
        mov     ax, 0x3300
        int     0x21
        mov     al, dl
        mov     ah, 0x4C
        int     0x21
