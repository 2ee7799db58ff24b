// The toolkit's own part of its layer under the drawing routines; the page
// one drawing call works on and the primitives that read and write display
// memory (each access inside a retrace when videoState.retracePort is set)
// are in toolkit.h, for the editor's console too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/ibm_pc.h"
#include "toolkit/toolkit.h"

// Forgets what the primitives know of display memory's cells (on a CGA,
// which hold a blank), as at program start.
void ForgetScreenCells();
