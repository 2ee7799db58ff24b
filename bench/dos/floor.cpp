// FLOOR.EXE, the floor of the DOS program's benchmark: LAUNCH.EXE F runs it
// by EXEC as it runs KDXTIME.EXE, on the same KDX.CFG and key script, and it
// does for each step of the run only the least work that step needs,
// timed by the same clock and written to TIMES.DAT with the timing build's
// marks, so that bench/dos/table.py reads its figures as the program's:
//
//   start (E to S)  the EXEC of a file as large as KDXTIME.EXE (run.sh pads
//                   this one to its size) and start.S with this program's
//                   few bytes of data
//   LoadTable       KDX.CFG opened, read in reads of the program's buffer
//                   size, each read's bytes copied once into a table (in
//                   memory DOS gives, which nothing clears), and closed
//   SortRecords     where the program sorts (at the start; in a pass after
//                   a command that may have changed the table), the check
//                   that the table is in order: one compare of three bytes
//                   per entry (LinesOutOfOrder)
//   first frame     those three, then the cells the program stored (rows 1
//                   to 24: it cannot know what the screen held), the cursor
//                   set as the program left it
//   a key           the key read (the test build's INT 16h, in its key
//                   wait); then the cells that step really changes, one
//                   rep movsw per run of them, or on a CGA one cell per
//                   retrace; the cursor set through the BIOS where it moved
//                   (a step that changes nothing does nothing)
//   SaveTable       a new file created, the table's bytes written in writes
//                   of the program's buffer size, the file closed, KDX.CFG
//                   deleted and the new file renamed to it
//
// What each step does comes from FLOOR.SCR (bench/dos/floor_script.py, made
// from the program's run: its marks, its page dumps and its display
// stores), read at the start, with the table's and the script's memory
// taken from DOS, between the marks Z and z, which table.py leaves out as it
// leaves out the key waits. The pages at the key waits and the KDX.CFG
// written are the program's (run.sh compares them).
//
// FLOOR.SCR, in words: the flags (bit 0: one cell per retrace), the number
// of steps; then for each step (the first frame, then one per key) what it
// does (the Step bits below), then as those bits say the cursor's position
// (row high, column low), its shape (end line low, start line high), and
// the runs of cells: their number, then for each its first cell, its length
// and its cells.
#include <stdint.h>

#include "editor/text_file.h"
#include "editor/viewer_table.h"
#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "pit.h"

extern "C" {
uint16_t LinesOutOfOrder(uint16_t segment, uint16_t lines, uint16_t lineBytes);
uint16_t StoreRuns(uint16_t segment, uint16_t at, uint16_t display);
uint16_t StoreRunsInRetraces(uint16_t segment, uint16_t at, uint16_t display);
}

namespace {

enum Step : uint16_t {
  StepLoad = 1,     // L, LoadTable's floor, l
  StepCheck = 2,    // O, the check of the order, o
  StepClear = 4,    // C before the stores (where the program clears its screen)
  StepSave = 8,     // V, SaveTable's floor, v
  StepEnd = 16,     // after the stores, X and the end
  StepCursor = 32,  // the cursor's position follows, to be set
  StepShape = 64,   // its shape follows, to be set
  StepCells = 128,  // runs of cells follow, to be stored
};
constexpr uint16_t RetraceWaits = 1;

constexpr uint8_t DosAllocateMemory = 0x48;
constexpr uint8_t VideoSetCursorShape = 0x01;
constexpr uint8_t VideoSetCursor = 0x02;
constexpr uint16_t SegmentParagraphs = 0x1000;  // 64 KiB
constexpr uint16_t LineBytes = EntryWidth + 2;  // CR LF
constexpr uint8_t FloorFailed = 252;

const char TimesName[] = "TIMES.DAT";
const char ScriptName[] = "FLOOR.SCR";
const char TableName[] = "KDX.CFG";
const char NewName[] = "KDXFLOOR.NEW";

FileHandle times;
uint16_t marksWritten;
uint8_t buffer[TextFileBufferSize];
uint16_t tableSegment;
uint16_t tableBytes;
uint16_t scriptSegment;
uint16_t scriptAt;  // the next word of the script
uint16_t displaySegment;

// As the timing build marks its steps (bench/dos/timing.cpp).
void Mark(uint8_t mark) {
  pit::WriteMailbox(pit::MailboxMarks, ++marksWritten);
  pit::WriteMailbox(pit::MailboxMark, mark);
  uint8_t record[5];
  pit::Record(record, mark, pit::Now());
  WriteFile(times, record, sizeof record);
}

[[noreturn]] void Fail() {
  EndProcess(FloorFailed, nullptr);
}

uint16_t Call(Registers& registers) {
  CallInterrupt21(&registers);
  if (registers.carry) Fail();
  return registers.ax;
}

uint16_t Allocate64k() {
  Registers registers = {};
  registers.ax = MakeWord(DosAllocateMemory, 0);
  registers.bx = SegmentParagraphs;
  return Call(registers);
}

uint16_t NextWord() {
  uint16_t word;
  asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(word)
               : "r"(scriptSegment), "r"(static_cast<uint32_t>(scriptAt))
               : "memory");
  scriptAt = static_cast<uint16_t>(scriptAt + 2);
  return word;
}

void ReadScript() {
  FileHandle script;
  if (OpenFileForReading(ScriptName, script) != DosOk) Fail();
  Registers registers = {};
  registers.ax = MakeWord(DosReadFile, 0);
  registers.bx = script;
  registers.cx = 0xFFFF;
  registers.ds = scriptSegment;
  registers.dx = 0;
  Call(registers);
  CloseFile(script);
}

void LoadTable() {
  FileHandle file;
  if (OpenFileForReading(TableName, file) != DosOk) Fail();
  uint16_t bytesRead;
  do {
    if (ReadFile(file, buffer, TextFileBufferSize, bytesRead) != DosOk) Fail();
    CopyToFar(tableSegment, tableBytes, buffer, bytesRead);
    tableBytes = static_cast<uint16_t>(tableBytes + bytesRead);
  } while (bytesRead == TextFileBufferSize);
  CloseFile(file);
}

void CheckOrder() {
  if (LinesOutOfOrder(tableSegment, tableBytes / LineBytes, LineBytes) != 0) Fail();
}

void SaveTable() {
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(NewName);
  FileHandle file = Call(registers);
  for (uint16_t at = 0; at < tableBytes;) {
    uint16_t left = static_cast<uint16_t>(tableBytes - at);
    registers = {};
    registers.ax = MakeWord(DosWriteFile, 0);
    registers.bx = file;
    registers.cx = left < TextFileBufferSize ? left : TextFileBufferSize;
    registers.ds = tableSegment;
    registers.dx = at;
    if (Call(registers) != registers.cx) Fail();
    at = static_cast<uint16_t>(at + registers.cx);
  }
  registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = file;
  Call(registers);
  registers = {};
  registers.ax = MakeWord(DosDeleteFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(TableName);
  Call(registers);
  registers = {};
  registers.ax = MakeWord(DosRenameFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(NewName);
  registers.es = OwnSegment();
  registers.di = NearOffset(TableName);
  Call(registers);
}

// The cursor where the step moved it: its position (row high, column low)
// and, where it changed, its shape (the dump's word is the BIOS's: the end
// line low, the start line high, as INT 10h takes them in CL and CH).
void PlaceCursor(uint16_t work) {
  if ((work & StepCursor) != 0) {
    Registers registers = {};
    registers.ax = MakeWord(VideoSetCursor, 0);
    registers.bx = MakeWord(ReadFarByte(BiosDataSegment, BdaActivePage), 0);
    registers.dx = NextWord();
    CallInterrupt10(&registers);
  }
  if ((work & StepShape) != 0) {
    Registers registers = {};
    registers.ax = MakeWord(VideoSetCursorShape, 0);
    registers.cx = NextWord();
    CallInterrupt10(&registers);
  }
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(TimesName);
  times = Call(registers);
  pit::WriteMailbox(pit::MailboxCodeSegment, CodeSegment());
  Mark('S');
  Mark('Z');
  tableSegment = Allocate64k();
  scriptSegment = Allocate64k();
  displaySegment = LowByte(ReadFarWord(BiosDataSegment, BdaCrtPort)) == LowByte(MonoCrtPort)
                       ? MonoDisplaySegment
                       : ColourDisplaySegment;
  ReadScript();
  bool retraceWaits = (NextWord() & RetraceWaits) != 0;
  uint16_t steps = NextWord();
  Mark('z');
  for (uint16_t step = 0; step < steps; ++step) {
    if (step > 0) {
      Mark('K');
      registers = {};
      KeyboardService(registers);
      Mark('k');
    }
    uint16_t work = NextWord();
    if ((work & StepLoad) != 0) {
      Mark('L');
      LoadTable();
      Mark('l');
    }
    if ((work & StepCheck) != 0) {
      Mark('O');
      CheckOrder();
      Mark('o');
    }
    if ((work & StepSave) != 0) {
      Mark('V');
      SaveTable();
      Mark('v');
    }
    if ((work & StepClear) != 0) Mark('C');
    PlaceCursor(work);
    if ((work & StepCells) != 0) {
      scriptAt = retraceWaits ? StoreRunsInRetraces(scriptSegment, scriptAt, displaySegment)
                              : StoreRuns(scriptSegment, scriptAt, displaySegment);
    }
    if ((work & StepEnd) != 0) break;
  }
  Mark('X');
  registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = times;
  CallInterrupt21(&registers);
  EndProcess(0, nullptr);
}
