; A test-only resident program for the DOSBox checks: it ends a program that hangs, so that
; a check fails at once with a clear message instead of at its own time limit. At each
; timer tick (INT 08h, after the BIOS has counted it and acknowledged the interrupt) it
; asks DOS for the current program (62h). Once one program other than the shell it was
; started from has run for LIMIT seconds, it ends that program with exit code 254 (4Ch).
; Every program after it is ended at its first tick with exit code 253, so that the batch
; comes to its end within seconds even when every case would hang. DOSBox carries out an INT 21h call in one step
; of its own, so a tick never falls inside one and the calls made here are safe.
;
;   nasm -f bin -DLIMIT=30 -o WATCHDOG.COM watchdog.asm

        cpu     386
        org     0x100

%ifndef LIMIT
%define LIMIT 30
%endif
; The exit code of a program ended here; the checks read it as "hangs".
%define HUNG 254
; The exit code of a program ended because one before it hung.
%define AFTER_HUNG 253

start:  jmp     install

previous:
        dd      0
shell:  dw      0               ; the PSP of the shell, which is never timed
watched:
        dw      0               ; the PSP of the program being timed
ticks:  dw      0               ; the ticks it has run
busy:   db      0
spoiled:
        db      0               ; set once a program was ended

hook:   pushf
        call    far [cs:previous]
        cmp     byte [cs:busy], 0
        jne     .out
        mov     byte [cs:busy], 1
        push    ax
        push    bx
        mov     ah, 0x62
        int     0x21
        cmp     bx, [cs:shell]
        je      .reset
        cmp     bx, [cs:watched]
        je      .count
        mov     [cs:watched], bx
        mov     word [cs:ticks], 0
.count: mov     ax, 0x4C00 | AFTER_HUNG
        cmp     byte [cs:spoiled], 0
        jne     .end
        inc     word [cs:ticks]
        cmp     word [cs:ticks], LIMIT * 182 / 10
        jb      .done
        ; The program hangs: it ends here, and its parent goes on.
        mov     byte [cs:spoiled], 1
        mov     ax, 0x4C00 | HUNG
.end:   mov     word [cs:watched], 0
        mov     word [cs:ticks], 0
        mov     byte [cs:busy], 0
        sti
        int     0x21
.reset: mov     word [cs:watched], 0
        mov     word [cs:ticks], 0
.done:  pop     bx
        pop     ax
        mov     byte [cs:busy], 0
.out:   iret

install:
        ; The shell is the program that started this one.
        mov     ax, [0x16]
        mov     [shell], ax
        mov     ax, 0x3508
        int     0x21
        mov     [previous], bx
        mov     [previous + 2], es
        mov     ax, 0x2508
        mov     dx, hook
        int     0x21
        mov     dx, install + 15
        shr     dx, 4
        mov     ax, 0x3100
        int     0x21
