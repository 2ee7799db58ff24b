// The toolkit's own layer under its drawing routines: the page one drawing
// call works on, and the primitives that read and write display memory one
// byte, one cell or one run of cells at a time, each access inside a retrace
// when videoState.retracePort is set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/ibm_pc.h"
#include "toolkit/toolkit.h"

// Geometry of the page one drawing call works on.
struct ScreenPage {
  uint8_t page;          // display page drawn into
  uint16_t pageSegment;  // displaySegment + page * (page size / 16)
  uint8_t rowBytes;      // 2 * the column count of the current text mode
};

inline constexpr int16_t ActivePageRequest = -1;

// The opening step of every drawing call: detects the adapter while
// displaySegment is 0, reads the page size (0040:004Ch) and the video state
// (INT 10h AH=0Fh). `requestedPage` is a page number (low byte), or
// ActivePageRequest for the active page.
ScreenPage OpenScreenPage(int16_t requestedPage);

// Byte offset of the cell at row, column (from 1) within a page.
inline uint16_t CellPosition(const ScreenPage& page, uint8_t row, uint8_t column) {
  return TextCellOffset(page.rowBytes / 2, static_cast<uint16_t>(row - 1),
                        static_cast<uint16_t>(column - 1));
}

// The primitives themselves (ReadScreenByte ... CopyScreenCells) are in
// toolkit.h, for the editor's console too.

// Forgets what the primitives know of display memory's cells (on a CGA,
// which hold a blank), as at program start.
void ForgetScreenCells();
