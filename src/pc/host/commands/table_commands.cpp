/*
 * Carries out one command on the KDX.CFG table and returns a result code. Set and Delete check
 * their operands first, then load the editor's shared table, change it and save it, so a refused
 * operand leaves the file alone. List prints the loaded table, while Check bypasses the table and
 * examines the file's own bytes through CheckConfig. Listings and reports go to standard output,
 * complaints to standard error.
 */
#include "pc/host/commands/table_commands.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "pc/host/commands/config_check.h"
#include "pc/host/terminal/code_page.h"
#include "pc/host/terminal/terminal.h"
#include "pc/host/virtual_pc.h"
#include "text.h"

namespace host::commands {
namespace {

constexpr int Done = 0;
constexpr int Reported = 1;  // --delete found nothing, --check reported
// An operand that a field does not take, or a full table; nothing has been saved.
constexpr int Refused = 2;
// The file could not be saved or read, or standard output could not be written.
constexpr int Failed = 255;

using Command = HostOptions::Command;

// Takes the count rather than stopping at a NUL, which a field may hold.
std::string StringOf(const uint8_t* chars, size_t count) {
  return std::string(reinterpret_cast<const char*>(chars), count);
}

// A field's characters as the screen shows them, trailing blanks (and the
// NULs that show as blanks) dropped.
std::string ShownField(const uint8_t* chars, size_t count) {
  // The NULs must become blanks before the trim, or a trailing one would stop it.
  std::string text = StringOf(chars, count);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  size_t end = text.find_last_not_of(' ');
  return terminal::ShowableText(end == std::string::npos ? std::string() : text.substr(0, end + 1));
}

std::string CodePoint(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
}

// An operand as the text of a field of `width`, as a user could type it
// there: code page 437 characters that a field takes, at most `width` of
// them; else false, with `error` saying why.
bool FieldText(const std::string& given, const std::string& what, uint16_t width, Text& field,
               std::string& error) {
  std::string bytes;
  // Holds the offending byte after NotInLocale, but a Unicode code point after NoCodePageByte, so
  // the two cases print it differently.
  char32_t refused = 0;
  switch (terminal::CodePageTextOf(given, bytes, refused)) {
    case terminal::Conversion::NotInLocale: {
      char byte[8];
      std::snprintf(byte, sizeof byte, "%02Xh", static_cast<unsigned>(refused));
      error = what + " holds the byte " + byte + ", which is no character of the locale's " +
              nl_langinfo(CODESET);
      return false;
    }
    case terminal::Conversion::NoCodePageByte:
      // Below 20h and from 7Fh to 9Fh lie the control characters, which are named as such instead
      // of as missing from the code page.
      error = refused < 0x20 || (refused >= 0x7F && refused < 0xA0)
                  ? what + " holds a control character (" + CodePoint(refused) +
                        "), which a field does not take"
                  : what + " holds " + CodePoint(refused) + ", which code page 437 does not have";
      return false;
    case terminal::Conversion::Done:
      break;
  }
  // A converted character can still be one that a field refuses, so the result is checked again
  // byte by byte.
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t character = static_cast<uint8_t>(bytes[i]);
    if (!IsFieldCharacter(character)) {
      char code[8];
      std::snprintf(code, sizeof code, "%02Xh", character);
      error = what + " holds a control character (code page 437's " + code +
              "), which a field does not take";
      return false;
    }
  }
  // Counted after the conversion, one byte to a character: an é given as two bytes of UTF-8 takes
  // one place.
  if (bytes.size() > width) {
    error = what + " has " + std::to_string(bytes.size()) + " characters; its field takes " +
            std::to_string(width);
    return false;
  }
  // The field is set only here, after the checks. The length fits 16 bits because it is at most
  // `width`.
  SetText(field, reinterpret_cast<const uint8_t*>(bytes.data()),
          static_cast<uint16_t>(bytes.size()));
  return true;
}

bool ExtText(const std::string& given, const char* command, Text& ext) {
  std::string error;
  if (!FieldText(given, "the extension", ExtWidth, ext, error)) {
    Say(std::string("kdxcfg: ") + command + ": " + error);
    return false;
  }
  // Stays true for an operand of no characters as well as for one of blanks, so both are refused.
  bool blank = true;
  for (uint16_t i = 0; i < ext.length; ++i) {
    if (ext.chars[i] != ' ') blank = false;
  }
  if (blank) {
    Say(std::string("kdxcfg: ") + command + ": the extension is empty");
    return false;
  }
  return true;
}

// KDX.CFG's host path, found as the program finds it.
std::string ConfigHostPath() {
  // Each command calls LoadConfig or FindConfig before it asks for this path.
  const Text& path = ConfigPath();
  return HostPathOf(StringOf(path.chars, path.length));
}

// "/home/KDX.CFG" gives "/home", "/KDX.CFG" gives "/", and a bare name gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a failure
  // during the fwrite.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Say(std::string("kdxcfg: cannot write standard output: ") + std::strerror(errno));
    return Failed;
  }
  return Done;
}

int Save() {
  // An ending signal that comes during the save lets it finish first, as
  // in the editor: held back until the save is done, it then ends the
  // process.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    sigaddset(&ending, signalNumber);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  const bool saved = SaveConfig();
  // Restores the former mask instead of unblocking the four, so a signal that was blocked before
  // stays so. A pending one is delivered here, before the result is reported.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (saved) return Done;
  Say("kdxcfg: cannot save " + ShownPath(ConfigHostPath()) +
      ": another program changed it since it was read; it is not saved over");
  return Failed;
}

int List() {
  if (!LoadConfig()) {
    // A missing file is no failure: the note goes to standard error and standard output stays
    // empty.
    Say("kdxcfg: no KDX.CFG in " + ShownPath(DirectoryOf(ConfigHostPath())) +
        ": the table is empty");
    return Done;
  }
  std::string text;
  // Entries are numbered from 1. The lines are gathered and written at once, so one check covers
  // all the output.
  for (int16_t number = 1; number <= ConfigEntryCount(); ++number) {
    TextView line = ConfigEntryLine(number);
    text += ShownField(line.chars, ExtWidth) + "\t" +
            ShownField(line.chars + ExtWidth + SpacerWidth, ViewerWidth) + "\n";
  }
  return WriteOut(text);
}

int Set(const std::string& givenExt, const std::string& givenViewer) {
  Text ext;
  Text viewer;
  std::string error;
  if (!ExtText(givenExt, "--set", ext)) return Refused;
  if (!FieldText(givenViewer, "the viewer", ViewerWidth, viewer, error)) {
    Say("kdxcfg: --set: " + error);
    return Refused;
  }
  // The result is not needed: without a file the table is empty, and the entry goes into that.
  LoadConfig();
  if (SetConfigEntry(ext, viewer) == SetOutcome::TableFull) {
    Say("kdxcfg: --set: the table is full (500 entries) in " + ShownPath(ConfigHostPath()) +
        "; delete one first");
    return Refused;
  }
  return Save();
}

int Delete(const std::string& givenExt) {
  Text ext;
  if (!ExtText(givenExt, "--delete", ext)) return Refused;
  LoadConfig();
  // When nothing matches, the file is not saved, and the result is Reported instead of Refused.
  if (!DeleteConfigEntry(ext)) {
    // A copy, raised to capitals for the message only.
    std::string capitals = StringOf(ext.chars, ext.length);
    for (char& c : capitals)
      c = static_cast<char>(CapitalOf(static_cast<uint8_t>(c)));
    Say("kdxcfg: --delete: no entry with the extension \"" + terminal::ShowableText(capitals) +
        "\" in " + ShownPath(ConfigHostPath()));
    return Reported;
  }
  return Save();
}

int Check() {
  const bool exists = FindConfig();
  const std::string path = ConfigHostPath();
  const std::string shown = ShownPath(path);
  if (!exists) {
    // A directory, say, or a file hidden from DOS: the program takes it for
    // no file, as it takes a missing one.
    struct stat status {};
    // stat only chooses the wording; FindConfig has already decided that there is no file to read.
    std::string what = ::stat(path.c_str(), &status) == 0 ? "no ordinary file" : "no such file";
    return WriteOut(shown + ": " + what + ": kdxcfg starts with an empty table\n") == Done
               ? Reported
               : Failed;
  }
  std::string bytes;
  // Read raw from the host, since line ends, dropped characters and bytes after a Ctrl+Z are to be
  // reported.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  bool readWhole = descriptor >= 0;
  while (readWhole) {
    char buffer[65536];
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    // A read broken off by a signal before it got any data is simply repeated.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A count of 0 is the end of the file; a negative one is an error and makes the whole read
      // fail.
      readWhole = count == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  if (!readWhole) {
    // The message is made before the close, which could change errno.
    Say("kdxcfg: cannot read " + shown + ": " + std::strerror(errno));
    if (descriptor >= 0) ::close(descriptor);
    return Failed;
  }
  ::close(descriptor);
  std::string report;
  std::vector<Finding> findings = CheckConfig(bytes);
  for (const Finding& finding : findings)
    report += shown + ":" + std::to_string(finding.line) + ": " + finding.message + "\n";
  // A failed write outranks the findings, as the caller would otherwise take a cut-off report for
  // a whole one.
  if (WriteOut(report) != Done) return Failed;
  return findings.empty() ? Done : Reported;
}

}  // namespace

// Set needs two operands and Delete one; at() throws if `options` holds fewer. Command::None does
// nothing and counts as refused.
int RunCommand(const HostOptions& options) {
  switch (options.command) {
    case Command::List:
      return List();
    case Command::Set:
      return Set(options.operands.at(0), options.operands.at(1));
    case Command::Delete:
      return Delete(options.operands.at(0));
    case Command::Check:
      return Check();
    case Command::None:
      break;
  }
  return Refused;
}

}  // namespace host::commands
