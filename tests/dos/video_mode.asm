; A test-only program for the DOSBox check: sets the video BIOS's text mode MODE (1: 40
; by 25 in colour; 3: 80 by 25 in colour), which also clears the screen.
;
;   nasm -f bin -DMODE=1 -o MODE40.COM video_mode.asm

        cpu     386
        org     0x100

        mov     ax, MODE
        int     0x10
        mov     ax, 0x4C00
        int     0x21
