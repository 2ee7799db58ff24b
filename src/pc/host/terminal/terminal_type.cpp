#include "pc/host/terminal/terminal_type.h"

// term.h defines a macro for every capability name: keep it in this file.
#include <curses.h>
#include <term.h>

namespace host::terminal {

bool CheckTerminalType(const char* term, std::string& error) {
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set, so the terminal type is unknown";
    return false;
  }
  int status = 0;
  if (setupterm(term, 1, &status) != OK) {
    error = status == -1 ? std::string("no terminal database to look up TERM=") + term
                         : std::string("unknown terminal type TERM=") + term;
    return false;
  }
  const char* placeCursor = tigetstr("cup");
  bool canPlace = placeCursor != nullptr && placeCursor != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!canPlace) {
    error = std::string("the terminal type TERM=") + term + " cannot place its cursor";
    return false;
  }
  return true;
}

}  // namespace host::terminal
