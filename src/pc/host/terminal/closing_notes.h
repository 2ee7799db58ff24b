// The ends of a run on the terminal that the front end makes itself: by an
// ending signal, or by a terminal that has hung up. SetClosingNote and
// EndOnTerminal (terminal.h) are the program's.
#pragma once

namespace host::terminal {

// Gives the terminal back, writes the closing notes and ends the process
// as `signalNumber` would have ended it.
[[noreturn]] void EndBySignal(int signalNumber);

// Ends the run so when an ending signal has come; else returns.
void EndOnPendingSignal();

}  // namespace host::terminal
