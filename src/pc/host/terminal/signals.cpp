// Signals and the wake pipe: the handlers, which note an ending signal or a
// wanted repaint and write a byte to the pipe, the wait for a key's byte
// that the pipe ends, and the handler of an uncaught exception.
#include "pc/host/terminal/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "pc/host/terminal/terminal.h"

namespace host::terminal {
namespace {

// The first four end the program; the last two (a resize, a return from
// being stopped) ask for a full repaint.
constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGCONT};
constexpr int HandledCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);

// Set by the signal handlers, acted on by the key loop. The wake pipe ends
// the key loop's wait.
volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t redrawWanted = 0;
int wakeRead = -1;
int wakeWrite = -1;

// The handlers that were in force before CatchSignals, put back at the end.
struct SavedHandlers {
  struct sigaction previousActions[HandledCount] = {};
  std::terminate_handler previousTerminate = nullptr;
};

SavedHandlers& Saved() {
  static SavedHandlers saved;
  return saved;
}

void OnSignal(int signalNumber) {
  int savedErrno = errno;
  if (signalNumber == SIGWINCH || signalNumber == SIGCONT) {
    redrawWanted = 1;
  } else {
    endingSignal = signalNumber;
  }
  char byte = 0;
  if (wakeWrite >= 0) (void)!write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

void OnTerminate() {
  std::terminate_handler previous = Saved().previousTerminate;
  CloseTerminal();
  if (previous != nullptr) previous();
  std::abort();
}

}  // namespace

bool OpenWakePipe() {
  if (wakeRead >= 0) return true;
  int ends[2];
  if (pipe(ends) != 0) return false;
  for (int end : ends) {
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
  return true;
}

void CatchSignals() {
  SavedHandlers& saved = Saved();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < HandledCount; ++i) {
    sigaction(HandledSignals[i], &action, &saved.previousActions[i]);
  }
  saved.previousTerminate = std::set_terminate(OnTerminate);
}

void ReleaseSignals() {
  SavedHandlers& saved = Saved();
  for (int i = 0; i < HandledCount; ++i) {
    sigaction(HandledSignals[i], &saved.previousActions[i], nullptr);
  }
  std::set_terminate(saved.previousTerminate);
}

int EndingSignal() {
  return endingSignal;
}

bool RedrawWanted() {
  return redrawWanted != 0;
}

bool TakeRedrawRequest() {
  if (redrawWanted == 0) return false;
  redrawWanted = 0;
  return true;
}

bool WaitForInput(int fd) {
  pollfd waits[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  int ready = poll(waits, 2, -1);
  if (ready < 0) return false;
  if (waits[1].revents != 0) {
    char drain[64];
    while (read(wakeRead, drain, sizeof drain) > 0) {
    }
    return false;
  }
  return true;
}

}  // namespace host::terminal
