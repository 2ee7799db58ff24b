// The closing notes: the lines written on standard error once the terminal
// is given back (the fatal error's message again, the host's note of a
// failed file operation, the count of typed characters not stored, the
// program's own closing note), and the ends of the run that write them.
#include "pc/host/terminal/closing_notes.h"

#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "pc/host/terminal/key_source.h"
#include "pc/host/terminal/signals.h"
#include "pc/host/terminal/terminal.h"

namespace host::terminal {
namespace {

std::function<std::string(const std::string&)>& ClosingNote() {
  static std::function<std::string(const std::string&)> note;
  return note;
}

// The message of the fatal error that ends the run, for the closing note;
// empty for a normal end.
std::string& EndMessage() {
  static std::string message;
  return message;
}

// What became of typed characters that could not be stored, one line; ""
// when there were none.
std::string UnstorableNote() {
  UnstorableKeys unstorable = Unstorable();
  int count = unstorable.count;
  if (count == 0) return "";
  char line[320];
  if (unstorable.utf8) {
    std::snprintf(line, sizeof line,
                  "kdxcfg: %d typed character%s not stored: code page 437 has no such letter\n",
                  count, count == 1 ? " was" : "s were");
  } else {
    std::snprintf(line, sizeof line,
                  "kdxcfg: %d typed byte%s not stored: no code page 437 letter in the "
                  "locale's %s (a terminal that sends UTF-8 needs a UTF-8 LANG)\n",
                  count, count == 1 ? " was" : "s were", nl_langinfo(CODESET));
  }
  return line;
}

void WriteClosingNote() {
  std::string lines = UnstorableNote();
  if (ClosingNote()) lines += ClosingNote()(EndMessage()) + "\n";
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

[[noreturn]] void EndBySignal(int signalNumber) {
  CloseTerminal();
  WriteClosingNote();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

void EndOnPendingSignal() {
  if (EndingSignal() != 0) EndBySignal(EndingSignal());
}

void SetClosingNote(std::function<std::string(const std::string& errorMessage)> note) {
  ClosingNote() = std::move(note);
}

void EndOnTerminal(int exitCode, const std::string& errorMessage) {
  CloseTerminal();
  EndMessage() = errorMessage;
  if (!errorMessage.empty()) {
    // The DOS message as the console printed it, then the host's own line
    // that names the file and the reason, when a file operation failed.
    std::string line = ShowableText(errorMessage) + "\n";
    std::string note = FileFailureNote();
    if (!note.empty()) line += note + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  // An ending signal that came while the program could not stop (during
  // the save) ends it now, as that signal.
  EndOnPendingSignal();
  WriteClosingNote();
  std::exit(exitCode);
}

}  // namespace host::terminal
