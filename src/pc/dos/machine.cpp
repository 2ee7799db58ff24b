// pc/pc.h over the real machine: interrupts through start.S, far memory
// through the FS segment register, ports, the interrupt flag, the transfer
// area, the critical-error entries and the end of the process.
#include <stddef.h>
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"

// start.S reads and writes the record by these offsets.
static_assert(offsetof(Registers, ax) == 0 && offsetof(Registers, di) == 10, "AX..DI");
static_assert(offsetof(Registers, ds) == 12 && offsetof(Registers, es) == 14, "DS, ES");
static_assert(offsetof(Registers, carry) == 16 && sizeof(bool) == 1, "the carry flag");

extern "C" {
extern uint16_t program_segment_prefix;  // start.S notes it at start
void CriticalEntry0();
void CriticalEntry1();
void CriticalEntry2();
void CriticalEntry3();
}

namespace {

constexpr int CriticalSlots = 4;
CriticalErrorRoutine criticalRoutines[CriticalSlots];
void (*const criticalEntries[CriticalSlots])() = {CriticalEntry0, CriticalEntry1, CriticalEntry2,
                                                  CriticalEntry3};

uint8_t transferArea[TransferAreaSize];

}  // namespace

uint16_t OwnSegment() {
  uint16_t segment;
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

uint16_t CodeSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

uint16_t PrefixSegment() {
  return program_segment_prefix;
}

void Interrupt(uint8_t number, Registers& registers) {
  switch (number) {
    case VideoInterrupt:
      CallInterrupt10(&registers);
      return;
    case KeyboardInterrupt:
      KeyboardService(registers);
      return;
    case DosInterrupt:
      CallInterrupt21(&registers);
      return;
    default:
      // The program issues no other interrupt; like a service that does
      // not exist, this one leaves the registers as they were.
      return;
  }
}

uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

// ES points at the run for the string instruction and is put back, since
// the compiled code takes ES to equal DS.
void FillFarWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
  uint32_t target = offset;
  uint32_t words = count;
  asm volatile("pushw %%es\n\tmovw %2, %%es\n\tcld\n\trep stosw\n\tpopw %%es"
               : "+D"(target), "+c"(words)
               : "r"(segment), "a"(value)
               : "memory");
}

void CopyToFar(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t count) {
  uint32_t target = offset;
  uint32_t words = count / 2;
  uint32_t bytes = count & 1;
  asm volatile(
      "pushw %%es\n\tmovw %3, %%es\n\tcld\n\trep movsw\n\tmovl %4, %%ecx\n\trep movsb\n\t"
      "popw %%es"
      : "+D"(target), "+S"(source), "+c"(words)
      : "r"(segment), "r"(bytes)
      : "memory");
}

// One pass over the cells: REPE CMPSD passes over the equal cells before
// the first that differs two at a time (a line shown again unchanged is
// all such cells), REPE CMPSW finds the cell that differs, REPNE CMPSW the
// end of its run (each leaves SI and DI one past the pair that stopped it, so
// both step back one when that pair ended the run); the run is copied into
// `shown`, then into display memory.
void CopyChangedToFar(uint16_t segment, uint16_t offset, const uint16_t* cells, uint16_t* shown,
                      uint16_t count) {
  if (count == 0) return;
  uint32_t rest = count;
  // Display memory's offset less the cells' own, so that a cell's own
  // offset plus it is its place in display memory.
  uint32_t apart = static_cast<uint32_t>(offset) - NearOffset(cells);
  uint32_t start;
  asm volatile(
      "cld\n\t"
      "movl %%ecx, %%eax\n\t"
      "shrl $1, %%ecx\n\t"
      "jz 5f\n\t"
      "repe cmpsl\n\t"
      "je 4f\n\t"
      // The pair at SI - 4 holds the cell that differs: back to it, with
      // the words from it on to go.
      "subl $4, %%esi\n\t"
      "subl $4, %%edi\n\t"
      "leal 2(%%ecx,%%ecx), %%ecx\n\t"
      "andl $1, %%eax\n\t"
      "addl %%eax, %%ecx\n\t"
      "jmp 6f\n"
      "4:\n\t"
      "andl $1, %%eax\n"
      "5:\n\t"
      "movl %%eax, %%ecx\n\t"
      "jecxz 3f\n"
      "6:\n\t"
      "repe cmpsw\n\t"
      "je 3f\n\t"
      "subl $2, %%esi\n\t"
      "subl $2, %%edi\n\t"
      "incl %%ecx\n\t"
      "movl %%esi, %%eax\n\t"
      "repne cmpsw\n\t"
      "jne 2f\n\t"
      "subl $2, %%esi\n\t"
      "subl $2, %%edi\n\t"
      "incl %%ecx\n"
      "2:\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushl %%ecx\n\t"
      "movl %%esi, %%ecx\n\t"
      "subl %%eax, %%ecx\n\t"
      "subl %%ecx, %%edi\n\t"
      "shrl $1, %%ecx\n\t"
      "movl %%eax, %%esi\n\t"
      "pushl %%ecx\n\t"
      "rep movsw\n\t"
      "popl %%ecx\n\t"
      "movl %%eax, %%esi\n\t"
      "leal (%%eax,%%ebx), %%edi\n\t"
      "movzwl %%di, %%edi\n\t"
      "pushw %%es\n\t"
      "movw %%dx, %%es\n\t"
      "rep movsw\n\t"
      "popw %%es\n\t"
      "popl %%ecx\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jnz 6b\n"
      "3:"
      : "+S"(cells), "+D"(shown), "+c"(rest), "=&a"(start)
      : "b"(apart), "d"(static_cast<uint32_t>(segment))
      : "memory", "cc");
}

// The runs are found as in CopyChangedToFar, and each is copied into
// `shown` the same way; then its cells are stored by a loop that waits for
// a retrace before every cell. All of it is one block of instructions, so
// that little work lies between the last store of a run and the first of
// the next, and no retrace goes by unused. The display segment waits on
// the stack, since DX holds the port.
void CopyChangedInRetraces(uint16_t segment, uint16_t offset, const uint16_t* cells,
                           uint16_t* shown, uint16_t count, uint16_t statusPort) {
  if (count == 0) return;
  uint32_t rest = count;
  uint32_t apart = static_cast<uint32_t>(offset) - NearOffset(cells);
  uint32_t start;
  asm volatile(
      "pushw %5\n\t"
      "cld\n"
      "1:\n\t"
      "repe cmpsw\n\t"
      "je 3f\n\t"
      "subl $2, %%esi\n\t"
      "subl $2, %%edi\n\t"
      "incl %%ecx\n\t"
      "movl %%esi, %%eax\n\t"
      "repne cmpsw\n\t"
      "jne 2f\n\t"
      "subl $2, %%esi\n\t"
      "subl $2, %%edi\n\t"
      "incl %%ecx\n"
      "2:\n\t"
      "pushl %%esi\n\t"
      "pushl %%edi\n\t"
      "pushl %%ecx\n\t"
      "movl %%esi, %%ecx\n\t"
      "subl %%eax, %%ecx\n\t"
      "subl %%ecx, %%edi\n\t"
      "shrl $1, %%ecx\n\t"
      "movl %%eax, %%esi\n\t"
      "pushl %%ecx\n\t"
      "rep movsw\n\t"
      "popl %%ecx\n\t"
      "movl %%eax, %%esi\n\t"
      "leal (%%eax,%%ebx), %%edi\n\t"
      "movzwl %%di, %%edi\n\t"
      // The segment lies under the three double words just pushed.
      "movw 12(%%esp), %%es\n"
      "4:\n\t"
      "inb %%dx, %%al\n\t"
      "testb $1, %%al\n\t"
      "jnz 4b\n\t"
      "cli\n"
      "5:\n\t"
      "inb %%dx, %%al\n\t"
      "testb $1, %%al\n\t"
      "jz 5b\n\t"
      "movsw\n\t"
      "sti\n\t"
      "loop 4b\n\t"
      "pushw %%ds\n\t"
      "popw %%es\n\t"
      "popl %%ecx\n\t"
      "popl %%edi\n\t"
      "popl %%esi\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jnz 1b\n"
      "3:\n\t"
      "addl $2, %%esp"
      : "+S"(cells), "+D"(shown), "+c"(rest), "=&a"(start)
      : "b"(apart), "m"(segment), "d"(statusPort)
      : "memory", "cc");
}

uint16_t FindByte(const uint8_t* bytes, uint16_t count, uint8_t value) {
  if (count == 0) return 0;
  const uint8_t* scan = bytes;
  uint32_t left = count;
  bool found;
  // After the scan DI is one past the byte that stopped it; ZF tells
  // whether that byte was the one sought.
  asm volatile("cld\n\trepne scasb"
               : "+D"(scan), "+c"(left), "=@ccz"(found)
               : "a"(value)
               : "memory");
  return found ? static_cast<uint16_t>(scan - bytes - 1) : count;
}

// Sixteen bytes at a time while none of them can be a line end: x +
// 60606060h has the top bit of a byte clear for each byte of the double word
// x that is CR, LF or Ctrl+Z (1Ah + 60h, with a carry from the byte below,
// is 7Bh), and set for each byte from 20h to 9Fh; so a block whose four
// sums have every top bit set holds no line end. The sixteen bytes of a
// block that fails the test (a control byte, one of A0h or more) are then
// looked at one by one, as are the last count % 16 (CX = 0 marks those);
// a byte that ends nothing lets the scan go on. SI is left on the byte
// found, or past the last one.
uint16_t FindLineEnd(const uint8_t* bytes, uint16_t count) {
  const uint8_t* scan = bytes;
  uint32_t blocks = count / 16;
  uint32_t tail = count % 16;
  asm volatile(
      "cld\n\t"
      "jcxz 4f\n"
      "1:\n\t"
      "lodsl\n\t"
      "addl $0x60606060, %%eax\n\t"
      "movl %%eax, %%edx\n\t"
      "lodsl\n\t"
      "addl $0x60606060, %%eax\n\t"
      "andl %%eax, %%edx\n\t"
      "lodsl\n\t"
      "addl $0x60606060, %%eax\n\t"
      "andl %%eax, %%edx\n\t"
      "lodsl\n\t"
      "addl $0x60606060, %%eax\n\t"
      "andl %%eax, %%edx\n\t"
      "notl %%edx\n\t"
      "testl $0x80808080, %%edx\n\t"
      "jnz 2f\n"
      "3:\n\t"
      "loop 1b\n"
      "4:\n\t"
      "movl %%edi, %%ebx\n\t"
      "testb %%bl, %%bl\n\t"
      "jz 9f\n\t"
      "jmp 5f\n"
      "2:\n\t"
      "subl $16, %%esi\n\t"
      "movb $16, %%bl\n"
      "5:\n\t"
      "lodsb\n\t"
      "cmpb $0x20, %%al\n\t"
      "jae 6f\n\t"
      "cmpb $0x0D, %%al\n\t"
      "je 8f\n\t"
      "cmpb $0x0A, %%al\n\t"
      "je 8f\n\t"
      "cmpb $0x1A, %%al\n\t"
      "je 8f\n"
      "6:\n\t"
      "decb %%bl\n\t"
      "jnz 5b\n\t"
      "jcxz 9f\n\t"
      "jmp 3b\n"
      "8:\n\t"
      "decl %%esi\n"
      "9:"
      : "+S"(scan), "+c"(blocks)
      : "D"(tail)
      : "eax", "ebx", "edx", "memory", "cc");
  return static_cast<uint16_t>(scan - bytes);
}

// After the compare SI is one past the last pair compared; ZF tells
// whether that pair ended the run or the count did.
uint16_t EqualWords(const uint16_t* a, const uint16_t* b, uint16_t count) {
  if (count == 0) return 0;
  const uint16_t* left = a;
  const uint16_t* right = b;
  uint32_t rest = count;
  bool equal;
  asm volatile("cld\n\trepe cmpsw"
               : "+S"(left), "+D"(right), "+c"(rest), "=@ccz"(equal)
               :
               : "memory");
  return equal ? count : static_cast<uint16_t>(left - a - 1);
}

uint16_t UnequalWords(const uint16_t* a, const uint16_t* b, uint16_t count) {
  if (count == 0) return 0;
  const uint16_t* left = a;
  const uint16_t* right = b;
  uint32_t rest = count;
  bool equal;
  asm volatile("cld\n\trepne cmpsw"
               : "+S"(left), "+D"(right), "+c"(rest), "=@ccz"(equal)
               :
               : "memory");
  return equal ? static_cast<uint16_t>(left - a - 1) : count;
}

// Two cells to a double word, then the odd one.
void FillCells(uint16_t* cells, uint16_t word, uint16_t count) {
  uint32_t pairs = count / 2;
  uint32_t odd = count & 1;
  uint32_t fill = word * 0x10001u;
  asm volatile("cld\n\trep stosl\n\tmovl %3, %%ecx\n\trep stosw"
               : "+D"(cells), "+c"(pairs)
               : "a"(fill), "r"(odd)
               : "memory");
}

void SpreadToCells(uint16_t* cells, const uint8_t* chars, uint16_t count, uint8_t attribute) {
  if (count == 0) return;
  uint32_t fours = count / 4;
  uint32_t rest = count % 4;
  uint16_t cell = static_cast<uint16_t>(attribute << 8);
  // AH keeps the attribute; each character is loaded into AL and the pair
  // stored as one word, four to a turn of the loop and then the rest one
  // at a time, so that the loop's own jump is paid once in four cells.
  asm volatile(
      "cld\n\t"
      "jecxz 2f\n"
      "1:\n\t"
      "lodsb\n\tstosw\n\tlodsb\n\tstosw\n\tlodsb\n\tstosw\n\tlodsb\n\tstosw\n\t"
      "loop 1b\n"
      "2:\n\t"
      "movl %%edx, %%ecx\n\t"
      "jecxz 4f\n"
      "3:\n\t"
      "lodsb\n\tstosw\n\t"
      "loop 3b\n"
      "4:"
      : "+S"(chars), "+D"(cells), "+c"(fours), "+a"(cell)
      : "d"(rest)
      : "memory");
}

FarAddress TransferArea() {
  return FarAddress{OwnSegment(), NearOffset(transferArea)};
}

uint8_t ReadPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}

void DisableInterrupts() {
  asm volatile("cli" ::: "memory");
}

void EnableInterrupts() {
  asm volatile("sti" ::: "memory");
}

// Called by the INT 24h entry of `slot` with the registers DOS passed.
extern "C" __attribute__((regparm(2))) uint8_t CriticalDispatch(uint32_t slot,
                                                                Registers* registers) {
  return criticalRoutines[slot](*registers);
}

FarAddress CriticalErrorVector(CriticalErrorRoutine routine) {
  int slot = 0;
  while (slot < CriticalSlots - 1 && criticalRoutines[slot] != nullptr &&
         criticalRoutines[slot] != routine)
    ++slot;
  // With every slot taken, the last one goes to the newest routine.
  criticalRoutines[slot] = routine;
  return FarAddress{CodeSegment(),
                    NearOffset(reinterpret_cast<const void*>(criticalEntries[slot]))};
}

// The screen stays as the program left it when DOS takes over again, so a
// fatal message already on it needs no second showing.
void EndProcess(uint8_t exitCode, const char*) {
  Registers registers = {};
  registers.ax = MakeWord(DosEndProcess, exitCode);
  CallInterrupt21(&registers);
  for (;;) {
  }
}

// The runtime routines the compiler may call for block copies and clears.
// ES equals DS throughout the program, as string instructions need. The
// copy and the clear go four bytes at a time, then the last one to three.
extern "C" void* memcpy(void* target, const void* source, size_t count) {
  void* start = target;
  size_t rest = count & 3;
  count /= 4;
  asm volatile("cld\n\trep movsl\n\tmovl %3, %%ecx\n\trep movsb"
               : "+D"(target), "+S"(source), "+c"(count)
               : "r"(rest)
               : "memory");
  return start;
}

// Forward, as memcpy, unless the target lies inside the source: then from
// the last byte back, one at a time.
extern "C" void* memmove(void* target, const void* source, size_t count) {
  if (target <= source || static_cast<const uint8_t*>(source) + count <= target)
    return memcpy(target, source, count);
  uint8_t* to = static_cast<uint8_t*>(target) + count - 1;
  const uint8_t* from = static_cast<const uint8_t*>(source) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return target;
}

extern "C" void* memset(void* target, int value, size_t count) {
  void* start = target;
  uint32_t fill = static_cast<uint8_t>(value) * 0x01010101u;
  size_t rest = count & 3;
  count /= 4;
  asm volatile("cld\n\trep stosl\n\tmovl %3, %%ecx\n\trep stosb"
               : "+D"(target), "+c"(count)
               : "a"(fill), "r"(rest)
               : "memory");
  return start;
}
