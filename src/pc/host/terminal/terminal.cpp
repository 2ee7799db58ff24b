// Taking the terminal over and giving it back: the checks before curses
// starts, the modes of the terminal and of xterm's Meta key, the start of
// each part of the front end (cell looks, drawing, signals, key source),
// and text in the locale's characters. The parts are in this folder:
// signals.cpp, cell_looks.cpp, screen_drawing.cpp, key_source.cpp and
// closing_notes.cpp.
#include "pc/host/terminal/terminal.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/host/terminal/cell_looks.h"
#include "pc/host/terminal/closing_notes.h"
#include "pc/host/terminal/code_page.h"
#include "pc/host/terminal/key_source.h"
#include "pc/host/terminal/screen_drawing.h"
#include "pc/host/terminal/signals.h"
#include "pc/host/terminal/terminal_type.h"

namespace host::terminal {
namespace {

// xterm sends Alt with a key as the key's character with its eighth bit set
// unless mode 1036 (Meta sends Escape) is on: save the mode, turn it on, and
// ask how the Meta key now behaves (modes 1036 and 1034, eighth bit); the
// key decoder reads the answers. The saved mode is put back at the end.
constexpr char MetaSendsEscapeOn[] = "\x1b[?1036s\x1b[?1036h\x1b[?1036$p\x1b[?1034$p";
constexpr char MetaSendsEscapeRestore[] = "\x1b[?1036r";

struct TerminalState {
  bool open = false;
  bool metaModeSet = false;  // MetaSendsEscapeOn was sent
};

TerminalState& State() {
  static TerminalState state;
  return state;
}

void AppendUtf8(std::string& text, char32_t glyph) {
  if (glyph < 0x80) {
    text += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    text += static_cast<char>(0xC0 | (glyph >> 6));
    text += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (glyph >> 12));
    text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

}  // namespace

bool OpenTerminal(std::string& error) {
  TerminalState& state = State();
  if (state.open) return true;
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!TerminalTypeIsSet(term, error)) return false;
  if (!OpenWakePipe()) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  bool utf8 = LocaleIsUtf8();
  // The terminal database is read once, by curses; only when curses cannot
  // start is it read again, to say why. The record curses sets up before
  // the screen (what newterm would make and, when it fails, lose) is kept.
  static SCREEN* prescreen = new_prescr();
  SCREEN* screen = newterm_sp(prescreen, term, stdout, stdin);
  if (screen == nullptr) {
    if (CheckTerminalType(term, error))
      error = "curses cannot start on TERM=" + ShownTerminalType(term);
    return false;
  }
  if (!OpenTerminalCanPlaceCursor(term, error)) {
    // Nothing has been drawn: only the terminal's modes are given back.
    reset_shell_mode();
    delscreen(screen);
    return false;
  }
  state.open = true;
  raw();  // every key to the program: Ctrl+C, Ctrl+S and Ctrl+Z are keys
  noecho();
  nonl();
  meta(stdscr, TRUE);    // all eight bits of typed UTF-8
  keypad(stdscr, TRUE);  // application keypad mode: the key sequences terminfo lists
  StartCellLooks(utf8);
  state.metaModeSet = IsXtermCompatible();
  if (state.metaModeSet) {
    std::fputs(MetaSendsEscapeOn, stdout);
    std::fflush(stdout);
  }
  StartDrawing();
  CatchSignals();
  // A long read of a file stops for an ending signal, as the key wait does.
  SetReadCheck([] { EndOnPendingSignal(); });
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(CloseTerminal);
    atExitRegistered = true;
  }
  StartKeySource(utf8);
  return true;
}

void CloseTerminal() {
  TerminalState& state = State();
  if (!state.open) return;
  state.open = false;
  ResetCursorShape();
  if (state.metaModeSet) {
    std::fputs(MetaSendsEscapeRestore, stdout);
    std::fflush(stdout);
    state.metaModeSet = false;
  }
  curs_set(1);
  endwin();
  std::fflush(stdout);
  ReleaseSignals();
}

std::string ShowableText(const std::string& text) {
  std::string shown;
  bool utf8 = LocaleIsUtf8();
  for (char byte : text) {
    uint8_t character = static_cast<uint8_t>(byte);
    if (utf8) {
      AppendUtf8(shown, GlyphOf(character));
    } else {
      shown += StandInOf(character).ascii;
    }
  }
  return shown;
}

}  // namespace host::terminal
