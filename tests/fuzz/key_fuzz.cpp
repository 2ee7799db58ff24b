// The terminal key decoder on arbitrary byte streams with pauses. Input:
// one byte whose low bit says whether the terminal sends UTF-8, then the
// stream; a byte FEh in it stands for a pause longer than any sequence
// timeout (FEh occurs in no UTF-8 and is left out of the Latin-1 streams).
//
// Oracle: decoding ends (no hang); every key read uses up input; a key with
// no character code (the extended keys and Alt keys the editor's commands
// are on) comes only from a sequence that a real terminal sends for a key,
// listed here from the terminals' own documentation (xterm, VT220, rxvt,
// the Linux console); Enter, Tab, Backspace and Escape come only from
// their own bytes. Once the stream has reported that the terminal's Meta
// key sets the eighth bit (xterm modes 1034 set and 1036 reset), a
// character beyond ASCII may be an Alt key too.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "pc/host/terminal/key_decoder.h"

namespace {

using fuzz::Require;
using host::terminal::NoByte;

constexpr uint8_t Pause = 0xFE;

// The stream, and every byte handed out, in order.
class Stream : public host::terminal::ByteSource {
 public:
  Stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  int ReadByte(int timeoutMs) override {
    while (at_ < size_ && data_[at_] == Pause) {
      ++at_;
      if (timeoutMs >= 0) return NoByte;  // a timed wait ends in the pause
    }
    if (at_ == size_) return NoByte;
    handedOut += static_cast<char>(data_[at_]);
    return data_[at_++];
  }
  bool Ended() const { return at_ == size_; }
  size_t Position() const { return at_; }

  std::string handedOut;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::set<std::string> KeySequences() {
  std::set<std::string> sequences;
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";
  const std::string letters = "ABCDHFPQRS";
  for (char letter : letters) {
    sequences.insert(csi + letter);  // xterm in normal cursor mode
    sequences.insert(ss3 + letter);  // xterm in application mode, F1-F4
    for (int modifier = 2; modifier <= 16; ++modifier)
      sequences.insert(csi + "1;" + std::to_string(modifier) + letter);  // xterm
    for (int modifier = 2; modifier <= 9; ++modifier)
      sequences.insert(ss3 + std::to_string(modifier) + letter);  // older xterm
  }
  // VT220 editing and function keys (rxvt's 7 and 8 are Home and End).
  const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int number : numbers) {
    const std::string n = std::to_string(number);
    sequences.insert(csi + n + "~");
    for (int modifier = 1; modifier <= 16; ++modifier)
      sequences.insert(csi + n + ";" + std::to_string(modifier) + "~");  // xterm
    for (const char* final : {"$", "^", "@"})
      sequences.insert(csi + n + final);  // rxvt: Shift, Ctrl, Ctrl+Shift
  }
  for (char letter = 'A'; letter <= 'E'; ++letter)
    sequences.insert(csi + "[" + letter);  // the Linux console's F1-F5
  sequences.insert(csi + "Z");             // Shift+Tab
  // Alt with a key: Escape and the key's byte.
  for (int byte = 0x20; byte < 0x7F; ++byte)
    sequences.insert(std::string("\x1b") + static_cast<char>(byte));
  for (const char* alt : {"\x1b\x7f", "\x1b\x08", "\x1b\r", "\x1b\n"})
    sequences.insert(alt);
  sequences.insert(std::string(1, '\0'));  // Ctrl+@ (Ctrl+2)
  return sequences;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<std::string> keySequences = KeySequences();
  if (size < 1) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  Stream stream(data + 1, size - 1);
  host::terminal::KeyDecoder decoder(stream, utf8);

  std::string carried;  // a byte read with one key that begins the next
  for (size_t reads = 0; !stream.Ended() || decoder.HasPendingByte(); ++reads) {
    Require(reads <= size, "decoding ends");
    const size_t before = stream.Position();
    const bool hadPending = decoder.HasPendingByte();
    const size_t handedBefore = stream.handedOut.size();
    const bool eightBitAlt = decoder.EightBitAlt();
    host::KeyPress key{};
    const bool made = decoder.ReadKey(key);
    Require(stream.Position() > before || (hadPending && !decoder.HasPendingByte()),
            "every key read uses up input");

    std::string bytes = carried + stream.handedOut.substr(handedBefore);
    carried.clear();
    if (decoder.HasPendingByte()) {
      Require(!bytes.empty(), "a byte given back was read");
      carried = bytes.substr(bytes.size() - 1);
      bytes.pop_back();
    }
    if (!made) continue;
    // Alt as the eighth bit, once the terminal has said that its Meta key
    // sends it so: a typed character beyond ASCII.
    const bool altByEighthBit = eightBitAlt && !bytes.empty() && (bytes[0] & 0x80) != 0;
    if (key.character == 0 && !altByEighthBit) {
      if (keySequences.count(bytes) == 0)
        fuzz::Breach("an extended key comes only from a key's sequence, not from " +
                     fuzz::Printable(bytes));
    }
    if (key.character == CharEnter)
      Require(bytes == "\r" || bytes == "\n" || bytes == "\x1bOM", "Enter");
    if (key.character == CharTab) Require(bytes == "\t", "Tab");
    if (key.character == CharBackspace) Require(bytes == "\x08" || bytes == "\x7f", "Backspace");
    if (key.character == CharEscape) Require(bytes == "\x1b", "Escape");
  }
  return 0;
}
