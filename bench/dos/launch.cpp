// LAUNCH.EXE, the launcher of the DOS program's benchmark: starts the clock
// (bench/dos/pit.h), measures the retrace of the colour display (on a CGA
// the floor of every cell a program stores), notes the time and runs
// KDXTIME.EXE of the current directory by DOS's EXEC, so that the timing
// build's figures can start before the program's first instruction. Its
// records go to EXEC.DAT, in the form of TIMES.DAT:
//
//   F  counts from one vertical sync to the next (a frame)
//   W  retraces that begin in that frame (a wait for one ends at each)
//   H  counts of 100 of those retraces, one after another, from the top
//   E  the time just before the EXEC
//
// Ends with the exit code of KDXTIME.EXE, or 253 when it could not be run.
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "pit.h"

namespace {

constexpr uint8_t DosExec = 0x4B;
constexpr uint8_t DosChildExitCode = 0x4D;
constexpr uint8_t VerticalSync = 0x08;
constexpr uint16_t TimedRetraces = 100;

const char RecordsName[] = "EXEC.DAT";
const char ProgramName[] = "KDXTIME.EXE";
const uint8_t EmptyTail[] = {0, '\r'};

// What EXEC takes in ES:BX: the environment (0: the launcher's), then far
// addresses of the command tail and of the two FCBs.
struct ExecBlock {
  uint16_t environment;
  uint16_t tailOffset, tailSegment;
  uint16_t fcb1Offset, fcb1Segment;
  uint16_t fcb2Offset, fcb2Segment;
};
ExecBlock block;

FileHandle records;

void Write(uint8_t mark, uint32_t value) {
  uint8_t record[5];
  pit::Record(record, mark, value);
  Registers registers = {};
  registers.ax = MakeWord(DosWriteFile, 0);
  registers.bx = records;
  registers.cx = sizeof record;
  registers.ds = OwnSegment();
  registers.dx = NearOffset(record);
  CallInterrupt21(&registers);
}

void WaitFor(uint8_t bits, bool set) {
  while (((ReadPort(ColourStatusPort) & bits) != 0) != set) {
  }
}

// One frame of the display, from a vertical sync to the next: its length,
// the retraces that begin in it (bit 0 of the status port rising; it stays
// up through the vertical blank), and the time of 100 of them in a row.
void MeasureRetrace() {
  WaitFor(VerticalSync, false);
  WaitFor(VerticalSync, true);
  uint32_t frameStart = pit::Now();
  WaitFor(VerticalSync, false);
  WaitFor(RetraceBit, false);
  uint32_t rises = 0;
  uint32_t firstRise = 0;
  uint32_t lastRise = 0;
  uint8_t before = 0;
  for (;;) {
    uint8_t status = ReadPort(ColourStatusPort);
    uint8_t now = status & RetraceBit;
    if (now != 0 && before == 0) {
      ++rises;
      if (rises == 1) firstRise = pit::Now();
      if (rises == TimedRetraces + 1) lastRise = pit::Now();
    }
    before = now;
    if ((status & VerticalSync) != 0) break;
  }
  uint32_t frameEnd = pit::Now();
  Write('F', frameEnd - frameStart);
  Write('W', rises);
  Write('H', rises > TimedRetraces ? lastRise - firstRise : 0);
}

[[noreturn]] void End(uint8_t code) {
  pit::StopClock();
  Registers registers = {};
  registers.ax = MakeWord(DosEndProcess, code);
  CallInterrupt21(&registers);
  for (;;) {
  }
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  pit::StartClock();
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(RecordsName);
  CallInterrupt21(&registers);
  if (registers.carry) End(253);
  records = registers.ax;
  MeasureRetrace();

  block.environment = 0;
  block.tailOffset = NearOffset(EmptyTail);
  block.tailSegment = OwnSegment();
  block.fcb1Offset = PspFirstFcb;
  block.fcb1Segment = PrefixSegment();
  block.fcb2Offset = PspSecondFcb;
  block.fcb2Segment = PrefixSegment();
  Write('E', pit::Now());
  registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = records;
  CallInterrupt21(&registers);

  registers = {};
  registers.ax = MakeWord(DosExec, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(ProgramName);
  registers.es = OwnSegment();
  registers.bx = NearOffset(&block);
  CallInterrupt21(&registers);
  if (registers.carry) End(253);
  registers = {};
  registers.ax = MakeWord(DosChildExitCode, 0);
  CallInterrupt21(&registers);
  End(LowByte(registers.ax));
}
