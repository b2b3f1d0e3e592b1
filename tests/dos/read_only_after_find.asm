; A test-only resident program for the DOSBox check: a file made read-only after the
; program dated it. It hooks INT 21h and keeps the name of the first entry a search step
; (4Eh, 4Fh) found whose name starts with LETTER; every later search step that finds that
; name again reports it with the read-only bit set in its transfer record, as DOS reports a
; file whose attributes another program changed in between. (DOSBox's function 4301h
; changes no attribute, so the change is made where the program sees it.) A deletion (41h)
; is left to DOS, which in DOSBox deletes a read-only file too. The end of a program (4Ch)
; forgets the name.
;
;   nasm -f bin -i tests/dos/ -DLETTER='O' -o RDONLY.COM read_only_after_find.asm

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
kept:   db      0
name:   times 13 db 0

hook:   cmp     ah, 0x4E
        je      .step
        cmp     ah, 0x4F
        je      .step
        cmp     ah, 0x4C
        jne     .chain
        mov     byte [cs:kept], 0
.chain: jmp     far [cs:previous]

.step:  DOS
        jc      .done
        pushf
        pusha
        push    ds
        push    es
        FOUND_NAME
        mov     al, [es:bx]
        and     al, 0xDF
        cmp     al, LETTER
        jne     .out
        push    cs
        pop     ds
        cmp     byte [kept], 0
        jne     .compare
        ; The first such entry: keep its name, up to 12 bytes and a NUL.
        mov     si, bx
        mov     di, name
        mov     cx, 12
.copy:  mov     al, [es:si]
        mov     [di], al
        inc     si
        inc     di
        test    al, al
        loopnz  .copy
        mov     byte [di], 0
        mov     byte [kept], 1
        jmp     .out
.compare:
        mov     si, bx
        mov     di, name
.next:  mov     al, [es:si]
        cmp     al, [di]
        jne     .out
        inc     si
        inc     di
        test    al, al
        jnz     .next
        ; Found again: the attribute byte, just before the time word, gets read-only.
        or      byte [es:bx - 30 + 0x15], 0x01
.out:   pop     es
        pop     ds
        popa
        popf
.done:  sti                     ; as DOS returns: interrupts on
        retf    2

        INSTALL_HOOK
