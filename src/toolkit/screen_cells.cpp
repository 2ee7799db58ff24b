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

// On a CGA, where every store waits for a retrace of its own: which cells
// of the first 4000 bytes of display memory are known to hold a blank in
// light grey on black, the colour the console clears the main screen in.
// Every store goes through the primitives here, so a cell's bit is set
// only while the cell holds that blank, and storing the same blank there
// again is left out: clearing a screen costs only the cells not blank yet.
// The bits start clear, the screen DOS left being unknown.
//
// A fill with that blank goes further: it is only noted as pending, and the
// blanks are stored when the screen is next shown (ShowScreenCells, at
// every key wait and at the end), in the cells nothing was stored in
// meanwhile. So clearing the screen and drawing it again stores each cell
// once, and the old screen stands until the new one is drawn over it.
constexpr uint16_t KnownCells = 2000;
constexpr uint8_t KnownBlankCharacter = ' ';
constexpr uint8_t KnownBlankAttribute = 0x07;
uint8_t knownBlank[KnownCells / 8];
uint8_t pendingBlank[KnownCells / 8];
bool anyPending;

bool Bit(const uint8_t* bits, uint16_t cell) {
  return (bits[cell / 8] >> (cell % 8) & 1) != 0;
}

void SetBit(uint8_t* bits, uint16_t cell, bool value) {
  uint8_t bit = static_cast<uint8_t>(1 << (cell % 8));
  bits[cell / 8] = static_cast<uint8_t>(value ? bits[cell / 8] | bit : bits[cell / 8] & ~bit);
}

bool IsKnownBlank(uint16_t segment, uint16_t position) {
  if (segment != videoState.displaySegment || position >= 2 * KnownCells || position % 2 != 0)
    return false;
  return Bit(knownBlank, position / 2);
}

// A store of `count` bytes at `position`; `blank`: one whole cell, now the
// known blank. A cell stored in is no longer pending.
void NoteStore(uint16_t segment, uint16_t position, uint16_t count, bool blank) {
  if (segment != videoState.displaySegment || position >= 2 * KnownCells) return;
  uint16_t last = static_cast<uint16_t>(position + count - 1);
  for (uint16_t cell = position / 2; cell <= last / 2 && cell < KnownCells; ++cell) {
    SetBit(knownBlank, cell, blank);
    SetBit(pendingBlank, cell, false);
  }
}

bool IsTheKnownBlank(uint16_t position, uint8_t character, uint8_t attribute) {
  return position % 2 == 0 && character == KnownBlankCharacter && attribute == KnownBlankAttribute;
}

void StoreCell(uint16_t segment, uint16_t position, uint8_t character, uint8_t attribute) {
  WriteFarByte(segment, position, character);
  WriteFarByte(segment, static_cast<uint16_t>(position + 1), attribute);
}

// A fill of the known blank on a CGA: the cells it can leave pending are
// noted, the rest (past the tracked cells, or in another segment) stored.
bool NotePendingFill(uint16_t segment, uint16_t& position, uint16_t count) {
  if (segment != videoState.displaySegment || position % 2 != 0 ||
      position + 2 * count > 2 * KnownCells)
    return false;
  for (uint16_t cell = position / 2; cell < position / 2 + count; ++cell) {
    if (!Bit(knownBlank, cell)) {
      SetBit(pendingBlank, cell, true);
      anyPending = true;
    }
  }
  position = static_cast<uint16_t>(position + 2 * count);
  return true;
}

}  // namespace

void ForgetScreenCells() {
  for (uint16_t i = 0; i < KnownCells / 8; ++i) {
    knownBlank[i] = 0;
    pendingBlank[i] = 0;
  }
  anyPending = false;
}

void ShowScreenCells() {
  if (!anyPending) return;
  anyPending = false;
  for (uint16_t cell = 0; cell < KnownCells; ++cell) {
    if (!Bit(pendingBlank, cell)) continue;
    uint16_t position = static_cast<uint16_t>(2 * cell);
    WriteScreenCell(videoState.displaySegment, position, KnownBlankCharacter, KnownBlankAttribute);
  }
}

uint8_t ReadScreenByte(uint16_t segment, uint16_t& position) {
  ShowScreenCells();
  BeginAccess();
  uint8_t value = ReadFarByte(segment, position);
  EndAccess();
  ++position;
  return value;
}

ScreenCell ReadScreenCell(uint16_t segment, uint16_t& position) {
  ShowScreenCells();
  BeginAccess();
  ScreenCell cell;
  cell.character = ReadFarByte(segment, position);
  cell.attribute = ReadFarByte(segment, static_cast<uint16_t>(position + 1));
  EndAccess();
  position += 2;
  return cell;
}

void WriteScreenByte(uint16_t segment, uint16_t& position, uint8_t value) {
  if (videoState.retracePort != 0) {
    // Half a cell: the other half must be the pending blank's.
    ShowScreenCells();
    NoteStore(segment, position, 1, false);
  }
  BeginAccess();
  WriteFarByte(segment, position, value);
  EndAccess();
  ++position;
}

void WriteScreenCell(uint16_t segment, uint16_t& position, uint8_t character, uint8_t attribute) {
  if (videoState.retracePort != 0) {
    bool blank = IsTheKnownBlank(position, character, attribute);
    if (blank && IsKnownBlank(segment, position)) {
      position += 2;
      return;
    }
    NoteStore(segment, position, 2, blank);
  }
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
    if (IsTheKnownBlank(position, character, attribute) &&
        NotePendingFill(segment, position, count))
      return;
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
  if (videoState.retracePort != 0 && count > 0) ShowScreenCells();
  int16_t step = direction == CopyForward ? 2 : -2;
  for (uint16_t i = 0; i < count; ++i) {
    if (videoState.retracePort != 0)
      NoteStore(segment, target, 2, IsKnownBlank(segment, source) && target % 2 == 0);
    BeginAccess();
    uint8_t character = ReadFarByte(segment, source);
    uint8_t attribute = ReadFarByte(segment, static_cast<uint16_t>(source + 1));
    StoreCell(segment, target, character, attribute);
    EndAccess();
    source = static_cast<uint16_t>(source + step);
    target = static_cast<uint16_t>(target + step);
  }
}
