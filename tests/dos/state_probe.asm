; A test-only program for the DOSBox checks: it runs another program (EXEC, 4B00h) and
; tells whether that program left the machine as it found it:
;
;   PROBE.COM C:\TIDEWELL.EXE /?
;
; runs C:\TIDEWELL.EXE with the tail " /?" (standard output is inherited, so a
; redirection of the probe's output is the program's). Before the run the probe sets
; distinctive settings: BREAK on and the x87 control word 077Fh (rounding down); after it,
; it compares:
;
;   1   the transfer record (DTA) the program left when it ended, which must be the one
;       DOS gave it, PSP:0080 of its own PSP (DOS does not put back the parent's);
;   2   the x87 control word;
;   4   the interrupt vector table, every vector but INT 22h, which EXEC sets to the
;       return address into the probe;
;   8   BREAK (the interrupt-key checking);
;   16  the memory arena: every block that has an owner, with its owner and size;
;   32  the program's end was not seen (neither INT 21h 4Ch nor 00h nor INT 20h).
;
; Its exit code is the program's own when nothing differs, 128 plus the sum of what
; differs otherwise, and 127 when the program could not be run.
;
;   nasm -f bin -o PROBE.COM state_probe.asm

        cpu     386
        org     0x100

STACK_BYTES equ 512
MAX_BLOCKS  equ 64

start:  mov     sp, stack_top
        ; Keep only the probe's own memory, so that the program run has the rest.
        mov     bx, (program_end - start + 0x100 + 15) / 16
        mov     ah, 0x4A
        int     0x21

        ; The tail: the program's path, then the tail handed to it.
        mov     si, 0x81
.blank: lodsb
        cmp     al, ' '
        je      .blank
        dec     si
        mov     di, path
.path:  lodsb
        cmp     al, ' '
        je      .pathEnd
        cmp     al, 0x0D
        je      .pathEnd
        stosb
        jmp     .path
.pathEnd:
        mov     byte [di], 0
        dec     si
        mov     di, tail + 1
        xor     cx, cx
.tail:  lodsb
        cmp     al, 0x0D
        je      .tailEnd
        stosb
        inc     cx
        jmp     .tail
.tailEnd:
        mov     byte [di], 0x0D
        mov     [tail], cl

        ; The settings the program must put back.
        mov     ax, 0x3300
        int     0x21
        mov     [breakFound], dl
        mov     ax, 0x3301
        mov     dl, 1
        int     0x21
        fninit
        fldcw   [controlWord]

        ; Its end is watched: INT 21h 4Ch and 00h, and INT 20h.
        mov     ax, 0x3521
        int     0x21
        mov     [previous21], bx
        mov     [previous21 + 2], es
        mov     ax, 0x3520
        int     0x21
        mov     [previous20], bx
        mov     [previous20 + 2], es
        mov     ax, 0x2521
        mov     dx, hook21
        int     0x21
        mov     ax, 0x2520
        mov     dx, hook20
        int     0x21

        ; The state before.
        mov     di, vectorsBefore
        call    copyVectors
        mov     di, blocksBefore
        call    listBlocks
        mov     [blocksBeforeCount], cx

        ; The run.
        push    cs
        pop     ax
        mov     [parameters + 4], ax
        mov     [parameters + 8], ax
        mov     [parameters + 12], ax
        mov     [savedSp], sp
        mov     ax, 0x4B00
        mov     dx, path
        push    cs
        pop     es
        mov     bx, parameters
        int     0x21
        cli
        mov     bx, cs
        mov     ss, bx
        mov     sp, [cs:savedSp]
        sti
        mov     ds, bx
        mov     es, bx
        cld
        mov     byte [exitCode], 127
        jc      .unhook
        mov     ah, 0x4D
        int     0x21
        mov     [exitCode], al

        ; What differs.
        xor     bl, bl
        cmp     byte [endSeen], 0
        jne     .ended
        or      bl, 32
        jmp     .controlWord
.ended: mov     ax, [endDta]
        cmp     ax, 0x80
        jne     .dtaDiffers
        mov     ax, [endDta + 2]
        cmp     ax, [endPsp]
        je      .controlWord
.dtaDiffers:
        or      bl, 1
.controlWord:
        fnstcw  [controlWordAfter]
        mov     ax, [controlWordAfter]
        cmp     ax, [controlWord]
        je      .vectors
        or      bl, 2
.vectors:
        push    bx
        mov     di, vectorsAfter
        call    copyVectors
        ; INT 22h is DOS's: EXEC sets it to the return address into the probe.
        mov     eax, [vectorsBefore + 0x22 * 4]
        mov     [vectorsAfter + 0x22 * 4], eax
        mov     si, vectorsBefore
        mov     di, vectorsAfter
        mov     cx, 1024
        repe    cmpsb
        pop     bx
        je      .break
        or      bl, 4
.break: mov     ax, 0x3300
        int     0x21
        cmp     dl, 1
        je      .blocks
        or      bl, 8
.blocks:
        push    bx
        mov     di, blocksAfter
        call    listBlocks
        pop     bx
        cmp     cx, [blocksBeforeCount]
        jne     .blocksDiffer
        mov     si, blocksBefore
        mov     di, blocksAfter
        imul    cx, cx, 6
        repe    cmpsb
        je      .judged
.blocksDiffer:
        or      bl, 16
.judged:
        test    bl, bl
        jz      .unhook
        or      bl, 128
        mov     [exitCode], bl

.unhook:
        push    ds
        mov     ax, 0x2521
        lds     dx, [previous21]
        int     0x21
        pop     ds
        push    ds
        mov     ax, 0x2520
        lds     dx, [previous20]
        int     0x21
        pop     ds
        mov     ax, 0x3301
        mov     dl, [breakFound]
        int     0x21
        mov     ah, 0x4C
        mov     al, [exitCode]
        int     0x21

; Copies the 1024 bytes of the interrupt vector table to DS:DI.
copyVectors:
        push    ds
        push    es
        push    ds
        pop     es
        xor     si, si
        mov     ds, si
        mov     cx, 1024
        cli
        rep     movsb
        sti
        pop     es
        pop     ds
        ret

; Lists, at DS:DI, every memory block that has an owner: its segment, owner and size,
; three words each, at most MAX_BLOCKS; CX = how many.
listBlocks:
        push    es
        mov     ah, 0x52
        int     0x21
        mov     ax, [es:bx - 2]
        xor     cx, cx
.block: mov     es, ax
        cmp     word [es:1], 0
        je      .next
        cmp     cx, MAX_BLOCKS
        jae     .next
        mov     [di], ax
        mov     dx, [es:1]
        mov     [di + 2], dx
        mov     dx, [es:3]
        mov     [di + 4], dx
        add     di, 6
        inc     cx
.next:  cmp     byte [es:0], 'Z'
        je      .done
        cmp     byte [es:0], 'M'
        jne     .done
        add     ax, [es:3]
        inc     ax
        jmp     .block
.done:  pop     es
        ret

; The end of the program run: the transfer record it leaves and its PSP, noted once.
noteEnd:
        cmp     byte [cs:endSeen], 0
        jne     .noted
        push    ax
        push    bx
        push    es
        mov     ah, 0x2F
        pushf
        call    far [cs:previous21]
        mov     [cs:endDta], bx
        mov     [cs:endDta + 2], es
        mov     ah, 0x51
        pushf
        call    far [cs:previous21]
        mov     [cs:endPsp], bx
        mov     byte [cs:endSeen], 1
        pop     es
        pop     bx
        pop     ax
.noted: ret

hook21: cmp     ah, 0x4C
        je      .end
        test    ah, ah
        jne     .chain
.end:   call    noteEnd
.chain: jmp     far [cs:previous21]

hook20: call    noteEnd
        jmp     far [cs:previous20]

controlWord:      dw 0x077F
controlWordAfter: dw 0
previous21:       dd 0
previous20:       dd 0
breakFound:       db 0
exitCode:         db 0
endSeen:          db 0
endDta:           dd 0
endPsp:           dw 0
savedSp:          dw 0
; EXEC's parameter block: the environment (0: the probe's), the tail, two FCBs.
parameters:       dw 0, tail, 0, fcb, 0, fcb, 0
fcb:              times 37 db 0
tail:             times 130 db 0
path:             times 130 db 0
blocksBeforeCount: dw 0

vectorsBefore:    times 1024 db 0
vectorsAfter:     times 1024 db 0
blocksBefore:     times MAX_BLOCKS * 6 db 0
blocksAfter:      times MAX_BLOCKS * 6 db 0
                  times STACK_BYTES db 0
stack_top:
program_end:
