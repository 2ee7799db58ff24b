// The signals the terminal front end answers, and the wake pipe that ends
// the key wait when one comes. The handlers only note the signal, as curses
// must never be called from a handler; the key loop acts on what they noted.
#pragma once

namespace host::terminal {

// Makes the wake pipe, once; false, with errno saying why, when it cannot.
bool OpenWakePipe();

// Installs the handlers of SIGTERM, SIGHUP, SIGINT and SIGQUIT, which end
// the program, and of SIGWINCH and SIGCONT (a resize, a return from being
// stopped), which ask for a full repaint; and a handler of an uncaught
// exception that gives the terminal back. Keeps the handlers in force.
void CatchSignals();

// Puts back the handlers that CatchSignals found.
void ReleaseSignals();

// The ending signal that has come; 0 while none has.
int EndingSignal();

// Whether a repaint has been asked for and not yet taken.
bool RedrawWanted();

// Whether a repaint has been asked for; the request is taken.
bool TakeRedrawRequest();

// Waits for a byte to read on `fd`; false when a signal came first.
bool WaitForInput(int fd);

}  // namespace host::terminal
