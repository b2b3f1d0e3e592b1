; A test-only resident program for the DOSBox checks: it counts a program's INT 21h calls
; of the functions that tell what a run costs and what memory it takes, and when the
; program ends (4Ch) appends one line to LOG and starts counting afresh:
;
;   1A=0001 2F=0000 3D=0000 3E=0000 41=03E6 4E=03E7 4F=03E7 57=0000 49=0004 4A=0000 48=0004 LEFT=0000
;
; each count in hexadecimal; 48 counts only the allocations DOS granted, and LEFT is how
; many memory blocks the ending program still owns besides its own and its environment's
; (found by walking DOS's chain of memory blocks), which DOS would free for it. Installed
; after every other resident program, it sees only the program's own calls.
;
;   nasm -f bin -DLOG="'C:\OUT\CALLS.LOG'" -o CALLS.COM call_count.asm

        cpu     386
        org     0x100

%include "resident.inc"

start:  jmp     install

previous:
        dd      0
functions:
        db      0x1A, 0x2F, 0x3D, 0x3E, 0x41, 0x4E, 0x4F, 0x57, 0x49, 0x4A
FUNCTIONS equ $ - functions
counts: times FUNCTIONS dw 0
granted:
        dw      0
log:    db      LOG, 0
line:   times FUNCTIONS * 8 + 8 + 11 db 0
digits: db      '0123456789ABCDEF'

hook:   cmp     ah, 0x4C
        je      .end
        cmp     ah, 0x48
        je      .allocate
        push    si
        push    cx
        mov     si, functions
        mov     cx, FUNCTIONS
.find:  cmp     ah, [cs:si]
        je      .count
        inc     si
        loop    .find
        jmp     .other
.count: sub     si, functions
        shl     si, 1
        inc     word [cs:counts + si]
.other: pop     cx
        pop     si
.chain: jmp     far [cs:previous]

.allocate:
        DOS
        jc      .refused
        inc     word [cs:granted]
.refused:
        sti                     ; as DOS returns: interrupts on
        retf    2

.end:   pusha
        push    ds
        push    es
        call    report
        pop     es
        pop     ds
        popa
        jmp     .chain

; Writes the line to the log and sets every count back to 0.
report: push    cs
        pop     es
        mov     di, line
        xor     si, si
.item:  mov     al, [cs:functions + si]
        call    hex2
        mov     al, '='
        stosb
        mov     bx, si
        shl     bx, 1
        mov     ax, [cs:counts + bx]
        mov     word [cs:counts + bx], 0
        call    hex4
        mov     al, ' '
        stosb
        inc     si
        cmp     si, FUNCTIONS
        jb      .item
        mov     al, 0x48
        call    hex2
        mov     al, '='
        stosb
        mov     ax, [cs:granted]
        mov     word [cs:granted], 0
        call    hex4
        mov     eax, ' LEF'
        stosd
        mov     ax, 'T='
        stosw
        call    blocks_left
        call    hex4
        mov     ax, 0x0A0D
        stosw
        ; Appends the line to the log, made when missing.
        push    cs
        pop     ds
        mov     dx, log
        mov     ax, 0x3D01
        DOS
        jnc     .opened
        mov     ah, 0x3C
        xor     cx, cx
        DOS
        jc      .done
.opened:
        mov     bx, ax
        mov     ax, 0x4202
        xor     cx, cx
        xor     dx, dx
        DOS
        mov     ah, 0x40
        mov     cx, di
        sub     cx, line
        mov     dx, line
        DOS
        mov     ah, 0x3E
        DOS
.done:  ret

; AX: the blocks the current program owns besides its PSP's and its environment's.
blocks_left:
        push    di
        push    es
        mov     ah, 0x62
        DOS
        mov     dx, bx                  ; the program's PSP
        mov     es, bx
        mov     cx, [es:0x2C]           ; its environment
        mov     ah, 0x52
        DOS
        mov     bx, [es:bx - 2]         ; the first memory block
        xor     di, di
.block: mov     es, bx
        cmp     [es:1], dx
        jne     .next
        mov     ax, bx
        inc     ax
        cmp     ax, dx
        je      .next
        cmp     ax, cx
        je      .next
        inc     di
.next:  cmp     byte [es:0], 'Z'
        je      .last
        add     bx, [es:3]
        inc     bx
        jmp     .block
.last:  mov     ax, di
        pop     es
        pop     di
        ret

; Writes AL as two hexadecimal digits at ES:DI.
hex2:   push    bx
        push    ax
        shr     al, 4
        movzx   bx, al
        mov     al, [cs:digits + bx]
        stosb
        pop     ax
        push    ax
        and     al, 0x0F
        movzx   bx, al
        mov     al, [cs:digits + bx]
        stosb
        pop     ax
        pop     bx
        ret

; Writes AX as four hexadecimal digits at ES:DI.
hex4:   push    ax
        mov     al, ah
        call    hex2
        pop     ax
        call    hex2
        ret

        INSTALL_HOOK
