// The keyboard BIOS of the virtual PC: the type-ahead ring buffer in the
// BIOS data area, the one state of the keyboard, and INT 16h function 00h,
// which reads from it; the key source fills it as the keyboard interrupt
// would.

#include "pc/host/machine.h"

namespace host {
namespace {

KeySource* keySource = nullptr;

// Ring buffer pointers are offsets from segment 0040h, as a real BIOS keeps
// them: head is the next key to read, tail the next free slot; the buffer is
// empty when they are equal and holds at most 15 keys.
uint16_t NextSlot(uint16_t slot) {
  slot = static_cast<uint16_t>(slot + 2);
  uint16_t end = machine::PeekWord(BiosDataSegment, BdaKeyboardEnd);
  if (slot >= end) slot = machine::PeekWord(BiosDataSegment, BdaKeyboardStart);
  return slot;
}

bool BufferEmpty() {
  return machine::PeekWord(BiosDataSegment, BdaKeyboardHead) ==
         machine::PeekWord(BiosDataSegment, BdaKeyboardTail);
}

// The word at the head of a buffer that is not empty: scan code high,
// character low.
uint16_t TakeBufferedWord() {
  uint16_t head = machine::PeekWord(BiosDataSegment, BdaKeyboardHead);
  uint16_t word = machine::PeekWord(BiosDataSegment, head);
  machine::PokeWord(BiosDataSegment, BdaKeyboardHead, NextSlot(head));
  return word;
}

}  // namespace

namespace machine {

void ResetKeyboard() {
  PokeWord(BiosDataSegment, BdaKeyboardHead, BdaKeyboardBuffer);
  PokeWord(BiosDataSegment, BdaKeyboardTail, BdaKeyboardBuffer);
  PokeWord(BiosDataSegment, BdaKeyboardStart, BdaKeyboardBuffer);
  PokeWord(BiosDataSegment, BdaKeyboardEnd, BdaKeyboardBufferEnd);
  keySource = nullptr;
}

void KeyboardService(Registers& registers) {
  if (HighByte(registers.ax) != KeyboardReadKey) {
    Unsupported(KeyboardInterrupt, registers, "keyboard function not offered");
  }
  // An empty buffer waits for the key source; its key arrives in the
  // buffer, as the keyboard interrupt puts it there, and is read from it.
  if (BufferEmpty()) {
    if (keySource == nullptr) {
      Unsupported(KeyboardInterrupt, registers, "a key was read, but no key source is set");
    }
    QueueKey(keySource->WaitForKey());
  }
  registers.ax = TakeBufferedWord();
}

}  // namespace machine

void SetKeySource(KeySource* source) {
  keySource = source;
}

void QueueKey(KeyPress key) {
  uint16_t tail = machine::PeekWord(BiosDataSegment, BdaKeyboardTail);
  uint16_t next = NextSlot(tail);
  // A full buffer drops the key, as the BIOS does (it beeps).
  if (next == machine::PeekWord(BiosDataSegment, BdaKeyboardHead)) return;
  machine::PokeWord(BiosDataSegment, tail, MakeWord(key.scan, key.character));
  machine::PokeWord(BiosDataSegment, BdaKeyboardTail, next);
}

// The scan codes of the US keyboard's keys, by the character each key gives
// unshifted and shifted.
uint8_t ScanCodeOf(uint8_t character) {
  static const char* const rows[] = {
      "1!2@3#4$5%6^7&8*9(0)-_=+",   // 02h..0Dh
      "qQwWeErRtTyYuUiIoOpP[{]}",   // 10h..1Bh
      "aAsSdDfFgGhHjJkKlL;:'\"`~",  // 1Eh..29h
      "\\|zZxXcCvVbBnNmM,<.>/?",    // 2Bh..35h
  };
  static const uint8_t firstScan[] = {ScanDigitRow, ScanTopRow, ScanHomeRow, ScanBottomRow};
  if (character == ' ') return ScanSpace;
  if (character == CharEnter) return ScanEnter;
  if (character == CharEscape) return ScanEscape;
  if (character == CharBackspace) return ScanBackspace;
  if (character == CharTab) return ScanTab;
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; rows[row][i] != '\0'; ++i) {
      if (static_cast<uint8_t>(rows[row][i]) == character) {
        return static_cast<uint8_t>(firstScan[row] + i / 2);
      }
    }
  }
  // Ctrl+letter gives the letter's key.
  if (character >= 1 && character <= 26)
    return ScanCodeOf(static_cast<uint8_t>('a' + character - 1));
  return 0;
}

}  // namespace host
