// The scrolling pick list: a window of rows over a longer list of items,
// moved with the cursor keys; every other key goes back to the caller.
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

namespace {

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

// The characters of item i as its row shows them: an item too long for its
// row is cut at the row's end rather than spilling onto the next one.
uint16_t ShownLength(const ListWindow& list, int16_t i) {
  uint16_t length = list.items[i - 1].length;
  return length < list.rowRoom ? length : list.rowRoom;
}

uint8_t AttributeOf(const ListWindow& list, int16_t i, int16_t selected) {
  return i == selected ? list.highlightAttr : list.normalAttr;
}

uint16_t RowPosition(const ListWindow& list, int16_t i) {
  return static_cast<uint16_t>(list.origin + (i - list.firstShown) * list.rowBytes);
}

void DrawItem(const ListWindow& list, int16_t i) {
  uint16_t position = RowPosition(list, i);
  WriteScreenText(list.segment, position, list.items[i - 1].chars, ShownLength(list, i),
                  AttributeOf(list, i, list.current));
}

void DrawWindow(const ListWindow& list) {
  for (int16_t i = list.firstShown; i <= list.lastShown; ++i)
    DrawItem(list, i);
}

// After a scroll of one row, the rows that show an item shown before take
// its cells from the row that showed it, top down for a scroll down and
// bottom up for one up, so that no row is read after it was stored over.
void ShiftWindow(const ListWindow& list, int16_t shift) {
  int16_t from = shift > 0 ? list.firstShown : list.lastShown;
  int16_t to = shift > 0 ? list.lastShown : list.firstShown;
  for (int16_t i = from; i != to; i = static_cast<int16_t>(i + shift)) {
    uint16_t target = RowPosition(list, i);
    uint16_t source = static_cast<uint16_t>(target + shift * list.rowBytes);
    CopyScreenCells(list.segment, source, target, ShownLength(list, i), CopyForward);
  }
}

// The window as it is to be drawn again after a movement, given what it
// showed before. Rows whose item and colour stay as they were hold the
// cells they would get, so when the window has not scrolled only the rows
// of the old and the new selection are drawn again; after a scroll of one
// row the other rows are moved (ShiftWindow), and the row that came into
// view is drawn with them; a window scrolled further is drawn whole, and
// the screen cells store only the cells that change.
void RedrawWindow(const ListWindow& list, int16_t shownBefore, int16_t selectedBefore) {
  int16_t shift = static_cast<int16_t>(list.firstShown - shownBefore);
  if (shift == 1 || shift == -1) {
    ShiftWindow(list, shift);
    int16_t edge = shift > 0 ? list.lastShown : list.firstShown;
    DrawItem(list, edge);
    bool stillShown = selectedBefore >= list.firstShown && selectedBefore <= list.lastShown;
    if (stillShown && selectedBefore != edge) DrawItem(list, selectedBefore);
    if (list.current != edge && list.current != selectedBefore) DrawItem(list, list.current);
  } else if (shift != 0) {
    DrawWindow(list);
  } else if (list.current != selectedBefore) {
    DrawItem(list, selectedBefore);
    DrawItem(list, list.current);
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
    countKey = KeyCodeOf(ShowScreenAndWaitForKey());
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
    KeyPress key = ShowScreenAndWaitForKey();
    int16_t shownBefore = list.firstShown;
    int16_t selectedBefore = list.current;
    MoveResult result = key.character == 0 ? MoveSelection(list, key.scan, count) : NotAMovementKey;
    if (result == NotAMovementKey) {
      countKey = KeyCodeOf(key);
      choice = list.current;
      return;
    }
    if (result == Moved) RedrawWindow(list, shownBefore, selectedBefore);
  }
}
