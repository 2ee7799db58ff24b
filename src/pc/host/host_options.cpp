// The host program's options: the adapter names that --adapter takes, the
// reading of the command line in the GNU form with the directory it names
// resolved, and the texts of --help and --version.
#include "pc/host/host_options.h"

#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifndef KDX_VERSION
// Used only when the build defines no version. VersionText joins it to its neighbours as adjacent
// literals, so a definition from the build must be a quoted string too.
#define KDX_VERSION "0"
#endif

namespace host {
namespace {

// One row of the table that is read both ways: FindAdapter goes from name to adapter,
// AdapterOptionName from adapter to name. The two texts that list the names walk it in table
// order.
struct AdapterOption {
  const char* name;
  Adapter adapter;
};

// Every profile of the virtual PC, the common names first.
constexpr AdapterOption AdapterOptions[] = {
    {"mda", Adapter::MDA},
    {"hercules", Adapter::Hercules},
    {"cga", Adapter::CGA},
    {"ega", Adapter::EGAColour},
    {"ega-mono", Adapter::EGAMono},
    {"mcga", Adapter::MCGAColour},
    {"mcga-mono", Adapter::MCGAMono},
    {"vga", Adapter::VGAColour},
    {"vga-mono", Adapter::VGAMono},
    {"ega-mda-primary", Adapter::EGAColourSwitches6},
    {"ega-mono-mda-primary", Adapter::EGAMonoSwitches6},
    {"vga-mono-display", Adapter::VGAMonoDisplay},
    {"vga-mode7", Adapter::VGAColourMode7},
};

// The codes start at 1000, above any character value, so that none can be mistaken for 'h', ':' or
// '?' when getopt_long returns it.
enum OptionCode {
  Version = 1000,
  AdapterCode,
  DirCode,
  ListCode,
  SetCode,
  DeleteCode,
  CheckCode,
  VerboseCode
};

// With a null flag pointer in each row, getopt_long returns the row's last field as the code. The
// row of zeros ends the table and has to stay last.
constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, Version},
    {"adapter", required_argument, nullptr, AdapterCode},
    {"dir", required_argument, nullptr, DirCode},
    {"list", no_argument, nullptr, ListCode},
    {"set", no_argument, nullptr, SetCode},
    {"delete", no_argument, nullptr, DeleteCode},
    {"check", no_argument, nullptr, CheckCode},
    {"verbose", no_argument, nullptr, VerboseCode},
    {nullptr, 0, nullptr, 0},
};

using Command = HostOptions::Command;

// Ties a command to its spelling and to the operands it needs, so that the parser's counting and
// its messages draw on the same row.
struct CommandOption {
  Command command;
  const char* name;      // the option
  // ParseHostOptions takes this many arguments as operands and the next one as DIR; the text in
  // `operands` has to agree with it.
  size_t operandCount;   // the operands before DIR
  const char* operands;  // what they are, for the messages
};

constexpr CommandOption CommandOptions[] = {
    {Command::List, "--list", 0, ""},
    {Command::Set, "--set", 2, "EXT and VIEWER"},
    {Command::Delete, "--delete", 1, "EXT"},
    {Command::Check, "--check", 0, ""},
};

// Finds the row of a command; the result refers to the static table, so it stays valid.
const CommandOption& CommandOptionOf(Command command) {
  for (const CommandOption& option : CommandOptions) {
    if (option.command == command) return option;
  }
  // Command::None ends up here, as it has no row. The caller may hold this row but must not use
  // its name or count unless a command was given.
  return CommandOptions[0];
}

// Expects one of the four command codes; the default stands for CheckCode, so a new command needs
// its own case here.
Command CommandOfCode(int code) {
  switch (code) {
    case ListCode:
      return Command::List;
    case SetCode:
      return Command::Set;
    case DeleteCode:
      return Command::Delete;
    default:
      return Command::Check;
  }
}

std::string AdapterList() {
  std::string list;
  for (const AdapterOption& option : AdapterOptions) {
    if (!list.empty()) list += ' ';
    list += option.name;
  }
  return list;
}

// The names as lines of the usage text: indented, none past column 79.
std::string WrappedAdapterList(size_t indent) {
  std::string text, line(indent, ' ');
  for (const AdapterOption& option : AdapterOptions) {
    // The 1 is the space before the name. With an indent of 8 the first line holds mda to
    // vga-mono, 65 characters; ega-mda-primary would make it 81, so it opens the second line. The
    // first test keeps a name too long for any line from leaving a blank one before it.
    if (line.size() > indent && line.size() + 1 + std::strlen(option.name) > 79) {
      text += line + "\n";
      line.assign(indent, ' ');
    }
    if (line.size() > indent) line += ' ';
    line += option.name;
  }
  // The loop adds a line only when the next name overflows it, so the last line is still pending
  // here.
  return text + line + "\n";
}

// The match is exact, case included. When it fails, `adapter` keeps its value.
bool FindAdapter(const char* name, Adapter& adapter) {
  for (const AdapterOption& option : AdapterOptions) {
    if (std::strcmp(option.name, name) == 0) {
      adapter = option.adapter;
      return true;
    }
  }
  return false;
}

// The directory's full path without links, or "" with `error` set.
// `label` opens the messages ("--dir: " for the option, "" for DIR).
std::string ResolveDirectory(const char* directory, const std::string& label, std::string& error) {
  struct stat status {};
  // Tested before stat, whose message for an empty name would name nothing.
  if (*directory == '\0') {
    error = label.empty() ? "DIR must not be empty" : "--dir needs a directory";
    return "";
  }
  if (::stat(directory, &status) != 0) {
    error = label + directory + ": " + std::strerror(errno);
    return "";
  }
  if (!S_ISDIR(status.st_mode)) {
    error = label + directory + ": not a directory";
    if (label.empty()) error += " (give the directory that holds KDX.CFG)";
    return "";
  }
  char resolved[PATH_MAX];
  if (::realpath(directory, resolved) == nullptr) {
    error = label + directory + ": " + std::strerror(errno);
    return "";
  }
  // A resolved path begins with '/', so it is never empty and the caller can take "" for failure.
  return resolved;
}

HostOptions Refusal(const std::string& error) {
  HostOptions refused;
  refused.action = HostOptions::Action::Refuse;
  refused.error = error;
  return refused;
}

}  // namespace

// Reads the options first, then splits the remaining arguments into operands and DIR, then checks
// the combinations, and resolves the directory last, so that a misuse of the options is reported
// before the directory is looked at.
HostOptions ParseHostOptions(int argc, char** argv) {
  HostOptions options;
  const char* directory = nullptr;
  bool adapterGiven = false;
  // '+': stop at the first argument that is no option; ':': report a
  // missing value apart from an unknown option. The messages are ours.
  opterr = 0;
  // Zero makes glibc's getopt start afresh, so that a second call does not go on from where an
  // earlier one stopped.
  optind = 0;
  for (;;) {
    int code = getopt_long(argc, argv, "+:h", LongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 'h':
        options.action = HostOptions::Action::Help;
        break;
      case Version:
        // Help wins over Version in either order. The loop runs on after both, so a bad option
        // later in the line is still refused.
        if (options.action != HostOptions::Action::Help)
          options.action = HostOptions::Action::Version;
        break;
      case AdapterCode:
        if (!FindAdapter(optarg, options.adapter)) {
          return Refusal(std::string("unknown adapter '") + optarg +
                         "' for --adapter; one of: " + AdapterList());
        }
        adapterGiven = true;
        break;
      case ListCode:
      case SetCode:
      case DeleteCode:
      case CheckCode: {
        Command command = CommandOfCode(code);
        // The same command given twice is accepted; two different ones are refused.
        if (options.command != Command::None && options.command != command) {
          return Refusal(std::string(CommandOptionOf(options.command).name) + " and " +
                         CommandOptionOf(command).name + " cannot go together; give one command");
        }
        options.command = command;
        break;
      }
      case VerboseCode:
        options.verbose = true;
        break;
      case DirCode:
        // Only noted here: a later --dir replaces an earlier one, and only the last is resolved.
        directory = optarg;
        break;
      case ':':
        return Refusal(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: {
        // A long option unknown or ambiguous (optopt 0) or given a value it
        // does not take; or an unknown short one, in optopt.
        std::string given = argv[optind - 1];
        if (given.rfind("--", 0) == 0) {
          // Cuts off a value: "--list=x" is reported as "--list". Without '=' the whole argument
          // stays.
          std::string name = given.substr(0, given.find('='));
          return Refusal(optopt != 0 ? "option '" + name + "' takes no value"
                                     : "unknown option '" + name + "'");
        }
        return Refusal(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      }
    }
  }
  // --help and --version look at nothing else.
  if (options.action != HostOptions::Action::Run) return options;
  // A command's operands come first; DIR, the one argument after them, is
  // --dir DIR.
  const bool commanded = options.command != Command::None;
  const CommandOption& command = CommandOptionOf(options.command);
  const size_t operandCount = commanded ? command.operandCount : 0;
  // Since parsing stops at the first argument that is no option, all from optind on count as
  // operands, even those that begin with '-': in "--set TXT --verbose" the last word is the
  // VIEWER.
  const size_t given = static_cast<size_t>(argc - optind);
  if (given < operandCount) {
    return Refusal(std::string(command.name) + " needs " + command.operands);
  }
  for (size_t i = 0; i < operandCount; ++i)
    options.operands.push_back(argv[optind + i]);
  // For "kdxcfg --set TXT VIEW /dos", argc is 5, optind is 2 and two operands follow, so DIR is at
  // index 4.
  const int dirIndex = optind + static_cast<int>(operandCount);
  bool positional = false;
  if (dirIndex < argc) {
    // Anything after DIR is refused, and the message names the first such argument.
    if (dirIndex + 1 < argc) {
      std::string takes = "kdxcfg takes one DIR, the directory of KDX.CFG";
      if (commanded && operandCount > 0) {
        takes = std::string(command.name) + " takes " + command.operands + ", then one DIR";
      } else if (commanded) {
        takes = std::string(command.name) + " takes one DIR";
      }
      return Refusal(std::string("unexpected argument '") + argv[dirIndex + 1] + "'; " + takes);
    }
    if (directory != nullptr) {
      return Refusal(std::string("unexpected argument '") + argv[dirIndex] +
                     "'; the directory is given by --dir already");
    }
    directory = argv[dirIndex];
    positional = true;
  }
  if (commanded && adapterGiven) {
    return Refusal(std::string("--adapter is of no use with ") + command.name +
                   ", which shows no screen");
  }
  if (!commanded && options.verbose) {
    return Refusal("--verbose goes with --list, --set, --delete or --check");
  }
  // With no directory given, options.directory keeps its initial value.
  if (directory != nullptr) {
    std::string error;
    options.directory = ResolveDirectory(directory, positional ? "" : "--dir: ", error);
    if (options.directory.empty()) return Refusal(error);
  }
  return options;
}

// The reverse of FindAdapter; an adapter without a row gives "".
const char* AdapterOptionName(Adapter adapter) {
  for (const AdapterOption& option : AdapterOptions) {
    if (option.adapter == adapter) return option.name;
  }
  return "";
}

std::string UsageText() {
  return "Usage: kdxcfg [OPTION]... [DIR]\n"
         "  or:  kdxcfg [--verbose] --list|--check|--set EXT VIEWER|--delete EXT [DIR]\n"
         "Edit KDX.CFG, the viewer table of the KDX viewer launcher, on a virtual PC\n"
         "shown in this terminal, or from a script with a command. KDX.CFG is in DIR;\n"
         "without it, in the current directory (the installed kdxcfg) or beside kdxcfg.\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the program's version and exit\n"
         "      --adapter=NAME    the virtual PC's display adapter (default: vga):\n" +
         WrappedAdapterList(8) +
         "      --dir=DIR         the same as DIR\n"
         "      --list            print the entries as the main screen shows them\n"
         "      --set EXT VIEWER  add the entry, or give EXT's entry that VIEWER\n"
         "      --delete EXT      delete EXT's entry\n"
         "      --check           report each line not read or saved as it stands\n"
         "      --verbose         after a command, name the file saved on stderr\n"
         "Example: for d in ~/dos/*/; do kdxcfg --set TXT 'LIST.COM ~' \"$d\"; done\n"
         "Keys: Insert adds an entry, Delete deletes one, F3 edits it, F1 shows the help\n"
         "page, Escape quits (and asks whether to save); in a field, Alt+C clears it and\n"
         "Alt+R restores it. On the way out, standard error names the file saved, or\n"
         "says that nothing was saved.\n"
         "Exit status: 0 after Quit or a command; 1 when --check reported something or\n"
         "--delete found no entry; 2 for a bad option or operand; 255 when a console or\n"
         "file error stops the program. See kdxcfg(1) for more.\n";
}

std::string VersionText() {
  return "kdxcfg " KDX_VERSION "\n";
}

}  // namespace host
