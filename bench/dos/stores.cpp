// The store-counting build of the DOS program: the test build (keys from
// KEYS.SCR, the page dumped at every key wait) with every store of the
// program into display memory counted, and at every key wait, and at the
// end, the counts since the last one written to STORES.DAT (records of
// TIMES.DAT's form, bench/dos/pit.h):
//
//   D  bytes stored into display memory
//   N  of them, stores of a byte stored again before the wait: not the
//      value the byte shows when the user sees the screen
//   C  cells (of two bytes) stored into, each counted once
//
// The linker's --wrap puts the routines below in front of the platform's
// only stores into far memory, so the program is the one of KDXTEST.EXE; the
// counting costs time, which is why the timing build is another program.
// The first page (4096 bytes) of display memory is followed byte by byte;
// a store beyond it counts in D alone.
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "pit.h"

namespace {

constexpr uint32_t FollowedBytes = 4096;
constexpr uint32_t DisplayEnd = 0xC0000;

FileHandle counts;
bool opened;
uint8_t storedSinceWait[FollowedBytes / 8];  // a bit a byte
uint32_t stored;
uint32_t storedAgain;
uint32_t cellsStored;

const char CountsName[] = "STORES.DAT";

uint32_t DisplayStart() {
  uint8_t crtPort = LowByte(ReadFarWord(BiosDataSegment, BdaCrtPort));
  return (crtPort == LowByte(MonoCrtPort) ? MonoDisplaySegment : ColourDisplaySegment) * 16u;
}

void Count(uint16_t segment, uint16_t offset) {
  uint32_t linear = segment * 16u + offset;
  uint32_t start = DisplayStart();
  if (linear < start || linear >= DisplayEnd) return;
  ++stored;
  uint32_t at = linear - start;
  if (at >= FollowedBytes) return;
  uint8_t& bits = storedSinceWait[at / 8];
  uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
  uint8_t cell = static_cast<uint8_t>(3u << (at % 8 & ~1u));
  if ((bits & bit) != 0) ++storedAgain;
  if ((bits & cell) == 0) ++cellsStored;
  bits |= bit;
}

void Write(uint8_t mark, uint32_t value) {
  uint8_t record[5];
  pit::Record(record, mark, value);
  WriteFile(counts, record, sizeof record);
}

// The counts since the last wait, then a fresh start.
void Report() {
  if (!opened) {
    opened = true;
    Registers registers = {};
    registers.ax = MakeWord(DosCreateFile, 0);
    registers.ds = OwnSegment();
    registers.dx = NearOffset(CountsName);
    CallInterrupt21(&registers);
    counts = registers.ax;
  }
  Write('D', stored);
  Write('N', storedAgain);
  Write('C', cellsStored);
  stored = storedAgain = cellsStored = 0;
  for (uint8_t& bits : storedSinceWait)
    bits = 0;
}

}  // namespace

extern "C" {

void __real_WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value);
void __real_FillFarWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);
void __real_CopyToFar(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t count);
void __real_CopyChangedToFar(uint16_t segment, uint16_t offset, const uint16_t* cells,
                             uint16_t* shown, uint16_t count);
void __real_CopyChangedInRetraces(uint16_t segment, uint16_t offset, const uint16_t* cells,
                                  uint16_t* shown, uint16_t count, uint16_t statusPort);
void __real_KeyboardService(Registers& registers);
[[noreturn]] void __real_EndProcess(uint8_t exitCode, const char* message);

void __wrap_WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  Count(segment, offset);
  __real_WriteFarByte(segment, offset, value);
}

void __wrap_FillFarWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    Count(segment, static_cast<uint16_t>(offset + 2 * i));
    Count(segment, static_cast<uint16_t>(offset + 2 * i + 1));
  }
  __real_FillFarWords(segment, offset, value, count);
}

void __wrap_CopyToFar(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    Count(segment, static_cast<uint16_t>(offset + i));
  __real_CopyToFar(segment, offset, source, count);
}

// The cells that differ from `shown` are the ones it stores.
void __wrap_CopyChangedToFar(uint16_t segment, uint16_t offset, const uint16_t* cells,
                             uint16_t* shown, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    if (cells[i] == shown[i]) continue;
    Count(segment, static_cast<uint16_t>(offset + 2 * i));
    Count(segment, static_cast<uint16_t>(offset + 2 * i + 1));
  }
  __real_CopyChangedToFar(segment, offset, cells, shown, count);
}

void __wrap_CopyChangedInRetraces(uint16_t segment, uint16_t offset, const uint16_t* cells,
                                  uint16_t* shown, uint16_t count, uint16_t statusPort) {
  for (uint16_t i = 0; i < count; ++i) {
    if (cells[i] == shown[i]) continue;
    Count(segment, static_cast<uint16_t>(offset + 2 * i));
    Count(segment, static_cast<uint16_t>(offset + 2 * i + 1));
  }
  __real_CopyChangedInRetraces(segment, offset, cells, shown, count, statusPort);
}

// The key wait: the user sees the screen.
void __wrap_KeyboardService(Registers& registers) {
  Report();
  __real_KeyboardService(registers);
}

// The screen the program leaves.
[[noreturn]] void __wrap_EndProcess(uint8_t exitCode, const char* message) {
  Report();
  // No file is left open at the end (DOSBox-X fails an end that leaves one).
  Registers registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = counts;
  CallInterrupt21(&registers);
  __real_EndProcess(exitCode, message);
}
}
