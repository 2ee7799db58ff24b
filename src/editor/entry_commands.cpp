// The commands that change the table: Add, Edit and Delete, each with its
// dialog on rows 17 to 21 below the list's frame, and the yes-or-no
// question that Delete and Quit ask.

#include "editor/commands.h"
#include "editor/console.h"
#include "editor/editor_state.h"
#include "pc/ibm_pc.h"
#include "text.h"
#include "toolkit/toolkit.h"

namespace {

constexpr KeyCode EscapeKey = CharEscape;
// Any low byte but 1 and 2 makes EditField set up a new field rather than
// resume the last one.
constexpr KeyCode NewFieldKey = 0;

constexpr int16_t ExtRow = 19;
constexpr int16_t ViewerRow = 20;
constexpr int16_t FieldColumn = 15;

const char* const DuplicateMessage = "DUPLICATE ENTRY - DELETE CURRENT ENTRY FIRST";
const char* const FullTableMessage = "TABLE FULL - 500 ENTRIES - DELETE AN ENTRY FIRST";
const char* const PressAnyKey = "Press any key to continue. . . ";

// Edits one field of an entry in place on the screen, starting from what
// the field holds, and stores back what the field shows when editing ends,
// whatever key ended it; that key is left in lastKey.
void EditEntryField(uint8_t* field, uint16_t width, int16_t row) {
  Text text;
  SetText(text, field, width);
  int16_t usedLength = 0;
  const int16_t anyCharacter = 0;
  const int16_t upperCase = 1;
  editor.lastKey = NewFieldKey;
  EditField(text, usedLength, editor.lastKey, anyCharacter, upperCase, MakeAttribute(7, 0),
            MakeAttribute(0, 7), row, FieldColumn);
  AssignField(field, width, text);
}

void BlankField(uint8_t* field, uint16_t width) {
  AssignField(field, width, field, 0);
}

void EditExt(ViewerEntry& entry) {
  EditEntryField(entry.ext, ExtWidth, ExtRow);
}

void EditViewer(ViewerEntry& entry) {
  EditEntryField(entry.viewer, ViewerWidth, ViewerRow);
}

// Byte for byte: case counts, and a NUL differs from a blank.
bool SameExt(const ViewerEntry& first, const ViewerEntry& second) {
  for (uint16_t i = 0; i < ExtWidth; ++i) {
    if (first.ext[i] != second.ext[i]) return false;
  }
  return true;
}

void ShowMessageAndWait(const char* message) {
  MoveCursor(20, 5);
  PrintLine(message);
  MoveCursor(21, 5);
  PrintLine(PressAnyKey);
  WaitForKey();
}

// An entry is highlighted only when the table is not empty.
bool HighlightedIsEntry() {
  return editor.highlighted >= 1 && editor.highlighted <= editor.table.entryCount;
}

}  // namespace

void AddEntry() {
  // A 501st entry would lie past the table: refused before anything
  // changes, so the table and the save question stay as they were.
  if (editor.table.entryCount >= MaxEntries) {
    MoveCursor(17, 5);
    PrintLine("Add:");
    ShowMessageAndWait(FullTableMessage);
    return;
  }

  editor.tableChanged = true;
  ++editor.table.entryCount;
  const int16_t n = editor.table.entryCount;
  // The new entry is edited in place in the slot above the last entry, and
  // so starts from whatever that slot last held.
  ViewerEntry& entry = Entry(n);

  MoveCursor(17, 5);
  PrintLine("Add:");
  MoveCursor(19, 5);
  PrintLine("Ext:");
  EditExt(entry);
  if (editor.lastKey == EscapeKey) {
    editor.table.entryCount = static_cast<int16_t>(n - 1);
    return;
  }

  for (int16_t j = 1; j < n; ++j) {
    if (SameExt(Entry(j), entry)) {
      ShowMessageAndWait(DuplicateMessage);
      BlankField(entry.ext, ExtWidth);
      editor.table.entryCount = static_cast<int16_t>(n - 1);
      return;
    }
  }

  MoveCursor(20, 5);
  PrintLine("Viewer:");
  EditViewer(entry);
  if (editor.lastKey == EscapeKey) {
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

  MoveCursor(17, 5);
  PrintLine("Edit:");
  MoveCursor(19, 5);
  PrintLine("Ext:");
  SetText(savedText, entry.ext, ExtWidth);
  EditExt(entry);
  if (editor.lastKey == EscapeKey) {
    AssignField(entry.ext, ExtWidth, savedText);
    return;
  }

  MoveCursor(20, 5);
  PrintLine("Viewer:");
  SetText(savedText, entry.viewer, ViewerWidth);
  EditViewer(entry);
  // Escape here keeps the extension as it was accepted above.
  if (editor.lastKey == EscapeKey) AssignField(entry.viewer, ViewerWidth, savedText);
}

void DeleteEntry() {
  if (!HighlightedIsEntry()) return;

  editor.tableChanged = true;
  MoveCursor(17, 5);
  PrintLine("DELETE:");
  MoveCursor(19, 5);
  if (!AskYesNo("Delete the highlighted item? ")) return;

  // The entries after the deleted one move up one place; the slot freed at
  // the end keeps its contents, which the next Add starts from.
  int16_t k = 0;
  for (int16_t i = 1; i <= editor.table.entryCount; ++i) {
    if (i == editor.highlighted) continue;
    ++k;
    if (k != i) Entry(k) = Entry(i);
  }
  editor.table.entryCount = k;
}

bool AskYesNo(const char* prompt) {
  Text answer;
  AskLine(prompt, answer);
  // A Y anywhere, once the answer is in capitals, is a yes. The only
  // characters whose capital is Y are Y itself, y, and the y with
  // diaeresis of code page 437.
  const uint8_t yWithDiaeresis = 0x98;
  for (uint16_t i = 0; i < answer.length; ++i) {
    uint8_t character = answer.chars[i];
    if (character == 'Y' || character == 'y' || character == yWithDiaeresis) return true;
  }
  return false;
}
