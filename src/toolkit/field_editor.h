// The field editor's own record: the geometry and modes of the last field
// that EditField set up, kept from one call to the next so that a call can
// resume that field. Private to the toolkit.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Columns and rows count from 0 here. All fields are 0 at program start;
// width 0 means that no field has been set up yet.
struct FieldEditorState {
  uint8_t fieldAttribute;  // paints the text at set-up, Clear and Restore
  bool foldCase;           // a to z become A to Z
  uint8_t startColumn;     // column of the first cell
  uint8_t endColumn;       // column of the last cell: startColumn + width - 1, mod 256
  bool insertMode;         // insert, else overwrite
  uint16_t firstCell;      // byte offset of the first cell within the page
  uint16_t lastCell;       // firstCell + 2 * (width - 1)
  uint16_t width;          // cells of the field
  uint8_t rowBytes;        // the page of the call that set the field up
  uint8_t page;
  uint16_t pageSegment;
  uint8_t exitColumn;          // cursor when editing last ended; its row is
  uint8_t exitRow;             // also the field's row
  uint16_t callerCursorShape;  // start line (high byte), end line (low byte)
};

extern FieldEditorState fieldEditorState;
