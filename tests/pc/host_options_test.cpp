// The host program's options: what each argument vector asks for. The
// messages and exit codes of the real binary are checked end to end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "pc/host/host_options.h"
#include "test_support.h"

namespace host {
namespace {

// Checks how an argument vector becomes a HostOptions value: its action, adapter, directory,
// command and operands. Tests pass Parse the arguments without a program name; Parse puts one in
// front, builds the char* array that main would receive and calls ParseHostOptions on it. The
// pointers lead into Parse's own by-value copy of the strings, so they are writable and stay valid
// until the call returns. Directory tests work on real directories and a link in a temporary
// directory, because the expected paths come from realpath.
HostOptions Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "kdxcfg");
  // The pointers are taken only after the program name is in place, as inserting it moves the
  // strings and would leave earlier pointers dangling.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  // The closing null follows the C convention that argv[argc] is null, so argc below counts the
  // strings and not this entry.
  argv.push_back(nullptr);
  return ParseHostOptions(static_cast<int>(arguments.size()), argv.data());
}

TEST(HostOptions, NamesEveryAdapterProfileAndTakesEachName) {
  std::set<std::string> names;
  for (Adapter adapter : AllAdapters()) {
    std::string name = AdapterOptionName(adapter);
    ASSERT_FALSE(name.empty()) << AdapterName(adapter);
    // insert reports false when the name is already in the set, which would mean that two adapters
    // share one option name.
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    // Both spellings must work: the name joined by an equals sign, and the name as the next
    // argument, which is added below for the bare form.
    for (const std::string& form : {"--adapter=" + name, std::string("--adapter")}) {
      std::vector<std::string> arguments{form};
      if (form == "--adapter") arguments.push_back(name);
      HostOptions options = Parse(arguments);
      EXPECT_EQ(options.action, HostOptions::Action::Run) << form << " " << options.error;
      EXPECT_EQ(options.adapter, adapter) << form;
    }
    EXPECT_NE(UsageText().find(name), std::string::npos) << name << " missing from --help";
  }
  // Without an option the adapter is VGAColour.
  EXPECT_EQ(Parse({}).adapter, Adapter::VGAColour);
  EXPECT_EQ(AdapterOptionName(Adapter::Hercules), std::string("hercules"));
  EXPECT_EQ(AdapterOptionName(Adapter::VGAMono), std::string("vga-mono"));
}

TEST(HostOptions, DirIsResolvedToTheDirectoryItself) {
  TemporaryDirectory temporary("options");
  const std::string scratch = temporary.path();
  std::string real = scratch + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  // The link's target is relative to the link itself, so it leads to scratch/real wherever the
  // temporary directory lies.
  ASSERT_EQ(symlink("real", (scratch + "/link").c_str()), 0);
  // The temporary directory's own path may pass through links, so the expected paths start from
  // its resolved form.
  char resolvedScratch[PATH_MAX];
  ASSERT_NE(realpath(scratch.c_str(), resolvedScratch), nullptr);

  EXPECT_EQ(Parse({"--dir=" + scratch + "/link"}).directory,
            std::string(resolvedScratch) + "/real");
  EXPECT_EQ(Parse({"--dir", scratch + "/real/"}).directory, std::string(resolvedScratch) + "/real");
  EXPECT_EQ(Parse({"--dir=/"}).directory, "/");
  EXPECT_EQ(Parse({}).directory, "");
  // The last --dir counts; --help needs no directory at all.
  EXPECT_EQ(Parse({"--dir=/nonexistent-kdx", "--dir=/"}).directory, "/");
  EXPECT_EQ(Parse({"--dir=/nonexistent-kdx", "--help"}).action, HostOptions::Action::Help);
  EXPECT_EQ(Parse({"--dir=" + scratch + "/missing"}).action, HostOptions::Action::Refuse);
  // DIR alone is the same as --dir DIR, after "--" too; one directory only.
  EXPECT_EQ(Parse({scratch + "/link"}).directory, std::string(resolvedScratch) + "/real");
  EXPECT_EQ(Parse({"--", scratch + "/real"}).directory, std::string(resolvedScratch) + "/real");
  EXPECT_EQ(Parse({scratch + "/missing"}).action, HostOptions::Action::Refuse);
  // Repeating --dir lets the last one win, but --dir beside an operand is refused, and so is the
  // same operand twice.
  EXPECT_EQ(Parse({"--dir=/", scratch}).action, HostOptions::Action::Refuse);
  EXPECT_EQ(Parse({scratch, scratch}).action, HostOptions::Action::Refuse);
}

TEST(HostOptions, ReadsEachArgumentVectorAfresh) {
  // All these vectors are parsed in one process, so nothing that a refused vector leaves behind,
  // such as a scan position, may reach the next call.
  EXPECT_EQ(Parse({"--bogus"}).action, HostOptions::Action::Refuse);
  EXPECT_EQ(Parse({"--version"}).action, HostOptions::Action::Version);
  EXPECT_EQ(Parse({"-h", "--version"}).action, HostOptions::Action::Help);
  // After -- the x is a DIR operand, so the refusal relies on the working directory having no
  // directory of that name.
  EXPECT_EQ(Parse({"--", "x"}).action, HostOptions::Action::Refuse);
  EXPECT_EQ(Parse({"--"}).action, HostOptions::Action::Run);
  EXPECT_EQ(Parse({"--adapter=cga", "--adapter=mda"}).adapter, Adapter::MDA);
}

TEST(HostOptions, TakesACommandItsOperandsAndThenDir) {
  TemporaryDirectory temporary("options");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(temporary.path().c_str(), resolved), nullptr);
  using Command = HostOptions::Command;

  // --set takes two operands of its own, and only a third one is DIR.
  HostOptions set = Parse({"--verbose", "--set", "txt", "LIST ~", temporary.path()});
  EXPECT_EQ(set.action, HostOptions::Action::Run) << set.error;
  EXPECT_EQ(set.command, Command::Set);
  EXPECT_EQ(set.operands, (std::vector<std::string>{"txt", "LIST ~"}));
  EXPECT_EQ(set.directory, resolved);
  EXPECT_TRUE(set.verbose);
  // Options end at the first operand: what looks like one after it is text.
  HostOptions dashed = Parse({"--set", "--", "-x", "--verbose"});
  EXPECT_EQ(dashed.operands, (std::vector<std::string>{"-x", "--verbose"}));
  EXPECT_FALSE(dashed.verbose);
  EXPECT_EQ(Parse({"--delete", "TXT"}).command, Command::Delete);
  EXPECT_EQ(Parse({"--list"}).directory, "");
  // --che is accepted as a shortened --check.
  EXPECT_EQ(Parse({"--che", "--dir", temporary.path()}).command, Command::Check);
  // In order: two commands, --set with one of its two operands, --delete with none, two
  // directories for --list, --verbose without a command, and an adapter beside a command.
  for (const std::vector<std::string>& refused :
       std::vector<std::vector<std::string>>{{"--list", "--check"},
                                             {"--set", "TXT"},
                                             {"--delete"},
                                             {"--list", "a", "b"},
                                             {"--verbose"},
                                             {"--adapter=cga", "--list"}}) {
    EXPECT_EQ(Parse(refused).action, HostOptions::Action::Refuse) << refused[0];
  }
}

}  // namespace
}  // namespace host
