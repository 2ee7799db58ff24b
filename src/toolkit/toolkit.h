// The screen toolkit: adapter detection and direct display-memory output,
// colour attributes, frames, the scrolling pick list and the single-line
// field editor. Reaches the machine only through pc/pc.h.
//
// The toolkit is written for any text-mode tool of this kind, not for the
// editor alone, so its calls take more than the editor asks of them: frames
// of four styles on any page, fields that take any character or digits
// only, in any case, new or resumed. The editor uses a part: a double frame
// on the active page, and fields set up new, for any character, stored in
// capitals.
//
// Why the calls look as they do: every argument is a 16-bit integer or a
// Text passed by reference, one convention for every call, so that no
// caller has to know which calls take a value and which a variable. Where
// an argument carries a byte (an attribute, a frame style, a page, a start
// mode) only its low byte is read, so a start mode rides in the low byte
// of the key argument that brings the ending key back. Results come back
// in the argument variables (the pick list's key and choice, the field's
// text, length and key) or as a function's result.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "keys.h"       // KeyCode: the keys as the pick list and the field editor give them
#include "pc/ibm_pc.h"  // TextCellOffset
#include "text.h"

// ------------------------------------------------------------ video state

enum AdapterCode : int16_t {
  NotDetected = 0,
  MDA = 1,
  Hercules = 2,
  CGA = 3,
  EGAMono = 4,
  EGAColour = 5,
  VGAMono = 6,
  VGAColour = 7,
  MCGAMono = 8,
  MCGAColour = 9,
  EGAColourAlt = 10,
  VGAMonoDisplay = 11,
};

// The program's one record of the display adapter; all 0 until the first
// drawing call detects it.
struct VideoState {
  uint16_t displaySegment;  // B000h or B800h; 0 = not detected yet
  uint16_t retracePort;     // 3DAh on a CGA, else 0 (no waiting)
  int16_t adapterCode;      // AdapterCode
};

extern VideoState videoState;

// Fills videoState on its first call and returns the adapter code; later
// calls return the stored code and change nothing.
int16_t DetectVideo();

// Puts the toolkit's records (videoState, the field editor's) back as they
// are at program start: no adapter detected, no field set up.
void ResetToolkit();

// ---------------------------------------------------------- screen cells

// The one writer of display memory: the toolkit's drawing routines and the
// editor's console both store their cells through these. The cells of the
// first page are composed in a record of them and reach display memory
// only when the screen is shown (ShowScreenCells), where each cell that
// differs from what display memory holds is stored once, with its final
// value; on a CGA every access to display memory waits for a retrace
// (videoState.retracePort), elsewhere runs of cells go to display memory
// in one block operation.
struct ScreenCell {
  uint8_t character;
  uint8_t attribute;
};

// Geometry of the page one drawing call works on, the toolkit's or the
// console's.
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

// Shows the screen: stores into display memory the cells composed since it
// was last shown that differ from what it holds. Before every key wait and
// before the program ends.
void ShowScreenCells();

// Shows the screen (ShowScreenCells), then waits for a key (INT 16h AH=00h)
// and returns it: the one key wait of the toolkit and the editor.
KeyPress ShowScreenAndWaitForKey();

// ----------------------------------------------------------- attributes

// (foreground AND 15) + 16 * (background AND 7) + 128 * blink bit (bit 4 of
// the foreground).
int16_t MakeAttribute(const int16_t& foreground, const int16_t& background);

// ---------------------------------------------------------------- frames

enum FrameStyle : int16_t {
  SingleFrame = 1,
  DoubleFrame = 2,
  DoubleTopSingleSide = 3,
  SingleTopDoubleSide = 4,
};

// Attribute value that makes DrawFrame store characters only.
inline constexpr int16_t KeepAttributes = 255;

// Draws the outline of rows top..bottom, columns left..right (from 1) on
// `page` (-1: the active page). Only low bytes of style, attribute, page count.
void DrawFrame(const int16_t& top, const int16_t& left, const int16_t& bottom, const int16_t& right,
               const int16_t& style, const int16_t& attribute, const int16_t& page);

// -------------------------------------------------------------- pick list

// Shows items[0 .. count-1] in a window of `rows` rows at row, column and lets
// the user move the highlight; returns on the first key that is not a
// movement key. countKey: in the number of items, out the KeyCode. choice: in
// the item to select first (0: item 1), out the selected item's number.
void PickList(const TextView* items, const int16_t& rows, int16_t& countKey, int16_t& choice,
              const int16_t& normalAttr, const int16_t& highlightAttr, const int16_t& row,
              const int16_t& column);

// ----------------------------------------------------------- field editor

enum StartMode : uint8_t {
  ResumeAtCursor = 1,
  ResumeAtColumn = 2,
  // any other low byte of keyCode: a new field
};

// Edits `text` in place on the screen at row, column (from 1); its length is
// the field's width. Returns with the KeyCode that ended editing in keyCode,
// the characters the field shows in text, and the used length.
void EditField(Text& text, int16_t& usedLength, int16_t& keyCode, const int16_t& numericOnly,
               const int16_t& upperCase, const int16_t& doneAttribute, const int16_t& editAttribute,
               const int16_t& row, const int16_t& column);
