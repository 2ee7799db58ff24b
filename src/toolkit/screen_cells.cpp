// Display-memory access one byte, one cell or one run of cells at a time.
// On a CGA, touching display memory outside a retrace puts snow on the
// screen, so each single access there waits for the next retrace and runs
// with interrupts off, lest an interrupt push it past the retrace's end.
// Elsewhere a run of cells is one block operation of the machine.
#include "toolkit/screen_cells.h"

#include "pc/ibm_pc.h"
#include "pc/pc.h"

namespace {

// Waits for the start of a fresh retrace and leaves interrupts off; a
// retrace already under way may be too nearly over to hold the access.
void BeginAccess() {
  uint16_t port = videoState.retracePort;
  if (port == 0) return;
  while ((ReadPort(port) & RetraceBit) != 0) {
  }
  DisableInterrupts();
  while ((ReadPort(port) & RetraceBit) == 0) {
  }
}

void EndAccess() {
  if (videoState.retracePort != 0) EnableInterrupts();
}

void StoreCell(uint16_t segment, uint16_t position, uint8_t character, uint8_t attribute) {
  WriteFarByte(segment, position, character);
  WriteFarByte(segment, static_cast<uint16_t>(position + 1), attribute);
}

}  // namespace

uint8_t ReadScreenByte(uint16_t segment, uint16_t& position) {
  BeginAccess();
  uint8_t value = ReadFarByte(segment, position);
  EndAccess();
  ++position;
  return value;
}

ScreenCell ReadScreenCell(uint16_t segment, uint16_t& position) {
  BeginAccess();
  ScreenCell cell;
  cell.character = ReadFarByte(segment, position);
  cell.attribute = ReadFarByte(segment, static_cast<uint16_t>(position + 1));
  EndAccess();
  position += 2;
  return cell;
}

void WriteScreenByte(uint16_t segment, uint16_t& position, uint8_t value) {
  BeginAccess();
  WriteFarByte(segment, position, value);
  EndAccess();
  ++position;
}

void WriteScreenCell(uint16_t segment, uint16_t& position, uint8_t character, uint8_t attribute) {
  BeginAccess();
  StoreCell(segment, position, character, attribute);
  EndAccess();
  position += 2;
}

void WriteScreenText(uint16_t segment, uint16_t& position, const uint8_t* text, uint16_t length,
                     uint8_t attribute) {
  if (videoState.retracePort != 0) {
    for (uint16_t i = 0; i < length; ++i)
      WriteScreenCell(segment, position, text[i], attribute);
    return;
  }
  // The cells are laid out here a row's worth at a time, then copied.
  constexpr uint16_t ChunkCells = 80;
  uint8_t cells[2 * ChunkCells];
  while (length > 0) {
    uint16_t count = length < ChunkCells ? length : ChunkCells;
    for (uint16_t i = 0; i < count; ++i) {
      cells[2 * i] = text[i];
      cells[2 * i + 1] = attribute;
    }
    CopyToFar(segment, position, cells, static_cast<uint16_t>(2 * count));
    position = static_cast<uint16_t>(position + 2 * count);
    text += count;
    length = static_cast<uint16_t>(length - count);
  }
}

void FillScreenCells(uint16_t segment, uint16_t& position, uint16_t count, uint8_t character,
                     uint8_t attribute) {
  if (videoState.retracePort != 0) {
    for (uint16_t i = 0; i < count; ++i)
      WriteScreenCell(segment, position, character, attribute);
    return;
  }
  if (count == 0) return;
  FillFarWords(segment, position, MakeWord(attribute, character), count);
  position = static_cast<uint16_t>(position + 2 * count);
}

void CopyScreenCells(uint16_t segment, uint16_t& source, uint16_t& target, uint16_t count,
                     CopyDirection direction) {
  int16_t step = direction == CopyForward ? 2 : -2;
  for (uint16_t i = 0; i < count; ++i) {
    BeginAccess();
    uint8_t character = ReadFarByte(segment, source);
    uint8_t attribute = ReadFarByte(segment, static_cast<uint16_t>(source + 1));
    StoreCell(segment, target, character, attribute);
    EndAccess();
    source = static_cast<uint16_t>(source + step);
    target = static_cast<uint16_t>(target + step);
  }
}
