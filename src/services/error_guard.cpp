// The critical-error guard: the INT 24h vector it keeps, its install and
// removal through INT 21h functions 35h and 25h, the guarded INT 21h call,
// and the handler that answers Ignore and notes that it ran.
#include "services/error_guard.h"

#include "pc/ibm_pc.h"

ErrorGuard errorGuard;

namespace {

void SetCriticalErrorVector(FarAddress handler) {
  Registers registers = {};
  registers.ax = MakeWord(DosSetVector, CriticalErrorInterrupt);
  registers.ds = handler.segment;
  registers.dx = handler.offset;
  Interrupt(DosInterrupt, registers);
}

}  // namespace

void InstallErrorGuard() {
  Registers registers = {};
  registers.ax = MakeWord(DosGetVector, CriticalErrorInterrupt);
  Interrupt(DosInterrupt, registers);
  errorGuard.savedHandler = FarAddress{registers.es, registers.bx};
  SetCriticalErrorVector(CriticalErrorVector(CriticalErrorHandler));
  errorGuard.criticalErrorSeen = false;
}

bool GuardedDosCall(Registers& registers) {
  Registers results = registers;
  Interrupt(DosInterrupt, results);
  if (!errorGuard.criticalErrorSeen) {
    registers = results;
    return false;
  }
  // Whatever DOS made of the Ignore, nothing of this call is used.
  errorGuard.criticalErrorSeen = false;
  return true;
}

uint8_t CriticalErrorHandler(Registers&) {
  errorGuard.criticalErrorSeen = true;
  return CriticalIgnore;
}

void RemoveErrorGuard() {
  SetCriticalErrorVector(errorGuard.savedHandler);
}
