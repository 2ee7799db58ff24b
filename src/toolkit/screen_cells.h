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

struct ScreenCell {
  uint8_t character;
  uint8_t attribute;
};

// Each primitive works at `position`, a byte offset within the page at
// `segment`, and leaves it just past the last byte it touched.
uint8_t ReadScreenByte(uint16_t segment, uint16_t& position);
ScreenCell ReadScreenCell(uint16_t segment, uint16_t& position);
void WriteScreenByte(uint16_t segment, uint16_t& position, uint8_t value);
void WriteScreenCell(uint16_t segment, uint16_t& position, uint8_t character, uint8_t attribute);
void WriteScreenText(uint16_t segment, uint16_t& position, const uint8_t* text, uint16_t length,
                     uint8_t attribute);
void FillScreenCells(uint16_t segment, uint16_t& position, uint16_t count, uint8_t character,
                     uint8_t attribute);

enum CopyDirection : uint8_t {
  CopyForward,   // from the given cells toward higher offsets
  CopyBackward,  // the given cells are the last of each run; toward lower offsets
};
void CopyScreenCells(uint16_t segment, uint16_t& source, uint16_t& target, uint16_t count,
                     CopyDirection direction);
