// The start of the program: the editor's record, where KDX.CFG lives, and
// loading it or, when there is none, the Add dialog for a first entry.

#include "editor/commands.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/table_rules.h"
#include "editor/text_file.h"
#include "editor/viewer_table.h"
#include "services/services.h"
#include "text.h"

EditorState editor;

void ResetEditor() {
  // Byte by byte: the table is too large for a temporary record.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&editor);
  for (size_t i = 0; i < sizeof editor; ++i)
    bytes[i] = 0;
  consoleState = ConsoleState{};
}

// The record's slots first: the DOS program does not clear them at start,
// so that a full table's load writes them once rather than twice.
static_assert(offsetof(EditorState, table) == 0 && offsetof(ViewerTable, entries) == 0,
              "the table's slots open the record");

void StartEditor() {
  uint8_t* record = reinterpret_cast<uint8_t*>(&editor);
  constexpr size_t SlotBytes = sizeof editor.table.entries;
  __builtin_memset(record + SlotBytes, 0, sizeof editor - SlotBytes);
  LocateConfig();

  const bool found = FileExists(editor.configPath);
  if (found) LoadTable(editor.configPath, editor.table, editor.configStamp);
  // The slots past the entries all NUL, as an Add starts from what its slot
  // holds.
  const size_t loadedBytes = static_cast<size_t>(editor.table.entryCount) * EntryWidth;
  __builtin_memset(record + loadedBytes, 0, SlotBytes - loadedBytes);
  if (!found) {
    ClearScreen();
    PrintLine(TitleLine);
    AddEntry();
  }
  RunMainScreen();
}
