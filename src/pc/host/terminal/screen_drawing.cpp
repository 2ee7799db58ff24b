// Drawing the changed cells and the too-small notice: each frame hands
// curses only the cells of the active page that differ from the last one,
// then places the cursor and sets its look; a terminal too small for the
// page gets the notice of its size and of the keys ignored instead.
#include "pc/host/terminal/screen_drawing.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/host/terminal/cell_looks.h"
#include "pc/host/terminal/screen_style.h"
#include "pc/host/terminal/terminal_type.h"
#include "pc/host/virtual_pc.h"

namespace host::terminal {
namespace {

constexpr int PageRows = 25;
// The program writes rows 1 to 24 only (row 25 is never written), so a
// terminal of 24 rows shows all of it.
constexpr int NeededRows = 24;
constexpr int MaxPageColumns = 132;

struct DrawingState {
  int cursorVisibility = -1;
  // The terminal sets the cursor's shape itself (Ss); else curses's
  // visibility levels stand for the shapes. The shape last sent, 0 none.
  bool cursorShapes = false;
  int cursorShape = 0;
  // The last frame was the notice of a terminal too small, not the page.
  bool wasTooSmall = false;
  // The page has just been drawn again after the notice: the keys already
  // waiting were typed while the notice showed.
  bool backFromNotice = false;
  // Keys dropped while the notice shows (counted on it); 0 once the page
  // is back.
  int ignoredKeys = 0;
  // The cells of the page as curses now has them, laid out as in display
  // memory, so that a frame hands curses only the cells that changed.
  // Forgotten whenever curses's picture is something else: after a clear,
  // a resize, the too-small notice.
  uint8_t shown[PageRows][MaxPageColumns * 2] = {};
  bool shownValid = false;
  int shownColumns = 0;
};

DrawingState& State() {
  static DrawingState state;
  return state;
}

void SetCursorVisibility(int visibility) {
  DrawingState& state = State();
  if (state.cursorVisibility == visibility) return;
  curs_set(visibility);
  state.cursorVisibility = visibility;
}

// Sends the cursor shape when it changes, once curses has placed the cursor.
void SetCursorShape(int shape) {
  DrawingState& state = State();
  if (!state.cursorShapes || state.cursorShape == shape) return;
  std::fputs(CursorShapeSequence(shape).c_str(), stdout);
  std::fflush(stdout);
  state.cursorShape = shape;
}

// Hands curses the cells of one row that differ from what it has.
void DrawRow(int row, int columns, const uint8_t* cells, bool monochrome) {
  DrawingState& state = State();
  uint8_t* shown = state.shown[row];
  size_t bytes = static_cast<size_t>(columns) * 2;
  if (state.shownValid && std::memcmp(shown, cells, bytes) == 0) return;
  for (int column = 0; column < columns; ++column) {
    Cell cell{cells[2 * column], cells[2 * column + 1]};
    if (state.shownValid && shown[2 * column] == cell.character &&
        shown[2 * column + 1] == cell.attribute) {
      continue;
    }
    DrawCell(row, column, cell, monochrome);
  }
  std::memcpy(shown, cells, bytes);
}

// Adds `text` to the notice from `row` on, broken at blanks into lines
// that fit; the row after it.
int AddNoticeParagraph(int row, const char* text) {
  while (*text != '\0' && row < LINES) {
    int length = static_cast<int>(std::strlen(text));
    int take = length <= COLS ? length : COLS;
    if (take < length) {
      // Break at the last blank that fits, if there is one.
      int blank = take;
      while (blank > 0 && text[blank] != ' ')
        --blank;
      if (blank > 0) take = blank;
    }
    mvaddnstr(row++, 0, text, take);
    text += take;
    while (*text == ' ')
      ++text;
  }
  return row;
}

// A terminal too small for the page: a cleared screen with only the notice,
// broken into lines that fit, so that nothing of the program stands half
// erased beside it. Under tmux, whose status line takes the row that an
// 80x24 terminal lacks, it says how to get the row back; and it counts
// the keys typed meanwhile, which the program never gets.
void DrawTooSmallNotice(int pageColumns) {
  char needed[96];
  std::snprintf(needed, sizeof needed,
                "kdxcfg needs a terminal of at least %dx%d; this one is %dx%d.", pageColumns,
                NeededRows, COLS, LINES);
  erase();
  int row = AddNoticeParagraph(0, needed);
  const char* tmux = std::getenv("TMUX");
  if (LINES < NeededRows && tmux != nullptr && *tmux != '\0') {
    row = AddNoticeParagraph(row + 1,
                             "Inside tmux, its status line takes a row: 'tmux set status off' "
                             "(or the prefix key, then :set status off) gives it back, as does "
                             "a larger window.");
  }
  char ignored[96];
  int count = State().ignoredKeys;
  if (count == 0) {
    std::snprintf(ignored, sizeof ignored, "Keys are ignored until it is large enough.");
  } else {
    std::snprintf(ignored, sizeof ignored,
                  "Keys are ignored until it is large enough; %d ignored so far.", count);
  }
  AddNoticeParagraph(row + 1, ignored);
  SetCursorVisibility(0);
  refresh();
}

// The columns of a row of the page, as the BIOS data area has them.
int PageColumns() {
  int pageColumns = BiosColumns();
  if (pageColumns < 1) pageColumns = 1;
  if (pageColumns > MaxPageColumns) pageColumns = MaxPageColumns;
  return pageColumns;
}

// Clears curses's screen, and the terminal's at the next refresh; the next
// frame then hands curses every cell.
void ClearScreen() {
  ReadyClear();
  clear();
  State().shownValid = false;
}

}  // namespace

void StartDrawing() {
  DrawingState& state = State();
  state.cursorShapes = !CursorShapeSequence(SteadyBlockCursor).empty();
  state.cursorShape = 0;
  // Curses sets its colours for pair 0 before the first clear; only later
  // clears need ClearScreen's care. (Colours sent before curses's first
  // refresh would go to the screen that the alternate one saves, and come
  // back to the shell at the end.)
  clear();
  state.shownValid = false;
}

// Only the cells that changed since the last frame reach curses, which then
// sends only what the terminal lacks.
void DrawScreen() {
  int pageColumns = PageColumns();
  DrawingState& state = State();
  if (LINES < NeededRows || COLS < pageColumns) {
    DrawTooSmallNotice(pageColumns);
    // The next frame that shows the page hands curses every cell.
    state.shownValid = false;
    state.wasTooSmall = true;
    return;
  }
  if (state.wasTooSmall) {
    // Grown back: repaint the lot.
    clearok(curscr, TRUE);
    state.wasTooSmall = false;
    state.backFromNotice = true;
    state.ignoredKeys = 0;
  }
  bool monochrome = IsMonochromeAdapter(CurrentSetup().adapter);
  int rows = PageRows < LINES ? PageRows : LINES;
  int columns = pageColumns;
  if (columns != state.shownColumns) state.shownValid = false;
  state.shownColumns = columns;
  size_t rowBytes = static_cast<size_t>(pageColumns) * 2;
  const uint8_t* page = PageBytes(rowBytes * PageRows);
  for (int row = 0; row < rows; ++row) {
    if (page != nullptr) {
      DrawRow(row, columns, page + row * rowBytes, monochrome);
      continue;
    }
    // A page that would run past the end of memory, cell by cell: its
    // addresses wrap round as the memory does.
    uint8_t cells[MaxPageColumns * 2];
    for (int column = 0; column < columns; ++column) {
      Cell cell = ScreenCell(row + 1, column + 1);
      cells[2 * column] = cell.character;
      cells[2 * column + 1] = cell.attribute;
    }
    DrawRow(row, columns, cells, monochrome);
  }
  state.shownValid = true;

  Cursor cursor = BiosCursor();
  CursorLook cursorLook = CursorLookOf(cursor.startLine, cursor.endLine);
  bool onScreen = cursor.row < rows && cursor.column < columns;
  bool shown = cursorLook != CursorLook::Hidden && onScreen;
  bool block = cursorLook == CursorLook::Block;
  if (!shown) {
    SetCursorVisibility(0);
  } else {
    move(cursor.row, cursor.column);
    SetCursorVisibility(block && !state.cursorShapes ? 2 : 1);
  }
  refresh();
  if (shown) SetCursorShape(block ? SteadyBlockCursor : SteadyUnderlineCursor);
}

void FollowResize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  ClearScreen();
  // Back from being stopped, another program may have had the terminal.
  State().cursorShape = 0;
}

// Where the size cannot be asked, curses's is taken.
bool PageFitsNow() {
  winsize size{};
  int rows = LINES;
  int columns = COLS;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  return rows >= NeededRows && columns >= PageColumns();
}

bool NoticeShows() {
  return State().wasTooSmall;
}

bool TakeReturnFromNotice() {
  DrawingState& state = State();
  if (!state.backFromNotice) return false;
  state.backFromNotice = false;
  return true;
}

void CountIgnoredKey() {
  ++State().ignoredKeys;
}

void ResetCursorShape() {
  if (State().cursorShape == 0) return;
  std::fputs(CursorShapeReset().c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace host::terminal
