// A small program on the virtual PC and its terminal, for looking at the
// terminal front end from outside (in tmux): it fills the active page with
// all 256 characters, plain and in 16 attributes, and echoes every key it
// gets as "character:scan" in hex.
//
// Keys of its own: F2 hides or shows the cursor, F4 makes it a block or an
// underline again, Ctrl+E ends with an
// error message and exit code 255, Ctrl+T throws an exception that nothing
// catches, Ctrl+Q ends normally.
// Argument: "mda" runs it on a monochrome adapter; default VGA colour.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "pc/host/terminal/terminal.h"
#include "pc/host/virtual_pc.h"
#include "pc/pc.h"

namespace {

constexpr int GridTop = 3;        // rows 3 to 18: characters 00h-0Fh, ..., F0h-FFh
constexpr int PlainColumn = 4;    // the plain copy, in 07h
constexpr int StyledColumn = 42;  // the copy in each row's attribute
constexpr int LogTop = 21;        // rows 21 to 24: the keys received
constexpr int LogRows = 4;
constexpr int PairsPerRow = 13;
constexpr uint8_t RowAttributes[16] = {0x07, 0x0F, 0x1F, 0x4E, 0x70, 0x0A, 0x8C, 0x2F,
                                       0x30, 0x5D, 0x6B, 0x01, 0x09, 0x78, 0xF4, 0x00};
constexpr char HexDigits[] = "0123456789ABCDEF";

void PutCell(int row, int column, uint8_t character, uint8_t attribute) {
  uint16_t pageSize = ReadFarWord(0x0040, 0x004C);
  uint16_t offset =
      static_cast<uint16_t>(host::ActivePage() * pageSize + ((row - 1) * 80 + (column - 1)) * 2);
  WriteFarByte(host::DisplaySegment(), offset, character);
  WriteFarByte(host::DisplaySegment(), static_cast<uint16_t>(offset + 1), attribute);
}

void PutText(int row, int column, const char* text, uint8_t attribute = 0x07) {
  for (; *text != '\0'; ++text, ++column) {
    PutCell(row, column, static_cast<uint8_t>(*text), attribute);
  }
}

void PutHex(int row, int column, uint8_t value, uint8_t attribute = 0x07) {
  PutCell(row, column, static_cast<uint8_t>(HexDigits[value >> 4]), attribute);
  PutCell(row, column + 1, static_cast<uint8_t>(HexDigits[value & 15]), attribute);
}

void SetCursor(int row, int column) {
  Registers registers{};
  registers.ax = 0x0200;
  registers.bx = MakeWord(host::ActivePage(), 0);
  registers.dx = MakeWord(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
  Interrupt(0x10, registers);
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
  Registers registers{};
  registers.ax = 0x0100;
  registers.cx = MakeWord(startLine, endLine);
  Interrupt(0x10, registers);
}

void DrawCharacters() {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column)
      PutCell(row, column, ' ', 0x07);
  }
  PutText(1, 1, "Code page 437, plain and in attributes. Keys as character:scan. Ctrl+Q ends.");
  for (int low = 0; low < 16; ++low) {
    PutCell(2, PlainColumn + 2 * low, static_cast<uint8_t>(HexDigits[low]), 0x07);
    PutCell(2, StyledColumn + 2 * low, static_cast<uint8_t>(HexDigits[low]), 0x07);
  }
  PutText(2, 75, "attr");
  for (int high = 0; high < 16; ++high) {
    int row = GridTop + high;
    PutCell(row, 1, static_cast<uint8_t>(HexDigits[high]), 0x07);
    PutCell(row, 2, '_', 0x07);
    for (int low = 0; low < 16; ++low) {
      uint8_t character = static_cast<uint8_t>(high * 16 + low);
      PutCell(row, PlainColumn + 2 * low, character, 0x07);
      PutCell(row, StyledColumn + 2 * low, character, RowAttributes[high]);
    }
    PutHex(row, 76, RowAttributes[high]);
  }
  PutText(LogTop - 1, 1, "Keys:");
}

// The log of keys, newest last; when full, the oldest row goes.
struct KeyLog {
  int count = 0;

  void Add(host::KeyPress key) {
    if (count == LogRows * PairsPerRow) {
      for (int row = LogTop; row < LogTop + LogRows; ++row) {
        for (int column = 1; column <= 80; ++column) {
          uint8_t below =
              row + 1 < LogTop + LogRows ? host::ScreenCell(row + 1, column).character : ' ';
          PutCell(row, column, below, 0x07);
        }
      }
      count -= PairsPerRow;
    }
    int row = LogTop + count / PairsPerRow;
    int column = 1 + (count % PairsPerRow) * 6;
    PutHex(row, column, key.character);
    PutCell(row, column + 2, ':', 0x07);
    PutHex(row, column + 3, key.scan);
    ++count;
    SetCursor(LogTop + count / PairsPerRow < LogTop + LogRows ? LogTop + count / PairsPerRow
                                                              : LogTop + LogRows - 1,
              1 + (count % PairsPerRow) * 6);
  }
};

host::KeyPress ReadKey() {
  Registers registers{};
  registers.ax = 0x0000;
  Interrupt(0x16, registers);
  return {LowByte(registers.ax), HighByte(registers.ax)};
}

}  // namespace

int main(int argc, char** argv) {
  host::MachineSetup setup;
  setup.adapter =
      argc > 1 && std::strcmp(argv[1], "mda") == 0 ? host::Adapter::MDA : host::Adapter::VGAColour;
  host::ResetMachine(setup);
  std::string error;
  if (!host::terminal::OpenTerminal(error)) {
    std::fprintf(stderr, "screen_fixture: %s\n", error.c_str());
    return 255;
  }
  host::SetKeySource(&host::terminal::TerminalKeys());
  host::SetProcessEndHandler(host::terminal::EndOnTerminal);

  DrawCharacters();
  KeyLog log;
  SetCursor(LogTop, 1);
  bool cursorHidden = false;
  bool cursorBlock = false;
  for (;;) {
    host::KeyPress key = ReadKey();
    if (key.character == 0x11) EndProcess(0, nullptr);
    if (key.character == 0x05) EndProcess(255, "Fixture error: ended as asked (\x01)");
    if (key.character == 0x14) throw std::runtime_error("thrown as asked");
    if (key.character == 0 && key.scan == 0x3C) {
      cursorHidden = !cursorHidden;
      host::Cursor shape = host::BiosCursor();
      SetCursorShape(
          static_cast<uint8_t>(cursorHidden ? shape.startLine | 0x20 : shape.startLine & ~0x20),
          shape.endLine);
    }
    if (key.character == 0 && key.scan == 0x3E) {
      cursorBlock = !cursorBlock;
      host::Cursor shape = host::BiosCursor();
      uint8_t hidden = shape.startLine & 0x20;
      uint8_t start = cursorBlock ? 0 : static_cast<uint8_t>(shape.endLine - 1);
      SetCursorShape(static_cast<uint8_t>(hidden | start), shape.endLine);
    }
    log.Add(key);
  }
}
