; A test-only program for the DOSBox key check, run between the steps of its batch file.
; The first letter of its command tail says what it does:
;
;   W n     waits until the keyboard buffer holds n keys (0 to 9), without reading them;
;           exit code 1 when they have not come within about 10 seconds.
;   D, A    arms BRKEMU.COM's check for the next program started: D by DOS's rules, A
;           the harsher DOS that checks at every call.
;   R file  waits half a second for keys still on their way, then writes one line to
;           the file: C= the Ctrl+C keys and K= the other keys left in the keyboard
;           buffer (which it reads, leaving it empty), T= the Ctrl+C keys, B= the
;           Ctrl+Break presses and I= the INT 23h calls that BRKEMU.COM counted (which it
;           resets, with a pending break, its arming and the BIOS's break bit), and F=
;           DOS's interrupt-key checking (33h).
;           Nothing goes through INT 21h until the counts are reset, so that BRKEMU.COM
;           does not act on the keys that are being counted.
;
; BRKEMU.COM is found through the INT 1Bh vector: its data start at 103h of its segment.
; Exit code 2 when it is not there.
;
;   nasm -f bin -o KEYTEST.COM key_test.asm

        cpu     8086
        org     0x100

        cld
        mov     si, 0x81
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        and     al, 0xDF
        cmp     al, 'W'
        je      wait_keys
        call    find_emulator
        cmp     al, 'D'
        je      by_rules
        cmp     al, 'A'
        je      harsh
        cmp     al, 'R'
        je      report
        mov     ax, 0x4C03
        int     0x21

; ES: BRKEMU.COM's segment, or the program ends with exit code 2. Keeps AL.
find_emulator:
        push    ax
        xor     ax, ax
        mov     es, ax
        mov     es, [es:0x1B * 4 + 2]
        mov     di, 0x103
        push    si
        mov     si, signature
        mov     cx, 6
        repe cmpsb
        pop     si
        pop     ax
        jne     .missing
        ret
.missing:
        mov     ax, 0x4C02
        int     0x21

by_rules:
        mov     byte [es:0x109], 1
        mov     ax, 0x4C00
        int     0x21
harsh:  mov     byte [es:0x109], 2
        mov     ax, 0x4C00
        int     0x21

; The number of keys in the BIOS's keyboard buffer, in AX.
buffered_keys:
        push    ds
        push    bx
        mov     ax, 0x40
        mov     ds, ax
        mov     ax, [0x1C]
        sub     ax, [0x1A]
        jnb     .counted
        mov     bx, [0x82]
        sub     bx, [0x80]
        add     ax, bx
.counted:
        shr     ax, 1
        pop     bx
        pop     ds
        ret

; Waits for AX ticks of the BIOS clock.
wait_ticks:
        push    ds
        push    bx
        mov     bx, 0x40
        mov     ds, bx
        add     ax, [0x6C]
.wait:  cmp     ax, [0x6C]
        jne     .wait
        pop     bx
        pop     ds
        ret

wait_keys:
.blank: lodsb
        cmp     al, ' '
        je      .blank
        sub     al, '0'
        xor     ah, ah
        mov     dx, ax                  ; keys wanted
        push    ds
        mov     ax, 0x40
        mov     ds, ax
        mov     bx, [0x6C]
        pop     ds
        add     bx, 182                 ; about 10 seconds
.poll:  call    buffered_keys
        cmp     ax, dx
        jae     .come
        push    ds
        mov     ax, 0x40
        mov     ds, ax
        mov     ax, [0x6C]
        pop     ds
        cmp     ax, bx
        jne     .poll
        mov     ax, 0x4C01
        int     0x21
.come:  mov     ax, 0x4C00
        int     0x21

report:
        ; The file's name: the rest of the tail without its leading blanks, up to the CR.
.blank: lodsb
        cmp     al, ' '
        je      .blank
        lea     dx, [si - 1]
.name:  cmp     al, 0x0D
        je      .named
        lodsb
        jmp     .name
.named: mov     byte [si - 1], 0
        mov     [file_name], dx

        mov     ax, 9
        call    wait_ticks
        xor     bx, bx                  ; Ctrl+C keys
        xor     cx, cx                  ; other keys
.read:  mov     ah, 0x01
        int     0x16
        jz      .empty
        mov     ah, 0x00
        int     0x16
        cmp     al, 0x03
        jne     .other
        inc     bx
        jmp     .read
.other: inc     cx
        jmp     .read
.empty: cli
        mov     ax, [es:0x10A]
        mov     [breaks], ax
        mov     ax, [es:0x10C]
        mov     [raised], ax
        mov     ax, [es:0x110]
        mov     [typed], ax
        mov     word [es:0x10A], 0
        mov     word [es:0x10C], 0
        mov     word [es:0x110], 0
        mov     byte [es:0x10E], 0
        mov     byte [es:0x109], 0
        mov     byte [es:0x10F], 0
        push    ds
        mov     ax, 0x40
        mov     ds, ax
        and     byte [0x71], 0x7F
        pop     ds
        sti

        push    ds
        pop     es
        mov     di, line
        mov     ax, 'C='
        stosw
        mov     ax, bx
        call    decimal
        mov     ax, ' K'
        stosw
        mov     al, '='
        stosb
        mov     ax, cx
        call    decimal
        mov     ax, ' T'
        stosw
        mov     al, '='
        stosb
        mov     ax, [typed]
        call    decimal
        mov     ax, ' B'
        stosw
        mov     al, '='
        stosb
        mov     ax, [breaks]
        call    decimal
        mov     ax, ' I'
        stosw
        mov     al, '='
        stosb
        mov     ax, [raised]
        call    decimal
        mov     ax, ' F'
        stosw
        mov     al, '='
        stosb
        mov     ax, 0x3300
        int     0x21
        mov     al, dl
        xor     ah, ah
        call    decimal
        mov     ax, 0x0A0D
        stosw

        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, [file_name]
        int     0x21
        jc      .failed
        mov     bx, ax
        mov     ah, 0x40
        mov     cx, di
        sub     cx, line
        mov     dx, line
        int     0x21
        jc      .failed
        mov     ah, 0x3E
        int     0x21
        mov     ax, 0x4C00
        int     0x21
.failed:
        mov     ax, 0x4C01
        int     0x21

; Writes AX in decimal at ES:DI.
decimal:
        push    bx
        push    cx
        push    dx
        mov     bx, 10
        xor     cx, cx
.digit: xor     dx, dx
        div     bx
        push    dx
        inc     cx
        test    ax, ax
        jnz     .digit
.put:   pop     ax
        add     al, '0'
        stosb
        loop    .put
        pop     dx
        pop     cx
        pop     bx
        ret

signature:
        db      'BRKEMU'
file_name:
        dw      0
breaks: dw      0
raised: dw      0
typed:  dw      0
line:   times 64 db 0
