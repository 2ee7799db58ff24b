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
// With F in its command tail (LAUNCH F) it runs FLOOR.EXE instead, the
// floor of each step (bench/dos/floor.cpp), in the same way.
//
// With P in its command tail (LAUNCH P) it also profiles the run: from
// just before the EXEC to the end of the program, PIT channel 0 interrupts
// 1,193,182 / SampleCount times a second and bench/dos/sampler.S stores the
// interrupted CS:IP of each, outside the program's key waits; SAMPLES.DAT
// then holds the samples (8 bytes each: CS, IP, the marks the program had
// written, the last of them) and PROFILE.DAT, in the same records:
//
//   R  the PIT count between two samples
//   C  the program's code segment (from the mailbox of pit.h)
//   N  samples stored, Q not taken in a key wait, D not stored (buffer full)
//
// Ends with the exit code of the program it ran, or 253 when it could not
// be run.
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
constexpr uint8_t DosAllocateMemory = 0x48;
constexpr uint8_t DosFreeMemory = 0x49;
// 1,193,182 / 71: about 16,800 samples a second, one in every ~180
// instructions at 3000 cycles. A prime count keeps the samples from keeping
// step with the program's loops.
constexpr uint16_t SampleCount = 71;
constexpr uint16_t SampleBytes = 8;
constexpr uint16_t MostSamples = 40000;
constexpr uint16_t ChunkBytes = 0x8000;

const char RecordsName[] = "EXEC.DAT";
const char ProgramName[] = "KDXTIME.EXE";
const char FloorName[] = "FLOOR.EXE";
const char ProfileName[] = "PROFILE.DAT";
const char SamplesName[] = "SAMPLES.DAT";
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

extern "C" {
void StartSampler(uint16_t bufferSegment, uint16_t capacity, uint16_t count);
void StopSampler();
uint32_t SamplesTaken();
uint32_t SamplesWaiting();
uint32_t SamplesDropped();
}

// A new file of the current directory, or 0 when it cannot be made.
FileHandle Create(const char* name) {
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(name);
  CallInterrupt21(&registers);
  return registers.carry ? 0 : registers.ax;
}

void Close(FileHandle file) {
  Registers registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = file;
  CallInterrupt21(&registers);
}

void WriteBytes(FileHandle file, uint16_t segment, uint16_t offset, uint16_t count) {
  Registers registers = {};
  registers.ax = MakeWord(DosWriteFile, 0);
  registers.bx = file;
  registers.cx = count;
  registers.ds = segment;
  registers.dx = offset;
  CallInterrupt21(&registers);
}

void Write(FileHandle file, uint8_t mark, uint32_t value) {
  uint8_t record[5];
  pit::Record(record, mark, value);
  WriteBytes(file, OwnSegment(), NearOffset(record), sizeof record);
}

void Write(uint8_t mark, uint32_t value) {
  Write(records, mark, value);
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

// Room for MostSamples samples: its segment, or 0 when DOS has not that
// much.
uint16_t AllocateSamples() {
  Registers registers = {};
  registers.ax = MakeWord(DosAllocateMemory, 0);
  registers.bx = static_cast<uint32_t>(MostSamples) * SampleBytes / 16;
  CallInterrupt21(&registers);
  return registers.carry ? 0 : registers.ax;
}

void FreeSamples(uint16_t buffer) {
  Registers registers = {};
  registers.ax = MakeWord(DosFreeMemory, 0);
  registers.es = buffer;
  CallInterrupt21(&registers);
}

void WriteProfile(uint16_t buffer) {
  FileHandle profile = Create(ProfileName);
  if (profile == 0) return;
  Write(profile, 'R', SampleCount);
  Write(profile, 'C', ReadFarWord(BiosDataSegment, pit::MailboxCodeSegment));
  uint32_t taken = SamplesTaken();
  Write(profile, 'N', taken);
  Write(profile, 'Q', SamplesWaiting());
  Write(profile, 'D', SamplesDropped());
  Close(profile);
  FileHandle samples = Create(SamplesName);
  if (samples == 0) return;
  uint32_t left = taken * SampleBytes;
  for (uint16_t segment = buffer; left > 0; segment += ChunkBytes / 16) {
    uint16_t count = left < ChunkBytes ? static_cast<uint16_t>(left) : ChunkBytes;
    WriteBytes(samples, segment, 0, count);
    left -= count;
  }
  Close(samples);
}

// Whether the command tail holds `letter` (a small letter; either case).
bool TailHas(char letter) {
  uint8_t length = ReadFarByte(PrefixSegment(), PspCommandTail);
  for (uint8_t n = 1; n <= length; ++n) {
    if ((ReadFarByte(PrefixSegment(), PspCommandTail + n) | 0x20) == letter) return true;
  }
  return false;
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
  bool profiling = TailHas('p');
  const char* program = TailHas('f') ? FloorName : ProgramName;
  records = Create(RecordsName);
  if (records == 0) End(253);
  MeasureRetrace();
  uint16_t buffer = 0;
  if (profiling) {
    buffer = AllocateSamples();
    if (buffer == 0) End(253);
    WriteFarWord(BiosDataSegment, pit::MailboxMark, 0);
    WriteFarWord(BiosDataSegment, pit::MailboxMarks, 0);
    WriteFarWord(BiosDataSegment, pit::MailboxCodeSegment, 0);
  }

  block.environment = 0;
  block.tailOffset = NearOffset(EmptyTail);
  block.tailSegment = OwnSegment();
  block.fcb1Offset = PspFirstFcb;
  block.fcb1Segment = PrefixSegment();
  block.fcb2Offset = PspSecondFcb;
  block.fcb2Segment = PrefixSegment();
  Write('E', pit::Now());
  Close(records);

  if (profiling) StartSampler(buffer, MostSamples, SampleCount);
  Registers registers = {};
  registers.ax = MakeWord(DosExec, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(program);
  registers.es = OwnSegment();
  registers.bx = NearOffset(&block);
  CallInterrupt21(&registers);
  bool ran = !registers.carry;
  if (profiling) {
    StopSampler();
    WriteProfile(buffer);
    FreeSamples(buffer);
  }
  if (!ran) End(253);
  registers = {};
  registers.ax = MakeWord(DosChildExitCode, 0);
  CallInterrupt21(&registers);
  End(LowByte(registers.ax));
}
