// The main loop: each pass sorts the table (when a command may have changed
// it since a sort found it in order), draws the whole main screen
// afresh, lets the pick list run and carries out the command of the key
// that ended it.

#include "editor/commands.h"
#include "editor/console.h"
#include "editor/editor_state.h"
#include "editor/table_rules.h"
#include "editor/viewer_table.h"
#include "keys.h"
#include "services/services.h"
#include "text.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int16_t ListRow = 5;
constexpr int16_t ListColumn = 5;

const char* const ColumnHeading = "Ext   Viewer";
const char* const KeyLine = "ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit";

void DrawListFrame() {
  // The frame stands one row above and below the list window, and two
  // columns left and right of the list lines.
  const int16_t top = ListRow - 1;
  const int16_t left = ListColumn - 2;
  const int16_t bottom = static_cast<int16_t>(editor.visibleRows + ListRow + 1);
  const int16_t right = EntryWidth + ListColumn + 1;
  const int16_t style = DoubleFrame;
  const int16_t activePage = -1;
  DrawFrame(top, left, bottom, right, style, MakeAttribute(7, 0), activePage);
}

// Add, Delete and Edit: the commands that may change the table.
bool ChangesTable(KeyCode key) {
  return key == KeyCodeOf(keys::Insert) || key == KeyCodeOf(keys::Delete) ||
         key == KeyCodeOf(keys::F3);
}

void RunCommand(KeyCode key) {
  if (key == KeyCodeOf(keys::Insert)) {
    AddEntry();
  } else if (key == KeyCodeOf(keys::Delete)) {
    DeleteEntry();
  } else if (key == KeyCodeOf(keys::F3)) {
    EditEntry();
  } else if (key == KeyCodeOf(keys::F1)) {
    ShowHelp();
  } else if (key == KeyCodeOf(keys::Escape)) {
    QuitEditor();
  }
}

}  // namespace

void RunMainScreen() {
  // Each list line is a view of its slot of the table, the same whatever
  // the slot holds: made once for every slot.
  for (int16_t number = 1; number <= MaxEntries; ++number)
    editor.listLines[number - 1] = FormatEntryLine(editor.table, number);
  // The table has not changed since a sort found it in order, which a
  // sort of it would leave as it is.
  bool inOrder = false;
  for (;;) {
    // The table is sorted before the screen is cleared, so that the screen
    // stands blank only while it is drawn.
    if (!inOrder) {
      SortTable();
      inOrder = LastSortFoundKeysInOrder();
    }
    editor.visibleRows =
        editor.table.entryCount < MaxVisibleRows ? editor.table.entryCount : MaxVisibleRows;

    SetColour(7, 0);
    ClearScreen();
    PrintLine(TitleLine);

    MoveCursor(3, 5);
    PrintLine(ColumnHeading);
    // No line end after the key line: one on row 24 would scroll the screen.
    MoveCursor(24, 1);
    PrintText(KeyLine);

    DrawListFrame();
    const int16_t normalAttribute = MakeAttribute(7, 0);
    const int16_t highlightAttribute = MakeAttribute(0, 7);
    // The pick list takes the count of its lines in the key's place and
    // gives back there the key that ended it.
    editor.lastKey = editor.table.entryCount;
    editor.highlighted = 0;
    PickList(editor.listLines, editor.visibleRows, editor.lastKey, editor.highlighted,
             normalAttribute, highlightAttribute, ListRow, ListColumn);

    if (ChangesTable(editor.lastKey)) inOrder = false;
    RunCommand(editor.lastKey);
  }
}
