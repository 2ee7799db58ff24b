// The timing build of the DOS program: the test build (keys from KEYS.SCR,
// the page dumped at every key wait) with the time of each step written to
// TIMES.DAT. The linker's --wrap puts the routines below in front of the
// program's own, so the program itself is the one measured, unchanged.
//
// The clock (bench/dos/pit.h) is started by LAUNCH.EXE, which runs this
// build by DOS's EXEC and notes the time before it in EXEC.DAT; run alone,
// the clock is the BIOS's and the figures mean nothing.
#include <stdint.h>

#include "editor/viewer_table.h"
#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "pit.h"
#include "text.h"

namespace {

FileHandle times;
uint16_t marksWritten;

// The records since the last key wait, written out inside the next one (or
// at the end), so that the writing is not timed as part of any step.
constexpr uint16_t HeldRecords = 64;
uint8_t held[HeldRecords][5];
uint16_t heldCount;

void WriteHeld() {
  if (heldCount > 0) WriteFile(times, held[0], static_cast<uint16_t>(5 * heldCount));
  heldCount = 0;
}

// Each mark also goes to the profiler's mailbox, so that a sample in a key
// wait is known as one from K on.
void Mark(uint8_t mark) {
  pit::WriteMailbox(pit::MailboxMarks, ++marksWritten);
  pit::WriteMailbox(pit::MailboxMark, mark);
  if (heldCount == HeldRecords) WriteHeld();
  pit::Record(held[heldCount++], mark, pit::Now());
}

const char TimesName[] = "TIMES.DAT";

}  // namespace

extern "C" {

[[noreturn]] void __real_DosMain();
void __real_LoadTable(const Text& path, ViewerTable& table, FileStamp& stamp);
void __real_SaveTable(const Text& path, const ViewerTable& table);
void __real_ClearScreen();
void __real_SortRecords(uint8_t*, const int16_t&, const int16_t&, const int16_t&, const int16_t&,
                        const int16_t&);
void __real_KeyboardService(Registers& registers);
[[noreturn]] void __real_EndProcess(uint8_t exitCode, const char* message);

[[noreturn]] void __wrap_DosMain() {
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(TimesName);
  CallInterrupt21(&registers);
  times = registers.ax;
  pit::WriteMailbox(pit::MailboxCodeSegment, CodeSegment());
  Mark('S');
  __real_DosMain();
}

void __wrap_LoadTable(const Text& path, ViewerTable& table, FileStamp& stamp) {
  Mark('L');
  __real_LoadTable(path, table, stamp);
  Mark('l');
}

void __wrap_SaveTable(const Text& path, const ViewerTable& table) {
  Mark('V');
  __real_SaveTable(path, table);
  Mark('v');
}

void __wrap_ClearScreen() {
  Mark('C');
  __real_ClearScreen();
}

void __wrap_SortRecords(uint8_t* first, const int16_t& count, const int16_t& descending,
                        const int16_t& size, const int16_t& offset, const int16_t& type) {
  Mark('O');
  __real_SortRecords(first, count, descending, size, offset, type);
  Mark('o');
}

// The key wait: from K to k the program waits (here: dumps its page and
// reads the script), which the figures leave out.
void __wrap_KeyboardService(Registers& registers) {
  Mark('K');
  WriteHeld();
  __real_KeyboardService(registers);
  Mark('k');
}

[[noreturn]] void __wrap_EndProcess(uint8_t exitCode, const char* message) {
  Mark('X');
  WriteHeld();
  // No file is left open at the end (DOSBox-X fails an end that leaves one);
  // the clock is the launcher's, which puts it back.
  Registers registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = times;
  CallInterrupt21(&registers);
  __real_EndProcess(exitCode, message);
}
}
