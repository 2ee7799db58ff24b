// The editor's record of the run, with the viewer table inside it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "editor/viewer_table.h"
#include "pc/pc.h"
#include "text.h"
#include "toolkit/toolkit.h"

inline constexpr int16_t MaxVisibleRows = 10;

// Row 1 of the main, help and start-up screens: the maker's name, the
// program's name, seven blanks, the maker's notice.
inline constexpr char TitleLine[] =
    "Norvo Keydex Viewer (KDX) Configuration Utility v1.0"
    "       "
    "(C) 2026 Norvo";

struct EditorState {
  ViewerTable table;
  Text configPath;  // KDX.CFG beside the program file, as DOS names it
  // The main list's lines: views of the table's records, in table order.
  TextView listLines[MaxEntries];
  // Rows of the main list's window: the entry count, at most MaxVisibleRows.
  int16_t visibleRows;
  // In and out at once, as the toolkit's calls take it: going into PickList
  // the number of list lines, coming out the KeyCode that ended the list;
  // going into EditField its start mode, coming out the key that ended the
  // field.
  KeyCode lastKey;
  // The entry the pick list left highlighted, from 1 (0: none, the table
  // is empty); what Edit and Delete work on.
  int16_t highlighted;
  // Set once Add, Edit or Delete has started, even if it was cancelled:
  // Quit then asks whether to save.
  bool tableChanged;
  // KDX.CFG as it was read (all zero: there was none), so that a change
  // another program makes meanwhile is not saved over unasked.
  FileStamp configStamp;
  // Slots 1 to this one hold what the load or an Add wrote there, or are
  // cleared; the DOS program leaves those above as memory held them, and an
  // Add clears such a slot before it takes it (none is read before).
  int16_t clearedSlots;
};

// The one instance, all zero (every slot all NUL, as an Add finds it) once
// StartEditor has begun: the DOS program leaves the clearing of it to
// StartEditor, which does not clear the table's slots.
extern EditorState editor;

// Slot `number` of the table, counted from 1.
inline ViewerEntry& Entry(int16_t number) {
  return editor.table.entries[number - 1];
}
