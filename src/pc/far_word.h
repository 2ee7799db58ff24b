// The word accesses of far memory over the platform's byte accesses, the
// same on every platform. Each platform's machine.cpp includes this once,
// beside its ReadFarByte and WriteFarByte, so that the byte accesses can be
// inlined into the word ones; nothing else includes it.
//
// A word is two byte accesses, so that one at offset FFFFh wraps to offset
// 0000h as on the 8086 instead of faulting at the segment's end on a 386.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  uint8_t low = ReadFarByte(segment, offset);
  uint8_t high = ReadFarByte(segment, static_cast<uint16_t>(offset + 1));
  return MakeWord(high, low);
}

void WriteFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteFarByte(segment, offset, LowByte(value));
  WriteFarByte(segment, static_cast<uint16_t>(offset + 1), HighByte(value));
}
