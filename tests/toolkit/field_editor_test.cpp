// EditField on the virtual PC: scripted keys in, then the returned text,
// length and key, the display cells and the BIOS cursor.

#include "toolkit/field_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace {

using host::KeyPress;
namespace keys = host::keys;

// Rows and columns here count from 1, as EditField and ShownCell take them. The BIOS cursor and
// fieldEditorState count from 0, so the expectations subtract one: the field's first cell is row
// 4, column 9 there.
constexpr int FieldRow = 5;
constexpr int FieldColumn = 10;
// The three attributes differ, so one look at a cell tells whether it was painted for editing,
// painted as done or not touched at all.
constexpr uint8_t EditAttr = 0x1F;
constexpr uint8_t DoneAttr = 0x70;
constexpr uint8_t BlankAttr = 0x07;  // display memory of a fresh machine

// The scan code comes from the host's own table, so a typed character arrives as the pair a real
// key press gives. Codes that need no key of their own are built by hand with scan code 0, as
// KeyPress{200, 0} is.
KeyPress Char(uint8_t character) {
  return KeyPress{character, host::ScanCodeOf(character)};
}

// Uses BIOS video function 01h, which takes the start line in CH and the end line in CL. The shape
// therefore sits where any caller of the editor would have left it.
void SetBiosCursorShape(uint8_t start, uint8_t end) {
  Registers registers{};
  registers.ax = 0x0100;
  registers.cx = MakeWord(start, end);
  Interrupt(0x10, registers);
}

// The defaults describe a plain new field, so a test names just the arguments it is about. The
// members are full 16-bit words because some tests set the high byte on purpose.
struct FieldCall {
  std::string text;
  int16_t keyCode = 0;  // start mode
  int16_t numericOnly = 0;
  int16_t upperCase = 0;
  int16_t doneAttribute = DoneAttr;
  int16_t editAttribute = EditAttr;
  int16_t row = FieldRow;
  int16_t column = FieldColumn;
};

// What the three in-out arguments of EditField hold after the call. The text keeps its trailing
// blanks, while usedLength ends after the last non-blank: "acd " comes back with 3.
struct FieldResult {
  std::string text;
  int16_t usedLength;
  int16_t keyCode;
};

// Tests queue their keys first and then call Edit, which runs EditField through to its return.
// What happens in between is visible just through the key-wait hook: it notes the BIOS cursor,
// then lets the test look at the screen through onKey_.
class FieldEditorTest : public VirtualMachineTest {
 protected:
  void SetUp() override { StartOn(host::Adapter::VGAColour); }

  // A fresh machine and toolkit, with an underline caller cursor so that new
  // fields start in overwrite mode.
  void StartOn(host::Adapter adapter) {
    StartMachine(adapter);
    ResetToolkit();
    SetBiosCursorShape(6, 7);
    // StartOn may run more than once in a test, so the cursors of the previous machine have to go;
    // CursorShapesFollowTheAdapter counts exactly three for each adapter.
    cursors_.clear();
    onKey_ = nullptr;
    // The hook looks up onKey_ at each wait instead of capturing it, so a test can set or replace
    // it after StartOn. Setting it before StartOn would lose it.
    AtEveryKeyWait([this] {
      cursors_.push_back(host::BiosCursor());
      if (onKey_) onKey_();
    });
  }

  // The default of -1 is a length no field can have, so an expected length cannot match by
  // accident if EditField leaves the argument alone.
  FieldResult Edit(const FieldCall& call, int16_t usedLength = -1) {
    Text text;
    SetText(text, reinterpret_cast<const uint8_t*>(call.text.data()),
            static_cast<uint16_t>(call.text.size()));
    // EditField writes the ending key over the start mode, so it gets a copy and the caller's
    // FieldCall stays as it was.
    int16_t keyCode = call.keyCode;
    EditField(text, usedLength, keyCode, call.numericOnly, call.upperCase, call.doneAttribute,
              call.editAttribute, call.row, call.column);
    return FieldResult{std::string(text.chars, text.chars + text.length), usedLength, keyCode};
  }

  // Turns the column, counted from 1, into a string index: column 10 and width 4 give characters 9
  // to 12 of the row on the active page.
  static std::string ScreenText(int row, int column, int width) {
    return ShownRow(row).substr(column - 1, width);
  }

  // The field's cells all carry `attribute` and the cells either side are
  // untouched.
  static void ExpectFieldAttributes(int width, uint8_t attribute) {
    for (int i = 0; i < width; ++i)
      EXPECT_EQ(ShownCell(FieldRow, FieldColumn + i).attribute, attribute) << "cell " << i;
    // For a width of 4 the field covers columns 10 to 13, and columns 9 and 14 must still be
    // blank. This holds just as long as the test itself writes nothing beside the field.
    EXPECT_EQ(ShownCell(FieldRow, FieldColumn - 1).attribute, BlankAttr);
    EXPECT_EQ(ShownCell(FieldRow, FieldColumn + width).attribute, BlankAttr);
    EXPECT_EQ(ShownCell(FieldRow, FieldColumn - 1).character, ' ');
    EXPECT_EQ(ShownCell(FieldRow, FieldColumn + width).character, ' ');
  }

  // The BIOS cursor at each key wait, and what else a test looks at there.
  std::vector<host::Cursor> cursors_;
  // Runs while EditField is still on the stack, so whatever it captures by reference must outlive
  // the Edit call.
  std::function<void()> onKey_;
};

// ------------------------------------------------------------ the keys

struct KeyCase {
  // Becomes part of the test's name, so it must be unique in the table and hold just letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  const char* text;
  // The last key has to end the edit and no earlier one may, because the test expects the queue to
  // be empty afterwards.
  std::vector<KeyPress> keys;
  // Full width of the field, with the blanks that deleting or clearing leaves at its end.
  const char* expectText;
  int16_t expectKey;
  int expectCursor;  // cells from the field's first cell
  // One past the last non-blank cell: "axb " gives 3, "a  d" gives 4 and a blank field 0.
  int16_t expectUsed;
};

// Names the case in test listings, instead of its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

// Held in a function so that the table is built on first use, which is when the suite is
// instantiated during static initialisation. Reading a row, for example
// RestoreBringsTextBackCursorStays: Right moves to cell 1, Delete leaves "acd ", x overwrites to
// "axd " and moves to cell 2, Alt+R brings back "abcd" and the cursor stays on cell 2 until Enter.
const std::vector<KeyCase>& KeyCases() {
  static const std::vector<KeyCase> cases = {
      {"BackspaceOnFirstCellEnds",
       "abcd",
       {keys::Backspace},
       "abcd",
       KeyCodeOf(keys::Backspace),
       0,
       4},
      {"BackspaceInsidePullsLeft",
       "abcd",
       {keys::Right, keys::Right, keys::Backspace, keys::Enter},
       "acd ",
       KeyCodeOf(keys::Enter),
       1,
       3},
      {"BackspaceOnLastCell",
       "abcd",
       {keys::End, keys::Backspace, keys::Enter},
       "abd ",
       KeyCodeOf(keys::Enter),
       2,
       3},
      {"DeleteOnFirstCell",
       "abcd",
       {keys::Delete, keys::Enter},
       "bcd ",
       KeyCodeOf(keys::Enter),
       0,
       3},
      {"DeleteInside", "abcd", {keys::Right, keys::Delete, keys::Tab}, "acd ", 9, 1, 3},
      {"DeleteOnLastCellBlanksIt",
       "abcd",
       {keys::End, keys::Delete, keys::Enter},
       "abc ",
       KeyCodeOf(keys::Enter),
       3,
       3},
      {"LeftOnFirstCellEnds", "abcd", {keys::Left}, "abcd", KeyCodeOf(keys::Left), 0, 4},
      {"LeftInsideMoves",
       "abcd",
       {keys::Right, keys::Right, keys::Left, keys::Escape},
       "abcd",
       27,
       1,
       4},
      {"RightOnLastCellEnds",
       "abcd",
       {keys::End, keys::Right},
       "abcd",
       KeyCodeOf(keys::Right),
       3,
       4},
      {"RightInsideMoves",
       "abcd",
       {keys::Right, keys::Right, keys::Enter},
       "abcd",
       KeyCodeOf(keys::Enter),
       2,
       4},
      {"HomeGoesToFirstCell",
       "abcd",
       {keys::End, keys::Home, keys::Enter},
       "abcd",
       KeyCodeOf(keys::Enter),
       0,
       4},
      {"EndOnBlankField",
       "    ",
       {keys::Right, keys::Right, keys::End, keys::Enter},
       "    ",
       KeyCodeOf(keys::Enter),
       0,
       0},
      {"EndAfterLastNonBlank",
       "ab  ",
       {keys::End, keys::Enter},
       "ab  ",
       KeyCodeOf(keys::Enter),
       2,
       2},
      {"EndOnFilledLastCell",
       "a  d",
       {keys::End, keys::Enter},
       "a  d",
       KeyCodeOf(keys::Enter),
       3,
       4},
      {"OverwriteTyping",
       "abcd",
       {Char('x'), Char('y'), keys::Enter},
       "xycd",
       KeyCodeOf(keys::Enter),
       2,
       4},
      {"InsertPushesLastCharacterOut",
       "abcd",
       {keys::Insert, Char('x'), keys::Enter},
       "xabc",
       KeyCodeOf(keys::Enter),
       1,
       4},
      {"InsertOnLastCellReplacesAndEnds",
       "abcd",
       {keys::Insert, keys::End, Char('z')},
       "abcz",
       'z',
       3,
       4},
      {"InsertInsideKeepsFieldWidth",
       "ab  ",
       {keys::Insert, keys::Right, Char('x'), keys::Enter},
       "axb ",
       KeyCodeOf(keys::Enter),
       2,
       3},
      {"TypedOnLastCellEnds", "ab", {keys::End, Char('q')}, "aq", 'q', 1, 2},
      {"HighCharacterCodeIsPositive", "ab", {keys::End, KeyPress{200, 0}}, "a\xC8", 200, 1, 2},
      {"ClearThenEnter",
       "abc",
       {keys::Right, keys::AltC, keys::Enter},
       "   ",
       KeyCodeOf(keys::Enter),
       0,
       0},
      {"ClearThenTyping",
       "abc",
       {keys::AltC, Char('z'), keys::Enter},
       "z  ",
       KeyCodeOf(keys::Enter),
       1,
       1},
      {"RestoreBringsTextBackCursorStays",
       "abcd",
       {keys::Right, keys::Delete, Char('x'), keys::AltR, keys::Enter},
       "abcd",
       KeyCodeOf(keys::Enter),
       2,
       4},
      {"RestoreAfterClear",
       "ab c",
       {keys::AltC, keys::AltR, keys::End, keys::Enter},
       "ab c",
       KeyCodeOf(keys::Enter),
       3,
       4},
      {"ControlCharacterEnds",
       "abc",
       {keys::Right, keys::CtrlA},
       "abc",
       KeyCodeOf(keys::CtrlA),
       1,
       3},
  };
  return cases;
}

// FieldEditorTest already has the GoogleTest base class, so the parameter is mixed in with
// WithParamInterface; TestWithParam would bring in that base a second time.
class FieldEditorKeys : public FieldEditorTest, public ::testing::WithParamInterface<KeyCase> {};

// Runs one table row and checks each place the result shows: the returned values, the display
// cells, the BIOS cursor and the exit position in fieldEditorState.
TEST_P(FieldEditorKeys, EndsWithTextKeyAndCursor) {
  const KeyCase& c = GetParam();
  for (KeyPress key : c.keys)
    Press(key);
  FieldResult result = Edit({.text = c.text});

  // A key left over would mean that the edit ended sooner than the row says, even if the text
  // happened to match.
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_EQ(result.text, c.expectText);
  EXPECT_EQ(result.keyCode, c.expectKey);
  EXPECT_EQ(result.usedLength, c.expectUsed);
  EXPECT_EQ(ScreenText(FieldRow, FieldColumn, static_cast<int>(result.text.size())), c.expectText);
  ExpectFieldAttributes(static_cast<int>(result.text.size()), DoneAttr);
  // The cursor stays on the cell where the edit ended. BackspaceInsidePullsLeft ends on cell 1,
  // which is column 9 + 1 = 10 counted from 0.
  host::Cursor cursor = host::BiosCursor();
  EXPECT_EQ(cursor.row, FieldRow - 1);
  EXPECT_EQ(cursor.column, FieldColumn - 1 + c.expectCursor);
  EXPECT_EQ(fieldEditorState.exitRow, FieldRow - 1);
  EXPECT_EQ(fieldEditorState.exitColumn, FieldColumn - 1 + c.expectCursor);
}

// The generator puts the row's name in place of GoogleTest's running index, so a failure names the
// case and a filter can pick it.
INSTANTIATE_TEST_SUITE_P(Keys, FieldEditorKeys, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every key the editor does not handle itself ends editing with its code.
TEST_F(FieldEditorTest, KeysItDoesNotHandleEndEditing) {
  const KeyPress cases[] = {
      keys::Enter,    keys::Escape, keys::Tab,      keys::CtrlB,     keys::Up,
      keys::Down,     keys::PgUp,   keys::PgDn,     keys::F1,        keys::F3,
      keys::ShiftTab, keys::AltX,   keys::CtrlHome, keys::CtrlBreak,
  };
  for (KeyPress key : cases) {
    ResetToolkit();
    // Right comes first to move the cursor off the first cell. The key under test then has to
    // leave it at cell 1, which is column 9 + 1 = 10 from 0, the same number as FieldColumn.
    Press({keys::Right, key});
    FieldResult result = Edit({.text = "abc"});
    EXPECT_EQ(result.keyCode, KeyCodeOf(key)) << "scan " << int(key.scan);
    EXPECT_EQ(result.text, "abc");
    EXPECT_EQ(fieldEditorState.exitColumn, FieldColumn);
  }
  EXPECT_EQ(KeysLeft(), 0u);
}

// --------------------------------------------------- set-up and ending

TEST_F(FieldEditorTest, TypedFullFieldEndsOnItsLastCharacter) {
  // Three characters fill the three cells. The third lands on the last cell, where the cursor
  // cannot move on, so it ends the edit and is returned as the key, already folded to 'T'.
  Type("txt");
  Press(keys::Enter);  // must stay unread
  FieldResult result = Edit({.text = "   ", .upperCase = 1});

  EXPECT_EQ(result.keyCode, 'T');
  EXPECT_EQ(result.text, "TXT");
  EXPECT_EQ(result.usedLength, 3);
  EXPECT_EQ(KeysLeft(), 1u);
  EXPECT_EQ(ScreenText(FieldRow, FieldColumn, 3), "TXT");
  ExpectFieldAttributes(3, DoneAttr);
  // The cursor does not run past the field: it rests on the third cell, column 9 + 2 = 11 from 0.
  EXPECT_EQ(host::BiosCursor().column, FieldColumn - 1 + 2);
}

TEST_F(FieldEditorTest, EscapeAtOnceReturnsTheFoldedText) {
  // The field shows the folded text while editing, in the edit attribute.
  std::string shown;
  // The hook runs before Escape is read, so it sees the field as set up, with the folding already
  // on the screen.
  onKey_ = [&] {
    shown = ScreenText(FieldRow, FieldColumn, 3);
    ExpectFieldAttributes(3, EditAttr);
  };
  Press(keys::Escape);
  FieldResult result = Edit({.text = "ab ", .upperCase = 1});

  EXPECT_EQ(shown, "AB ");
  EXPECT_EQ(result.keyCode, KeyCodeOf(keys::Escape));
  // Escape does not bring back the caller's spelling. The folded cells are what is returned, and
  // the trailing blank is left out of usedLength.
  EXPECT_EQ(result.text, "AB ");
  EXPECT_EQ(result.usedLength, 2);
  ExpectFieldAttributes(3, DoneAttr);
}

// As keys, codes 1 and 1Bh end an edit, being Ctrl+A and Escape. Inside the text they are plain
// cell contents, each filling one cell and coming back unchanged.
TEST_F(FieldEditorTest, ControlCodesInTheTextArePaintedAsTheyAre) {
  Press(keys::Enter);
  FieldResult result = Edit({.text = std::string("a\x01\x1b", 3)});
  EXPECT_EQ(ScreenText(FieldRow, FieldColumn, 3), std::string("a\x01\x1b", 3));
  EXPECT_EQ(result.text, std::string("a\x01\x1b", 3));
}

TEST_F(FieldEditorTest, EmptyTextReturnsAtOnceAndChangesNothing) {
  SetBiosCursorShape(1, 5);
  std::string rowBefore = ShownRow(FieldRow);
  // No key is queued, so the call has to return without waiting for one. The values 77 and 99 are
  // markers that must come back as they went in.
  FieldResult result = Edit({.text = "", .keyCode = 77}, 99);

  EXPECT_EQ(result.keyCode, 77);
  EXPECT_EQ(result.usedLength, 99);
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(ShownRow(FieldRow), rowBefore);
  EXPECT_EQ(ShownCell(FieldRow, FieldColumn).attribute, BlankAttr);
  host::Cursor cursor = host::BiosCursor();
  EXPECT_EQ(cursor.startLine, 1);
  EXPECT_EQ(cursor.endLine, 5);
  EXPECT_EQ(fieldEditorState.width, 0);
  EXPECT_TRUE(cursors_.empty());
}

// Of "1a.e+x-E Z9" the a, x, blank and Z are dropped and seven characters stay. Both cases of e
// pass the filter; with folding on, the small one is stored as E. The field is eight wide, so it
// is not filled and Enter ends the edit on cell 7.
TEST_F(FieldEditorTest, NumericOnlyDropsOtherCharacters) {
  struct {
    int16_t upperCase;
    const char* expect;
  } const cases[] = {{1, "1.E+-E9 "}, {0, "1.e+-E9 "}};
  for (const auto& c : cases) {
    ResetToolkit();
    Type("1a.e+x-E Z9");
    Press(keys::Enter);
    FieldResult result = Edit({.text = "        ", .numericOnly = 1, .upperCase = c.upperCase});
    EXPECT_EQ(result.text, c.expect) << "upperCase " << c.upperCase;
    EXPECT_EQ(result.keyCode, KeyCodeOf(keys::Enter));
    EXPECT_EQ(fieldEditorState.exitColumn, FieldColumn - 1 + 7);
  }
}

// Only the low byte 1 switches numericOnly and upperCase on: -1 (low byte
// 255) accepts everything and folds nothing.
TEST_F(FieldEditorTest, MinusOneSwitchesNothingOn) {
  Type("q!");
  Press({KeyPress{0x84, 0}, keys::Enter});
  FieldResult result = Edit({.text = "abcd", .numericOnly = -1, .upperCase = -1});
  // Three keys replace a, b and c, and d stays. The literal is split because a hex escape takes in
  // every hex digit that follows, so \x84d would be read as one character.
  EXPECT_EQ(result.text,
            "q!\x84"
            "d");
  EXPECT_EQ(result.keyCode, KeyCodeOf(keys::Enter));
}

// Each argument carries a stray high byte. The low byte of 0x0201 is 1, so folding is on; row
// 0x0105 is row 5 and column 0x020A is column 10.
TEST_F(FieldEditorTest, OnlyLowBytesOfTheArgumentsCount) {
  Press(keys::Escape);
  FieldResult result = Edit({.text = "ab",
                             .numericOnly = 0x0100,
                             .upperCase = 0x0201,
                             .doneAttribute = 0x0100 | DoneAttr,
                             .editAttribute = 0x0300 | EditAttr,
                             .row = 0x0100 | FieldRow,
                             .column = 0x0200 | FieldColumn});
  EXPECT_EQ(result.text, "AB");
  EXPECT_EQ(ScreenText(FieldRow, FieldColumn, 2), "AB");
  ExpectFieldAttributes(2, DoneAttr);
  // The attribute kept for later restores is the low byte too: 0x031F is stored as 0x1F.
  EXPECT_EQ(fieldEditorState.fieldAttribute, EditAttr);
}

// On the active page, 1 here: the field's cells in the edit attribute while
// editing with the BIOS cursor of that page on them, in the done attribute
// after, the caller's cursor shape back, and page 0 untouched.
TEST_F(FieldEditorTest, EditsTheFieldOnTheActivePage) {
  host::SetActivePage(1);
  const std::string page0Row = ShownRow(FieldRow, 0);
  std::vector<std::string> shown;
  std::vector<host::Cursor> pageCursors;
  onKey_ = [&] {
    // Six characters from index 8 take in the field and one cell on each side, so a stray write
    // beside it would show in the string.
    shown.push_back(ShownRow(FieldRow, 1).substr(FieldColumn - 2, 6));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(ShownCell(FieldRow, FieldColumn + i, 1).attribute, EditAttr) << "cell " << i;
    pageCursors.push_back(host::BiosCursor(1));
  };
  Press({keys::End, keys::Enter});
  Edit({.text = "abcd"});

  // One entry per key wait, first before End and then before Enter. End moves the cursor and
  // leaves the text alone.
  EXPECT_EQ(shown, (std::vector<std::string>{" abcd ", " abcd "}));
  ASSERT_EQ(pageCursors.size(), 2u);
  EXPECT_EQ(pageCursors[0].row, FieldRow - 1);
  EXPECT_EQ(pageCursors[0].column, FieldColumn - 1);
  EXPECT_EQ(pageCursors[1].column, FieldColumn - 1 + 3);    // End: the last cell
  EXPECT_EQ(ScreenText(FieldRow, FieldColumn, 4), "abcd");  // the active page, 1
  ExpectFieldAttributes(4, DoneAttr);
  host::Cursor cursor = host::BiosCursor(1);
  EXPECT_EQ(cursor.startLine, 6);
  EXPECT_EQ(cursor.endLine, 7);
  EXPECT_EQ(ShownRow(FieldRow, 0), page0Row);
}

// --------------------------------------------------------- the cursor

TEST_F(FieldEditorTest, CursorShapesFollowTheAdapter) {
  for (host::Adapter adapter : host::AllAdapters()) {
    StartOn(adapter);
    SetBiosCursorShape(2, 3);  // one line shorter than five: overwrite
    // Insert toggles the mode, so the three waits see overwrite, insert and overwrite again.
    Press({keys::Insert, keys::Insert, keys::Enter});
    Edit({.text = "ab"});

    // An EGA in a mono mode with switch settings 6 is taken for an MDA.
    bool mono = adapter == host::Adapter::MDA || adapter == host::Adapter::Hercules ||
                adapter == host::Adapter::EGAMonoSwitches6;
    ASSERT_EQ(cursors_.size(), 3u);
    // Overwrite is a two-line underline, 6 to 7, or 12 to 13 on the mono adapters. Insert is the
    // taller block, 3 to 7 or 6 to 13.
    struct {
      uint8_t start, end;
    } const expect[] = {{uint8_t(mono ? 12 : 6), uint8_t(mono ? 13 : 7)},
                        {uint8_t(mono ? 6 : 3), uint8_t(mono ? 13 : 7)},
                        {uint8_t(mono ? 12 : 6), uint8_t(mono ? 13 : 7)}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(cursors_[i].startLine, expect[i].start)
          << host::AdapterName(adapter) << " key " << i;
      EXPECT_EQ(cursors_[i].endLine, expect[i].end) << host::AdapterName(adapter) << " key " << i;
    }
    host::Cursor after = host::BiosCursor();
    EXPECT_EQ(after.startLine, 2) << host::AdapterName(adapter);
    EXPECT_EQ(after.endLine, 3) << host::AdapterName(adapter);
  }
}

// A new field starts in insert mode only when the cursor found on entry is at
// least five lines tall; the shape found is put back whatever Insert did.
TEST_F(FieldEditorTest, CallerCursorChoosesTheStartMode) {
  // The height is end - start + 1: 3 to 7 is five lines and starts in insert mode, 4 to 7 is four
  // and does not. In the last two shapes the end lies before the start, and they count as short.
  struct {
    uint8_t start, end;
    uint8_t insertMode;
  } const cases[] = {
      {6, 7, 0}, {3, 7, 1}, {4, 7, 0}, {0, 13, 1}, {0x20, 0, 0} /* hidden */, {13, 12, 0},
  };
  for (const auto& c : cases) {
    ResetToolkit();
    cursors_.clear();
    SetBiosCursorShape(c.start, c.end);
    // The one Insert reverses the starting mode, which is why the mode expected afterwards is the
    // opposite of the one in the table. The first cursor noted still shows the starting mode.
    Press({keys::Insert, keys::Enter});
    Edit({.text = "ab"});
    EXPECT_EQ(cursors_.at(0).startLine, c.insertMode ? 3 : 6) << int(c.start) << "," << int(c.end);
    EXPECT_EQ(fieldEditorState.insertMode, c.insertMode ? 0 : 1);
    host::Cursor after = host::BiosCursor();
    EXPECT_EQ(after.startLine, c.start);
    EXPECT_EQ(after.endLine, c.end);
  }
}

// ------------------------------------------------------------ resuming

TEST_F(FieldEditorTest, ResumeAtColumnKeepsTheCursorInsideTheField) {
  // Sets up the field that the loop resumes. Without it there would be no field to go back to, and
  // each call would set up a new one.
  Press(keys::Enter);
  Edit({.text = "abcd"});  // columns 9 to 12, counted from 0

  // The column counts from 1 and is held within the field's 9 to 12 from 0. Column 12 gives 11, 3
  // is pulled up to 9 and 40 down to 12. Column 0 ends on the last cell, as 0 - 1 wrapped to 255
  // in a byte would, and 0x010B counts as 11, which gives 10.
  struct {
    int16_t column;
    uint8_t expect;
  } const cases[] = {{3, 9}, {10, 9}, {12, 11}, {13, 12}, {40, 12}, {0, 12}, {0x010B, 10}};
  for (const auto& c : cases) {
    cursors_.clear();
    Press(keys::Enter);
    // Row 20 differs from the field's own row on purpose: a resume takes the column but leaves the
    // row where the set-up put it.
    Edit({.text = "abcd", .keyCode = ResumeAtColumn, .row = 20, .column = c.column});
    ASSERT_EQ(cursors_.size(), 1u);
    EXPECT_EQ(cursors_[0].column, c.expect) << "column " << c.column;
    EXPECT_EQ(cursors_[0].row, FieldRow - 1);
    EXPECT_EQ(fieldEditorState.exitColumn, c.expect);
  }
}

// Ctrl+A and Ctrl+B return 1 and 2, which passed back unchanged resume the
// same field with the cells as they are now, not a new one.
TEST_F(FieldEditorTest, CtrlAAndCtrlBResumeTheSameField) {
  // Leaves insert mode on and the cursor on cell 2, both of which the next call has to find again.
  Press({keys::Insert, keys::Right, keys::Right, keys::CtrlA});
  FieldResult first = Edit({.text = "abcd"});
  ASSERT_EQ(first.keyCode, KeyCodeOf(keys::CtrlA));

  // The text of a field between calls lives on in its cells only.
  uint16_t firstCell = (FieldRow - 1) * 160 + 2 * (FieldColumn - 1);
  WriteScreenByte(0xB800, firstCell, 'Q');

  int16_t keyCode = first.keyCode;
  std::string shown;
  onKey_ = [&] {
    // The hook runs at each wait, but just the first one shows the field before z is typed. The
    // attribute is checked there as well, since a resume repaints the cells in the new edit
    // attribute.
    if (shown.empty()) {
      shown = ScreenText(FieldRow, FieldColumn, 4);
      ExpectFieldAttributes(4, 0x4E);
    }
  };
  // With z inserted on cell 2, "Qbcd" becomes "Qbzc": d is pushed out of the field and the cursor
  // moves to cell 3.
  Press({Char('z'), keys::CtrlB});
  FieldResult second = Edit(
      {.text = first.text, .keyCode = keyCode, .editAttribute = 0x4E, .row = 20, .column = 30});
  EXPECT_EQ(shown, "Qbcd");
  EXPECT_EQ(second.keyCode, KeyCodeOf(keys::CtrlB));
  // Still in insert mode: z went in at the cursor found at the Ctrl+A.
  EXPECT_EQ(second.text, "Qbzc");
  EXPECT_EQ(fieldEditorState.exitColumn, FieldColumn - 1 + 3);

  // The 2 that Ctrl+B returned resumes by column, where the 1 of Ctrl+A kept the cursor. Column 10
  // is the first cell, so y goes in front and c drops off the end.
  Press({Char('y'), keys::Enter});
  FieldResult third = Edit({.text = second.text, .keyCode = second.keyCode, .column = 10});
  EXPECT_EQ(third.text, "yQbz");  // insert mode lasts between calls
  EXPECT_EQ(ShownRow(20), std::string(80, ' '));
}

// With no field set up since the reset, a resume falls back to a full set-up, including the
// folding and the position taken from the arguments.
TEST_F(FieldEditorTest, ResumeBeforeAnyFieldSetsUpANewOne) {
  Press(keys::Enter);
  FieldResult result = Edit({.text = "ab", .keyCode = ResumeAtCursor, .upperCase = 1});
  EXPECT_EQ(result.text, "AB");
  EXPECT_EQ(fieldEditorState.width, 2);
  EXPECT_EQ(fieldEditorState.startColumn, FieldColumn - 1);
}

TEST_F(FieldEditorTest, RestoreOnResumeUsesTheFieldAttributeOfTheSetUp) {
  Press(keys::CtrlA);
  FieldResult first = Edit({.text = "abc", .upperCase = 1});
  std::vector<uint8_t> attributes;
  onKey_ = [&] { attributes.push_back(ShownCell(FieldRow, FieldColumn).attribute); };
  // The hook samples the first cell before Alt+R and again before Enter. The resume paints it
  // 0x4E, and the restore then goes back to the 0x1F of the set-up.
  Press({keys::AltR, keys::Enter});
  Edit({.text = "abc", .keyCode = first.keyCode, .editAttribute = 0x4E});
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0], 0x4E);
  EXPECT_EQ(attributes[1], EditAttr);
}

// A resume given a string shorter than the field restores blanks past its
// end and hands back only its own characters.
TEST_F(FieldEditorTest, ResumeWithAShorterTextKeepsWithinIt) {
  Press(keys::CtrlA);
  FieldResult first = Edit({.text = "abcd"});

  Text shorter;
  // The two # lie past the length set on the next line and act as guards: a copy of the full field
  // width would overwrite them.
  SetText(shorter, "xy##");
  shorter.length = 2;
  int16_t usedLength = 0;
  int16_t keyCode = first.keyCode;
  const int16_t zero = 0, done = DoneAttr, edit = EditAttr, row = FieldRow, column = FieldColumn;
  // EditField is called directly because Edit builds its own Text and returns just the characters
  // within the length, which would hide the guards.
  Press({keys::AltR, keys::Enter});
  EditField(shorter, usedLength, keyCode, zero, zero, done, edit, row, column);

  // The field on the screen is still four wide, so the restore writes x and y and blanks the two
  // cells that the shorter string does not reach.
  EXPECT_EQ(ScreenText(FieldRow, FieldColumn, 4), "xy  ");
  EXPECT_EQ(shorter.length, 2);
  EXPECT_EQ(std::string(shorter.chars, shorter.chars + 4), "xy##");
  EXPECT_EQ(usedLength, 2);
  EXPECT_EQ(keyCode, KeyCodeOf(keys::Enter));
}

// ------------------------------------------------------------ the CGA

// Every display access of the editor waits for a retrace with interrupts
// off, and interrupts are on again whenever it waits for a key.
TEST_F(FieldEditorTest, EveryCellAccessWaitsForARetraceOnTheCGA) {
  StartOn(host::Adapter::CGA);
  bool interruptsOffAtKey = false;
  // Collects over all waits, so that a single wait with interrupts off is enough to fail the check
  // at the end.
  onKey_ = [&] { interruptsOffAtKey |= !host::InterruptsEnabled(); };
  // The keys take the editor through its different ways of touching cells: x shifts right to
  // "xabc", Delete shifts left to "xbc ", Alt+C blanks the field and Alt+R writes "abcd" back.
  Press({keys::Insert, Char('x'), keys::Delete, keys::End, keys::AltC, keys::AltR, keys::Enter});
  host::StartEventLog();
  Edit({.text = "abcd"});
  std::vector<host::Event> events = host::StopEventLog();

  // A wait window opens when the status port shows a retrace with interrupts
  // off, and closes when interrupts come back on.
  int accesses = 0;
  int outsideWaits = 0;
  bool inRetrace = false;
  for (const host::Event& e : events) {
    switch (e.kind) {
      case host::EventKind::PortRead:
        // Bit 0 of the CGA status port is set while the display memory can be accessed without
        // disturbing the picture. A reading taken with interrupts on does not count, since an
        // interrupt could then use up the retrace before the access.
        if (e.port == 0x3DA && (e.value & 1) != 0 && !e.interruptsOn) inRetrace = true;
        break;
      case host::EventKind::InterruptsOn:
      case host::EventKind::InterruptsOff:
        // Switching interrupts off closes the window as well, so the status has to be read after
        // that and not before.
        inRetrace = false;
        break;
      case host::EventKind::DisplayRead:
      case host::EventKind::DisplayWrite:
        ++accesses;
        if (!inRetrace || e.interruptsOn) ++outsideWaits;
        break;
    }
  }
  // Without this an empty event log would pass, since no access also means none outside a window.
  EXPECT_GT(accesses, 0);
  EXPECT_EQ(outsideWaits, 0) << "of " << accesses << " display accesses";
  EXPECT_FALSE(interruptsOffAtKey);
  EXPECT_TRUE(host::InterruptsEnabled());
}

}  // namespace
