; A test-only resident program for the DOSBox check: it changes a file behind the back of
; the program that dated it. It hooks INT 21h, keeps the name of the last entry a search
; step (4Eh, 4Fh) found whose name starts with LETTER, and before the next search step
; appends a byte to that file in the current directory, as if another program had written
; it after its date was read from the search. (DOSBox's function 4301h changes no
; attribute, and 5701h sets no date.) The end of a program (4Ch) forgets the name.
;
;   nasm -f bin -DLETTER='S' -o CHANGES.COM change_after_find.asm

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
pending:
        db      0
extra:  db      'x'
name:   times 13 db 0

hook:   cmp     ah, 0x4E
        je      .step
        cmp     ah, 0x4F
        je      .step
        cmp     ah, 0x4C
        jne     .chain
        mov     byte [cs:pending], 0
.chain: jmp     far [cs:previous]

.step:  cmp     byte [cs:pending], 0
        je      .search
        call    change
.search:
        DOS
        jc      .done
        pushf
        push    ax
        push    bx
        push    cx
        push    si
        push    di
        push    ds
        push    es
        FOUND_NAME
        mov     al, [es:bx]
        and     al, 0xDF
        cmp     al, LETTER
        jne     .kept
        ; Keep the name, up to 12 bytes and a NUL.
        push    es
        pop     ds
        mov     si, bx
        push    cs
        pop     es
        mov     di, name
        mov     cx, 12
.copy:  lodsb
        stosb
        test    al, al
        loopnz  .copy
        mov     byte [es:di], 0
        mov     byte [cs:pending], 1
.kept:  pop     es
        pop     ds
        pop     di
        pop     si
        pop     cx
        pop     bx
        pop     ax
        popf
.done:  sti                     ; as DOS returns: interrupts on
        retf    2

; Appends a byte to the file kept, and forgets it.
change: pusha
        push    ds
        mov     byte [cs:pending], 0
        push    cs
        pop     ds
        mov     dx, name
        mov     ax, 0x3D02
        DOS
        jc      .out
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
.out:   pop     ds
        popa
        ret

        INSTALL_HOOK
