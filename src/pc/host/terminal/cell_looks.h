// How a cell of display memory looks in the terminal: the curses colour
// pair, attributes and character that stand for it. Needs the terminal
// opened by curses.
#pragma once

#include "pc/host/virtual_pc.h"

namespace host::terminal {

// Takes the colours of the terminal curses has just opened; `utf8`: it is
// sent the glyphs of code page 437, else their ASCII and line-drawing
// stand-ins.
void StartCellLooks(bool utf8);

// Puts `cell` at `row`, `column` (from 0) of curses's screen as the display
// shows it: a colour one, or with `monochrome` one in mode 07h.
void DrawCell(int row, int column, Cell cell, bool monochrome);

// Readies a clear of the terminal's screen: the terminal clears in the
// colours last set, which after another program had it may be its own
// default ones. Curses sets pair 0's colours only on its way there from
// another pair, so where pair 0 is light grey on black this sends another
// one first.
void ReadyClear();

}  // namespace host::terminal
