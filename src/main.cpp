// The host program: reads its own options, builds a virtual PC with the
// chosen display adapter (VGA colour unless told otherwise), shows it in
// this terminal, is typed at through it, and runs the configuration editor.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "editor/editor.h"
#include "pc/host/host_options.h"
#include "pc/host/terminal/terminal.h"
#include "pc/host/virtual_pc.h"

extern char** environ;

namespace {

constexpr int BadUsage = 2;

std::string OwnPath() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The host path the virtual PC gives the program as its own: the real one,
// or its name in the directory of --dir.
std::string PresentedPath(const host::HostOptions& options) {
  std::string own = OwnPath();
  if (options.directory.empty()) return own;
  size_t slash = own.rfind('/');
  std::string name = slash == std::string::npos ? std::string("kdxcfg") : own.substr(slash + 1);
  if (name.empty()) name = "kdxcfg";
  return options.directory == "/" ? "/" + name : options.directory + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
  host::HostOptions options = host::ParseHostOptions(argc, argv);
  switch (options.action) {
    case host::HostOptions::Action::Help:
      std::fputs(host::UsageText().c_str(), stdout);
      return 0;
    case host::HostOptions::Action::Version:
      std::fputs(host::VersionText().c_str(), stdout);
      return 0;
    case host::HostOptions::Action::Refuse:
      std::fprintf(stderr, "kdxcfg: %s\nTry 'kdxcfg --help' for more information.\n",
                   options.error.c_str());
      return BadUsage;
    case host::HostOptions::Action::Run:
      break;
  }

  host::MachineSetup setup;
  setup.adapter = options.adapter;
  setup.programPath = PresentedPath(options);
  // DOS paths use the backslash to part names, so a program whose path
  // holds one would take another directory for its own, and read and write
  // the KDX.CFG there.
  if (setup.programPath.find('\\') != std::string::npos) {
    std::fputs(options.directory.empty()
                   ? "kdxcfg: cannot run from a path that holds a backslash; move it elsewhere\n"
                   : "kdxcfg: --dir: cannot use a path that holds a backslash\n",
               stderr);
    return 255;
  }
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
