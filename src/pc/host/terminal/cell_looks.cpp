// Colour pairs and cell looks: the colours the terminal has, the curses
// pairs made as each pair of PC colours is first needed, and the curses
// character and attributes that show a cell's character and attribute byte.
#include "pc/host/terminal/cell_looks.h"

#include <cstdio>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "pc/host/terminal/code_page.h"
#include "pc/host/terminal/screen_style.h"
#include "pc/host/terminal/terminal_type.h"

namespace host::terminal {
namespace {

// PC colour numbers 0-7 as curses colours.
constexpr short CursesColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct LooksState {
  bool utf8 = false;
  bool colours = false;
  bool brightColours = false;  // colours 8-15 exist; else bright is bold
  // Colour pairs as they are first needed, by curses foreground (0-15) and
  // background (0-7); 0: not made yet.
  short pairs[16][8] = {};
  short nextPair = 1;
  // Light grey on black is curses's pair 0, the pair every update returns
  // to at its end, so that an update ending on such a cell changes no
  // colours. Only on a terminal that erases in the current colours (bce):
  // curses takes pair 0 for what an erase leaves, and on other terminals
  // that is the terminal's own default colours.
  bool greyOnBlackIsPairZero = false;
};

LooksState& State() {
  static LooksState state;
  return state;
}

short PairOf(short foreground, short background) {
  LooksState& state = State();
  if (foreground == COLOR_WHITE && background == COLOR_BLACK && state.greyOnBlackIsPairZero) {
    return 0;
  }
  short& pair = state.pairs[foreground][background];
  if (pair == 0) {
    if (state.nextPair >= COLOR_PAIRS) {
      // Out of pairs (a terminal of 8 colours and 64 pairs, with every one
      // of them on the screen): fall back to light grey on black, pair 0
      // or the pair made first of all when the terminal was opened.
      return state.pairs[COLOR_WHITE][COLOR_BLACK];
    }
    pair = state.nextPair++;
    init_pair(pair, foreground, background);
  }
  return pair;
}

struct Look {
  attr_t attributes;
  short pair;
  bool blank;  // show a blank in place of the character
};

// A monochrome display has no colours to give: its cells are shown in the
// terminal's own colours, reverse, bold or underlined.
Look LookOf(const CellStyle& style, bool monochrome) {
  LooksState& state = State();
  Look look{A_NORMAL, 0, style.hidden};
  if (style.underline) look.attributes |= A_UNDERLINE;
  if (style.blink) look.attributes |= A_BLINK;
  bool bright = style.foreground >= 8;
  if (state.colours && !monochrome) {
    short foreground = CursesColours[style.foreground & 7];
    if (bright && state.brightColours) {
      foreground = static_cast<short>(foreground + 8);
    } else if (bright) {
      look.attributes |= A_BOLD;
    }
    look.pair = PairOf(foreground, CursesColours[style.background]);
  } else {
    if (style.background != 0) look.attributes |= A_REVERSE;
    if (bright) look.attributes |= A_BOLD;
    // Without colours, characters the PC shows in their background's colour
    // would show: blank them.
    if (ShowsNoCharacter(style)) look.blank = true;
  }
  return look;
}

}  // namespace

void StartCellLooks(bool utf8) {
  LooksState& state = State();
  state.utf8 = utf8;
  if (has_colors() && start_color() == OK && COLORS >= 8) {
    state.colours = true;
    state.brightColours = COLORS >= 16;
    if (ErasesInCurrentColours()) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      state.greyOnBlackIsPairZero = true;
    } else {
      // Light grey on black first, so that it is there to fall back on
      // when the pairs run out.
      PairOf(COLOR_WHITE, COLOR_BLACK);
    }
  }
}

void DrawCell(int row, int column, Cell cell, bool monochrome) {
  Look look = LookOf(StyleOf(cell.attribute, monochrome), monochrome);
  uint8_t character = look.blank ? ' ' : cell.character;
  if (State().utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(GlyphOf(character)), 0};
    cchar_t wide;
    setcchar(&wide, text, look.attributes, look.pair, nullptr);
    mvadd_wch(row, column, &wide);
  } else {
    StandIn standIn = StandInOf(character);
    chtype narrow = standIn.acsLetter != 0 ? NCURSES_ACS(standIn.acsLetter)
                                           : static_cast<unsigned char>(standIn.ascii);
    mvaddch(row, column, narrow | look.attributes | COLOR_PAIR(look.pair));
  }
}

// vid_attr writes through stdio at once, not through curses's buffer,
// hence the flush.
void ReadyClear() {
  if (State().greyOnBlackIsPairZero) {
    vid_attr(A_NORMAL, PairOf(COLOR_BLACK, COLOR_WHITE), nullptr);
    std::fflush(stdout);
  }
}

}  // namespace host::terminal
