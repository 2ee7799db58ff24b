// The sampling profiler of the DOS program's benchmark (LAUNCH.EXE P): an
// INT 8 handler for PIT channel 0 run at a fast rate, which at every
// interrupt stores the interrupted CS:IP into a far buffer, unless the
// program under test is in a key wait (bench/dos/pit.h's mailbox). The BIOS
// handler is reached at its own rate, so that the BIOS tick count goes on
// as before: each interrupt adds the divisor to a 16-bit sum, and a carry
// (65536 counts, one BIOS tick) chains to it, which then sends the EOI; the
// other interrupts send their own.
//
// A sample is 8 bytes: CS, IP, the number of marks the program had written
// (which step it was in) and the last of those marks.

        .code16
        .text

MailboxSegment = 0x40
MailboxMark = 0xF0
MailboxMarks = 0xF2
KeyWaitMark = 'K'
PicCommand = 0x20
EndOfInterrupt = 0x20
PitCommand = 0x43
PitChannel0 = 0x40
TimerVector = 8 * 4

// The handler's state lies in the code segment: it runs with any DS.
bios_handler:
        .word   0, 0
sample_at:
        .word   0, 0
samples_left:
        .word   0
divisor:
        .word   0
tick_sum:
        .word   0
samples_taken:
        .long   0
samples_waiting:
        .long   0
samples_dropped:
        .long   0

sampler_entry:
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %ds
        pushw   %bp
        movw    %sp, %bp
        // 10(%bp) IP, 12(%bp) CS of the interrupted code.
        movw    $MailboxSegment, %ax
        movw    %ax, %ds
        movw    MailboxMark, %cx
        cmpb    $KeyWaitMark, %cl
        je      .Lwaiting
        cmpw    $0, %cs:samples_left
        je      .Ldropped
        decw    %cs:samples_left
        addl    $1, %cs:samples_taken
        movw    MailboxMarks, %ax
        ldsw    %cs:sample_at, %bx
        movw    %ax, 4(%bx)
        movw    %cx, 6(%bx)
        movw    12(%bp), %ax
        movw    %ax, 0(%bx)
        movw    10(%bp), %ax
        movw    %ax, 2(%bx)
        addw    $8, %cs:sample_at
        jnc     .Ltick
        addw    $0x1000, %cs:sample_at + 2
        jmp     .Ltick
.Lwaiting:
        addl    $1, %cs:samples_waiting
        jmp     .Ltick
.Ldropped:
        addl    $1, %cs:samples_dropped
.Ltick:
        movw    %cs:divisor, %ax
        addw    %ax, %cs:tick_sum
        jc      .Lchain
        movb    $EndOfInterrupt, %al
        outb    %al, $PicCommand
        popw    %bp
        popw    %ds
        popw    %cx
        popw    %bx
        popw    %ax
        iretw
.Lchain:
        popw    %bp
        popw    %ds
        popw    %cx
        popw    %bx
        popw    %ax
        ljmpw   *%cs:bios_handler

// void StartSampler(uint16_t bufferSegment, uint16_t capacity,
// uint16_t divisor), in AX, DX and CX (regparm): samples from here on go to
// bufferSegment:0, at most capacity of them, at 1,193,182 / divisor a
// second; PIT channel 0 runs in mode 2 with that count.
        .globl  StartSampler
StartSampler:
        pushw   %es
        movw    %ax, %cs:sample_at + 2
        movw    $0, %cs:sample_at
        movw    %dx, %cs:samples_left
        movw    %cx, %cs:divisor
        movw    $0, %cs:tick_sum
        movl    $0, %cs:samples_taken
        movl    $0, %cs:samples_waiting
        movl    $0, %cs:samples_dropped
        xorw    %ax, %ax
        movw    %ax, %es
        cli
        movw    %es:TimerVector, %ax
        movw    %ax, %cs:bios_handler
        movw    %es:TimerVector + 2, %ax
        movw    %ax, %cs:bios_handler + 2
        movw    $sampler_entry, %es:TimerVector
        movw    %cs, %es:TimerVector + 2
        movb    $0x34, %al
        outb    %al, $PitCommand
        movb    %cl, %al
        outb    %al, $PitChannel0
        movb    %ch, %al
        outb    %al, $PitChannel0
        sti
        popw    %es
        retl

// void StopSampler(): the BIOS handler back in INT 8 and channel 0 back to
// the benchmark's clock (mode 2, a full turn of 65536 counts).
        .globl  StopSampler
StopSampler:
        pushw   %es
        xorw    %ax, %ax
        movw    %ax, %es
        cli
        movb    $0x34, %al
        outb    %al, $PitCommand
        xorb    %al, %al
        outb    %al, $PitChannel0
        outb    %al, $PitChannel0
        movw    %cs:bios_handler, %ax
        movw    %ax, %es:TimerVector
        movw    %cs:bios_handler + 2, %ax
        movw    %ax, %es:TimerVector + 2
        sti
        popw    %es
        retl

// uint32_t SamplesTaken(), SamplesWaiting(), SamplesDropped(): the samples
// stored, those not taken because the program was in a key wait, and those
// the full buffer had no room for.
        .globl  SamplesTaken
SamplesTaken:
        movl    %cs:samples_taken, %eax
        retl
        .globl  SamplesWaiting
SamplesWaiting:
        movl    %cs:samples_waiting, %eax
        retl
        .globl  SamplesDropped
SamplesDropped:
        movl    %cs:samples_dropped, %eax
        retl
