// The editor's record of the run, and the viewer table inside it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "text.h"
#include "toolkit/toolkit.h"

inline constexpr int16_t MaxEntries = 500;
inline constexpr int16_t MaxVisibleRows = 10;
inline constexpr uint16_t ExtWidth = 3;
inline constexpr uint16_t SpacerWidth = 2;
inline constexpr uint16_t ViewerWidth = 60;

// One line of KDX.CFG: extension, two blanks, viewer command line. The record
// is exactly its list line, so the main list shows views of the records.
struct ViewerEntry {
  uint8_t ext[ExtWidth];
  uint8_t spacer[SpacerWidth];
  uint8_t viewer[ViewerWidth];
};
static_assert(sizeof(ViewerEntry) == 65, "a record is one 65-character list line");

struct ViewerTable {
  ViewerEntry entries[MaxEntries];  // slots 1 to 500 are entries[0] to entries[499]
  int16_t entryCount;
};

struct EditorState {
  ViewerTable table;
  int16_t entryWidth;
  Text configPath;
  Text titleLine;
  TextView listLines[MaxEntries];
  int16_t visibleRows;
  KeyCode lastKey;
  int16_t highlighted;
  bool tableChanged;
};

// The one instance, all zero (every slot all NUL) at program start.
extern EditorState editor;

// Slot `number` of the table, counted from 1.
inline ViewerEntry& Entry(int16_t number) {
  return editor.table.entries[number - 1];
}
