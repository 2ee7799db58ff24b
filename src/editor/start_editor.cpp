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
  editor.clearedSlots = MaxEntries;
  consoleState = ConsoleState{};
}

// The record's slots first: the DOS program does not clear them at start,
// so that a load writes them once rather than twice, and an Add clears a
// slot that nothing wrote before it takes it.
static_assert(offsetof(EditorState, table) == 0 && offsetof(ViewerTable, entries) == 0,
              "the table's slots open the record");

void StartEditor() {
  uint8_t* record = reinterpret_cast<uint8_t*>(&editor);
  constexpr size_t SlotBytes = sizeof editor.table.entries;
  __builtin_memset(record + SlotBytes, 0, sizeof editor - SlotBytes);
  LocateConfig();

  if (FileExists(editor.configPath)) {
    LoadTable(editor.configPath, editor.table, editor.configStamp);
    editor.clearedSlots = editor.table.entryCount;
  } else {
    ClearScreen();
    PrintLine(TitleLine);
    AddEntry();
  }
  RunMainScreen();
}
