// Keys read from a real file descriptor, where silence is time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "pc/host/terminal/terminal_input.h"

namespace host::terminal {
namespace {

// Runs the key decoder on a real pipe, so that silence and the end of input come from the
// operating system. Tests write terminal bytes to one end, and FileBytes hands those from the
// other end to a KeyDecoder. A writer already closed is marked -1, which keeps TearDown from
// closing it twice.
class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(ends_), 0); }
  void TearDown() override {
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    close(ends_[1]);
    ends_[1] = -1;
  }
  int ends_[2] = {-1, -1};
};

void ExpectKey(KeyDecoder& decoder, uint8_t character, uint8_t scan) {
  // The filler EEh matches no expected value, so a field that ReadKey leaves unset fails the
  // comparison.
  KeyPress key{0xEE, 0xEE};
  ASSERT_TRUE(decoder.ReadKey(key));
  EXPECT_EQ(key.character, character);
  EXPECT_EQ(key.scan, scan);
}

TEST_F(TerminalInput, EscapeAloneIsEscapeOnceTheTerminalFallsSilent) {
  FileBytes input(ends_[0]);
  KeyDecoder decoder(input);
  Send("\x1b");
  ExpectKey(decoder, 0x1B, 0x01);
  // Sent together with the Escape, this c would make Alt+c.
  Send("c");
  ExpectKey(decoder, 'c', 0x2E);
  Send(
      "\x1b"
      "c");
  ExpectKey(decoder, 0x00, 0x2E);
  Send("\x1bOR");
  ExpectKey(decoder, 0x00, 0x3D);
}

TEST_F(TerminalInput, TheEndOfInputEndsReading) {
  FileBytes input(ends_[0]);
  KeyDecoder decoder(input);
  Send("\x1b[1");
  CloseWriter();
  KeyPress key;
  EXPECT_FALSE(decoder.ReadKey(key)) << "a sequence cut off by the end of input";
  EXPECT_TRUE(input.Ended());
  EXPECT_FALSE(decoder.ReadKey(key));
}

}  // namespace
}  // namespace host::terminal
