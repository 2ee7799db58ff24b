// The console the editor prints its plain text through: a text window of
// rows 1 to 24 (row 25 never scrolls) written straight into display memory
// in the current colours, with its own cursor that it keeps on the BIOS
// cursor; line input; the key wait; and the fatal end for console and file
// errors.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"
#include "text.h"

// Where the console stands. `started` is false until the first console
// call, which takes the cursor from the BIOS and the colours light grey on
// black. `wrapPending`: text ended exactly at column 80, so the next character
// goes to column 1 of the next row, and a line end moves one row only.
struct ConsoleState {
  bool started;
  int16_t row;     // 1 to 24
  int16_t column;  // 1 to 80
  bool wrapPending;
  uint8_t attribute;
};

// The one console, all zero at program start.
extern ConsoleState consoleState;

// Later text and clearing use these colours (numbers as for MakeAttribute).
void SetColour(int16_t foreground, int16_t background);

// Rows 1 to 24 blank in the current colours; cursor at row 1, column 1.
// C linkage: the DOS benchmark's timing build wraps it by name.
extern "C" void ClearScreen();

// The console cursor (and the BIOS cursor) to row, column (from 1).
void MoveCursor(int16_t row, int16_t column);

// The characters from the cursor on; past column 80 on at column 1 of the
// next row; past row 24 the window scrolls up.
void PrintText(const Text& text);
void PrintText(const char* text);

// PrintText, then the cursor to column 1 of the next row.
void PrintLine(const Text& text);
void PrintLine(const char* text);

// Prints `prompt`, echoes the line typed after it up to Enter, moves to the
// next row, and gives the answer by the line-input rules (leading blanks and
// tabs skipped, a quoted answer, up to a comma, trailing blanks dropped);
// "Redo from start" and the prompt again when more follows the answer.
void AskLine(const char* prompt, Text& answer);

// AskLine; true when the answer holds a Y in either case (or the y with
// diaeresis, whose capital is Y too).
bool AskYesNo(const char* prompt);

// Waits for a key, ordinary or extended, and discards it.
void WaitForKey();

// Ends the program after a console or file error: a line end, the message
// that names `error`, a line end, exit code 255.
[[noreturn]] void FailWithDosError(DosError error);
// The same with a message of the editor's own.
[[noreturn]] void FailWithMessage(const char* message);
