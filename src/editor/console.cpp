// The console: plain text in a window of rows 1 to 24, stored into the
// display memory of the active page through the toolkit's screen cells (so
// that on a CGA it waits for the retrace as the toolkit does), with its
// cursor kept on the BIOS cursor; line input, the key wait, and the fatal
// end for console and file errors.

#include "editor/console.h"

#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "text.h"
#include "toolkit/toolkit.h"

ConsoleState consoleState;

namespace {

constexpr int16_t WindowRows = 24;
constexpr int16_t WindowColumns = 80;

constexpr uint8_t Blank = ' ';
constexpr uint8_t Quote = '"';
constexpr uint8_t Comma = ',';

// The active page, opened afresh for every operation (OpenScreenPage),
// since the toolkit or the BIOS may change the page between calls.
ScreenPage ActivePage() {
  return OpenScreenPage(ActivePageRequest);
}

uint16_t CellOffset(const ScreenPage& page, int16_t row, int16_t column) {
  return CellPosition(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

// `count` characters from row, column on, all in the console's colours.
void WriteCells(const ScreenPage& page, int16_t row, int16_t column, const uint8_t* chars,
                uint16_t count) {
  uint16_t position = CellOffset(page, row, column);
  WriteScreenText(page.pageSegment, position, chars, count, consoleState.attribute);
}

void BlankRow(const ScreenPage& page, int16_t row) {
  uint16_t position = CellOffset(page, row, 1);
  FillScreenCells(page.pageSegment, position, WindowColumns, Blank, consoleState.attribute);
}

// The console begins where the BIOS cursor stands (on a real start, where
// DOS left it), so that an error before the first screen shows beside it.
void StartConsole() {
  if (consoleState.started) return;
  consoleState.started = true;
  consoleState.attribute = 0x07;
  consoleState.wrapPending = false;
  Registers registers{};
  registers.ax = MakeWord(VideoReadCursor, 0);
  registers.bx = MakeWord(ReadFarByte(BiosDataSegment, BdaActivePage), 0);
  Interrupt(VideoInterrupt, registers);
  int16_t row = static_cast<int16_t>(HighByte(registers.dx) + 1);
  int16_t column = static_cast<int16_t>(LowByte(registers.dx) + 1);
  consoleState.row = row > WindowRows ? WindowRows : row;
  consoleState.column = column > WindowColumns ? WindowColumns : column;
}

void PlaceBiosCursor() {
  Registers registers{};
  registers.ax = MakeWord(VideoSetCursorPosition, 0);
  registers.bx = MakeWord(ReadFarByte(BiosDataSegment, BdaActivePage), 0);
  registers.dx = MakeWord(static_cast<uint8_t>(consoleState.row - 1),
                          static_cast<uint8_t>(consoleState.column - 1));
  Interrupt(VideoInterrupt, registers);
}

// Rows 2 to 24 move up one row; row 24 is blanked; row 25 stays.
void ScrollWindow() {
  ScreenPage page = ActivePage();
  for (int16_t row = 1; row < WindowRows; ++row) {
    uint16_t source = CellOffset(page, row + 1, 1);
    uint16_t target = CellOffset(page, row, 1);
    CopyScreenCells(page.pageSegment, source, target, WindowColumns, CopyForward);
  }
  BlankRow(page, WindowRows);
}

// Column 1 of the next row, scrolling on row 24. A pending wrap is the
// same line end, not a second one.
void NewLine() {
  consoleState.wrapPending = false;
  consoleState.column = 1;
  if (consoleState.row < WindowRows) {
    ++consoleState.row;
  } else {
    ScrollWindow();
  }
}

// Every byte is shown as its glyph: the console's only line ends are its
// own. The text goes out a row's part at a time; text that ends at column 80
// leaves the line end pending.
void PutChars(const uint8_t* chars, uint16_t count) {
  StartConsole();
  // A scroll does not change the page, so its geometry holds for the whole text.
  ScreenPage page = ActivePage();
  while (count > 0) {
    if (consoleState.wrapPending) NewLine();
    uint16_t room = static_cast<uint16_t>(WindowColumns - consoleState.column + 1);
    uint16_t run = count < room ? count : room;
    WriteCells(page, consoleState.row, consoleState.column, chars, run);
    if (run == room) {
      consoleState.column = WindowColumns;
      consoleState.wrapPending = true;
    } else {
      consoleState.column = static_cast<int16_t>(consoleState.column + run);
    }
    chars += run;
    count = static_cast<uint16_t>(count - run);
  }
  PlaceBiosCursor();
}

void PutZeroTerminated(const char* text) {
  uint16_t count = 0;
  while (text[count] != 0)
    ++count;
  PutChars(reinterpret_cast<const uint8_t*>(text), count);
}

void EndLine() {
  StartConsole();
  NewLine();
  PlaceBiosCursor();
}

// Takes back the last echoed character: its cell is blanked and the cursor
// stands on it, on the row above when it was the last of its row.
void EraseLastChar() {
  ScreenPage page = ActivePage();
  if (consoleState.wrapPending) {
    consoleState.wrapPending = false;
  } else if (consoleState.column > 1) {
    --consoleState.column;
  } else if (consoleState.row > 1) {
    --consoleState.row;
    consoleState.column = WindowColumns;
  } else {
    return;
  }
  WriteCells(page, consoleState.row, consoleState.column, &Blank, 1);
  PlaceBiosCursor();
}

uint8_t ReadKeyChar() {
  return ShowScreenAndWaitForKey().character;
}

// The typed line up to Enter: Backspace takes back the last character,
// characters 32 to 255 are echoed and kept, every other key is ignored.
void ReadTypedLine(Text& typed) {
  ClearText(typed);
  for (;;) {
    uint8_t character = ReadKeyChar();
    if (character == CharEnter) break;
    if (character == CharBackspace) {
      if (typed.length > 0) {
        --typed.length;
        EraseLastChar();
      }
    } else if (character >= 32 && typed.length < MaxTextLength) {
      AppendChar(typed, character);
      PutChars(&character, 1);
    }
  }
  EndLine();
}

bool OnlyBlanksFrom(const Text& typed, uint16_t position) {
  for (; position < typed.length; ++position) {
    if (typed.chars[position] != Blank) return false;
  }
  return true;
}

// The answer by the line-input rules; false when more follows it.
bool ParseAnswer(const Text& typed, Text& answer) {
  ClearText(answer);
  uint16_t position = 0;
  while (position < typed.length &&
         (typed.chars[position] == Blank || typed.chars[position] == CharTab))
    ++position;

  if (position < typed.length && typed.chars[position] == Quote) {
    ++position;
    while (position < typed.length && typed.chars[position] != Quote)
      AppendChar(answer, typed.chars[position++]);
    if (position < typed.length) ++position;  // the closing quote
    return OnlyBlanksFrom(typed, position);
  }

  while (position < typed.length && typed.chars[position] != Comma)
    AppendChar(answer, typed.chars[position++]);
  while (answer.length > 0 && answer.chars[answer.length - 1] == Blank)
    --answer.length;
  return position == typed.length;
}

// "File error" and the DOS code, for the codes without a message of their own.
const char* NumberedFileError(DosError error) {
  static char message[] = "File error 00000";
  constexpr uint16_t DigitsStart = 11;
  char digits[5];
  uint16_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + error % 10);
    error = static_cast<DosError>(error / 10);
  } while (error != 0);
  uint16_t at = DigitsStart;
  while (count > 0)
    message[at++] = digits[--count];
  message[at] = 0;
  return message;
}

const char* DosErrorMessage(DosError error) {
  switch (error) {
    case DosErrorFileNotFound:
      return "File not found";
    case DosErrorPathNotFound:
      return "Path not found";
    case DosErrorTooManyOpenFiles:
      return "Too many files";
    case DosErrorAccessDenied:
      return "Path/File access error";
    case DosErrorInvalidHandle:
      return "Bad file handle";
    case DosErrorInvalidDrive:
      return "Invalid drive";
    case DosErrorWriteProtected:
      return "Disk write-protected";
    case DosErrorDriveNotReady:
      return "Drive not ready";
    case DosErrorWriteFault:
    case DosErrorReadFault:
    case DosErrorGeneralFailure:
    case DosErrorFailedByHandler:
      return "Device I/O error";
    case DosErrorSharingViolation:
      return "File sharing violation";
    case DosErrorLockViolation:
      return "File lock violation";
    case DosErrorDiskFull:
      return "Disk full";
    default:
      return NumberedFileError(error);
  }
}

}  // namespace

void SetColour(int16_t foreground, int16_t background) {
  StartConsole();
  consoleState.attribute = LowByte(MakeAttribute(foreground, background));
}

void ClearScreen() {
  StartConsole();
  ScreenPage page = ActivePage();
  if (page.rowBytes == 2 * WindowColumns) {
    // The window's rows lie one after another: one run.
    uint16_t position = CellOffset(page, 1, 1);
    FillScreenCells(page.pageSegment, position, WindowRows * WindowColumns, Blank,
                    consoleState.attribute);
  } else {
    for (int16_t row = 1; row <= WindowRows; ++row)
      BlankRow(page, row);
  }
  consoleState.row = 1;
  consoleState.column = 1;
  consoleState.wrapPending = false;
  PlaceBiosCursor();
}

// A position outside the window leaves the cursor where it is.
void MoveCursor(int16_t row, int16_t column) {
  StartConsole();
  if (row < 1 || row > WindowRows || column < 1 || column > WindowColumns) return;
  consoleState.row = row;
  consoleState.column = column;
  consoleState.wrapPending = false;
  PlaceBiosCursor();
}

void PrintText(const Text& text) {
  PutChars(text.chars, text.length);
}

void PrintText(const char* text) {
  PutZeroTerminated(text);
}

void PrintLine(const Text& text) {
  PrintText(text);
  EndLine();
}

void PrintLine(const char* text) {
  PrintText(text);
  EndLine();
}

void AskLine(const char* prompt, Text& answer) {
  Text typed;
  for (;;) {
    PrintText(prompt);
    ReadTypedLine(typed);
    if (ParseAnswer(typed, answer)) return;
    // Enter has already moved to the next row; the line end before the
    // message leaves that row empty, so the message stands apart from the
    // rejected answer.
    PrintLine("");
    PrintLine("Redo from start");
  }
}

bool AskYesNo(const char* prompt) {
  Text answer;
  AskLine(prompt, answer);
  // A Y anywhere, once the answer is in capitals, is a yes. The only
  // characters whose capital is Y are Y itself, y, and the y with
  // diaeresis of code page 437.
  const uint8_t yWithDiaeresis = 0x98;
  for (uint16_t i = 0; i < answer.length; ++i) {
    uint8_t character = answer.chars[i];
    if (character == 'Y' || character == 'y' || character == yWithDiaeresis) return true;
  }
  return false;
}

void WaitForKey() {
  ReadKeyChar();
}

void FailWithDosError(DosError error) {
  FailWithMessage(DosErrorMessage(error));
}

void FailWithMessage(const char* message) {
  EndLine();
  PrintLine(message);
  ShowScreenCells();
  EndProcess(255, message);
}
