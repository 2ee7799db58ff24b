// The options of the host program, read before the virtual PC starts: they
// shape the machine around the program, which itself takes none.
#pragma once

#include <string>
#include <vector>

#include "pc/host/virtual_pc.h"

namespace host {

struct HostOptions {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  Adapter adapter = Adapter::VGAColour;
  // Where the program file is presented as standing, fully resolved; empty:
  // its own directory.
  std::string directory;
  // Refuse: what is wrong, one line without the program's name.
  std::string error;
  // A command without the screen (Run only): the table listed, an entry
  // set or deleted, or the file checked, from a script.
  enum class Command { None, List, Set, Delete, Check };
  Command command = Command::None;
  // The command's EXT and VIEWER as given (the locale's characters).
  std::vector<std::string> operands;
  // The closing line (the file saved, or that nothing was) after a command.
  bool verbose = false;
};

// Reads `argv` in the GNU form: -h, --help, --version, --adapter=NAME or
// --adapter NAME, --dir=DIR or --dir DIR, or DIR alone (one argument that
// is no option, or anything after "--"); a long option may be shortened
// while it stays unambiguous. A second DIR is refused. DIR must be an
// existing directory. A command is one of --list, --check (no operand),
// --set (EXT and VIEWER) or --delete (EXT), with --verbose if wanted; its
// operands follow the options, and DIR may follow them. Options end at the
// first argument that is none.
HostOptions ParseHostOptions(int argc, char** argv);

// The name --adapter takes for `adapter` ("vga", "ega-mono", ...).
const char* AdapterOptionName(Adapter adapter);

// The usage text of --help, ending in a newline; under 25 lines.
std::string UsageText();

// The program's name and version, one line with its newline.
std::string VersionText();

}  // namespace host
