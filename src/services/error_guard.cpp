#include "services/error_guard.h"

#include "pc/ibm_pc.h"

ErrorGuard errorGuard;

namespace {

constexpr uint8_t AnswerIgnore = 0;

void SetCriticalErrorVector(FarAddress handler) {
  Registers registers = {};
  registers.ax = MakeWord(DosSetVector, CriticalErrorInterrupt);
  registers.ds = handler.segment;
  registers.dx = handler.offset;
  Interrupt(DosInterrupt, registers);
}

}  // namespace

void InstallErrorGuard(RecoveryPoint recoveryPoint) {
  errorGuard.recoveryPoint = recoveryPoint;
  Registers registers = {};
  registers.ax = MakeWord(DosGetVector, CriticalErrorInterrupt);
  Interrupt(DosInterrupt, registers);
  errorGuard.savedHandler = FarAddress{registers.es, registers.bx};
  SetCriticalErrorVector(CriticalErrorVector(CriticalErrorHandler));
  errorGuard.criticalErrorSeen = 0;
}

RecoveryPoint GuardedDosCall(Registers& registers) {
  Registers results = registers;
  Interrupt(DosInterrupt, results);
  if (errorGuard.criticalErrorSeen == 0) {
    registers = results;
    return ContinueAfterCall;
  }
  // Whatever DOS made of the Ignore, nothing of this call is used.
  errorGuard.criticalErrorSeen = 0;
  return errorGuard.recoveryPoint;
}

uint8_t CriticalErrorHandler(Registers&) {
  errorGuard.criticalErrorSeen = 1;
  return AnswerIgnore;
}

void RemoveErrorGuard() {
  SetCriticalErrorVector(errorGuard.savedHandler);
}
