// The start of the program: the editor's record, where KDX.CFG lives, and
// loading it or, when there is none, the Add dialog for a first entry.

#include "editor/commands.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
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

namespace {

constexpr char ConfigName[] = "KDX.CFG";
constexpr uint16_t ConfigNameLength = sizeof ConfigName - 1;

// KDX.CFG lies beside the program file, whatever the current directory.
// Without a program path (DOS before 3.0) drive and directory are empty,
// and the current directory is used. A routine of its own, so that its
// work strings do not hold stack for the rest of the run.
void LocateConfig() {
  Text path;
  Text drive;
  Text directory;
  Text baseName;
  Text extension;
  ProgramPath(path);
  SplitPath(path, drive, directory, baseName, extension);
  // No DOS path is this long, but the platform may give one. Refused
  // rather than cut, which would name another file, or taken as missing,
  // which would let a save replace the real KDX.CFG with a new table.
  if (drive.length + directory.length + ConfigNameLength > MaxLookupPathLength)
    FailWithMessage("The program's directory has too long a path for KDX.CFG");
  editor.configPath = drive;
  AppendText(editor.configPath, directory);
  AppendText(editor.configPath, ConfigName);
}

}  // namespace

void StartEditor() {
  LocateConfig();

  if (FileExists(editor.configPath)) {
    LoadTable(editor.configPath);
  } else {
    ClearScreen();
    PrintLine(TitleLine);
    AddEntry();
  }
  RunMainScreen();
}
