; A test-only resident program for the DOSBox check: DOSBox never raises a critical error
; by itself, so this program hooks INT 21h and, for one function called with a name whose
; last component starts with one letter, raises INT 24h the way DOS does for a fault of a
; disk (for find next, 4Fh, when the entry last found starts with the letter): the
; caller's registers saved on the caller's stack (AX, BX, CX, DX, SI, DI, BP, DS
; and ES above the INT 21h frame), then INT 24h with the fault in AH, AL, DI and BP:SI. It
; then takes the handler's answer as DOS does. From DOS 3 on, "ignore" or "retry" where AH
; does not allow them become "fail", and "fail" where AH does not allow it becomes
; "abort"; DOS 2 knows "ignore", "retry" and "abort" only, and ends the program for any
; other answer. "Fail" returns error 83 with carry set; "ignore" lets the call go on to DOS
; as if the transfer had worked; "retry" raises the fault again; "abort" ends the program
; with exit code 0. A handler that returns to the caller itself never comes back here.
;
;   nasm -f bin -DFUNCTION=0x41 -DLETTER='R' -DERROR=0x00 -DALLOWED=0x38 -o CRIT.COM \
;     critical_error.asm
;
; FUNCTION is the INT 21h function (AH), LETTER an upper-case letter, ERROR the INT 24h
; error code given in DI, ALLOWED the answers AH allows (08h fail, 10h retry, 20h ignore).
; DEVICE (default 0) is OR-ed into AH: 80h says the error is not of a disk's data, which
; only the device header at BP:SI tells apart: ATTRIBUTE (default 0, a block device, whose
; error is then one of its FAT) is its attribute word, 8000h for a character device.

        cpu     8086
        org     0x100

%ifndef ALLOWED
%define ALLOWED 0x38
%endif
%ifndef DEVICE
%define DEVICE 0
%endif
%ifndef ATTRIBUTE
%define ATTRIBUTE 0
%endif

start:  jmp     install

previous:
        dd      0
; A device header for BP:SI: next-device pointer, then the attribute word.
device: dw      0xFFFF, 0xFFFF, ATTRIBUTE

; Calls the previous INT 21h handler as INT 21h would.
%macro  DOS 0
        pushf
        call    far [cs:previous]
%endmacro

; Takes back the caller's registers saved for INT 24h.
%macro  POP_CALLER 0
        pop     ax
        pop     bx
        pop     cx
        pop     dx
        pop     si
        pop     di
        pop     bp
        pop     ds
        pop     es
%endmacro

hook:   cmp     ah, FUNCTION
        jne     .chain
        push    ax
        push    bx
        push    si
%if FUNCTION == 0x4F
        ; Find next is given no name: it continues from the entry last found, whose name
        ; the current transfer record holds.
        push    es
        mov     ah, 0x2F
        DOS
        mov     al, [es:bx + 0x1E]
        pop     es
        jmp     .letter
%endif
        ; BX: the start of the name's last component, after its last \, / or :.
        mov     bx, dx
        mov     si, dx
.scan:  mov     al, [si]
        test    al, al
        jz      .scanned
        inc     si
        cmp     al, '\'
        je      .separator
        cmp     al, '/'
        je      .separator
        cmp     al, ':'
        jne     .scan
.separator:
        mov     bx, si
        jmp     .scan
.scanned:
        mov     al, [bx]
.letter:
        and     al, 0xDF
        cmp     al, LETTER
        pop     si
        pop     bx
        pop     ax
        je      .raise
.chain: jmp     far [cs:previous]

.raise: push    es
        push    ds
        push    bp
        push    di
        push    si
        push    dx
        push    cx
        push    bx
        push    ax
        mov     ah, 0x30
        DOS
        mov     bl, al                  ; the major version
        mov     bh, ALLOWED             ; BX is kept by the handler, AH need not be
        ; AH: a read of the DOS area of a disk, with the answers allowed and the DEVICE
        ; bits; AL: drive C.
        mov     ax, ((ALLOWED | DEVICE) << 8) | 0x02
        mov     di, ERROR
        mov     bp, cs
        mov     si, device
        int     0x24
        cmp     bl, 3
        jb      .dos2
        cmp     al, 0
        je      .ignore
        cmp     al, 1
        je      .retry
        cmp     al, 3
        je      .fail
        jmp     .abort
.ignore:
        test    bh, 0x20
        jz      .fail
        jmp     .go_on
.retry: test    bh, 0x10
        jz      .fail
        jmp     .again
.fail:  test    bh, 0x08
        jz      .abort
        POP_CALLER
        mov     ax, 83
        stc
        sti                     ; as DOS returns: interrupts on
        retf    2
.dos2:  cmp     al, 0
        je      .go_on
        cmp     al, 1
        je      .again
.abort: mov     ax, 0x4C00
        DOS
.again: POP_CALLER
        jmp     .raise
.go_on: POP_CALLER
        jmp     .chain

install:
        mov     ax, 0x3521
        int     0x21
        mov     [previous], bx
        mov     [previous + 2], es
        mov     ax, 0x2521
        mov     dx, hook
        int     0x21
        ; Stay resident up to the installation code, in paragraphs from the PSP.
        mov     dx, install + 15
        mov     cl, 4
        shr     dx, cl
        mov     ax, 0x3100
        int     0x21
