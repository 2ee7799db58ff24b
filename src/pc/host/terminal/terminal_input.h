// The bytes the terminal sends, read from a file descriptor with a time
// limit, for the key decoder.
#pragma once

#include "pc/host/terminal/key_decoder.h"

namespace host::terminal {

class FileBytes : public ByteSource {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  int ReadByte(int timeoutMs) override;
  // The input has ended: end of file, or an error such as a hung-up terminal.
  bool Ended() const { return ended_; }

 private:
  int fd_;
  bool ended_ = false;
};

}  // namespace host::terminal
