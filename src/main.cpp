// The host program: a virtual PC with a VGA colour display, shown in this
// terminal and typed at through it, running the configuration editor.
// Command-line arguments are ignored: the program takes none.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "editor/editor.h"
#include "pc/host/terminal/terminal.h"
#include "pc/host/virtual_pc.h"

extern char** environ;

namespace {

// DOS paths use the backslash to part names, so a program whose host path
// holds one would take another directory for its own, and read and write
// the KDX.CFG there.
bool OwnPathHoldsBackslash() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  return length > 0 && std::memchr(path, '\\', static_cast<size_t>(length)) != nullptr;
}

}  // namespace

int main() {
  if (OwnPathHoldsBackslash()) {
    std::fputs("kdxcfg: cannot run from a path that holds a backslash; move it elsewhere\n",
               stderr);
    return 255;
  }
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
