// The terminal front end of the virtual PC: shows the active display page
// in the terminal the program runs in, and turns the terminal's keys into
// the keyboard's. One per process.
#pragma once

#include <functional>
#include <string>

#include "pc/host/virtual_pc.h"

namespace host::terminal {

// Takes over the terminal of standard input and output: keys unprocessed
// and unechoed, the terminal's full-screen mode. False, with `error` saying
// why and the terminal untouched, when standard input or output is not a
// terminal or TERM names none that curses can drive. Once it is open, the
// terminal is given back on every way out: CloseTerminal, exit, SIGTERM,
// SIGHUP, SIGINT, SIGQUIT, an uncaught exception.
bool OpenTerminal(std::string& error);

// Gives the terminal back as it was found. Does nothing when it is not open.
void CloseTerminal();

// The virtual PC's keyboard (for SetKeySource). Before each key it waits
// for, and whenever the terminal is resized while it waits, it shows the
// active page of display memory and the BIOS cursor. In a terminal too
// small for the page it shows a notice instead (with a hint for tmux's
// status line, and a count of the keys ignored); keys typed while the
// notice shows, or still waiting when the page comes back, are dropped
// with the bell and never returned. Needs OpenTerminal.
KeySource& TerminalKeys();

// A line for standard error, asked for once the terminal is given back on
// every end that EndOnTerminal or an ending signal makes, after any error
// message; none: nothing more is written. It is given the fatal error's
// message (as EndOnTerminal got it; empty for a normal end or a signal).
void SetClosingNote(std::function<std::string(const std::string& errorMessage)> note);

// Gives the terminal back, shows `errorMessage` (if any) once more on
// standard error, and exits with `exitCode` (for SetProcessEndHandler).
[[noreturn]] void EndOnTerminal(int exitCode, const std::string& errorMessage);

// Code page 437 text as the locale's characters, every byte as its glyph,
// so that it can go to the terminal without driving it.
std::string ShowableText(const std::string& text);

}  // namespace host::terminal
