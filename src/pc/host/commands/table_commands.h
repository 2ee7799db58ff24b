// The commands without the screen: --list, --set, --delete and --check,
// for scripts. They run on the virtual PC that the editor runs on, through
// the editor's own routines (editor/editor.h), and never open the terminal.
#pragma once

#include "pc/host/host_options.h"

namespace host::commands {

// Runs `options.command` on the machine ResetMachine has set up, and gives
// the exit code: 0 done (a save prints nothing), 1 --delete found no such
// entry or --check reported something, 2 an operand or the table refused
// the change (nothing written), 255 the save was refused because another
// program changed KDX.CFG meanwhile, or standard output could not be
// written. A file error ends the process itself, as in the editor, through
// the process end handler.
int RunCommand(const HostOptions& options);

}  // namespace host::commands
