// The scrolling pick list: a window of rows over a longer list of items,
// moved with the cursor keys; every other key goes back to the caller.
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

namespace {

KeyPress WaitForKey() {
  Registers registers = {};
  registers.ax = MakeWord(KeyboardReadKey, 0);
  Interrupt(KeyboardInterrupt, registers);
  return KeyPress{LowByte(registers.ax), HighByte(registers.ax)};
}

struct ListWindow {
  const TextView* items;
  uint16_t segment;
  uint16_t origin;
  uint8_t rowBytes;
  uint16_t rowRoom;  // cells from the list's column to the end of the row
  uint8_t normalAttr;
  uint8_t highlightAttr;
  int16_t current;
  int16_t firstShown;
  int16_t lastShown;
};

void DrawWindow(const ListWindow& list) {
  uint16_t rowStart = list.origin;
  for (int16_t i = list.firstShown; i <= list.lastShown; ++i) {
    const TextView& item = list.items[i - 1];
    // An item too long for its row is cut at the row's end rather than
    // spilling onto the next one.
    uint16_t length = item.length < list.rowRoom ? item.length : list.rowRoom;
    uint8_t attribute = i == list.current ? list.highlightAttr : list.normalAttr;
    uint16_t position = rowStart;
    WriteScreenText(list.segment, position, item.chars, length, attribute);
    rowStart = static_cast<uint16_t>(rowStart + list.rowBytes);
  }
}

enum MoveResult : uint8_t {
  NotAMovementKey,
  Moved,     // the window is to be drawn again, also when nothing moved
  AtTheEnd,  // Up on the first item or Down on the last: nothing to draw
};

MoveResult MoveSelection(ListWindow& list, uint8_t scan, int16_t count) {
  int16_t height = static_cast<int16_t>(list.lastShown - list.firstShown + 1);
  int16_t shift = 0;
  switch (scan) {
    case ScanDown:
      if (list.current == count) return AtTheEnd;
      ++list.current;
      if (list.current > list.lastShown) shift = 1;
      break;
    case ScanUp:
      if (list.current == 1) return AtTheEnd;
      --list.current;
      if (list.current < list.firstShown) shift = -1;
      break;
    case ScanHome:
      list.current = 1;
      shift = static_cast<int16_t>(1 - list.firstShown);
      break;
    case ScanEnd:
      list.current = count;
      shift = static_cast<int16_t>(count - list.lastShown);
      break;
    case ScanPgUp:
      shift = static_cast<int16_t>(-(height < list.firstShown ? height : list.firstShown - 1));
      list.current = static_cast<int16_t>(list.current + shift);
      break;
    case ScanPgDn:
      shift =
          list.lastShown + height <= count ? height : static_cast<int16_t>(count - list.lastShown);
      list.current = static_cast<int16_t>(list.current + shift);
      break;
    default:
      return NotAMovementKey;
  }
  list.firstShown = static_cast<int16_t>(list.firstShown + shift);
  list.lastShown = static_cast<int16_t>(list.lastShown + shift);
  return Moved;
}

}  // namespace

void PickList(const TextView* items, const int16_t& rows, int16_t& countKey, int16_t& choice,
              const int16_t& normalAttr, const int16_t& highlightAttr, const int16_t& row,
              const int16_t& column) {
  ScreenPage screen = OpenScreenPage(ActivePageRequest);
  int16_t count = countKey;

  // Nothing to show: the key still goes back, so the caller's commands work
  // on an empty list too.
  if (count < 1 || rows < 1) {
    countKey = KeyCodeOf(WaitForKey());
    choice = 0;
    return;
  }

  ListWindow list;
  list.items = items;
  list.segment = screen.pageSegment;
  list.origin = CellPosition(screen, LowByte(row), LowByte(column));
  list.rowBytes = screen.rowBytes;
  int16_t columns = static_cast<int16_t>(screen.rowBytes / 2);
  list.rowRoom = column <= columns ? static_cast<uint16_t>(columns - column + 1) : 0;
  list.normalAttr = LowByte(normalAttr);
  list.highlightAttr = LowByte(highlightAttr);

  // A choice past either end selects the nearest item, so that no item
  // outside the array is ever shown.
  list.current = choice == 0 ? 1 : choice;
  if (list.current > count) list.current = count;
  if (list.current < 1) list.current = 1;

  int16_t last = static_cast<int16_t>(list.current + rows - 1);
  list.lastShown = last < count ? last : count;
  int16_t first = static_cast<int16_t>(list.lastShown - rows + 1);
  list.firstShown = first > 1 ? first : 1;

  DrawWindow(list);
  for (;;) {
    KeyPress key = WaitForKey();
    MoveResult result = key.character == 0 ? MoveSelection(list, key.scan, count) : NotAMovementKey;
    if (result == NotAMovementKey) {
      countKey = KeyCodeOf(key);
      choice = list.current;
      return;
    }
    if (result == Moved) DrawWindow(list);
  }
}
