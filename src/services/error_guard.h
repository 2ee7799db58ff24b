// The critical-error guard: for the span of one service, INT 24h points at a
// handler of the services' own that answers Ignore and notes that it ran, so
// that a drive that is not ready asks the user nothing. A guarded call that
// met a critical error is abandoned: GuardedDosCall says so, and the service
// goes on at its recovery step at once, so no non-local jump is needed.
// Guards do not nest.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

struct ErrorGuard {
  FarAddress savedHandler;  // the INT 24h vector before the guard
  bool criticalErrorSeen;   // the guard's handler has run
};

extern ErrorGuard errorGuard;

// Keeps the INT 24h vector in force and points INT 24h at
// CriticalErrorHandler.
void InstallErrorGuard();

// Issues INT 21h with `registers`. Without a critical error: stores DOS's
// results in `registers`, carry flag included, and answers false. After
// one: leaves `registers` as they were passed and answers true, the call
// abandoned.
bool GuardedDosCall(Registers& registers);

// Entered by DOS on a critical error while the guard is installed: notes it
// and answers Ignore (0), leaving the registers as DOS passed them.
uint8_t CriticalErrorHandler(Registers& registers);

// Points INT 24h back at the handler kept by InstallErrorGuard.
void RemoveErrorGuard();
