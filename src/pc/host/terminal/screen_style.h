// How a cell's attribute byte and the BIOS cursor shape look on the PC's
// display, in terms a terminal can show.
#pragma once

#include <cstdint>

namespace host::terminal {

// PC colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey; 8 to 15 their bright forms.
struct CellStyle {
  uint8_t foreground;  // 0-15
  uint8_t background;  // 0-7
  bool underline;
  bool blink;
  bool hidden;  // nothing of the character shows
};

// A colour display: foreground in bits 0-3, background in bits 4-6, blink
// in bit 7. A monochrome one (MDA, Hercules) knows only normal, bright,
// underlined, reverse and invisible cells: background 0 with foreground 0
// shows nothing, foreground 1 underlines, background 7 with foreground 0 is
// reverse, anything else is normal; bit 3 brightens, bit 7 blinks.
CellStyle StyleOf(uint8_t attribute, bool monochrome);

// Whether nothing of the character shows: a hidden cell, or one whose
// foreground is the very colour of its background (00h, 11h, ..., 77h, and
// those with blink). A dark grey on black (08h, 88h) or white on light grey
// (7Fh) still shows. A terminal without colours blanks these cells, as it
// cannot show them in the same colour twice.
bool ShowsNoCharacter(const CellStyle& style);

enum class CursorLook { Hidden, Underline, Block };

// The BIOS cursor shape (start and end scan lines, as at 0040:0060h): bit 5
// of the start line, or a start below the end, hides it; a shape that fills
// at least half of the character cell (8 lines, or 14 for shapes that reach
// below line 7) is a block, the insert-mode look; thinner ones underline.
CursorLook CursorLookOf(uint8_t startLine, uint8_t endLine);

}  // namespace host::terminal
