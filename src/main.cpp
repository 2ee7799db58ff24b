// The host program: reads its own options, builds a virtual PC with the
// chosen display adapter (VGA colour unless told otherwise), shows it in
// this terminal, is typed at through it, and runs the configuration editor.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "editor/editor.h"
#include "pc/host/commands/table_commands.h"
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

// Built into the command that cmake --install and the Debian package put
// in place (a build of its own, see CMakeLists.txt); the build tree's
// kdxcfg has it false.
#ifdef KDX_INSTALLED_COMMAND
constexpr bool InstalledCommand = true;
#else
constexpr bool InstalledCommand = false;
#endif

std::string WorkingDirectory() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

// The host path the virtual PC gives the program as its own: its name in
// the directory of DIR (or --dir); without one, in the current directory
// for the installed command, which stands where no user's KDX.CFG belongs;
// else the real path, so that the build tree's kdxcfg keeps KDX.CFG beside
// itself.
std::string PresentedPath(const host::HostOptions& options) {
  std::string own = OwnPath();
  std::string directory = options.directory;
  if (directory.empty() && InstalledCommand) directory = WorkingDirectory();
  if (directory.empty()) return own;
  size_t slash = own.rfind('/');
  std::string name = slash == std::string::npos ? std::string("kdxcfg") : own.substr(slash + 1);
  if (name.empty()) name = "kdxcfg";
  return directory == "/" ? "/" + name : directory + "/" + name;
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

  if (InstalledCommand && options.directory.empty() && WorkingDirectory().empty()) {
    std::fprintf(stderr, "kdxcfg: cannot tell the current directory: %s; give DIR\n",
                 std::strerror(errno));
    return 255;
  }
  host::MachineSetup setup;
  setup.adapter = options.adapter;
  setup.programPath = PresentedPath(options);
  // A save of the editor's that cannot be done keeps the table in a rescue
  // file; a command's is run again from its command line.
  setup.rescueFailedSaves = options.command == host::HostOptions::Command::None;
  // DOS paths use the backslash to part names, so a program whose path
  // holds one would take another directory for its own, and read and write
  // the KDX.CFG there.
  if (setup.programPath.find('\\') != std::string::npos) {
    std::fputs(!options.directory.empty()
                   ? "kdxcfg: --dir: cannot use a path that holds a backslash\n"
               : InstalledCommand
                   ? "kdxcfg: the current directory's path holds a backslash; give DIR\n"
                   : "kdxcfg: cannot run from a path that holds a backslash; move it elsewhere\n",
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

  // A command for a script runs on the same machine without the terminal,
  // and ends as the editor ends: a file error with its message and 255,
  // the closing line only when asked for.
  if (options.command != host::HostOptions::Command::None) {
    host::SetProcessEndHandler(host::terminal::EndOnTerminal);
    if (options.verbose) host::terminal::SetClosingNote(host::SaveOutcomeNote);
    int exitCode = 255;
    try {
      exitCode = host::commands::RunCommand(options);
    } catch (const std::exception& fault) {
      host::terminal::EndOnTerminal(255, std::string("kdxcfg: internal error: ") + fault.what());
    }
    host::terminal::EndOnTerminal(exitCode, "");
  }

  std::string error;
  if (!host::terminal::OpenTerminal(error)) {
    std::fprintf(stderr, "kdxcfg: %s\n", error.c_str());
    return 255;
  }
  host::SetKeySource(&host::terminal::TerminalKeys());
  host::SetProcessEndHandler(host::terminal::EndOnTerminal);
  // The line on standard error once the terminal is given back.
  host::terminal::SetClosingNote(host::SaveOutcomeNote);
  try {
    StartEditor();
  } catch (const std::exception& fault) {
    host::terminal::EndOnTerminal(255, std::string("kdxcfg: internal error: ") + fault.what());
  }
}
