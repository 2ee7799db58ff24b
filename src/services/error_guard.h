// The critical-error guard: for the span of one service, INT 24h points at a
// handler of the services' own that answers Ignore and notes that it ran, so
// that a drive that is not ready asks the user nothing. A guarded call that
// met a critical error is abandoned; the service continues at its recovery
// point. Guards do not nest.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// Where a guarded service goes on. GuardedDosCall answers ContinueAfterCall
// when DOS's results stand, and the recovery point stored by
// InstallErrorGuard when the call was abandoned; the service branches on the
// answer at once, so no non-local jump is needed.
enum RecoveryPoint : uint8_t {
  ContinueAfterCall = 0,
  DirectoryUnknown,  // CurrentDirectory: the result is the empty string
};

struct ErrorGuard {
  RecoveryPoint recoveryPoint;
  FarAddress savedHandler;    // the INT 24h vector before the guard
  uint8_t criticalErrorSeen;  // 1 once the guard's handler has run
};

extern ErrorGuard errorGuard;

// Keeps the INT 24h vector in force and points INT 24h at
// CriticalErrorHandler.
void InstallErrorGuard(RecoveryPoint recoveryPoint);

// Issues INT 21h with `registers`. Without a critical error: stores DOS's
// results in `registers`, carry flag included, and answers
// ContinueAfterCall. After one: leaves `registers` as they were passed and
// answers the recovery point.
RecoveryPoint GuardedDosCall(Registers& registers);

// Entered by DOS on a critical error while the guard is installed: notes it
// and answers Ignore (0), leaving the registers as DOS passed them.
uint8_t CriticalErrorHandler(Registers& registers);

// Points INT 24h back at the handler kept by InstallErrorGuard.
void RemoveErrorGuard();
