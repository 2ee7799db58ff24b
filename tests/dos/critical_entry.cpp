// CRITERR.EXE: the critical-error guard's INT 24h entry on the real machine.
// It installs the guard, then enters INT 24h itself the way DOS does, with
// known values in every register, and writes to CRITERR.TXT what came back:
// the answer in AL, every other register, and whether the guard noted the
// error. DOSBox's drives never raise a critical error, so this is how the
// entry is reached there.
#include <stdint.h>

#include "dos_report.h"
#include "pc/pc.h"
#include "services/error_guard.h"

namespace {

const char OutputName[] = "CRITERR.TXT";

struct Returned {
  uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
};

Returned returned;
Output output;

// AH: a write error on a disk, AL: drive C:, DI: drive not ready, BP:SI a
// device header; DS and ES hold DOS's own segments.
void EnterCriticalError() {
  uint32_t ax = 0x0102, bx = 0x4444, cx = 0x5555, dx = 0x6666, si = 0x7777, di = 0x0002;
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw $0x1111, %%bp\n\t"
      "movw %%bp, %%es\n\t"
      "movw $0x2222, %%bp\n\t"
      "movw %%bp, %%ds\n\t"
      "movw $0x3333, %%bp\n\t"
      "int $0x24\n\t"
      "pushw %%bp\n\t"
      "pushw %%ds\n\t"
      "pushw %%ss\n\t"
      "popw %%ds\n\t"
      "movl %[returned], %%ebp\n\t"
      "movw %%ax, 0(%%ebp)\n\t"
      "movw %%bx, 2(%%ebp)\n\t"
      "movw %%cx, 4(%%ebp)\n\t"
      "movw %%dx, 6(%%ebp)\n\t"
      "movw %%si, 8(%%ebp)\n\t"
      "movw %%di, 10(%%ebp)\n\t"
      "popw %%ax\n\t"
      "movw %%ax, 14(%%ebp)\n\t"
      "popw %%ax\n\t"
      "movw %%ax, 12(%%ebp)\n\t"
      "movw %%es, 16(%%ebp)\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp\n\t"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di)
      : [returned] "i"(&returned)
      : "memory", "cc");
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  InstallErrorGuard();
  EnterCriticalError();
  bool seen = errorGuard.criticalErrorSeen;
  RemoveErrorGuard();

  Line(output, "ax", returned.ax, true);
  Line(output, "bx", returned.bx, true);
  Line(output, "cx", returned.cx, true);
  Line(output, "dx", returned.dx, true);
  Line(output, "si", returned.si, true);
  Line(output, "di", returned.di, true);
  Line(output, "bp", returned.bp, true);
  Line(output, "ds", returned.ds, true);
  Line(output, "es", returned.es, true);
  Line(output, "seen", seen ? 1 : 0, false);
  EndProcess(WriteReport(output, OutputName) ? 0 : 1, nullptr);
}
