// The terminal's bytes read one at a time from a file descriptor within a
// time limit: a signal is no reason to stop, an error or the end of the
// file ends the input.
#include "pc/host/terminal/terminal_input.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace host::terminal {

int FileBytes::ReadByte(int timeoutMs) {
  if (ended_) return NoByte;
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = timeoutMs;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd input{fd_, POLLIN, 0};
    int ready = poll(&input, 1, wait);
    if (ready < 0 && errno == EINTR) continue;  // a signal (a resize, say) is no reason to stop
    if (ready == 0) return NoByte;
    unsigned char byte;
    ssize_t got = ready > 0 ? read(fd_, &byte, 1) : -1;
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    ended_ = true;
    return NoByte;
  }
}

}  // namespace host::terminal
