// The commands that change the table: Add, Edit and Delete, each with its
// dialog on rows 17 to 21 below the list's frame.

#include "editor/commands.h"
#include "editor/console.h"
#include "editor/editor_state.h"
#include "editor/table_rules.h"
#include "editor/viewer_table.h"
#include "keys.h"
#include "text.h"
#include "toolkit/toolkit.h"

namespace {

// Any low byte but 1 and 2 makes EditField set up a new field rather than
// resume the last one.
constexpr KeyCode NewFieldKey = 0;

// The dialog's rows below the list's frame; labels and messages stand at
// LabelColumn, the fields at FieldColumn.
constexpr int16_t TitleRow = 17;
constexpr int16_t ExtRow = 19;
constexpr int16_t ViewerRow = 20;
constexpr int16_t QuestionRow = 19;
constexpr int16_t MessageRow = 20;
constexpr int16_t PressKeyRow = 21;
constexpr int16_t LabelColumn = 5;
constexpr int16_t FieldColumn = 15;

const char* const DuplicateMessage = "DUPLICATE ENTRY - DELETE CURRENT ENTRY FIRST";
const char* const FullTableMessage = "TABLE FULL - 500 ENTRIES - DELETE AN ENTRY FIRST";
const char* const PressAnyKey = "Press any key to continue. . . ";

void ShowDialogTitle(const char* title) {
  MoveCursor(TitleRow, LabelColumn);
  PrintLine(title);
}

// Prints `label` on `row` and edits one field of an entry in place beside
// it, starting from what the field holds; stores back what the field shows
// when editing ends, whatever key ended it. That key is left in lastKey;
// true when it was Escape.
bool EditEntryField(const char* label, uint8_t* field, uint16_t width, int16_t row) {
  MoveCursor(row, LabelColumn);
  PrintLine(label);
  Text text;
  SetText(text, field, width);
  int16_t usedLength = 0;
  const int16_t anyCharacter = 0;
  const int16_t upperCase = 1;
  editor.lastKey = NewFieldKey;
  EditField(text, usedLength, editor.lastKey, anyCharacter, upperCase, MakeAttribute(7, 0),
            MakeAttribute(0, 7), row, FieldColumn);
  AssignField(field, width, text);
  return editor.lastKey == KeyCodeOf(keys::Escape);
}

bool EditExt(ViewerEntry& entry) {
  return EditEntryField("Ext:", entry.ext, ExtWidth, ExtRow);
}

bool EditViewer(ViewerEntry& entry) {
  return EditEntryField("Viewer:", entry.viewer, ViewerWidth, ViewerRow);
}

void BlankField(uint8_t* field, uint16_t width) {
  AssignField(field, width, field, 0);
}

void ShowMessageAndWait(const char* message) {
  MoveCursor(MessageRow, LabelColumn);
  PrintLine(message);
  MoveCursor(PressKeyRow, LabelColumn);
  PrintLine(PressAnyKey);
  WaitForKey();
}

// An entry is highlighted only when the table is not empty.
bool HighlightedIsEntry() {
  return editor.highlighted >= 1 && editor.highlighted <= editor.table.entryCount;
}

}  // namespace

void AddEntry() {
  // Set on entry, before anything else: a command was started, so Quit asks.
  editor.tableChanged = true;
  // A 501st entry would lie past the table: refused before the table changes.
  if (editor.table.entryCount >= MaxEntries) {
    ShowDialogTitle("Add:");
    ShowMessageAndWait(FullTableMessage);
    return;
  }

  ++editor.table.entryCount;
  const int16_t n = editor.table.entryCount;
  // The new entry is edited in place in the slot above the last entry, and
  // so starts from whatever that slot last held: all NUL when nothing has
  // written it yet.
  ViewerEntry& entry = Entry(n);
  if (n > editor.clearedSlots) {
    __builtin_memset(&entry, 0, sizeof entry);
    editor.clearedSlots = n;
  }

  ShowDialogTitle("Add:");
  if (EditExt(entry)) {
    editor.table.entryCount = static_cast<int16_t>(n - 1);
    return;
  }

  for (int16_t j = 1; j < n; ++j) {
    if (SameExt(Entry(j).ext, entry.ext)) {
      ShowMessageAndWait(DuplicateMessage);
      BlankField(entry.ext, ExtWidth);
      editor.table.entryCount = static_cast<int16_t>(n - 1);
      return;
    }
  }

  if (EditViewer(entry)) {
    editor.table.entryCount = static_cast<int16_t>(n - 1);
    return;
  }
  BlankField(entry.spacer, SpacerWidth);
}

void EditEntry() {
  // With no entry to edit there is nothing to start, nor to ask about later.
  if (!HighlightedIsEntry()) return;

  editor.tableChanged = true;
  ViewerEntry& entry = Entry(editor.highlighted);
  Text savedText;

  ShowDialogTitle("Edit:");
  SetText(savedText, entry.ext, ExtWidth);
  if (EditExt(entry)) {
    AssignField(entry.ext, ExtWidth, savedText);
    return;
  }

  SetText(savedText, entry.viewer, ViewerWidth);
  // Escape here keeps the extension as it was accepted above.
  if (EditViewer(entry)) AssignField(entry.viewer, ViewerWidth, savedText);
}

void DeleteEntry() {
  if (!HighlightedIsEntry()) return;

  editor.tableChanged = true;
  ShowDialogTitle("DELETE:");
  MoveCursor(QuestionRow, LabelColumn);
  if (!AskYesNo("Delete the highlighted item? ")) return;

  RemoveEntry(editor.highlighted);
}
