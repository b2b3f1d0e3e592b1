; The floor of the DOSBox benchmark: the least a program can do for the same job. One
; find-first/find-next pass over NODELIST.* (mask 0) keeps each name with its date word,
; then one deletion (41h) of each file not of the newest date. No output, no checks.
;
;   nasm -f bin -o FLOOR.COM floor.asm

        cpu     386
        org     0x100

ENTRY   equ     16                      ; a name (13 bytes with its NUL), then the date word

start:  mov     ah, 0x1A
        mov     dx, dta
        int     0x21
        xor     bp, bp                  ; entries
        xor     bx, bx                  ; the newest date
        mov     di, table
        mov     ah, 0x4E
        xor     cx, cx
        mov     dx, pattern
        int     0x21
        jc      .deletions
.found: mov     si, dta + 30
        mov     cx, 13
        rep movsb
        mov     ax, [dta + 24]
        stosw
        inc     di
        cmp     ax, bx
        jbe     .older
        mov     bx, ax
.older: inc     bp
        mov     ah, 0x4F
        int     0x21
        jnc     .found

.deletions:
        mov     si, table
.next:  test    bp, bp
        jz      .done
        cmp     [si + 13], bx
        je      .kept
        mov     ah, 0x41
        mov     dx, si
        int     0x21
.kept:  add     si, ENTRY
        dec     bp
        jmp     .next
.done:  mov     ax, 0x4C00
        int     0x21

pattern:
        db      'NODELIST.*', 0
dta:    times 128 db 0
table:
