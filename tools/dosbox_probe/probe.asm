; PROBE.COM: prints what this machine's video BIOS, status ports and DOS
; answer, one "name=value" line each, on standard output.
;
;   PROBE [mode]    mode: two hex digits; the video mode is set with
;                   INT 10h AH=00h before anything is measured (e.g. 07)
;
; Every BIOS and DOS call starts from known register values (1234h where the
; function takes no input there), so a function the BIOS does not know shows
; up as registers that come back unchanged.
;
; Build: nasm -f bin -o PROBE.COM probe.asm

        cpu     8086
        org     100h

Known   equ     1234h

; Prints "name=" for the line that follows.
%macro  NAME 1
        jmp     %%over
%%text: db      %1, '=', 0
%%over: mov     si, %%text
        call    PutString
%endmacro

; Keeps every register and the flags as the last interrupt left them.
%macro  SAVE 0
        pushf
        mov     [savedAX], ax
        mov     [savedBX], bx
        mov     [savedCX], cx
        mov     [savedDX], dx
        pop     word [savedFL]
%endmacro

; One line "name=XXXX" from a saved register (or any word in memory).
%macro  WORDLINE 2
        NAME    %1
        mov     ax, [%2]
        call    PutHex4
        call    PutNewline
%endmacro

start:
        call    SetRequestedMode

; ---- BIOS data area -------------------------------------------------------
        mov     ax, 40h
        mov     es, ax

        NAME    'bda.equip'             ; equipment word, bits 4-5 initial video
        mov     ax, [es:10h]
        call    PutHex4
        call    PutNewline
        NAME    'bda.mode'
        mov     al, [es:49h]
        call    PutHex2
        call    PutNewline
        NAME    'bda.cols'
        mov     ax, [es:4Ah]
        call    PutHex4
        call    PutNewline
        NAME    'bda.pagesize'
        mov     ax, [es:4Ch]
        call    PutHex4
        call    PutNewline
        NAME    'bda.pagestart'
        mov     ax, [es:4Eh]
        call    PutHex4
        call    PutNewline
        NAME    'bda.cursor0'           ; row in high byte, column in low
        mov     ax, [es:50h]
        call    PutHex4
        call    PutNewline
        NAME    'bda.cursorshape'
        mov     ax, [es:60h]
        call    PutHex4
        call    PutNewline
        NAME    'bda.page'
        mov     al, [es:62h]
        call    PutHex2
        call    PutNewline
        NAME    'bda.crtc'
        mov     ax, [es:63h]
        call    PutHex4
        call    PutNewline
        NAME    'bda.rows-1'            ; 0084h and on exist from the EGA on
        mov     al, [es:84h]
        call    PutHex2
        call    PutNewline
        NAME    'bda.charheight'
        mov     ax, [es:85h]
        call    PutHex4
        call    PutNewline
        NAME    'bda.egainfo'
        mov     al, [es:87h]
        call    PutHex2
        call    PutNewline
        NAME    'bda.egaswitch'
        mov     al, [es:88h]
        call    PutHex2
        call    PutNewline
        NAME    'bda.vgaflags'
        mov     al, [es:89h]
        call    PutHex2
        call    PutNewline
        NAME    'bda.dccindex'
        mov     al, [es:8Ah]
        call    PutHex2
        call    PutNewline

; ---- INT 10h 1Ah/00h: display combination ---------------------------------
        mov     ax, 1A00h
        mov     bx, Known
        mov     cx, Known
        mov     dx, Known
        int     10h
        SAVE
        WORDLINE 'int10.1a00.ax', savedAX
        WORDLINE 'int10.1a00.bx', savedBX
        WORDLINE 'int10.1a00.cx', savedCX
        WORDLINE 'int10.1a00.dx', savedDX

; ---- INT 10h 12h/10h: EGA information -------------------------------------
        mov     ax, 1200h
        mov     bx, 3410h               ; BL=10h selects the function, BH marks
        mov     cx, Known
        mov     dx, Known
        int     10h
        SAVE
        WORDLINE 'int10.1210.ax', savedAX
        WORDLINE 'int10.1210.bx', savedBX
        WORDLINE 'int10.1210.cx', savedCX
        WORDLINE 'int10.1210.dx', savedDX

; ---- INT 10h 0Fh and 03h: video state, cursor ------------------------------
        mov     ax, 0F00h
        mov     bx, Known
        int     10h
        SAVE
        WORDLINE 'int10.0f.ax', savedAX
        WORDLINE 'int10.0f.bx', savedBX

        mov     bh, [savedBX+1]             ; the active page just reported
        mov     bl, 34h
        mov     ax, 0300h
        mov     cx, Known
        mov     dx, Known
        int     10h
        SAVE
        WORDLINE 'int10.03.ax', savedAX
        WORDLINE 'int10.03.cx', savedCX
        WORDLINE 'int10.03.dx', savedDX

; ---- status ports ---------------------------------------------------------
        mov     dx, 3BAh
        mov     byte [mask], 80h
        mov     byte [portLabel+6], 'b'
        mov     byte [portLabel+7], 'a'
        mov     byte [portLabel+10], '7'
        call    ProbePort
        mov     byte [mask], 01h
        mov     byte [portLabel+10], '0'
        call    ProbePort
        mov     dx, 3DAh
        mov     byte [portLabel+6], 'd'
        mov     byte [portLabel+7], 'a'
        call    ProbePort
        mov     byte [mask], 08h
        mov     byte [portLabel+10], '3'
        call    ProbePort

; ---- DOS ------------------------------------------------------------------
        mov     ax, 3000h
        mov     bx, Known
        mov     cx, Known
        int     21h
        SAVE
        WORDLINE 'dos.30.ax', savedAX
        WORDLINE 'dos.30.bx', savedBX
        WORDLINE 'dos.30.cx', savedCX

        mov     ah, 19h
        int     21h
        NAME    'dos.19.al'
        call    PutHex2
        call    PutNewline

        call    PutProgramPath

        mov     dl, 3                   ; C:
        call    ProbeCurrentDirectory
        mov     dl, 12                  ; L:, mapped to nothing
        call    ProbeCurrentDirectory

        mov     ax, 4C00h
        int     21h

; Sets the video mode named by the command tail's two hex digits, if any,
; and says which mode was asked for.
SetRequestedMode:
        NAME    'arg.setmode'
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
.skip:  jcxz    .none
        lodsb
        dec     cx
        cmp     al, ' '
        je      .skip
        cmp     cx, 1
        jb      .none
        call    HexDigit
        jc      .none
        mov     ah, al
        lodsb
        call    HexDigit
        jc      .none
        mov     cl, 4
        shl     ah, cl
        or      al, ah
        push    ax
        call    PutHex2
        call    PutNewline
        pop     ax
        xor     ah, ah
        int     10h
        ret
.none:  mov     si, textNone
        call    PutString
        call    PutNewline
        ret

; AL: an ASCII hex digit -> AL its value, carry clear; carry set if not one.
HexDigit:
        cmp     al, '0'
        jb      .bad
        cmp     al, '9'
        jbe     .dec
        and     al, 0DFh
        cmp     al, 'A'
        jb      .bad
        cmp     al, 'F'
        ja      .bad
        sub     al, 'A' - 10
        clc
        ret
.dec:   sub     al, '0'
        clc
        ret
.bad:   stc
        ret

; Reads status port DX and reports, for the bit in [mask]:
;   .first  the whole first byte read
;   .head   that bit over HeadReads back-to-back reads, as 0s and 1s
;   .differ of the next 32768 reads, how many show the bit unlike the first
;   .trans  of those reads, how many show it unlike the read before
;   .until  which of them (1 to 32768) first shows it unlike the first; 0: none
HeadReads equ   16

ProbePort:
        push    dx
        mov     di, head
        mov     cx, HeadReads
.head:  in      al, dx
        mov     [di], al
        inc     di
        loop    .head

        in      al, dx
        mov     bl, al                  ; first read
        mov     bh, al                  ; previous read
        mov     ah, [mask]
        xor     si, si                  ; differ
        xor     bp, bp                  ; transitions
        mov     word [firstDiffer], 0
        mov     cx, 32768
.read:  in      al, dx
        mov     [lastRead], al
        xor     al, bl
        test    al, ah
        jz      .same
        inc     si
        cmp     si, 1
        jne     .same
        mov     [firstDiffer], cx       ; counts down from 32768
.same:  mov     al, [lastRead]
        xor     al, bh
        test    al, ah
        jz      .steady
        inc     bp
.steady:
        mov     bh, [lastRead]
        loop    .read
        mov     [differ], si
        mov     [transitions], bp
        pop     dx

        call    PutLabel
        mov     si, textFirst
        call    PutString
        mov     al, [head]
        call    PutHex2
        call    PutNewline

        call    PutLabel
        mov     si, textHead
        call    PutString
        mov     si, head
        mov     cx, HeadReads
.bits:  lodsb
        test    al, [mask]
        mov     al, '0'
        jz      .zero
        inc     al
.zero:  call    PutChar
        loop    .bits
        call    PutNewline

        call    PutLabel
        mov     si, textDiffer
        call    PutString
        mov     ax, [differ]
        call    PutDecimal
        call    PutNewline

        call    PutLabel
        mov     si, textTrans
        call    PutString
        mov     ax, [transitions]
        call    PutDecimal
        call    PutNewline

        call    PutLabel
        mov     si, textUntil
        call    PutString
        mov     ax, [firstDiffer]
        or      ax, ax
        jz      .never
        neg     ax
        add     ax, 32769
.never: call    PutDecimal
        call    PutNewline
        ret

PutLabel:
        mov     si, portLabel
        jmp     PutString

; The program's own path as DOS left it after the environment strings: the
; count word that precedes it, then the path between brackets.
PutProgramPath:
        mov     ax, [2Ch]
        NAME    'env.segment'
        call    PutHex4
        call    PutNewline
        mov     es, ax
        xor     di, di
.var:   cmp     byte [es:di], 0         ; an empty string ends the variables
        je      .end
.skip:  inc     di
        cmp     byte [es:di], 0
        jne     .skip
        inc     di
        cmp     di, 8000h               ; no terminator: stop, do not wander
        jb      .var
        NAME    'env.count'
        mov     si, textNone
        call    PutString
        call    PutNewline
        ret
.end:   inc     di
        NAME    'env.count'
        mov     ax, [es:di]
        call    PutHex4
        call    PutNewline
        add     di, 2
        NAME    'env.path'
        mov     al, '['
        call    PutChar
        mov     cx, 128
.path:  mov     al, [es:di]
        or      al, al
        jz      .done
        call    PutChar
        inc     di
        loop    .path
.done:  mov     al, ']'
        call    PutChar
        call    PutNewline
        ret

; INT 21h 47h on drive DL (1 = A:): carry, AX, and the buffer afterwards.
ProbeCurrentDirectory:
        mov     [drive], dl
        mov     si, dirBuffer
        mov     byte [si], '?'
        mov     byte [si+1], 0
        mov     ax, 4734h               ; AL marks whether AX is touched
        mov     bx, Known
        mov     cx, Known
        int     21h
        SAVE
        mov     al, [drive]
        add     al, 'a' - 1
        mov     [dirLabel+7], al
        mov     si, dirLabel
        call    PutString
        mov     si, textCarry
        call    PutString
        mov     al, '0'
        test    byte [savedFL], 1
        jz      .nc
        inc     al
.nc:    call    PutChar
        call    PutNewline

        mov     si, dirLabel
        call    PutString
        mov     si, textAX
        call    PutString
        mov     ax, [savedAX]
        call    PutHex4
        call    PutNewline

        mov     si, dirLabel
        call    PutString
        mov     si, textDir
        call    PutString
        mov     al, '['                 ; the buffer held "?" before the call
        call    PutChar
        mov     si, dirBuffer
        call    PutString
        mov     al, ']'
        call    PutChar
        call    PutNewline
        ret

; ---- output ---------------------------------------------------------------

; Writes the zero-terminated string at DS:SI.
PutString:
        push    ax
.next:  lodsb
        or      al, al
        jz      .done
        call    PutChar
        jmp     .next
.done:  pop     ax
        ret

PutNewline:
        push    ax
        mov     al, 13
        call    PutChar
        mov     al, 10
        call    PutChar
        pop     ax
        ret

; Writes AL to handle 1, so that redirection catches it.
PutChar:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     [charOut], al
        mov     ah, 40h
        mov     bx, 1
        mov     cx, 1
        mov     dx, charOut
        int     21h
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

PutHex4:
        push    ax
        mov     al, ah
        call    PutHex2
        pop     ax
PutHex2:
        push    ax
        push    cx
        mov     ah, al
        mov     cl, 4
        shr     al, cl
        call    PutNibble
        mov     al, ah
        call    PutNibble
        pop     cx
        pop     ax
        ret

PutNibble:
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '9' - 1
.out:   call    PutChar
        pop     ax
        ret

; AX as an unsigned decimal number.
PutDecimal:
        push    ax
        push    bx
        push    cx
        push    dx
        mov     bx, 10
        xor     cx, cx
.div:   xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .div
.out:   pop     ax
        add     al, '0'
        call    PutChar
        loop    .out
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; ---- data -----------------------------------------------------------------
textNone:   db  'none', 0
textFirst:  db  'first=', 0
textHead:   db  'head=', 0
textDiffer: db  'differ=', 0
textTrans:  db  'trans=', 0
textUntil:  db  'until=', 0
textCarry:  db  'carry=', 0
textAX:     db  'ax=', 0
textDir:    db  'dir=', 0
portLabel:  db  'port.3xx.bx.', 0       ; patched: port, bit
dirLabel:   db  'dos.47.x.', 0          ; patched: drive letter

savedAX:    dw  0
savedBX:    dw  0
savedCX:    dw  0
savedDX:    dw  0
savedFL:    dw  0
mask:       db  0
lastRead:   db  0
differ:     dw  0
transitions: dw 0
firstDiffer: dw 0
drive:      db  0
charOut:    db  0
head:       times HeadReads db 0
dirBuffer:  times 68 db 0
