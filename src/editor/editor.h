// The configuration editor: start-up, the viewer table and KDX.CFG, the main
// screen, the commands, and the console it prints through.
#pragma once

// Runs the whole program; ends the process (exit code 0 after Quit, 255 after
// a console or file error) and never returns.
[[noreturn]] void StartEditor();

// Puts the editor's records (EditorState, the console) back as they are at
// program start, all zero, so that StartEditor starts afresh.
void ResetEditor();
