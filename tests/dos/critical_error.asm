; A test-only resident program for the DOSBox check: DOSBox never raises a critical error
; by itself, so this program hooks INT 21h and, for one function called with a name whose
; last component starts with one letter, raises INT 24h the way DOS does for a fault of a
; disk. When the handler answers "fail" (3) the call returns with carry set and error 83,
; as DOS returns it; any other answer lets the call go on to DOS unchanged.
;
;   nasm -f bin -DFUNCTION=0x41 -DLETTER='R' -DERROR=0x00 -o CRIT.COM critical_error.asm
;
; FUNCTION is the INT 21h function (AH), LETTER an upper-case letter, ERROR the INT 24h
; error code given in DI.

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
; A device header for BP:SI: next-device pointer, then an attribute word of 0 (a block
; device).
device: dw      0xFFFF, 0xFFFF, 0x0000

hook:   cmp     ah, FUNCTION
        jne     .chain
        push    ax
        push    bx
        push    si
        ; BX: the start of the name's last component.
        LAST_COMPONENT bx
        mov     al, [bx]
        and     al, 0xDF
        cmp     al, LETTER
        pop     si
        pop     bx
        pop     ax
        jne     .chain

        push    ax
        push    bp
        push    si
        push    di
        ; AH: a disk error, fail, retry and ignore allowed; AL: drive C.
        mov     ax, 0x3802
        mov     di, ERROR
        mov     bp, cs
        mov     si, device
        int     0x24
        pop     di
        pop     si
        pop     bp
        cmp     al, 3
        pop     ax
        jne     .chain
        mov     ax, 83
        stc
        retf    2

.chain: jmp     far [cs:previous]

        INSTALL_HOOK
