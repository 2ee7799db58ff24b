// The help page and Quit, the program's only normal end.

#include "editor/commands.h"
#include "editor/console.h"
#include "editor/editor_state.h"
#include "editor/text_file.h"
#include "editor/viewer_table.h"
#include "pc/pc.h"
#include "text.h"
#include "toolkit/toolkit.h"

namespace {

// The page below the title line; an empty string is a line end alone.
const char* const HelpLines[] = {
    "",
    "KDXCFG is used to configure the Norvo Keydex Viewer.  KDX serves as a",
    "selective interface between files and viewers (or other utilities).",
    "To configure the program, specify an extension and a viewer/utility.",
    "The viewer name can be explicit, such as C:\\UTILS\\LIST.COM,",
    "or implied, such as just LIST.COM.  An explicity named viewer",
    "will run faster because DOS will not need to search the PATH to",
    "execute the program.",
    "",
    "Use ESC to quit KDXCFG",
    "    INS to add a new entry",
    "    DEL to delete the highlighted entry",
    "    F1  for help (this screen).",
    "    F3  to edit the highlighted entry",
    "",
    "To specify additional commands for a viewer, consider this example:",
    "    myviewer ~ /NOF /NH",
    "The tilde (~) will be where KDX puts the file name when it calls the",
    "viewer to run.",
    "",
    "Specify one entry with an extension of # to be the default",
    "viewer when an unknown extension is used.",
    "",
};

// KDX.CFG is saved over a version that another program wrote since it was
// read only when the user says so a second time.
bool MaySaveOverConfig() {
  if (StampStillMatches(editor.configPath, editor.configStamp)) return true;
  MoveCursor(19, 5);
  return AskYesNo("KDX.CFG was changed by another program. Save over it? ");
}

}  // namespace

void ShowHelp() {
  ClearScreen();
  // The line end after the last line falls on row 24 and scrolls the page
  // up one row, title and all; the page is shown that way.
  PrintLine(TitleLine);
  for (const char* line : HelpLines)
    PrintLine(line);
  WaitForKey();
}

void QuitEditor() {
  // Below the list's frame, over the main screen that is still shown.
  MoveCursor(18, 5);
  if (editor.tableChanged && AskYesNo("Save Changes?  ") && MaySaveOverConfig()) {
    SaveTable(editor.configPath, editor.table);
  }
  ClearScreen();
  ShowScreenCells();
  EndProcess(0, nullptr);
}
