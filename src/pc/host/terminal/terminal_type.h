// Whether curses can drive the terminal that TERM names, asked of the
// terminal database without sending the terminal anything.
#pragma once

#include <string>

namespace host::terminal {

// True when `term` is a terminal type the database knows and that can
// place its cursor; else false with `error` saying which of those fails.
bool CheckTerminalType(const char* term, std::string& error);

}  // namespace host::terminal
