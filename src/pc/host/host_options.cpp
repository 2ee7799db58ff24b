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
#define KDX_VERSION "0"
#endif

namespace host {
namespace {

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

enum OptionCode { Version = 1000, AdapterCode, DirCode };

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, Version},
    {"adapter", required_argument, nullptr, AdapterCode},
    {"dir", required_argument, nullptr, DirCode},
    {nullptr, 0, nullptr, 0},
};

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
    if (line.size() > indent && line.size() + 1 + std::strlen(option.name) > 79) {
      text += line + "\n";
      line.assign(indent, ' ');
    }
    if (line.size() > indent) line += ' ';
    line += option.name;
  }
  return text + line + "\n";
}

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
  return resolved;
}

HostOptions Refusal(const std::string& error) {
  HostOptions refused;
  refused.action = HostOptions::Action::Refuse;
  refused.error = error;
  return refused;
}

}  // namespace

HostOptions ParseHostOptions(int argc, char** argv) {
  HostOptions options;
  const char* directory = nullptr;
  // '+': stop at the first argument that is no option; ':': report a
  // missing value apart from an unknown option. The messages are ours.
  opterr = 0;
  optind = 0;
  for (;;) {
    int code = getopt_long(argc, argv, "+:h", LongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 'h':
        options.action = HostOptions::Action::Help;
        break;
      case Version:
        if (options.action != HostOptions::Action::Help)
          options.action = HostOptions::Action::Version;
        break;
      case AdapterCode:
        if (!FindAdapter(optarg, options.adapter)) {
          return Refusal(std::string("unknown adapter '") + optarg +
                         "' for --adapter; one of: " + AdapterList());
        }
        break;
      case DirCode:
        directory = optarg;
        break;
      case ':':
        return Refusal(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: {
        // A long option unknown or ambiguous (optopt 0) or given a value it
        // does not take; or an unknown short one, in optopt.
        std::string given = argv[optind - 1];
        if (given.rfind("--", 0) == 0) {
          std::string name = given.substr(0, given.find('='));
          return Refusal(optopt != 0 ? "option '" + name + "' takes no value"
                                     : "unknown option '" + name + "'");
        }
        return Refusal(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      }
    }
  }
  // DIR, the one argument that is no option, is --dir DIR.
  bool positional = false;
  if (optind < argc) {
    if (optind + 1 < argc) {
      return Refusal(std::string("unexpected argument '") + argv[optind + 1] +
                     "'; kdxcfg takes one DIR, the directory of KDX.CFG");
    }
    if (directory != nullptr) {
      return Refusal(std::string("unexpected argument '") + argv[optind] +
                     "'; the directory is given by --dir already");
    }
    directory = argv[optind];
    positional = true;
  }
  if (options.action != HostOptions::Action::Run) return options;
  if (directory != nullptr) {
    std::string error;
    options.directory = ResolveDirectory(directory, positional ? "" : "--dir: ", error);
    if (options.directory.empty()) return Refusal(error);
  }
  return options;
}

const char* AdapterOptionName(Adapter adapter) {
  for (const AdapterOption& option : AdapterOptions) {
    if (option.adapter == adapter) return option.name;
  }
  return "";
}

std::string UsageText() {
  return "Usage: kdxcfg [OPTION]... [DIR]\n"
         "Edit KDX.CFG, the table of viewers of the KDX viewer launcher, on a\n"
         "virtual PC shown in this terminal. KDX.CFG is DIR/KDX.CFG, as if the\n"
         "program file stood in DIR; without DIR, the installed kdxcfg edits the\n"
         "one in the current directory, a kdxcfg in its build tree the one beside\n"
         "itself. Examples: kdxcfg ~/dos/kdx    kdxcfg --dir ~/dos/kdx\n"
         "\n"
         "  -h, --help          show this help and exit\n"
         "      --version       show the program's version and exit\n"
         "      --adapter=NAME  the virtual PC's display adapter (default: vga):\n" +
         WrappedAdapterList(8) +
         "      --dir=DIR       the same as DIR\n"
         "\n"
         "Keys: Insert adds an entry, Delete deletes one, F3 edits it, F1 shows the\n"
         "help page, Escape quits (and asks whether to save). In a field, Alt+C\n"
         "clears it and Alt+R restores it. On the way out, a line on standard\n"
         "error names the file saved, or says that nothing was saved.\n"
         "Exit status: 0 after Quit; 2 for a bad option; 255 when a console or\n"
         "file error stops the program.\n"
         "See kdxcfg(1) for more.\n";
}

std::string VersionText() {
  return "kdxcfg " KDX_VERSION "\n";
}

}  // namespace host
