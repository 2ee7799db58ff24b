// The clock of the DOS program's benchmark: PIT channel 0 in mode 2 (a
// count falling steadily from 65536 to 1, 1,193,182 counts a second), read
// with a latch command and extended by the BIOS tick count, which its
// interrupt adds to at every turn of the count. A record of TIMES.DAT is a
// mark byte and that 32-bit time. For the bench's DOS programs only.
#pragma once

#include <stdint.h>

#include "pc/ibm_pc.h"
#include "pc/pc.h"

namespace pit {

inline constexpr uint8_t CommandPort = 0x43;
inline constexpr uint8_t Channel0 = 0x40;
inline constexpr uint8_t PicCommand = 0x20;
inline constexpr uint16_t BdaTicks = 0x6C;

inline void WritePort(uint8_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline uint8_t InPort(uint8_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

// Channel 0 to mode 2 (rate generator, low then high byte, a full turn);
// the BIOS's tick stays 65536 counts, as in its own mode 3.
inline void StartClock() {
  WritePort(CommandPort, 0x34);
  WritePort(Channel0, 0);
  WritePort(Channel0, 0);
}

// Channel 0 back to the BIOS's mode 3.
inline void StopClock() {
  WritePort(CommandPort, 0x36);
  WritePort(Channel0, 0);
  WritePort(Channel0, 0);
}

inline uint32_t Now() {
  DisableInterrupts();
  WritePort(CommandPort, 0x00);  // latch channel 0
  uint8_t low = InPort(Channel0);
  uint16_t count = MakeWord(InPort(Channel0), low);
  uint32_t ticks = static_cast<uint32_t>(ReadFarWord(BiosDataSegment, BdaTicks + 2)) << 16 |
                   ReadFarWord(BiosDataSegment, BdaTicks);
  // A turn of the count whose interrupt is still pending has not been
  // counted in the ticks yet; a high count shows the turn came before the latch.
  WritePort(PicCommand, 0x0A);  // read the interrupt request register next
  if ((InPort(PicCommand) & 1) != 0 && count > 0x8000) ++ticks;
  EnableInterrupts();
  return (ticks << 16) + static_cast<uint16_t>(-count);
}

// The profiler's mailbox, in the BIOS data area's bytes for programs to
// share (0040:00F0): the timing build writes the last mark it wrote, the
// number of marks written and its code segment there; LAUNCH.EXE's sampler
// (bench/dos/sampler.S) reads them at every sample. Each is one word store,
// so that an interrupt never sees half of one.
inline constexpr uint16_t MailboxMark = 0xF0;
inline constexpr uint16_t MailboxMarks = 0xF2;
inline constexpr uint16_t MailboxCodeSegment = 0xF4;

inline void WriteMailbox(uint16_t offset, uint16_t value) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(BiosDataSegment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

inline void Record(uint8_t record[5], uint8_t mark, uint32_t value) {
  record[0] = mark;
  record[1] = static_cast<uint8_t>(value);
  record[2] = static_cast<uint8_t>(value >> 8);
  record[3] = static_cast<uint8_t>(value >> 16);
  record[4] = static_cast<uint8_t>(value >> 24);
}

}  // namespace pit
