// Colour attributes and box outlines drawn straight into display memory,
// each edge's run of lines as one run of cells.
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

int16_t MakeAttribute(const int16_t& foreground, const int16_t& background) {
  // Bit 4 of the foreground is the blink bit; the background has no
  // intensity bit, so 8-15 fold onto 0-7.
  return static_cast<int16_t>((foreground & 15) + 16 * (background & 7) +
                              128 * ((foreground & 16) / 16));
}

namespace {

struct FrameCharacters {
  uint8_t horizontal, vertical;
  uint8_t topLeft, topRight, bottomLeft, bottomRight;
};

FrameCharacters PickFrameCharacters(uint8_t style) {
  switch (style) {
    case SingleFrame:
      return {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
    case DoubleFrame:
      return {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
    case DoubleTopSingleSide:
      return {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE};
    case SingleTopDoubleSide:
      return {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD};
    default:
      return {style, style, style, style, style, style};
  }
}

// Stores one frame cell and steps over it; with KeepAttributes only the
// character is stored, and the cell's colour stays as it was.
void PutFrameCell(uint16_t segment, uint16_t& position, uint8_t character, uint8_t attribute) {
  if (attribute == KeepAttributes) {
    WriteScreenByte(segment, position, character);
    ++position;
  } else {
    WriteScreenCell(segment, position, character, attribute);
  }
}

void PutFrameEdge(uint16_t segment, uint16_t position, int16_t innerWidth, uint8_t leftCorner,
                  uint8_t horizontal, uint8_t rightCorner, uint8_t attribute) {
  PutFrameCell(segment, position, leftCorner, attribute);
  if (attribute == KeepAttributes) {
    for (int16_t i = 0; i < innerWidth; ++i)
      PutFrameCell(segment, position, horizontal, attribute);
  } else {
    FillScreenCells(segment, position, static_cast<uint16_t>(innerWidth), horizontal, attribute);
  }
  PutFrameCell(segment, position, rightCorner, attribute);
}

}  // namespace

void DrawFrame(const int16_t& top, const int16_t& left, const int16_t& bottom, const int16_t& right,
               const int16_t& style, const int16_t& attribute, const int16_t& page) {
  ScreenPage screen = OpenScreenPage(page == -1 ? ActivePageRequest : LowByte(page));
  FrameCharacters frame = PickFrameCharacters(LowByte(style));
  uint8_t cellAttribute = LowByte(attribute);

  int16_t innerWidth = static_cast<int16_t>(right - left - 1);
  int16_t innerHeight = static_cast<int16_t>(bottom - top - 1);
  // Corners that would fall on one another, or outside the rectangle asked
  // for, are not drawn at all.
  if (innerWidth < 0 || innerHeight < 0) return;

  uint16_t topLeft = CellPosition(screen, LowByte(top), LowByte(left));
  uint16_t bottomLeft = CellPosition(screen, LowByte(bottom), LowByte(left));
  uint16_t rightSideShift = static_cast<uint16_t>(2 * (right - left));

  PutFrameEdge(screen.pageSegment, topLeft, innerWidth, frame.topLeft, frame.horizontal,
               frame.topRight, cellAttribute);
  uint16_t rowStart = topLeft;
  for (int16_t i = 0; i < innerHeight; ++i) {
    rowStart = static_cast<uint16_t>(rowStart + screen.rowBytes);
    uint16_t position = rowStart;
    PutFrameCell(screen.pageSegment, position, frame.vertical, cellAttribute);
    position = static_cast<uint16_t>(rowStart + rightSideShift);
    PutFrameCell(screen.pageSegment, position, frame.vertical, cellAttribute);
  }
  PutFrameEdge(screen.pageSegment, bottomLeft, innerWidth, frame.bottomLeft, frame.horizontal,
               frame.bottomRight, cellAttribute);
}
