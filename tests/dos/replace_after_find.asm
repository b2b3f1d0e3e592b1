; A test-only resident program for the DOSBox check: it replaces a file while the program
; that dated it is still searching its directory, so that the search yields the name a
; second time for another file. It hooks INT 21h and, the first time a search step (4Eh,
; 4Fh) finds the entry TARGET, it waits for the next search step; before that step it
; deletes TARGET, creates FILLER (which takes the directory slot just freed) and renames
; SOURCE to TARGET (which DOS puts in a free slot further on, after the entries already
; searched). All three names are taken in the current directory.
;
;   nasm -f bin -DTARGET="'ULIST.200'" -DSOURCE="'OLD.TMP'" -DFILLER="'FILLER.TXT'" \
;     -o REPLACE.COM replace_after_find.asm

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

hook:   cmp     ah, 0x4E
        je      .step
        cmp     ah, 0x4F
        je      .step
.chain: jmp     far [cs:previous]

.step:  cmp     byte [cs:done], 0
        jne     .chain
        cmp     byte [cs:pending], 0
        je      .search
        call    replace
        jmp     .chain
.search:
        DOS
        jc      .out
        pushf
        pusha
        push    es
        FOUND_NAME
        ; The name must be TARGET exactly, its NUL included.
        mov     si, target
.compare:
        mov     al, [es:bx]
        cmp     al, [cs:si]
        jne     .other
        inc     bx
        inc     si
        test    al, al
        jnz     .compare
        mov     byte [cs:pending], 1
.other: pop     es
        popa
        popf
.out:   sti                     ; as DOS returns: interrupts on
        retf    2

; Moves SOURCE over TARGET by way of a new FILLER, once.
replace:
        pusha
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
        popa
        ret

        INSTALL_HOOK
