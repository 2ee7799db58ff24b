// What the parts of the DOS platform share: the service calls of start.S,
// the program's segments, and the keyboard service, which the program and
// its test build each provide in their own way. For the DOS platform's own
// files and for the DOS builds that test or time it (tests/dos/,
// bench/dos/); nothing in the core includes it.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// Issue INT 10h, 16h and 21h with a whole register record (start.S).
extern "C" __attribute__((regparm(1))) void CallInterrupt10(Registers* registers);
extern "C" __attribute__((regparm(1))) void CallInterrupt16(Registers* registers);
extern "C" __attribute__((regparm(1))) void CallInterrupt21(Registers* registers);

// The segment that holds the program's data, table and stack (DS = ES = SS).
uint16_t OwnSegment();

// The segment of the program's code (CS), where its INT 24h entries lie.
uint16_t CodeSegment();

// The segment of the program's PSP, with the command tail at 80h.
uint16_t PrefixSegment();

// The near address of an object of the program, as DOS takes it in DX or DI
// together with OwnSegment().
inline uint16_t NearOffset(const void* object) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// INT 16h as the program sees it: the BIOS in the program, a key script in
// the test build. C linkage: the DOS benchmark's builds wrap it by name.
extern "C" void KeyboardService(Registers& registers);
