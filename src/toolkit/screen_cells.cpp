// Display-memory access one byte, one cell or one run of cells at a time.
// On a CGA, touching display memory outside a retrace puts snow on the
// screen, so each single access there waits for the next retrace and runs
// with interrupts off, lest an interrupt push it past the retrace's end.
// There the primitives also keep a record of the cells, below. Elsewhere a
// run of cells is one block operation of the machine.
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

// On a CGA, where every store waits for a retrace of its own, the
// primitives keep a record of what the cells of the first 4000 bytes of
// display memory hold, for the cells they stored in (the screen DOS left is
// unknown). Every store goes through them, so the record holds, and a store
// of what a cell already holds is left out: drawing a screen again costs
// only the cells that change.
//
// A fill with blanks in light grey on black (how the console clears the
// screen) goes further: it is only noted as pending, and the blanks are
// stored when the screen is next shown (ShowScreenCells, at every key wait
// and at the end), in the cells nothing was stored in meanwhile. So a screen
// cleared and drawn again stores only the cells it changes, and the old
// screen stands until the new one is drawn over it.
constexpr uint16_t KnownCells = 2000;
constexpr uint8_t PendingCharacter = ' ';
constexpr uint8_t PendingAttribute = 0x07;
constexpr uint16_t PendingBlank = PendingAttribute << 8 | PendingCharacter;
constexpr uint8_t CellKnown = 1;    // cellWords holds what the cell holds
constexpr uint8_t CellPending = 2;  // the cell is to get the pending blank
uint16_t cellWords[KnownCells];     // attribute high, character low
uint8_t cellStates[KnownCells];
bool anyPending;

// The recorded cell that a whole-cell access at `position` touches, or
// KnownCells for one outside the record.
uint16_t RecordedCell(uint16_t segment, uint16_t position) {
  if (segment != videoState.displaySegment || position >= 2 * KnownCells || position % 2 != 0)
    return KnownCells;
  return position / 2;
}

bool Holds(uint16_t cell, uint16_t word) {
  return cell < KnownCells && (cellStates[cell] & CellKnown) != 0 && cellWords[cell] == word;
}

void Record(uint16_t cell, bool isKnown, uint16_t word) {
  if (cell >= KnownCells) return;
  cellStates[cell] = isKnown ? CellKnown : 0;
  cellWords[cell] = word;
}

// A store of `count` bytes from `position` on whose cells the record cannot
// follow (half a cell, or cells across two): they become unknown.
void ForgetStore(uint16_t segment, uint16_t position, uint16_t count) {
  if (segment != videoState.displaySegment || position >= 2 * KnownCells) return;
  uint16_t last = static_cast<uint16_t>(position + count - 1);
  for (uint16_t cell = position / 2; cell <= last / 2 && cell < KnownCells; ++cell)
    Record(cell, false, 0);
}

void StoreCell(uint16_t segment, uint16_t position, uint8_t character, uint8_t attribute) {
  WriteFarByte(segment, position, character);
  WriteFarByte(segment, static_cast<uint16_t>(position + 1), attribute);
}

// A fill of pending blanks on a CGA: false when its cells lie outside the
// record, and are to be stored at once.
bool NotePendingFill(uint16_t segment, uint16_t& position, uint16_t count) {
  if (RecordedCell(segment, position) == KnownCells || position + 2 * count > 2 * KnownCells)
    return false;
  for (uint16_t cell = position / 2; cell < position / 2 + count; ++cell) {
    if (Holds(cell, PendingBlank)) {
      cellStates[cell] = CellKnown;
    } else {
      cellStates[cell] = static_cast<uint8_t>(cellStates[cell] | CellPending);
      anyPending = true;
    }
  }
  position = static_cast<uint16_t>(position + 2 * count);
  return true;
}

}  // namespace

void ForgetScreenCells() {
  for (uint16_t cell = 0; cell < KnownCells; ++cell)
    cellStates[cell] = 0;
  anyPending = false;
}

void ShowScreenCells() {
  if (!anyPending) return;
  anyPending = false;
  for (uint16_t cell = 0; cell < KnownCells; ++cell) {
    if ((cellStates[cell] & CellPending) == 0) continue;
    uint16_t position = static_cast<uint16_t>(2 * cell);
    WriteScreenCell(videoState.displaySegment, position, PendingCharacter, PendingAttribute);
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
    // Half a cell: the other half must be what the cell shows.
    ShowScreenCells();
    uint16_t cell = RecordedCell(segment, static_cast<uint16_t>(position & ~1u));
    if (cell < KnownCells && (cellStates[cell] & CellKnown) != 0) {
      uint16_t word = cellWords[cell];
      word = position % 2 == 0 ? MakeWord(HighByte(word), value) : MakeWord(value, LowByte(word));
      Record(cell, true, word);
    } else {
      ForgetStore(segment, position, 1);
    }
  }
  BeginAccess();
  WriteFarByte(segment, position, value);
  EndAccess();
  ++position;
}

void WriteScreenCell(uint16_t segment, uint16_t& position, uint8_t character, uint8_t attribute) {
  if (videoState.retracePort != 0) {
    uint16_t word = MakeWord(attribute, character);
    uint16_t cell = RecordedCell(segment, position);
    if (Holds(cell, word)) {
      cellStates[cell] = CellKnown;
      position += 2;
      return;
    }
    if (cell < KnownCells) {
      Record(cell, true, word);
    } else {
      if (position % 2 != 0) ShowScreenCells();
      ForgetStore(segment, position, 2);
    }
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
    if (character == PendingCharacter && attribute == PendingAttribute &&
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
    if (videoState.retracePort != 0) {
      uint16_t from = RecordedCell(segment, source);
      uint16_t to = RecordedCell(segment, target);
      if (to < KnownCells) {
        bool isKnown = from < KnownCells && (cellStates[from] & CellKnown) != 0;
        Record(to, isKnown, isKnown ? cellWords[from] : 0);
      } else {
        ForgetStore(segment, target, 2);
      }
    }
    BeginAccess();
    uint8_t character = ReadFarByte(segment, source);
    uint8_t attribute = ReadFarByte(segment, static_cast<uint16_t>(source + 1));
    StoreCell(segment, target, character, attribute);
    EndAccess();
    source = static_cast<uint16_t>(source + step);
    target = static_cast<uint16_t>(target + step);
  }
}
