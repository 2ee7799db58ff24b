// Turns the bytes a terminal sends for a keystroke into the (character code,
// scan code) pair a PC keyboard BIOS gives for that key. Reads from an
// abstract byte source, so that tests can feed it bytes.
#pragma once

#include "pc/host/virtual_pc.h"

namespace host::terminal {

inline constexpr int NoByte = -1;

// How long the rest of a key's escape sequence may lag behind the Escape
// that begins it: far longer than a terminal or tmux takes to send one,
// short enough that the Escape key itself feels immediate.
inline constexpr int SequenceTimeoutMs = 50;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte from the terminal, or NoByte when none came within
  // `timeoutMs` (-1: wait as long as it takes) or the input has ended.
  virtual int ReadByte(int timeoutMs) = 0;
};

class KeyDecoder {
 public:
  // `utf8`: the terminal sends UTF-8; else it sends Latin-1 for bytes of
  // 80h and above.
  explicit KeyDecoder(ByteSource& source, bool utf8 = true) : source_(source), utf8_(utf8) {}

  // Reads the bytes of one keystroke, waiting for the first as long as it
  // takes. True with `key` set when they make a key of a PC keyboard; false
  // when they make none (a sequence no key sends, a character that code
  // page 437 lacks) or the input ended.
  bool ReadKey(KeyPress& key);

  // How many typed characters (bytes of 80h and above) made no key so far:
  // code page 437 has no byte for the character, or the bytes make no
  // character in the terminal's encoding (UTF-8 read in a Latin-1 locale,
  // say). Such a character cannot be stored, and the user is to be told.
  int UnstorableCharacters() const { return unstorable_; }

  // A byte was read that begins the next keystroke (the second of two
  // quick Escapes, say); the next ReadKey starts with it.
  bool HasPendingByte() const { return pending_ != NoByte; }

  // Whether a typed character from A0h to FEh is read as Alt with the ASCII
  // key 80h below it (Alt+C arriving as ã). Only when the terminal has
  // reported, in answer to a mode request (CSI ? 1034 $ p, CSI ? 1036 $ p),
  // that its Meta key sets the eighth bit (mode 1034 set) and does not send
  // Escape first (mode 1036 reset): then ä and Alt+D are the same bytes and
  // Alt is what the user pressed. Without both answers every such character
  // is the code page 437 letter it shows, as ä, é and ñ are.
  bool EightBitAlt() const {
    return eighthBitMeta_ == ModeAnswer::Set && escapeMeta_ == ModeAnswer::Reset;
  }

 private:
  enum class ModeAnswer : uint8_t { None, Set, Reset };
  void TakeModeReport(int mode, int value);

  int Next(int timeoutMs);
  bool DecodeEscape(KeyPress& key);
  bool DecodeControlSequence(KeyPress& key);
  bool DecodeSingleShift(KeyPress& key);
  bool DecodeHighByte(uint8_t first, KeyPress& key);
  bool DecodeCharacter(uint8_t first, KeyPress& key);

  ByteSource& source_;
  bool utf8_;
  int pending_ = NoByte;
  int unstorable_ = 0;
  ModeAnswer eighthBitMeta_ = ModeAnswer::None;  // xterm mode 1034
  ModeAnswer escapeMeta_ = ModeAnswer::None;     // xterm mode 1036
};

}  // namespace host::terminal
