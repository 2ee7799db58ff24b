// The configuration editor: start-up, the viewer table and KDX.CFG, the main
// screen, the commands, and the console it prints through.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "editor/viewer_table.h"
#include "text.h"

// Runs the whole program; ends the process (exit code 0 after Quit, 255 after
// a console or file error) and never returns.
[[noreturn]] void StartEditor();

// Puts the editor's records (EditorState, the console) back as they are at
// program start, all zero, so that StartEditor starts afresh.
void ResetEditor();

// ------------------------------------------------ the table without the screen
//
// For a program that changes the table from a script rather than from the
// screen (the host program's --list, --set, --delete and --check): the
// editor's own table, KDX.CFG found, loaded, sorted and saved by the
// editor's own routines, entries found by the Add command's duplicate rule
// and fields filled as the field editor fills them. A file error ends the
// program as it does in the editor (exit code 255, and the message).

// Finds KDX.CFG as StartEditor does (ConfigPath). True when it is there, as
// StartEditor decides that: an ordinary file, found whatever its case.
bool FindConfig();

// FindConfig, then loads KDX.CFG when it is there (more than 500 lines end
// the program) and sorts the table as the main screen shows it. False when
// there is none: the table is empty.
bool LoadConfig();

// KDX.CFG's path in DOS form, once FindConfig or LoadConfig has run.
const Text& ConfigPath();

// The entries in the table, and the list line of entry `number` (from 1):
// the 65 characters the main screen shows for it, NULs included.
int16_t ConfigEntryCount();
TextView ConfigEntryLine(int16_t number);

// Gives the entry whose extension is `ext` the viewer `viewer`, or adds an
// entry of the two when the table has none (the Add command's duplicate
// rule decides, on `ext` as its field holds it). Each field is what a field
// editor that takes capitals leaves when the text is typed into it, blank:
// letters a to z in capitals, blanks up to its width.
// REQUIRES: `ext` of 1 to ExtWidth characters, `viewer` of at most
// ViewerWidth, all of them IsFieldCharacter.
enum class SetOutcome : uint8_t { Replaced, Added, TableFull };
SetOutcome SetConfigEntry(const Text& ext, const Text& viewer);

// Removes the entry whose extension is `ext` (taken as SetConfigEntry takes
// it), as the Delete command removes one; false when there is none.
bool DeleteConfigEntry(const Text& ext);

// Saves the table, sorted, as Quit does (SaveTable: the new file replaces
// the old one whole), when KDX.CFG is still as LoadConfig read it. False,
// with nothing written, when another program has changed it since (or made
// one where there was none).
bool SaveConfig();
