// The timing build of the DOS program: the test build (keys from KEYS.SCR,
// the page dumped at every key wait) with the time of each step written to
// TIMES.DAT. The linker's --wrap puts the routines below in front of the
// program's own, so the program itself is the one measured, unchanged.
//
// Time is PIT channel 0, set to mode 2 (a count falling steadily from 65536
// to 1, 1,193,182 counts a second) at the start, read with a latch command
// and extended by the BIOS tick count, which its interrupt adds to at every
// turn of the count. A record is a mark byte and that 32-bit time.
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "text.h"

namespace {

constexpr uint8_t PitCommand = 0x43;
constexpr uint8_t PitChannel0 = 0x40;
constexpr uint8_t PicCommand = 0x20;
constexpr uint16_t BdaTicks = 0x6C;

FileHandle times;

void WritePort(uint8_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t InPort(uint8_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

uint32_t PitTime() {
  DisableInterrupts();
  WritePort(PitCommand, 0x00);  // latch channel 0
  uint8_t low = InPort(PitChannel0);
  uint16_t count = MakeWord(InPort(PitChannel0), low);
  uint32_t ticks = static_cast<uint32_t>(ReadFarWord(BiosDataSegment, BdaTicks + 2)) << 16 |
                   ReadFarWord(BiosDataSegment, BdaTicks);
  // A turn of the count whose interrupt is still pending has not been
  // counted in the ticks yet; a high count shows the turn came before the latch.
  WritePort(PicCommand, 0x0A);  // read the interrupt request register next
  if ((InPort(PicCommand) & 1) != 0 && count > 0x8000) ++ticks;
  EnableInterrupts();
  return (ticks << 16) + static_cast<uint16_t>(-count);
}

void Mark(uint8_t mark) {
  uint32_t now = PitTime();
  uint8_t record[5] = {mark, static_cast<uint8_t>(now), static_cast<uint8_t>(now >> 8),
                       static_cast<uint8_t>(now >> 16), static_cast<uint8_t>(now >> 24)};
  WriteFile(times, record, sizeof record);
}

const char TimesName[] = "TIMES.DAT";

}  // namespace

extern "C" {

[[noreturn]] void __real_DosMain();
void __real__Z9LoadTableRK4Text(const Text& path);
void __real__Z9SaveTableRK4Text(const Text& path);
void __real__Z11ClearScreenv();
void __real__Z11SortRecordsPhRKsS1_S1_S1_S1_(uint8_t*, const int16_t&, const int16_t&,
                                             const int16_t&, const int16_t&, const int16_t&);
void __real__Z15KeyboardServiceR9Registers(Registers& registers);
[[noreturn]] void __real__Z10EndProcesshPKc(uint8_t exitCode, const char* message);

[[noreturn]] void __wrap_DosMain() {
  WritePort(PitCommand, 0x34);  // channel 0, low then high byte, mode 2
  WritePort(PitChannel0, 0);
  WritePort(PitChannel0, 0);
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(TimesName);
  CallInterrupt21(&registers);
  times = registers.ax;
  Mark('S');
  __real_DosMain();
}

void __wrap__Z9LoadTableRK4Text(const Text& path) {
  Mark('L');
  __real__Z9LoadTableRK4Text(path);
  Mark('l');
}

void __wrap__Z9SaveTableRK4Text(const Text& path) {
  Mark('V');
  __real__Z9SaveTableRK4Text(path);
  Mark('v');
}

void __wrap__Z11ClearScreenv() {
  Mark('C');
  __real__Z11ClearScreenv();
}

void __wrap__Z11SortRecordsPhRKsS1_S1_S1_S1_(uint8_t* first, const int16_t& count,
                                             const int16_t& descending, const int16_t& size,
                                             const int16_t& offset, const int16_t& type) {
  Mark('O');
  __real__Z11SortRecordsPhRKsS1_S1_S1_S1_(first, count, descending, size, offset, type);
  Mark('o');
}

// The key wait: from K to k the program waits (here: dumps its page and
// reads the script), which the figures leave out.
void __wrap__Z15KeyboardServiceR9Registers(Registers& registers) {
  Mark('K');
  __real__Z15KeyboardServiceR9Registers(registers);
  Mark('k');
}

[[noreturn]] void __wrap__Z10EndProcesshPKc(uint8_t exitCode, const char* message) {
  Mark('X');
  // No file is left open at the end (DOSBox-X fails an end that leaves one).
  Registers registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = times;
  CallInterrupt21(&registers);
  WritePort(PitCommand, 0x36);  // back to the BIOS's mode 3
  WritePort(PitChannel0, 0);
  WritePort(PitChannel0, 0);
  __real__Z10EndProcesshPKc(exitCode, message);
}
}
