; A test-only resident program for the DOSBox check: it changes a file behind the back of
; the program that dated it. It hooks INT 21h, keeps the name of the last file opened
; (3Dh) whose last component starts with LETTER, and when that handle is closed (3Eh)
; appends a byte to the file, as if another program had written it after the date was
; read. (DOSBox's function 4301h changes no attribute, and 5701h sets no date.)
;
;   nasm -f bin -DLETTER='S' -o CHANGES.COM change_after_close.asm

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
pending:
        db      0
extra:  db      'x'
name:   times 128 db 0

hook:   cmp     ah, 0x3D
        je      .open
        cmp     ah, 0x3E
        je      .close
.chain: jmp     far [cs:previous]

.open:  push    ax
        push    cx
        push    si
        push    di
        push    es
        ; DI: the start of the name's last component.
        LAST_COMPONENT di
        mov     al, [di]
        and     al, 0xDF
        cmp     al, LETTER
        jne     .opened
        ; Keep the whole name, up to 127 bytes and a NUL.
        push    cs
        pop     es
        mov     si, dx
        mov     di, name
        mov     cx, 127
.copy:  lodsb
        stosb
        test    al, al
        loopnz  .copy
        mov     byte [es:di], 0
        mov     byte [cs:pending], 1
.opened:
        pop     es
        pop     di
        pop     si
        pop     cx
        pop     ax
        jmp     .chain

.close: cmp     byte [cs:pending], 0
        je      .chain
        DOS
        pushf
        push    ax
        push    cx
        push    dx
        push    ds
        mov     byte [cs:pending], 0
        push    cs
        pop     ds
        mov     dx, name
        mov     ax, 0x3D02
        DOS
        jc      .done
        push    bx
        mov     bx, ax
        mov     ax, 0x4202
        xor     cx, cx
        xor     dx, dx
        DOS
        mov     ah, 0x40
        mov     cx, 1
        mov     dx, extra
        DOS
        mov     ah, 0x3E
        DOS
        pop     bx
.done:  pop     ds
        pop     dx
        pop     cx
        pop     ax
        popf
        retf    2

        INSTALL_HOOK
