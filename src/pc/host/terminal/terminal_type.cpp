// The terminal database's answers: whether TERM names a terminal that can
// place its cursor (asked before curses starts, and of the terminal curses
// has opened), whether it erases in the current colours, its cursor shape
// sequences and whether it is xterm-compatible; and TERM made fit to show.
#include "pc/host/terminal/terminal_type.h"

// term.h defines a macro for every capability name: keep it in this file.
#include <curses.h>
#include <term.h>

#include <cstdint>

namespace host::terminal {

namespace {

bool CanPlaceCursor(const char* term, std::string& error) {
  const char* placeCursor = tigetstr("cup");
  if (placeCursor != nullptr && placeCursor != reinterpret_cast<const char*>(-1)) return true;
  error = "the terminal type TERM=" + ShownTerminalType(term) + " cannot place its cursor";
  return false;
}

}  // namespace

bool TerminalTypeIsSet(const char* term, std::string& error) {
  if (term != nullptr && *term != '\0') return true;
  error = "TERM is not set, so the terminal type is unknown";
  return false;
}

bool CheckTerminalType(const char* term, std::string& error) {
  if (!TerminalTypeIsSet(term, error)) return false;
  int status = 0;
  if (setupterm(term, 1, &status) != OK) {
    error = status == -1 ? "no terminal database to look up TERM=" + ShownTerminalType(term)
                         : "unknown terminal type TERM=" + ShownTerminalType(term);
    return false;
  }
  bool canPlace = CanPlaceCursor(term, error);
  del_curterm(cur_term);
  return canPlace;
}

bool OpenTerminalCanPlaceCursor(const char* term, std::string& error) {
  return CanPlaceCursor(term, error);
}

namespace {

// A string capability of the open terminal, or nullptr when it has none.
const char* StringCapability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

}  // namespace

bool ErasesInCurrentColours() {
  return tigetflag("bce") > 0;
}

std::string CursorShapeSequence(int shape) {
  const char* setShape = StringCapability("Ss");
  if (setShape == nullptr) return "";
  const char* sequence = tiparm(setShape, shape);
  return sequence == nullptr ? "" : sequence;
}

std::string CursorShapeReset() {
  const char* reset = StringCapability("Se");
  return reset == nullptr ? "" : reset;
}

bool IsXtermCompatible() {
  return tigetflag("XT") > 0;
}

std::string ShownTerminalType(const char* term) {
  static const char HexDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (; *term != '\0'; ++term) {
    uint8_t byte = static_cast<uint8_t>(*term);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
    } else {
      shown += "\\x";
      shown += HexDigits[byte >> 4];
      shown += HexDigits[byte & 15];
    }
  }
  return shown;
}

}  // namespace host::terminal
