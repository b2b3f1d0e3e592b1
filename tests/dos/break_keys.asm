; A test-only resident program for the DOSBox key check: it gives DOSBox 0.74 the
; interrupt-key handling of DOS, which DOSBox lacks, for the run of one program. DOSBox's
; BIOS does nothing for Ctrl+Break, and its DOS never checks for Ctrl+C or Ctrl+Break, so
; a run under it could not show whether those keys would stop the run on DOS. With this
; program:
;
; - Ctrl+Break (the Pause key with Ctrl held: DOSBox sends E1 1D 45) does what a BIOS
;   does: it sets the break bit at 0040:0071, empties the keyboard buffer and raises
;   INT 1Bh, whose handler here (DOS's part) makes a break pending.
; - Each Ctrl+C key the BIOS puts in the keyboard buffer is counted, so that the check
;   knows the key reached DOS even when a later Ctrl+Break empties the buffer.
; - KEYTEST.COM arms the check for the next program started (INT 21h 4Bh), until that
;   program ends (00h, 31h, 4Ch, which are not checked themselves; neither are 33h, 50h,
;   51h and 62h, which DOS answers without its usual entry). Armed with D, INT 21h checks
;   for the interrupt key as DOS does: in the console functions that check (01h to 05h,
;   08h to 0Bh) always, in every other function while the interrupt-key checking (33h)
;   is on. A pending break, or Ctrl+C next in the keyboard buffer (which is then read),
;   raises INT 23h after writing ^C and a line end to the screen. A handler that returns
;   with IRET (or RETF with carry clear) lets the call go on; RETF with carry set ends
;   the program.
; - Armed with A, a harsher DOS: the check is made at every call, without the ^C on the
;   screen, while the program has its own INT 23h handler in place, to show that the
;   program's handler keeps the run going.
; - Each call of function 0Ch (the key prompt's "discard typed keys, then wait for a
;   key") first creates the file named in the command tail, so that the host can tell
;   when the prompt waits.
;
; The counts below are read and reset by KEYTEST.COM, which finds this program through
; the INT 1Bh vector.
;
;   nasm -f bin -o BRKEMU.COM break_keys.asm

        cpu     8086
        org     0x100

start:  jmp     install

; At 103h, as KEYTEST.COM expects.
signature:
        db      'BRKEMU'
armed:  db      0               ; 109h: for the next program: 1 DOS's rules, 2 harsher
breaks: dw      0               ; 10Ah: Ctrl+Break presses seen
raised: dw      0               ; 10Ch: INT 23h raised
pending:
        db      0               ; 10Eh: a break to act on
mode:   db      0               ; 10Fh: for the program running: 0 no check, 1, 2
typed:  dw      0               ; 110h: Ctrl+C keys the BIOS put in the keyboard buffer
pause_state:
        db      0
old09:  dd      0
old1b:  dd      0
old21:  dd      0
own23:  dd      0               ; the INT 23h vector when this program was installed
saved_ax:
        dw      0
saved_sp:
        dw      0
caret:  db      '^C', 13, 10
marker: times 80 db 0

%macro  DOS 0
        pushf
        call    far [cs:old21]
%endmacro

; --- Keyboard interrupt: the BIOS's handling, then Ctrl+Break as a BIOS does it.
h09:    push    ax
        push    bx
        push    ds
        mov     ax, 0x40
        mov     ds, ax
        mov     bx, [0x1C]              ; the buffer's tail before the BIOS's handling
        in      al, 0x60
        pushf
        call    far [cs:old09]
        ; A key the BIOS added is at the old tail; a Ctrl+C there is counted, so that the
        ; check can tell that the key reached DOS, whatever later takes it from the buffer.
        cmp     bx, [0x1C]
        je      .counted
        cmp     byte [bx], 0x03
        jne     .counted
        inc     word [cs:typed]
.counted:
        pop     ds
        pop     bx
        cmp     al, 0xE1
        je      .prefix
        cmp     byte [cs:pause_state], 1
        jne     .third
        cmp     al, 0x1D
        jne     .reset
        mov     byte [cs:pause_state], 2
        jmp     .done
.third: cmp     byte [cs:pause_state], 2
        jne     .reset
        cmp     al, 0x45
        jne     .reset
        mov     byte [cs:pause_state], 0
        push    ds
        mov     ax, 0x40
        mov     ds, ax
        test    byte [0x17], 0x04       ; Ctrl held
        jz      .not_break
        or      byte [0x71], 0x80
        mov     ax, [0x1A]
        mov     [0x1C], ax
        pop     ds
        inc     word [cs:breaks]
        int     0x1B
        jmp     .done
.not_break:
        pop     ds
        jmp     .done
.prefix:
        mov     byte [cs:pause_state], 1
        jmp     .done
.reset: mov     byte [cs:pause_state], 0
.done:  pop     ax
        iret

; --- INT 1Bh, DOS's part of Ctrl+Break: a break is pending.
h1b:    mov     byte [cs:pending], 1
        iret

; --- INT 21h: the interrupt-key check, then the call.
h21:    cmp     ah, 0x0C
        jne     .kinds
        call    write_marker
.kinds: cmp     ah, 0x4B
        jne     .ends
        cmp     byte [cs:armed], 0
        je      .chain
        push    ax
        mov     al, [cs:armed]
        mov     [cs:mode], al
        mov     byte [cs:armed], 0
        pop     ax
        jmp     .chain
.ends:  cmp     ah, 0x00
        je      .ended
        cmp     ah, 0x31
        je      .ended
        cmp     ah, 0x4C
        je      .ended
        cmp     byte [cs:mode], 0
        je      .chain
        cmp     ah, 0x33
        je      .chain
        cmp     ah, 0x50
        je      .chain
        cmp     ah, 0x51
        je      .chain
        cmp     ah, 0x62
        je      .chain
        cmp     byte [cs:mode], 2
        je      .harsh
        cmp     ah, 0x01
        jb      .by_setting
        cmp     ah, 0x05
        jbe     .check
        cmp     ah, 0x08
        jb      .by_setting
        cmp     ah, 0x0B
        jbe     .check
.by_setting:
        push    ax
        push    dx
        mov     ax, 0x3300
        DOS
        test    dl, dl
        pop     dx
        pop     ax
        jz      .chain
        jmp     .check
.harsh: ; Only while a program's own INT 23h handler is in place.
        push    ax
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     ax, [0x23 * 4 + 2]
        cmp     ax, [cs:own23 + 2]
        pop     ds
        pop     ax
        je      .chain
.check: cmp     byte [cs:pending], 0
        jne     .break
        push    ax
        mov     ah, 0x01
        int     0x16
        jz      .no_key
        cmp     al, 0x03
        jne     .no_key
        mov     ah, 0x00
        int     0x16
        pop     ax
        jmp     .raise
.no_key:
        pop     ax
        jmp     .chain
.break: mov     byte [cs:pending], 0
.raise: inc     word [cs:raised]
        cmp     byte [cs:mode], 2
        je      .quiet
        call    write_caret
.quiet: mov     [cs:saved_ax], ax
        mov     [cs:saved_sp], sp
        int     0x23
        lahf
        cmp     sp, [cs:saved_sp]
        je      .go_on
        ; RETF: the flags word of INT 23h is still on the stack; carry set ends the program.
        add     sp, 2
        sahf
        jnc     .go_on
        mov     ax, 0x4C00
        DOS
.go_on: mov     ax, [cs:saved_ax]
.chain: jmp     far [cs:old21]
.ended: mov     byte [cs:mode], 0
        jmp     far [cs:old21]

; Writes ^C and a line end through the video BIOS.
write_caret:
        push    ax
        push    bx
        push    si
        mov     si, caret
        mov     bx, 0x0007
.next:  mov     al, [cs:si]
        mov     ah, 0x0E
        int     0x10
        inc     si
        cmp     si, caret + 4
        jb      .next
        pop     si
        pop     bx
        pop     ax
        ret

; Creates the marker file, when one was named.
write_marker:
        cmp     byte [cs:marker], 0
        je      .none
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    cs
        pop     ds
        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, marker
        DOS
        jc      .failed
        mov     bx, ax
        mov     ah, 0x3E
        DOS
.failed:
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
.none:  ret

install:
        ; The marker's name: the command tail without its leading blanks, up to the CR.
        mov     si, 0x81
        mov     di, marker
.skip:  lodsb
        cmp     al, ' '
        je      .skip
.copy:  cmp     al, 0x0D
        je      .copied
        cmp     di, marker + 79
        jae     .copied
        mov     [di], al
        inc     di
        lodsb
        jmp     .copy
.copied:
        mov     byte [di], 0

        mov     ax, 0x3523
        int     0x21
        mov     [own23], bx
        mov     [own23 + 2], es
        mov     ax, 0x3509
        int     0x21
        mov     [old09], bx
        mov     [old09 + 2], es
        mov     ax, 0x351B
        int     0x21
        mov     [old1b], bx
        mov     [old1b + 2], es
        mov     ax, 0x3521
        int     0x21
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     ax, 0x2509
        mov     dx, h09
        int     0x21
        mov     ax, 0x251B
        mov     dx, h1b
        int     0x21
        mov     ax, 0x2521
        mov     dx, h21
        int     0x21
        ; Stay resident up to the installation code, in paragraphs from the PSP.
        mov     dx, install + 15
        mov     cl, 4
        shr     dx, cl
        mov     ax, 0x3100
        int     0x21
