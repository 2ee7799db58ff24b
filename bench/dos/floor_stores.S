// The least work of FLOOR.EXE (bench/dos/floor.cpp) where C++ would add
// instructions of its own: the check that the table is in order, and the
// stores of a run of cells into display memory.

        .code16
        .text

ColourStatusPort = 0x3DA
RetraceBit = 1

// uint16_t LinesOutOfOrder(uint16_t segment, uint16_t lines,
// uint16_t lineBytes), in AX, DX and CX (regparm): the lines of lineBytes
// bytes each from segment:0 on, each compared with the one before it by
// their first three bytes (one repe cmpsb of three bytes); the number of the
// first line that sorts before the one above it, or 0 when all are in order.
        .globl  LinesOutOfOrder
LinesOutOfOrder:
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        pushl   %ebp
        pushw   %ds
        pushw   %es
        movw    %ax, %ds
        movw    %ax, %es
        xorl    %eax, %eax
        movw    %dx, %bx
        cmpw    $1, %bx
        jbe     2f
        decw    %bx
        movw    %cx, %bp
        xorw    %dx, %dx
        cld
1:      movw    %dx, %si
        addw    %bp, %dx
        movw    %dx, %di
        movw    $3, %cx
        repe cmpsb
        ja      3f
        decw    %bx
        jnz     1b
2:      popw    %es
        popw    %ds
        popl    %ebp
        popl    %ebx
        popl    %edi
        popl    %esi
        retl
3:      movw    %dx, %ax
        xorw    %dx, %dx
        divw    %bp
        jmp     2b

// uint16_t StoreRuns(uint16_t segment, uint16_t at, uint16_t display), in
// AX, DX and CX (regparm): the runs of cells at segment:at (their number,
// then for each its first cell, its length and its cells, a word each) into
// display memory at display:0, one rep movsw a run; the offset past them.
        .globl  StoreRuns
StoreRuns:
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        pushw   %ds
        pushw   %es
        movw    %ax, %ds
        movw    %dx, %si
        movw    %cx, %es
        cld
        lodsw
        movw    %ax, %bx
        testw   %bx, %bx
        jz      2f
1:      lodsw
        shlw    $1, %ax
        movw    %ax, %di
        lodsw
        movw    %ax, %cx
        rep movsw
        decw    %bx
        jnz     1b
2:      movw    %si, %ax
        popw    %es
        popw    %ds
        popl    %ebx
        popl    %edi
        popl    %esi
        retl

// uint16_t StoreRunsInRetraces(uint16_t segment, uint16_t at,
// uint16_t display): as StoreRuns, on a CGA: one cell a retrace, as the
// program's screen cells store them: past the retrace under way, interrupts
// off, the start of a fresh one, one movsw, interrupts on.
        .globl  StoreRunsInRetraces
StoreRunsInRetraces:
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        pushw   %ds
        pushw   %es
        movw    %ax, %ds
        movw    %dx, %si
        movw    %cx, %es
        movw    $ColourStatusPort, %dx
        cld
        lodsw
        movw    %ax, %bx
        testw   %bx, %bx
        jz      5f
1:      lodsw
        shlw    $1, %ax
        movw    %ax, %di
        lodsw
        movw    %ax, %cx
        jcxz    4f
2:      inb     %dx, %al
        testb   $RetraceBit, %al
        jnz     2b
        cli
3:      inb     %dx, %al
        testb   $RetraceBit, %al
        jz      3b
        movsw
        sti
        loop    2b
4:      decw    %bx
        jnz     1b
5:      movw    %si, %ax
        popw    %es
        popw    %ds
        popl    %ebx
        popl    %edi
        popl    %esi
        retl
