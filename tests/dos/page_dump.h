// The text page as the test build dumps it at every key wait, and as the
// host half of the two-machine comparison dumps it too: a header of the
// cursor's row and column and the cursor shape's end and start lines, then
// 25 rows of 160 bytes (80 cells) of the active page, all placed as the BIOS
// data area says. Read through pc/pc.h, so both machines read it alike.
#pragma once

#include <stdint.h>

#include "pc/ibm_pc.h"
#include "pc/pc.h"

inline constexpr uint16_t DumpRows = 25;
inline constexpr uint16_t DumpRowBytes = 160;
inline constexpr uint16_t DumpHeaderBytes = 4;

inline void ReadDumpHeader(uint8_t header[DumpHeaderBytes]) {
  uint8_t page = ReadFarByte(BiosDataSegment, BdaActivePage);
  uint16_t position =
      ReadFarWord(BiosDataSegment, static_cast<uint16_t>(BdaCursorPositions + 2 * page));
  uint16_t shape = ReadFarWord(BiosDataSegment, BdaCursorShape);
  header[0] = HighByte(position);
  header[1] = LowByte(position);
  header[2] = LowByte(shape);
  header[3] = HighByte(shape);
}

// Row `row` (from 0) of the active page.
inline void ReadDumpRow(uint16_t row, uint8_t bytes[DumpRowBytes]) {
  uint8_t page = ReadFarByte(BiosDataSegment, BdaActivePage);
  uint16_t segment = LowByte(ReadFarWord(BiosDataSegment, BdaCrtPort)) == LowByte(MonoCrtPort)
                         ? MonoDisplaySegment
                         : ColourDisplaySegment;
  uint16_t offset =
      static_cast<uint16_t>(page * ReadFarWord(BiosDataSegment, BdaPageSize) + row * DumpRowBytes);
  for (uint16_t i = 0; i < DumpRowBytes; ++i)
    bytes[i] = ReadFarByte(segment, static_cast<uint16_t>(offset + i));
}
