// The key source: before each key it draws the screen and follows a resize,
// then reads the terminal's bytes as one PC key, dropping the keys typed
// while the notice of a terminal too small shows, and ends the run on an
// ending signal or a hung-up terminal.
#include "pc/host/terminal/key_source.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/host/terminal/closing_notes.h"
#include "pc/host/terminal/key_decoder.h"
#include "pc/host/terminal/screen_drawing.h"
#include "pc/host/terminal/signals.h"
#include "pc/host/terminal/terminal.h"
#include "pc/host/terminal/terminal_input.h"

namespace host::terminal {
namespace {

class TerminalKeySource : public KeySource {
 public:
  explicit TerminalKeySource(bool utf8)
      : input_(STDIN_FILENO), decoder_(input_, utf8), utf8_(utf8) {}

  // A key reaches the program only while its page is on the screen: while
  // the notice of a terminal too small shows, keys are read and dropped,
  // each with the bell, and so are those still waiting when the page comes
  // back (typed while the notice showed) and one that arrives once the
  // kernel has the terminal too small but before the notice is drawn.
  KeyPress WaitForKey() override {
    for (;;) {
      EndOnPendingSignal();
      // A terminal that has gone away hangs up on its program.
      if (input_.Ended()) EndBySignal(SIGHUP);
      if (TakeRedrawRequest()) FollowResize();
      DrawScreen();
      if (TakeReturnFromNotice()) {
        DropWaitingKeys();
        continue;
      }
      if (!decoder_.HasPendingByte() && !WaitForInput(STDIN_FILENO)) continue;
      KeyPress key;
      Read read = ReadOneKey(key);
      if (read == Read::Nothing) continue;
      // A resize is seen at the latest when the read of the key's bytes
      // returns, as the signal is delivered then: with one pending, the
      // kernel's size says whether the page is still whole on the screen.
      bool hidden = NoticeShows() || (RedrawWanted() && !PageFitsNow());
      if (hidden) {
        // The notice (with its count) is drawn before the next key.
        CountIgnoredKey();
        if (read == Read::Key) beep();
        continue;
      }
      if (read == Read::Key) return key;
    }
  }

  UnstorableKeys Unstorable() const { return {decoder_.UnstorableCharacters(), utf8_}; }

 private:
  enum class Read { Key, Unstorable, Nothing };

  // Reads one keystroke: a key, in `key`; a typed character that cannot
  // be stored, which rings the bell at once (the line after the end says
  // why); or bytes that make no key (a report the terminal sends, a
  // sequence no key sends), which pass in silence.
  Read ReadOneKey(KeyPress& key) {
    int unstorable = decoder_.UnstorableCharacters();
    if (decoder_.ReadKey(key)) return Read::Key;
    if (decoder_.UnstorableCharacters() == unstorable) return Read::Nothing;
    beep();
    return Read::Unstorable;
  }

  // Reads and drops every key that has already arrived, without waiting.
  void DropWaitingKeys() {
    while (!input_.Ended()) {
      if (!decoder_.HasPendingByte()) {
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        if (poll(&wait, 1, 0) <= 0) return;
      }
      KeyPress key;
      if (ReadOneKey(key) == Read::Key) beep();
    }
  }

  FileBytes input_;
  KeyDecoder decoder_;
  bool utf8_;
};

TerminalKeySource* keySource = nullptr;

}  // namespace

void StartKeySource(bool utf8) {
  if (keySource == nullptr) keySource = new TerminalKeySource(utf8);
}

UnstorableKeys Unstorable() {
  if (keySource == nullptr) return {0, false};
  return keySource->Unstorable();
}

KeySource& TerminalKeys() {
  if (keySource == nullptr) {
    std::fputs("kdxcfg: the terminal's keys were asked for before the terminal was opened\n",
               stderr);
    std::abort();
  }
  return *keySource;
}

}  // namespace host::terminal
