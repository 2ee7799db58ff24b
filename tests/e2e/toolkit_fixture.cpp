// The screen toolkit seen from outside: a double-line frame with a 25-item
// pick list inside it; Enter on an item edits that item's text in a field
// below the frame, and the field's text goes back into the list. Escape in
// the list ends the program.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/host/terminal/terminal.h"
#include "pc/host/virtual_pc.h"
#include "text.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int ItemCount = 25;
constexpr int16_t Normal = 0x07;
constexpr int16_t Highlight = 0x70;

// Rows and columns count from 1, and a cell is a character byte followed by its attribute byte,
// 160 bytes to a row. Row 3, column 5 gives 2 * 160 + 4 * 2 = 328. No page offset is added, so the
// text lands at the start of display memory.
void WriteText(int row, int column, const std::string& text) {
  const uint16_t segment = host::DisplaySegment();
  for (size_t i = 0; i < text.size(); ++i) {
    const uint16_t offset = static_cast<uint16_t>((row - 1) * 160 + (column - 1 + i) * 2);
    WriteFarByte(segment, offset, static_cast<uint8_t>(text[i]));
    WriteFarByte(segment, static_cast<uint16_t>(offset + 1), Normal);
  }
}

// Blanks pad the item to 65 characters: from column 5 it reaches column 69, inside the frame's
// sides at 3 and 71.
std::string ItemText(int number) {
  char text[64];
  std::snprintf(text, sizeof text, "ITEM %02d  viewer of item %02d", number, number);
  std::string item(text);
  item.resize(65, ' ');
  return item;
}

}  // namespace

int main() {
  host::MachineSetup setup;
  host::ResetMachine(setup);
  std::string error;
  if (!host::terminal::OpenTerminal(error)) {
    std::fprintf(stderr, "toolkit_fixture: %s\n", error.c_str());
    return 255;
  }
  host::SetKeySource(&host::terminal::TerminalKeys());
  host::SetProcessEndHandler(host::terminal::EndOnTerminal);

  // The views are built once, so texts must keep its size and outlive the loop.
  std::vector<Text> texts(ItemCount);
  std::vector<TextView> items(ItemCount);
  for (int i = 0; i < ItemCount; ++i) {
    SetText(texts[i], ItemText(i + 1).c_str());
    items[i] = TextView{texts[i].chars, texts[i].length};
  }

  WriteText(1, 1, "Toolkit fixture: Enter edits the item, Escape ends");
  WriteText(3, 5, "Ext   Viewer");
  const int16_t top = 4, left = 3, bottom = 16, right = 71, style = DoubleFrame, page = -1;
  DrawFrame(top, left, bottom, right, style, Normal, page);

  // Kept outside the loop, so each call of the list starts from the previous choice.
  int16_t choice = 0;
  for (;;) {
    // Carries the item count in and the ending key out, so it is set again on every pass.
    int16_t key = ItemCount;
    const int16_t rows = 10, row = 5, column = 5;
    PickList(items.data(), rows, key, choice, Normal, Highlight, row, column);
    if (key == 27) break;
    if (key != 13) continue;

    WriteText(19, 5, "Edit:");
    Text field;
    SetText(field, texts[choice - 1].chars, 3);
    int16_t used = 0, fieldKey = 0;
    const int16_t anyCharacter = 0, upperCase = 1, fieldRow = 19, fieldColumn = 15;
    EditField(field, used, fieldKey, anyCharacter, upperCase, Normal, Highlight, fieldRow,
              fieldColumn);
    // Overwrites only the leading characters, whichever key ended the field: "ABC" turns "ITEM 01"
    // into "ABCM 01".
    for (uint16_t i = 0; i < field.length; ++i)
      texts[choice - 1].chars[i] = field.chars[i];
    char ended[40];
    // The trailing blanks cover digits left by a longer number.
    std::snprintf(ended, sizeof ended, "field ended with %d   ", fieldKey);
    WriteText(21, 5, ended);
  }
  host::terminal::EndOnTerminal(0, "");
}
