// Display-memory access one byte, one cell or one run of cells at a time,
// composed off the screen. The cells of the first 4000 bytes of display
// memory (the first page of an 80 x 25 mode) are drawn into a record of
// them, and only when the screen is shown (ShowScreenCells, before every
// key wait and at the end) are the cells that differ from what display
// memory holds stored there, each once, with its final value: a screen
// cleared and drawn again stores only the cells it changes, and no frame
// shows it cleared or half drawn, on any adapter.
//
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

// The record, in lines of 80 cells (the rows of an 80-column page). A
// line's cells are composed in `composed`; `shown` holds what display
// memory holds, as the record last stored it.
constexpr uint16_t LineCells = 80;
constexpr uint16_t RecordLines = 25;
constexpr uint16_t RecordCells = LineCells * RecordLines;

enum LineState : uint8_t {
  LineUnknown,  // not drawn since the start: display memory holds what it holds
  LineFresh,    // every cell composed; what display memory holds is not known
  LineShown,    // display memory holds the composed cells
  LineChanged,  // display memory holds `shown`; the composed cells may differ
};

uint16_t composed[RecordCells];  // attribute high, character low
uint16_t shown[RecordCells];
uint8_t lineStates[RecordLines];
// The cells of a LineChanged line drawn into since it was shown lie from
// column spanFrom to column spanTo (from 0, spanTo past the last one); the
// line's other cells are as shown.
uint8_t spanFrom[RecordLines];
uint8_t spanTo[RecordLines];
bool anyChanged;
// The lines drawn into since the screen was last shown lie from
// firstChanged to lastChanged, when anyChanged.
uint16_t firstChanged;
uint16_t lastChanged;

// Where an access of `bytes` bytes from segment:position lies.
enum Place : uint8_t {
  InRecord,  // inside the record, on whole cells
  Apart,     // outside it
  Across,    // over part of it, or on half a cell
};

Place PlaceOf(uint16_t segment, uint16_t position, uint16_t bytes, uint16_t& cell) {
  // The drawing calls' own case, settled first: whole cells of the page
  // at the display segment itself.
  if (segment == videoState.displaySegment && segment != 0 && ((position | bytes) & 1) == 0 &&
      bytes != 0 && static_cast<uint32_t>(position) + bytes <= 2 * RecordCells) {
    cell = static_cast<uint16_t>(position / 2);
    return InRecord;
  }
  if (videoState.displaySegment == 0 || bytes == 0) return Apart;
  int32_t start = (static_cast<int32_t>(segment) - videoState.displaySegment) * 16 + position;
  int32_t end = start + bytes;
  if (end <= 0 || start >= 2 * RecordCells) return Apart;
  if (start < 0 || end > 2 * RecordCells || start % 2 != 0 || bytes % 2 != 0) return Across;
  cell = static_cast<uint16_t>(start / 2);
  return InRecord;
}

uint16_t CellWord(uint8_t character, uint8_t attribute) {
  return MakeWord(attribute, character);
}

// A line not drawn yet takes what display memory holds, cell by cell.
void LoadLine(uint16_t line) {
  uint16_t first = static_cast<uint16_t>(line * LineCells);
  for (uint16_t cell = first; cell < first + LineCells; ++cell) {
    uint16_t position = static_cast<uint16_t>(2 * cell);
    BeginAccess();
    uint16_t word = ReadFarWord(videoState.displaySegment, position);
    EndAccess();
    composed[cell] = word;
    shown[cell] = word;
  }
  lineStates[line] = LineShown;
}

// Before `count` cells from `first` are read from the record.
void PrepareRead(uint16_t first, uint16_t count) {
  for (uint16_t line = first / LineCells; line * LineCells < first + count; ++line) {
    if (lineStates[line] == LineUnknown) LoadLine(line);
  }
}

// The lines from `first` to `last` are drawn into.
void NoteChangedLines(uint16_t first, uint16_t last) {
  if (!anyChanged) {
    anyChanged = true;
    firstChanged = first;
    lastChanged = last;
    return;
  }
  if (first < firstChanged) firstChanged = first;
  if (last > lastChanged) lastChanged = last;
}

// Columns `from` to `to` of `line` are drawn into.
void NoteSpan(uint16_t line, uint8_t from, uint8_t to) {
  if (lineStates[line] == LineShown) {
    lineStates[line] = LineChanged;
    spanFrom[line] = from;
    spanTo[line] = to;
  } else if (lineStates[line] == LineChanged) {
    if (from < spanFrom[line]) spanFrom[line] = from;
    if (to > spanTo[line]) spanTo[line] = to;
  }
}

__attribute__((noinline)) void PrepareLines(uint16_t first, uint16_t count, uint16_t line);

// Before `count` cells from `first` are composed. A drawing call's own
// cases first, inline: cells of one line shown, or drawn into since the
// screen was shown (such a line is among the lines to show already).
inline void PrepareStore(uint16_t first, uint16_t count) {
  uint16_t line = static_cast<uint16_t>(first / LineCells);
  uint16_t from = static_cast<uint16_t>(first - line * LineCells);
  uint16_t to = static_cast<uint16_t>(from + count);
  if (count != 0 && to <= LineCells) {
    if (lineStates[line] == LineChanged) {
      if (from < spanFrom[line]) spanFrom[line] = static_cast<uint8_t>(from);
      if (to > spanTo[line]) spanTo[line] = static_cast<uint8_t>(to);
      return;
    }
    if (lineStates[line] == LineShown) {
      lineStates[line] = LineChanged;
      spanFrom[line] = static_cast<uint8_t>(from);
      spanTo[line] = static_cast<uint8_t>(to);
      NoteChangedLines(line, line);
      return;
    }
  }
  PrepareLines(first, count, line);
}

// Every other case, line by line: a line drawn whole needs nothing of
// display memory, part of a line not drawn before is read from it first.
void PrepareLines(uint16_t first, uint16_t count, uint16_t line) {
  if (count == 0) return;
  uint16_t end = static_cast<uint16_t>(first + count);
  uint16_t firstLine = line;
  for (uint16_t lineStart = static_cast<uint16_t>(line * LineCells); lineStart < end;
       ++line, lineStart = static_cast<uint16_t>(lineStart + LineCells)) {
    uint8_t fromHere = first > lineStart ? static_cast<uint8_t>(first - lineStart) : 0;
    uint8_t toHere =
        end < lineStart + LineCells ? static_cast<uint8_t>(end - lineStart) : LineCells;
    if (lineStates[line] == LineUnknown) {
      if (fromHere == 0 && toHere == LineCells) {
        lineStates[line] = LineFresh;
        continue;
      }
      LoadLine(line);
    }
    NoteSpan(line, fromHere, toHere);
  }
  NoteChangedLines(firstLine, static_cast<uint16_t>(line - 1));
}

// An access across the record goes to display memory as it is shown, and
// the lines it touched are read again when next drawn.
void ForgetLines(uint16_t segment, uint16_t position, uint16_t bytes) {
  int32_t start = (static_cast<int32_t>(segment) - videoState.displaySegment) * 16 + position;
  int32_t end = start + bytes;
  if (start < 0) start = 0;
  if (end > 2 * RecordCells) end = 2 * RecordCells;
  for (int32_t line = start / (2 * LineCells); line * 2 * LineCells < end; ++line)
    lineStates[line] = LineUnknown;
}

// Stores `count` composed cells from `first` into display memory.
void StoreCells(uint16_t first, uint16_t count) {
  uint16_t position = static_cast<uint16_t>(2 * first);
  const uint8_t* cells = reinterpret_cast<const uint8_t*>(composed + first);
  if (videoState.retracePort == 0) {
    CopyToFar(videoState.displaySegment, position, cells, static_cast<uint16_t>(2 * count));
    return;
  }
  for (uint16_t i = 0; i < count; ++i) {
    BeginAccess();
    CopyToFar(videoState.displaySegment, position, cells, 2);
    EndAccess();
    position = static_cast<uint16_t>(position + 2);
    cells += 2;
  }
}

// The cells of a line not drawn before, all stored; then the record of
// what display memory holds.
void ShowFreshLine(uint16_t line) {
  uint16_t first = static_cast<uint16_t>(line * LineCells);
  StoreCells(first, LineCells);
  __builtin_memcpy(shown + first, composed + first, 2 * LineCells);
  lineStates[line] = LineShown;
}

// The cells from `first` on that differ from what display memory holds,
// in runs, by one platform routine; it keeps the record of what it holds.
void ShowCells(uint16_t first, uint16_t count) {
  uint16_t position = static_cast<uint16_t>(2 * first);
  if (videoState.retracePort == 0) {
    CopyChangedToFar(videoState.displaySegment, position, composed + first, shown + first, count);
  } else {
    CopyChangedInRetraces(videoState.displaySegment, position, composed + first, shown + first,
                          count, videoState.retracePort);
  }
}

// The byte at segment:position straight from display memory.
uint8_t ReadDisplayByte(uint16_t segment, uint16_t position) {
  BeginAccess();
  uint8_t value = ReadFarByte(segment, position);
  EndAccess();
  return value;
}

}  // namespace

void ForgetScreenCells() {
  for (uint8_t& state : lineStates)
    state = LineUnknown;
  anyChanged = false;
}

void ShowScreenCells() {
  if (!anyChanged) return;
  anyChanged = false;
  uint16_t line = firstChanged;
  while (line <= lastChanged) {
    if (lineStates[line] == LineFresh) ShowFreshLine(line);
    if (lineStates[line] != LineChanged) {
      ++line;
      continue;
    }
    // Lines drawn into one after another are shown as one run of cells,
    // from the first one's span to the last one's: the cells between two
    // spans are as shown, so that only the spans' cells can be stored.
    uint16_t last = line;
    while (last < lastChanged && lineStates[last + 1] == LineChanged)
      ++last;
    uint16_t first = static_cast<uint16_t>(line * LineCells + spanFrom[line]);
    uint16_t end = static_cast<uint16_t>(last * LineCells + spanTo[last]);
    for (uint16_t shownLine = line; shownLine <= last; ++shownLine)
      lineStates[shownLine] = LineShown;
    ShowCells(first, static_cast<uint16_t>(end - first));
    line = static_cast<uint16_t>(last + 1);
  }
}

KeyPress ShowScreenAndWaitForKey() {
  ShowScreenCells();
  Registers registers = {};
  registers.ax = MakeWord(KeyboardReadKey, 0);
  Interrupt(KeyboardInterrupt, registers);
  return KeyPress{LowByte(registers.ax), HighByte(registers.ax)};
}

uint8_t ReadScreenByte(uint16_t segment, uint16_t& position) {
  uint16_t cell = 0;
  Place place = PlaceOf(segment, static_cast<uint16_t>(position & ~1u), 2, cell);
  uint8_t value;
  if (place == InRecord && lineStates[cell / LineCells] != LineUnknown) {
    uint16_t word = composed[cell];
    value = position % 2 == 0 ? LowByte(word) : HighByte(word);
  } else {
    if (place != Apart) ShowScreenCells();
    value = ReadDisplayByte(segment, position);
  }
  ++position;
  return value;
}

ScreenCell ReadScreenCell(uint16_t segment, uint16_t& position) {
  uint16_t cell = 0;
  Place place = PlaceOf(segment, position, 2, cell);
  ScreenCell result;
  if (place == InRecord && lineStates[cell / LineCells] != LineUnknown) {
    result.character = LowByte(composed[cell]);
    result.attribute = HighByte(composed[cell]);
  } else {
    if (place != Apart) ShowScreenCells();
    BeginAccess();
    result.character = ReadFarByte(segment, position);
    result.attribute = ReadFarByte(segment, static_cast<uint16_t>(position + 1));
    EndAccess();
  }
  position += 2;
  return result;
}

void WriteScreenByte(uint16_t segment, uint16_t& position, uint8_t value) {
  uint16_t cell = 0;
  Place place = PlaceOf(segment, static_cast<uint16_t>(position & ~1u), 2, cell);
  if (place == InRecord) {
    PrepareStore(cell, 1);
    uint16_t word = composed[cell];
    composed[cell] =
        position % 2 == 0 ? MakeWord(HighByte(word), value) : MakeWord(value, LowByte(word));
  } else {
    if (place == Across) ShowScreenCells();
    BeginAccess();
    WriteFarByte(segment, position, value);
    EndAccess();
    if (place == Across) ForgetLines(segment, position, 1);
  }
  ++position;
}

void WriteScreenCell(uint16_t segment, uint16_t& position, uint8_t character, uint8_t attribute) {
  uint16_t cell = 0;
  Place place = PlaceOf(segment, position, 2, cell);
  if (place == InRecord) {
    PrepareStore(cell, 1);
    composed[cell] = CellWord(character, attribute);
  } else {
    if (place == Across) ShowScreenCells();
    BeginAccess();
    WriteFarByte(segment, position, character);
    WriteFarByte(segment, static_cast<uint16_t>(position + 1), attribute);
    EndAccess();
    if (place == Across) ForgetLines(segment, position, 2);
  }
  position += 2;
}

void WriteScreenText(uint16_t segment, uint16_t& position, const uint8_t* text, uint16_t length,
                     uint8_t attribute) {
  uint16_t cell = 0;
  Place place = PlaceOf(segment, position, static_cast<uint16_t>(2 * length), cell);
  if (place == InRecord) {
    PrepareStore(cell, length);
    SpreadToCells(composed + cell, text, length, attribute);
    position = static_cast<uint16_t>(position + 2 * length);
    return;
  }
  for (uint16_t i = 0; i < length; ++i)
    WriteScreenCell(segment, position, text[i], attribute);
}

void FillScreenCells(uint16_t segment, uint16_t& position, uint16_t count, uint8_t character,
                     uint8_t attribute) {
  uint16_t cell = 0;
  Place place = PlaceOf(segment, position, static_cast<uint16_t>(2 * count), cell);
  if (place == InRecord) {
    PrepareStore(cell, count);
    FillCells(composed + cell, CellWord(character, attribute), count);
    position = static_cast<uint16_t>(position + 2 * count);
    return;
  }
  if (count == 0) return;
  if (videoState.retracePort == 0 && place == Apart) {
    FillFarWords(segment, position, CellWord(character, attribute), count);
    position = static_cast<uint16_t>(position + 2 * count);
    return;
  }
  for (uint16_t i = 0; i < count; ++i)
    WriteScreenCell(segment, position, character, attribute);
}

void CopyScreenCells(uint16_t segment, uint16_t& source, uint16_t& target, uint16_t count,
                     CopyDirection direction) {
  if (count == 0) return;
  // A pick list's or a console scroll's case first: a run of one line,
  // drawn, copied forward to a place it does not overlap.
  uint16_t from = static_cast<uint16_t>(source / 2);
  uint16_t to = static_cast<uint16_t>(target / 2);
  uint16_t line = static_cast<uint16_t>(from / LineCells);
  if (direction == CopyForward && segment == videoState.displaySegment && segment != 0 &&
      ((source | target) & 1) == 0 &&
      static_cast<uint32_t>(source) + 2 * count <= 2 * RecordCells &&
      static_cast<uint32_t>(target) + 2 * count <= 2 * RecordCells &&
      from + count <= (line + 1) * LineCells && lineStates[line] != LineUnknown &&
      (to + count <= from || from + count <= to)) {
    PrepareStore(to, count);
    __builtin_memcpy(composed + to, composed + from, 2 * count);
    source = static_cast<uint16_t>(source + 2 * count);
    target = static_cast<uint16_t>(target + 2 * count);
    return;
  }
  int16_t step = direction == CopyForward ? 2 : -2;
  uint16_t back = direction == CopyForward ? 0 : static_cast<uint16_t>(2 * (count - 1));
  Place sourcePlace = PlaceOf(segment, static_cast<uint16_t>(source - back),
                              static_cast<uint16_t>(2 * count), from);
  Place targetPlace =
      PlaceOf(segment, static_cast<uint16_t>(target - back), static_cast<uint16_t>(2 * count), to);
  if (sourcePlace == InRecord && targetPlace == InRecord) {
    PrepareRead(from, count);
    PrepareStore(to, count);
    int16_t cellStep = direction == CopyForward ? 1 : -1;
    uint16_t f = direction == CopyForward ? from : static_cast<uint16_t>(from + count - 1);
    uint16_t t = direction == CopyForward ? to : static_cast<uint16_t>(to + count - 1);
    for (uint16_t i = 0; i < count; ++i) {
      composed[t] = composed[f];
      f = static_cast<uint16_t>(f + cellStep);
      t = static_cast<uint16_t>(t + cellStep);
    }
    source = static_cast<uint16_t>(source + step * count);
    target = static_cast<uint16_t>(target + step * count);
    return;
  }
  // Display memory itself, as it is shown.
  if (sourcePlace != Apart || targetPlace != Apart) ShowScreenCells();
  uint16_t firstTarget = static_cast<uint16_t>(target - back);
  for (uint16_t i = 0; i < count; ++i) {
    BeginAccess();
    uint8_t character = ReadFarByte(segment, source);
    uint8_t attribute = ReadFarByte(segment, static_cast<uint16_t>(source + 1));
    WriteFarByte(segment, target, character);
    WriteFarByte(segment, static_cast<uint16_t>(target + 1), attribute);
    EndAccess();
    source = static_cast<uint16_t>(source + step);
    target = static_cast<uint16_t>(target + step);
  }
  if (targetPlace != Apart) ForgetLines(segment, firstTarget, static_cast<uint16_t>(2 * count));
}
