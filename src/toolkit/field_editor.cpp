// EditField: a one-line editor whose buffer is the screen itself. While a
// field is edited its text exists only in the display cells; the caller's
// string is read at set-up and by Restore, and written once at the end.
// Every cell access goes through the screen-cell primitives, so the CGA
// retrace waits hold for the editor too.

#include "toolkit/field_editor.h"

#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

FieldEditorState fieldEditorState;

namespace {

constexpr uint8_t Blank = ' ';

// Cursor shapes as start line (high byte) and end line (low byte). The
// monochrome adapters draw 14 scan lines per character row; the others take
// the 8-line shapes of the CGA, which EGA and VGA BIOSes scale to their cells.
constexpr uint16_t MonoOverwriteShape = 0x0C0D;
constexpr uint16_t MonoInsertShape = 0x060D;
constexpr uint16_t ColourOverwriteShape = 0x0607;
constexpr uint16_t ColourInsertShape = 0x0307;

// The cursor while one call edits the field; its row is the field's row.
struct FieldCursor {
  uint8_t row;
  uint8_t column;
};

struct TextEnd {
  uint8_t column;  // where End puts the cursor
  uint8_t count;   // cells up to and including the last non-blank one
};

FieldEditorState& field = fieldEditorState;

uint16_t CellOffset(uint8_t row, uint8_t column) {
  return TextCellOffset(field.rowBytes / 2, row, column);
}

uint8_t FoldChar(uint8_t character) {
  if (field.foldCase) return CapitalOf(character);
  return character;
}

// Scans the field from its last cell down to the first non-blank character.
TextEnd FindTextEnd() {
  uint16_t position = field.lastCell;
  uint8_t column = field.endColumn;
  for (uint16_t remaining = field.width; remaining > 0; --remaining) {
    uint16_t cell = position;
    if (ReadScreenByte(field.pageSegment, cell) != Blank) {
      if (column == field.endColumn) return TextEnd{column, static_cast<uint8_t>(field.width)};
      return TextEnd{static_cast<uint8_t>(column + 1),
                     static_cast<uint8_t>(column - field.startColumn + 1)};
    }
    position -= 2;
    --column;
  }
  return TextEnd{field.startColumn, 0};
}

bool IsNumericChar(uint8_t character) {
  return (character >= '0' && character <= '9') || character == '-' || character == '+' ||
         character == '.' || character == 'E' || character == 'e';
}

// ------------------------------------------------------- BIOS cursor, keys

uint16_t ReadCursorShape(uint8_t page) {
  Registers registers{};
  SetHighByte(registers.ax, VideoReadCursor);
  SetHighByte(registers.bx, page);
  Interrupt(VideoInterrupt, registers);
  return registers.cx;
}

void SetCursorShape(uint16_t shape) {
  Registers registers{};
  SetHighByte(registers.ax, VideoSetCursorShape);
  registers.cx = shape;
  Interrupt(VideoInterrupt, registers);
}

void PlaceCursor(const FieldCursor& cursor) {
  Registers registers{};
  SetHighByte(registers.ax, VideoSetCursorPosition);
  SetHighByte(registers.bx, field.page);
  registers.dx = MakeWord(cursor.row, cursor.column);
  Interrupt(VideoInterrupt, registers);
}

void ShowEditingCursor() {
  bool monochrome = videoState.adapterCode <= Hercules;
  if (field.insertMode) {
    SetCursorShape(monochrome ? MonoInsertShape : ColourInsertShape);
  } else {
    SetCursorShape(monochrome ? MonoOverwriteShape : ColourOverwriteShape);
  }
}

// Character code in the low byte, scan code in the high byte.
uint16_t WaitForKey() {
  KeyPress key = ShowScreenAndWaitForKey();
  return MakeWord(key.scan, key.character);
}

// ------------------------------------------------------------- the cells

// Paints the first `width` characters of `text` as whole cells in
// fieldAttribute. Cells beyond a shorter text become blanks, so that a
// resume with a short string never paints characters it does not hold.
void PaintText(const Text& text) {
  uint16_t position = field.firstCell;
  for (uint16_t i = 0; i < field.width; ++i) {
    uint8_t character = i < text.length ? FoldChar(text.chars[i]) : Blank;
    WriteScreenCell(field.pageSegment, position, character, field.fieldAttribute);
  }
}

void SetFieldAttributes(uint8_t attribute) {
  uint16_t position = field.firstCell + 1;
  for (uint16_t i = 0; i < field.width; ++i) {
    WriteScreenByte(field.pageSegment, position, attribute);
    ++position;  // over the next character byte
  }
}

// Pulls the cells right of `column` one cell left and blanks the last
// character; its attribute stays.
void DeleteAt(const FieldCursor& cursor) {
  uint16_t target = CellOffset(cursor.row, cursor.column);
  uint16_t source = target + 2;
  uint8_t count = static_cast<uint8_t>(field.endColumn - cursor.column);
  CopyScreenCells(field.pageSegment, source, target, count, CopyForward);
  uint16_t last = field.lastCell;
  WriteScreenByte(field.pageSegment, last, Blank);
}

// Pushes the cells from `column` on one cell right, losing the last
// character. Copying from the top down keeps the overlapping move intact.
void OpenGapAt(const FieldCursor& cursor) {
  uint8_t count = static_cast<uint8_t>(field.endColumn - cursor.column);
  uint16_t target = field.lastCell;
  uint16_t source = target - 2;
  CopyScreenCells(field.pageSegment, source, target, count, CopyBackward);
}

void StoreCharacter(const FieldCursor& cursor, uint8_t character) {
  uint16_t position = CellOffset(cursor.row, cursor.column);
  WriteScreenByte(field.pageSegment, position, character);
}

void ClearField() {
  uint16_t position = field.firstCell;
  FillScreenCells(field.pageSegment, position, field.width, Blank, field.fieldAttribute);
}

// --------------------------------------------------- set-up, resume, end

// Sets the record up for a new field at row, column (from 1). Returns false
// for an empty text, which leaves nothing painted and the cursor as found.
bool SetUpField(const Text& text, const int16_t& upperCase, const int16_t& editAttribute,
                const int16_t& row, const int16_t& column, FieldCursor& cursor) {
  ScreenPage screen = OpenScreenPage(ActivePageRequest);
  field.page = screen.page;
  field.pageSegment = screen.pageSegment;
  field.rowBytes = screen.rowBytes;

  field.callerCursorShape = ReadCursorShape(field.page);
  int8_t lines =
      static_cast<int8_t>(LowByte(field.callerCursorShape) - HighByte(field.callerCursorShape));
  field.insertMode = lines >= 4;

  field.startColumn = static_cast<uint8_t>(LowByte(column) - 1);
  field.endColumn = field.startColumn;
  cursor.row = static_cast<uint8_t>(LowByte(row) - 1);
  cursor.column = field.startColumn;
  field.firstCell = CellOffset(cursor.row, field.startColumn);

  field.foldCase = LowByte(upperCase) == 1;
  field.fieldAttribute = LowByte(editAttribute);

  if (text.length == 0) {
    SetCursorShape(field.callerCursorShape);
    return false;
  }
  field.width = text.length;
  field.endColumn = static_cast<uint8_t>(field.startColumn + field.width - 1);
  PaintText(text);
  field.lastCell = static_cast<uint16_t>(field.firstCell + 2 * (field.width - 1));
  return true;
}

void ResumeField(uint8_t mode, const int16_t& editAttribute, const int16_t& column,
                 FieldCursor& cursor) {
  cursor.row = field.exitRow;
  cursor.column = field.exitColumn;
  if (mode == ResumeAtColumn) {
    uint8_t wanted = static_cast<uint8_t>(LowByte(column) - 1);
    if (wanted < field.startColumn) wanted = field.startColumn;
    if (wanted > field.endColumn) wanted = field.endColumn;
    cursor.column = wanted;
  }
  SetFieldAttributes(LowByte(editAttribute));
}

// Where the key loop goes on after a key: set the cursor shape, place the
// cursor, read the next key, or end editing.
enum NextStep : uint8_t { ShapeCursor, MoveCursor, ReadKey, EndEdit };

struct KeyResult {
  NextStep next;
  KeyCode key;  // with EndEdit: the key that ended editing
};

KeyResult GoOn(NextStep next) {
  return KeyResult{next, 0};
}

KeyResult End(KeyCode key) {
  return KeyResult{EndEdit, key};
}

KeyResult TypeCharacter(uint8_t character, const int16_t& numericOnly, FieldCursor& cursor) {
  if (LowByte(numericOnly) == 1 && !IsNumericChar(character)) return GoOn(ReadKey);
  if (field.insertMode) OpenGapAt(cursor);
  character = FoldChar(character);
  StoreCharacter(cursor, character);
  // A field typed full ends by itself on its last character.
  if (cursor.column == field.endColumn) return End(character);
  ++cursor.column;
  return GoOn(MoveCursor);
}

KeyResult HandleExtendedKey(uint8_t scan, const Text& text, FieldCursor& cursor) {
  switch (scan) {
    case ScanLeft:
      if (cursor.column == field.startColumn) return End(KeyCodeOf(keys::Left));
      --cursor.column;
      return GoOn(MoveCursor);
    case ScanRight:
      if (cursor.column == field.endColumn) return End(KeyCodeOf(keys::Right));
      ++cursor.column;
      return GoOn(MoveCursor);
    case ScanDelete:
      DeleteAt(cursor);
      return GoOn(MoveCursor);
    case ScanHome:
      cursor.column = field.startColumn;
      return GoOn(MoveCursor);
    case ScanEnd:
      cursor.column = FindTextEnd().column;
      return GoOn(MoveCursor);
    // Alt+C and Alt+R: the C and R keys with character code 0.
    case ScanC:
      ClearField();
      cursor.column = field.startColumn;
      return GoOn(MoveCursor);
    case ScanR:
      PaintText(text);  // the cursor stays where it is
      return GoOn(ReadKey);
    case ScanInsert:
      field.insertMode = !field.insertMode;
      return GoOn(ShapeCursor);
    default:
      // Up, Down, PgUp, F1, ... are the caller's; Ctrl+Break (scan 0) gives 0.
      return End(KeyCodeOf(KeyPress{0, scan}));
  }
}

KeyResult HandleKey(uint16_t key, const Text& text, const int16_t& numericOnly,
                    FieldCursor& cursor) {
  uint8_t character = LowByte(key);
  if (character == CharBackspace) {
    if (cursor.column == field.startColumn) return End(CharBackspace);
    --cursor.column;
    DeleteAt(cursor);
    return GoOn(MoveCursor);
  }
  if (character >= 1 && character <= 31) return End(character);
  if (IsFieldCharacter(character)) return TypeCharacter(character, numericOnly, cursor);
  return HandleExtendedKey(HighByte(key), text, cursor);
}

// Runs keys until one ends editing and returns that key's code; the cursor
// is left where editing ended.
KeyCode RunKeyLoop(const Text& text, const int16_t& numericOnly, FieldCursor& cursor) {
  NextStep next = ShapeCursor;
  for (;;) {
    if (next == ShapeCursor) ShowEditingCursor();
    if (next == ShapeCursor || next == MoveCursor) PlaceCursor(cursor);
    KeyResult result = HandleKey(WaitForKey(), text, numericOnly, cursor);
    if (result.next == EndEdit) return result.key;
    next = result.next;
  }
}

void EndEditing(Text& text, int16_t& usedLength, int16_t& keyCode, KeyCode key,
                const int16_t& doneAttribute, const FieldCursor& cursor) {
  field.exitRow = cursor.row;
  field.exitColumn = cursor.column;
  keyCode = key;
  usedLength = FindTextEnd().count;

  // A resume may pass a string shorter than the field; only its own
  // characters are replaced.
  uint16_t position = field.firstCell;
  for (uint16_t i = 0; i < field.width; ++i) {
    ScreenCell cell = ReadScreenCell(field.pageSegment, position);
    if (i < text.length) text.chars[i] = cell.character;
  }
  SetFieldAttributes(LowByte(doneAttribute));
  SetCursorShape(field.callerCursorShape);
}

}  // namespace

void EditField(Text& text, int16_t& usedLength, int16_t& keyCode, const int16_t& numericOnly,
               const int16_t& upperCase, const int16_t& doneAttribute, const int16_t& editAttribute,
               const int16_t& row, const int16_t& column) {
  uint8_t mode = LowByte(static_cast<uint16_t>(keyCode));
  FieldCursor cursor{};
  if ((mode == ResumeAtCursor || mode == ResumeAtColumn) && field.width != 0) {
    ResumeField(mode, editAttribute, column, cursor);
  } else if (!SetUpField(text, upperCase, editAttribute, row, column, cursor)) {
    return;
  }
  KeyCode key = RunKeyLoop(text, numericOnly, cursor);
  EndEditing(text, usedLength, keyCode, key, doneAttribute, cursor);
}
