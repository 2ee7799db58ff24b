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

void StartEditor() {
  LocateConfig();

  if (FileExists(editor.configPath)) {
    LoadTable(editor.configPath, editor.table, editor.configStamp);
  } else {
    ClearScreen();
    PrintLine(TitleLine);
    AddEntry();
  }
  RunMainScreen();
}
