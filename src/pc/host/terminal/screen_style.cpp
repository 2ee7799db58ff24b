// The look of an attribute byte on a colour and on a monochrome display
// (and whether its character shows at all), and of the BIOS cursor shape.
#include "pc/host/terminal/screen_style.h"

namespace host::terminal {

CellStyle StyleOf(uint8_t attribute, bool monochrome) {
  bool blink = (attribute & 0x80) != 0;
  if (!monochrome) {
    return {static_cast<uint8_t>(attribute & 0x0F), static_cast<uint8_t>((attribute >> 4) & 0x07),
            false, blink, false};
  }
  uint8_t foreground = attribute & 0x07;
  uint8_t background = (attribute >> 4) & 0x07;
  uint8_t bright = attribute & 0x08;
  if (foreground == 0 && background == 0) return {0, 0, false, false, true};
  if (foreground == 0 && background == 7) return {0, 7, false, blink, false};
  return {static_cast<uint8_t>(7 | bright), 0, foreground == 1, blink, false};
}

bool ShowsNoCharacter(const CellStyle& style) {
  return style.hidden || style.foreground == style.background;
}

CursorLook CursorLookOf(uint8_t startLine, uint8_t endLine) {
  if (startLine & 0x20) return CursorLook::Hidden;
  int start = startLine & 0x1F;
  int end = endLine & 0x1F;
  if (start > end) return CursorLook::Hidden;
  int cellHeight = end > 7 ? 14 : 8;
  int height = end - start + 1;
  return 2 * height >= cellHeight ? CursorLook::Block : CursorLook::Underline;
}

}  // namespace host::terminal
