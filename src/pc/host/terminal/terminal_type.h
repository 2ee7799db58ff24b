// Whether curses can drive the terminal that TERM names, asked of the
// terminal database without sending the terminal anything.
#pragma once

#include <string>

namespace host::terminal {

// True when TERM names a terminal type at all; else false with `error`
// saying so.
bool TerminalTypeIsSet(const char* term, std::string& error);

// True when `term` is a terminal type the database knows and that can
// place its cursor; else false with `error` saying which of those fails.
// Reads the database entry and leaves no terminal set up.
bool CheckTerminalType(const char* term, std::string& error);

// The same test of the cursor for the terminal curses has opened, so that
// its database entry is read only once.
bool OpenTerminalCanPlaceCursor(const char* term, std::string& error);

// `term` fit for a message to the user's terminal: every byte outside
// printable ASCII (control bytes, and bytes that some terminals take for
// controls) as \xNN, so that a TERM holding an escape sequence cannot
// drive the terminal it is shown on.
std::string ShownTerminalType(const char* term);

// The open terminal erases (and scrolls in rows) in the colours last set,
// not in its own default ones: its database entry has bce.
bool ErasesInCurrentColours();

// Cursor shapes as the terminal's Ss capability numbers them.
inline constexpr int SteadyBlockCursor = 2;
inline constexpr int SteadyUnderlineCursor = 4;

// The open terminal's sequence that gives the cursor `shape`, or "" when its
// database entry has no Ss. Needs the terminal opened by curses.
std::string CursorShapeSequence(int shape);

// The open terminal's sequence (Se) that gives the cursor its default shape
// back, or "" when it has none.
std::string CursorShapeReset();

// Whether the open terminal's database entry says it is xterm-compatible
// (the XT flag): it takes xterm's private modes and answers mode requests.
bool IsXtermCompatible();

}  // namespace host::terminal
