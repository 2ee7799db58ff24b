// The host program: a virtual PC with a VGA colour display, shown in this
// terminal and typed at through it, running the configuration editor.
// Command-line arguments are ignored: the program takes none.
#include <cstdio>
#include <exception>
#include <string>

#include "editor/editor.h"
#include "pc/host/terminal/terminal.h"
#include "pc/host/virtual_pc.h"

extern char** environ;

int main() {
  host::MachineSetup setup;
  setup.adapter = host::Adapter::VGAColour;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    setup.environment.push_back(*variable);
  }
  try {
    host::ResetMachine(setup);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "kdxcfg: cannot set up the machine: %s\n", fault.what());
    return 255;
  }

  std::string error;
  if (!host::terminal::OpenTerminal(error)) {
    std::fprintf(stderr, "kdxcfg: %s\n", error.c_str());
    return 255;
  }
  host::SetKeySource(&host::terminal::TerminalKeys());
  host::SetProcessEndHandler(host::terminal::EndOnTerminal);
  try {
    StartEditor();
  } catch (const std::exception& fault) {
    host::terminal::EndOnTerminal(255, std::string("kdxcfg: internal error: ") + fault.what());
  }
}
