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
  Text configPath;
  TextView listLines[MaxEntries];
  int16_t visibleRows;
  KeyCode lastKey;
  int16_t highlighted;
  bool tableChanged;
  // KDX.CFG as it was read (all zero: there was none), so that a change
  // another program makes meanwhile is not saved over unasked.
  FileStamp configStamp;
};

// The one instance, all zero (every slot all NUL) at program start.
extern EditorState editor;

// Slot `number` of the table, counted from 1.
inline ViewerEntry& Entry(int16_t number) {
  return editor.table.entries[number - 1];
}
