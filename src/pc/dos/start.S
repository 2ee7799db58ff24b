// The DOS program's entry and its few routines that C++ cannot express: the
// start-up checks, the calls of the BIOS and DOS services with a whole
// register record, and the critical-error (INT 24h) entries.
//
// The program is an MZ executable in the small model (exe.ld): CS is the
// code segment, and DS = ES = SS the data segment, which holds the data,
// the table and the stack; the C++ code, compiled for 16-bit real mode,
// takes every data address as an offset in it. The compiled code uses
// 32-bit registers, so the program refuses to start on a processor older
// than the 386.

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        // DOS starts the program with DS = ES = the PSP's segment, SS = the
        // data segment and SP at the top of the few bytes below its data.
        // A 386 can set bits 12-15 of FLAGS in real mode; an 8086 keeps
        // them all set and a 286 keeps them all clear.
        pushfw
        popw    %cx
        movw    %cx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lold_processor
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0xF000, %ax
        jz      .Lold_processor

        // DOS gave the program all it had; the word at PSP:0002 is the
        // segment just past it. The data segment, with its zeroed data and
        // its stack, must end below that.
        movw    %ds:2, %ax
        movw    %ss, %dx
        addw    $__data_paragraphs, %dx
        jc      .Lno_memory
        cmpw    %dx, %ax
        jb      .Lno_memory

        // Our own stack, inside what we keep, before the rest goes back:
        // DX paragraphs from the PSP (ES) on.
        movl    $__stack_top, %esp
        xorl    %ebp, %ebp
        movw    %ds, %si
        subw    %si, %dx
        movw    %dx, %bx
        movb    $0x4A, %ah
        int     $0x21
        jc      .Lno_memory

        // From here on DS = ES = SS; the INT 24h entries, entered with a
        // segment of DOS's in DS, find the data segment in the code segment.
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:data_segment

        // DOS does not clear memory: zero the program's data, four bytes
        // at a time (exe.ld aligns both ends to four).
        cld
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subw    %di, %cx
        shrw    $2, %cx
        xorl    %eax, %eax
        rep stosl
        movw    %si, program_segment_prefix

        // The stack not yet used holds a known byte, so that a test build
        // can tell how deep it went.
        movl    $__bss_end, %edi
        movl    $__stack_top - 16, %ecx
        subw    %di, %cx
        shrw    $2, %cx
        movl    $0x5A5A5A5A, %eax
        rep stosl

        calll   DosMain
        movw    $0x4CFF, %ax
        int     $0x21

.Lold_processor:
        movw    $old_processor_message, %dx
        jmp     .Lrefuse
.Lno_memory:
        movw    $no_memory_message, %dx
.Lrefuse:
        pushw   %ss
        popw    %ds
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4CFF, %ax
        int     $0x21

// Words of the code segment, written at start and by the INT 24h entries,
// which run before they have a data segment or after they gave it up.
        .text
data_segment:
        .word   0
critical_answer:
        .byte   0

        .section .rodata.start, "a"
old_processor_message:
        .ascii  "KDXCFG needs a 386 or later processor.\r\n$"
no_memory_message:
        .ascii  "Not enough memory to run KDXCFG.\r\n$"

// void CallInterruptNN(Registers* record), the record in EAX (regparm):
// loads AX..DI, DS and ES from the record, issues INT NN, and stores what
// the service left in them and its carry flag back. The record lies in the
// data segment; after the call SS still is, so it is reached through BP and
// SP.
        .macro  INTERRUPT_CALL name, number
        .text
        .globl  \name
\name:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushl   %eax
        movl    %eax, %ebp
        movw    14(%ebp), %es
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        movw    12(%ebp), %ds
        int     $\number
        pushfw
        pushw   %ds
        pushw   %ss
        popw    %ds
        movl    4(%esp), %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        popw    %ax
        movw    %ax, 12(%ebp)
        movw    %es, 14(%ebp)
        popw    %ax
        andb    $1, %al
        movb    %al, 16(%ebp)
        addl    $4, %esp
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .endm

        INTERRUPT_CALL CallInterrupt10, 0x10
        INTERRUPT_CALL CallInterrupt16, 0x16
        INTERRUPT_CALL CallInterrupt21, 0x21

// The INT 24h entries, one per routine slot. DOS calls one on its own stack
// with DS and ES of its own and CS the code segment; the entry saves every
// register, moves to a stack of ours in the data segment, hands the
// registers DOS passed to CriticalDispatch(slot, record) and returns its
// answer in AL, every other register as DOS passed it.
        .macro  CRITICAL_ENTRY slot
        .text
        .globl  CriticalEntry\slot
CriticalEntry\slot:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        movw    %cs:data_segment, %ds
        movw    %ss, critical_saved_ss
        movl    %esp, critical_saved_esp
        movw    %ds, %bp
        movw    %bp, %ss
        movl    $critical_stack_top, %esp
        movw    %bp, %es
        movw    %ax, critical_record + 0
        movw    %bx, critical_record + 2
        movw    %cx, critical_record + 4
        movw    %dx, critical_record + 6
        movw    %si, critical_record + 8
        movw    %di, critical_record + 10
        movw    critical_saved_ss, %fs
        movzwl  critical_saved_esp, %ebx
        movw    %fs:4(%ebx), %ax
        movw    %ax, critical_record + 12
        movw    %fs:2(%ebx), %ax
        movw    %ax, critical_record + 14
        movb    $0, critical_record + 16
        movl    $\slot, %eax
        movl    $critical_record, %edx
        calll   CriticalDispatch
        movb    %al, %cs:critical_answer
        movw    critical_saved_ss, %ss
        movl    critical_saved_esp, %esp
        popw    %fs
        popw    %es
        popw    %ds
        popal
        movb    %cs:critical_answer, %al
        iretw
        .endm

        CRITICAL_ENTRY 0
        CRITICAL_ENTRY 1
        CRITICAL_ENTRY 2
        CRITICAL_ENTRY 3

        .bss
        .globl  program_segment_prefix
        .balign 2
program_segment_prefix:
        .skip   2
        .balign 4
critical_saved_esp:
        .skip   4
critical_saved_ss:
        .skip   2
        .balign 4
critical_record:
        .skip   20
critical_stack:
        .skip   256
critical_stack_top:
