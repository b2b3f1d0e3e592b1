; A test-only resident program for the DOSBox check: it replaces a file while the program
; that dated it is still searching its directory, so that the search yields the name a
; second time for another file. It hooks INT 21h and, the first time a file whose last
; name component is TARGET is opened (3Dh) and then closed (3Eh), it deletes that file,
; creates FILLER (which takes the directory slot just freed) and renames SOURCE to TARGET
; (which DOS puts in a free slot further on, after the entries already searched). All
; three names are taken in the current directory.
;
;   nasm -f bin -DTARGET="'ULIST.200'" -DSOURCE="'OLD.TMP'" -DFILLER="'FILLER.TXT'" \
;     -o REPLACE.COM replace_after_close.asm

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
pending:
        db      0
done:   db      0
target: db      TARGET, 0
source: db      SOURCE, 0
filler: db      FILLER, 0

hook:   cmp     ah, 0x3D
        je      .open
        cmp     ah, 0x3E
        je      .close
.chain: jmp     far [cs:previous]

.open:  cmp     byte [cs:done], 0
        jne     .chain
        push    ax
        push    si
        push    di
        ; DI: the start of the name's last component.
        LAST_COMPONENT di
        ; The component must be TARGET exactly, its NUL included.
        mov     si, target
.compare:
        mov     al, [di]
        cmp     al, [cs:si]
        jne     .opened
        inc     di
        inc     si
        test    al, al
        jnz     .compare
        mov     byte [cs:pending], 1
.opened:
        pop     di
        pop     si
        pop     ax
        jmp     .chain

.close: cmp     byte [cs:pending], 0
        je      .chain
        DOS
        pushf
        push    ax
        push    bx
        push    cx
        push    dx
        push    di
        push    ds
        push    es
        mov     byte [cs:pending], 0
        mov     byte [cs:done], 1
        push    cs
        pop     ds
        push    cs
        pop     es
        mov     ah, 0x41
        mov     dx, target
        DOS
        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, filler
        DOS
        jc      .rename
        mov     bx, ax
        mov     ah, 0x3E
        DOS
.rename:
        mov     ah, 0x56
        mov     dx, source
        mov     di, target
        DOS
        pop     es
        pop     ds
        pop     di
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        popf
        retf    2

        INSTALL_HOOK
