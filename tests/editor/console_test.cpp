// The console on the virtual PC: the text window and its scroll, colours,
// line input, the key wait, and the fatal error end.

#include "editor/console.h"

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/text_file.h"
#include "test_support.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace {

// Columns `from` to `to` (from 1) of a row of the active page.
std::string RowSlice(int row, int from, int to) {
  return ShownRow(row).substr(from - 1, to - from + 1);
}

std::string Padded(const std::string& text, size_t width = 80) {
  return text + std::string(width - text.size(), ' ');
}

class ConsoleTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    ResetEditor();
    ResetToolkit();
  }

  void StartMachine(host::Adapter adapter) {
    VirtualMachineTest::StartMachine(adapter);
    ResetEditor();
    ResetToolkit();
  }

  // Every cell of the active page: `character` in `attribute`.
  void FillScreen(uint8_t character, uint8_t attribute) {
    uint16_t segment = host::DisplaySegment();
    uint16_t start = static_cast<uint16_t>(host::ActivePage() * 4096);
    for (uint16_t cell = 0; cell < 80 * 25; ++cell)
      WriteFarWord(segment, static_cast<uint16_t>(start + cell * 2),
                   static_cast<uint16_t>(attribute << 8 | character));
  }

  // Row r holds the letter 'A' + r - 1 in all 80 columns.
  void LetterRows() {
    uint16_t segment = host::DisplaySegment();
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        WriteFarWord(segment, static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2),
                     static_cast<uint16_t>(0x4E << 8 | ('A' + row - 1)));
  }

  void ExpectCursor(int row, int column) {
    host::Cursor cursor = host::BiosCursor();
    EXPECT_EQ(cursor.row + 1, row);
    EXPECT_EQ(cursor.column + 1, column);
  }
};

TEST_F(ConsoleTest, TextWrapsPastColumnEightyToTheNextRow) {
  MoveCursor(5, 75);
  PrintText("ABCDEFGHIJ");
  EXPECT_EQ(RowSlice(5, 75, 80), "ABCDEF");
  EXPECT_EQ(RowSlice(6, 1, 5), "GHIJ ");
  ExpectCursor(6, 5);
}

TEST_F(ConsoleTest, TextEndingAtColumnEightyLeavesTheWrapPending) {
  // A line end after it moves one row only.
  MoveCursor(5, 71);
  PrintLine("0123456789");
  PrintText("X");
  EXPECT_EQ(RowSlice(5, 71, 80), "0123456789");
  EXPECT_EQ(RowSlice(6, 1, 2), "X ");
  EXPECT_EQ(ShownRow(7), Padded(""));

  // The next character goes to column 1 of the next row.
  MoveCursor(10, 71);
  PrintText("0123456789");
  PrintText("Y");
  EXPECT_EQ(RowSlice(11, 1, 2), "Y ");
  ExpectCursor(11, 2);
}

TEST_F(ConsoleTest, LineEndOnRowTwentyFourScrollsTheWindowButNotRowTwentyFive) {
  LetterRows();
  SetColour(15, 1);
  MoveCursor(24, 1);
  PrintLine("last");
  EXPECT_EQ(ShownRow(1), std::string(80, 'B'));
  EXPECT_EQ(ShownRow(22), std::string(80, 'W'));
  EXPECT_EQ(ShownRow(23), "last" + std::string(76, 'X'));
  EXPECT_EQ(ShownRow(24), Padded(""));
  for (int column = 1; column <= 80; ++column)
    ASSERT_EQ(ShownCell(24, column).attribute, 0x1F) << column;
  EXPECT_EQ(ShownRow(25), std::string(80, 'Y'));
  EXPECT_EQ(ShownCell(25, 1).attribute, 0x4E);
  ExpectCursor(24, 1);
}

TEST_F(ConsoleTest, TextRunningPastRowTwentyFourScrollsWhenTheNextCharacterComes) {
  LetterRows();
  MoveCursor(24, 71);
  PrintText("0123456789");
  EXPECT_EQ(ShownRow(23), std::string(80, 'W'));  // nothing scrolled yet
  PrintText("Z");
  EXPECT_EQ(ShownRow(23), std::string(70, 'X') + "0123456789");
  EXPECT_EQ(ShownRow(24), Padded("Z"));
  EXPECT_EQ(ShownRow(25), std::string(80, 'Y'));
}

TEST_F(ConsoleTest, ClearScreenBlanksRowsOneToTwentyFourInTheCurrentColours) {
  FillScreen('x', 0x4E);
  MoveCursor(12, 40);
  SetColour(14, 1);
  ClearScreen();
  for (int row = 1; row <= 24; ++row) {
    ASSERT_EQ(ShownRow(row), Padded("")) << row;
    ASSERT_EQ(ShownCell(row, 80).attribute, 0x1E) << row;
  }
  EXPECT_EQ(ShownRow(25), std::string(80, 'x'));
  EXPECT_EQ(ShownCell(25, 1).attribute, 0x4E);
  ExpectCursor(1, 1);
  PrintText("a");
  EXPECT_EQ(ShownCell(1, 1).character, 'a');
}

TEST_F(ConsoleTest, ColoursBecomeTheAttributeOfLaterText) {
  struct Case {
    int16_t foreground, background;
    uint8_t attribute;
  };
  const Case cases[] = {{7, 0, 0x07},  {0, 7, 0x70},  {15, 1, 0x1F}, {30, 4, 0xCE},
                        {31, 7, 0xFF}, {32, 8, 0x00}, {39, 0, 0x07}, {-1, 0, 0x8F}};
  int16_t column = 1;
  for (const Case& c : cases) {
    SetColour(c.foreground, c.background);
    MoveCursor(3, column);
    PrintText("c");
    EXPECT_EQ(ShownCell(3, column).attribute, c.attribute) << c.foreground << "," << c.background;
    ++column;
  }
}

// On a CGA the console stores its cells as the toolkit does: each one inside
// a retrace of its own, with interrupts off from the end of the retrace
// before; on other adapters it never waits. Gives the display bytes of
// each wait, failing the test where the discipline breaks.
std::vector<int> ConsoleRetraceWaits(const std::vector<host::Event>& events) {
  std::vector<int> waits;
  bool inRetrace = false;
  int bytes = 0;
  for (const host::Event& e : events) {
    switch (e.kind) {
      case host::EventKind::PortRead:
        EXPECT_EQ(e.port, 0x3DA);
        if (!e.interruptsOn && (e.value & 1) != 0) inRetrace = true;
        break;
      case host::EventKind::DisplayRead:
      case host::EventKind::DisplayWrite:
        EXPECT_TRUE(inRetrace) << "display access outside a retrace";
        EXPECT_FALSE(e.interruptsOn);
        ++bytes;
        break;
      case host::EventKind::InterruptsOn:
        waits.push_back(bytes);
        bytes = 0;
        inRetrace = false;
        break;
      case host::EventKind::InterruptsOff:
        EXPECT_FALSE(inRetrace);
        break;
    }
  }
  EXPECT_EQ(bytes, 0) << "display accesses after the last wait";
  return waits;
}

// The console's cells reach display memory when the screen is shown (at a
// key wait), each cell that changed once, with its final value: from a
// screen cleared and shown, clearing it again stores nothing, and text
// scrolled through the window stores only where it ends up.
TEST_F(ConsoleTest, OnTheCgaEveryCellWaitsForARetrace) {
  struct Case {
    const char* name;
    void (*run)();
    int waits;
    int bytesEach;
  } cases[] = {
      {"ClearScreen", [] { ClearScreen(); }, 0, 2},
      {"ClearScreen, then text",
       [] {
         ClearScreen();
         PrintText("Ext   Viewer");
       },
       9, 2},
      {"PrintText", [] { PrintText("Ext   Viewer"); }, 9, 2},
      // "text" on row 2, then a line end on row 24: it ends up on row 1.
      {"a scroll",
       [] {
         MoveCursor(2, 1);
         PrintText("text");
         MoveCursor(24, 1);
         PrintLine("");
       },
       4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartMachine(host::Adapter::CGA);
    // The console's first output finds the adapter, before the log starts.
    ASSERT_EQ(videoState.displaySegment, 0);
    ClearScreen();
    ShowScreenCells();
    ASSERT_EQ(videoState.retracePort, 0x3DA);
    host::StartEventLog();
    c.run();
    ShowScreenCells();
    std::vector<int> waits = ConsoleRetraceWaits(host::StopEventLog());
    EXPECT_EQ(static_cast<int>(waits.size()), c.waits);
    for (size_t i = 0; i < waits.size(); ++i) {
      int expected = c.bytesEach > 0 ? c.bytesEach : (i < 23 * 80 ? 4 : 2);
      ASSERT_EQ(waits[i], expected) << "wait " << i;
    }
    EXPECT_TRUE(host::InterruptsEnabled());
  }
  // What the screen shows then: the text, and blanks in the console's colours.
  StartMachine(host::Adapter::CGA);
  FillScreen('x', 0x4E);
  ClearScreen();
  PrintText("Ext   Viewer");
  ShowScreenCells();
  EXPECT_EQ(ShownRow(1), Padded("Ext   Viewer"));
  for (int row = 2; row <= 24; ++row)
    ASSERT_EQ(ShownRow(row), Padded("")) << row;
  EXPECT_EQ(ShownRow(25), std::string(80, 'x'));
  EXPECT_EQ(ShownCell(5, 5).attribute, 0x07);

  // The VGA: the same text stored at once.
  StartMachine(host::Adapter::VGAColour);
  SetColour(7, 0);
  host::StartEventLog();
  ClearScreen();
  PrintText("Ext   Viewer");
  for (const host::Event& e : host::StopEventLog()) {
    EXPECT_NE(e.kind, host::EventKind::PortRead);
    EXPECT_NE(e.kind, host::EventKind::InterruptsOff);
  }
  EXPECT_EQ(RowSlice(1, 1, 13), "Ext   Viewer ");
}

TEST_F(ConsoleTest, TextStartsLightGreyOnBlackAtTheBiosCursor) {
  Registers registers{};
  registers.ax = 0x0200;
  registers.dx = 0x0A05;  // row 11, column 6
  Interrupt(0x10, registers);
  PrintText("here");
  EXPECT_EQ(RowSlice(11, 6, 9), "here");
  EXPECT_EQ(ShownCell(11, 6).attribute, 0x07);
}

TEST_F(ConsoleTest, TextGoesToTheActivePageOfTheAdaptersDisplayMemory) {
  for (host::Adapter adapter : {host::Adapter::MDA, host::Adapter::Hercules, host::Adapter::CGA,
                                host::Adapter::VGAMono, host::Adapter::VGAColour}) {
    StartMachine(adapter);
    MoveCursor(2, 3);
    PrintText("mono?");
    EXPECT_EQ(RowSlice(2, 3, 7), "mono?") << host::AdapterName(adapter);
  }

  StartMachine(host::Adapter::VGAColour);
  host::SetActivePage(1);
  ClearScreen();
  PrintText("page one");
  EXPECT_EQ(RowSlice(1, 1, 8), "page one");
  EXPECT_EQ(ShownCell(1, 1, 0).character, ' ');
  EXPECT_EQ(host::BiosCursor(1).column, 8);
}

struct AnswerCase {
  const char* typed;
  const char* answer;  // after a redo: the answer to the second line, "again"
  bool redo;
};

TEST_F(ConsoleTest, AskLineGivesTheAnswerByTheLineInputRules) {
  const AnswerCase cases[] = {
      {"y", "y", false},         {"yes", "yes", false},    {"  y", "y", false},
      {"y   ", "y", false},      {"", "", false},          {"   ", "", false},
      {"\"x\"", "x", false},     {"\"x\"   ", "x", false}, {"\" a,b \"", " a,b ", false},
      {"\"open", "open", false}, {"a\"b", "a\"b", false},  {"a,b", "again", true},
      {"a,", "again", true},     {",", "again", true},     {"\"x\" y", "again", true},
      {"\"x\",", "again", true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(std::string("typed [") + c.typed + "]");
    ClearScreen();
    Type(c.typed);
    Press(host::keys::Enter);
    if (c.redo) {
      Type("again");
      Press(host::keys::Enter);
    }
    Text answer;
    SetText(answer, "stale");
    AskLine("? ", answer);
    EXPECT_TRUE(TextEquals(answer, c.answer));
    EXPECT_EQ(KeysLeft(), 0u);
    EXPECT_EQ(ShownRow(3) == Padded("Redo from start"), c.redo);
  }
}

TEST_F(ConsoleTest, RedoFromStartFollowsALineEndAndThePromptComesAgainBelowIt) {
  MoveCursor(19, 5);
  Type("y,n");
  Press(host::keys::Enter);
  Type("y");
  Press(host::keys::Enter);
  Text answer;
  AskLine("Delete the highlighted item? ", answer);
  EXPECT_TRUE(TextEquals(answer, "y"));
  EXPECT_EQ(ShownRow(19), Padded("    Delete the highlighted item? y,n"));
  EXPECT_EQ(ShownRow(20), Padded(""));
  EXPECT_EQ(ShownRow(21), Padded("Redo from start"));
  EXPECT_EQ(ShownRow(22), Padded("Delete the highlighted item? y"));
  ExpectCursor(23, 1);
}

TEST_F(ConsoleTest, AskLineEditsTheTypedLineWithBackspaceAndIgnoresOtherKeys) {
  MoveCursor(4, 1);
  Press(host::keys::Backspace);  // nothing typed yet: the prompt stays
  Type("ab");
  Press({host::keys::Backspace, host::keys::Up, host::keys::Escape, host::keys::Tab, host::keys::F1,
         host::keys::CtrlA});
  Type("c");
  Press(host::KeyPress{0x82, 0});  // é, typed as a code page 437 character
  Press(host::keys::Enter);
  Text answer;
  AskLine("> ", answer);
  EXPECT_TRUE(TextEquals(answer, "ac\x82"));
  EXPECT_EQ(ShownRow(4), Padded("> ac\x82"));
  ExpectCursor(5, 1);
}

TEST_F(ConsoleTest, BackspaceTakesBackCharactersAcrossTheWrap) {
  MoveCursor(1, 78);
  Type("abc");
  Press({host::keys::Backspace, host::keys::Backspace, host::keys::Backspace});
  Type("Q");
  Press(host::keys::Enter);
  Text answer;
  AskLine("> ", answer);
  EXPECT_TRUE(TextEquals(answer, "Q"));
  EXPECT_EQ(RowSlice(1, 78, 80), "> Q");
  EXPECT_EQ(ShownRow(2), Padded(""));
  ExpectCursor(2, 1);
}

TEST_F(ConsoleTest, WaitForKeyTakesOneKeyOrdinaryOrExtended) {
  Press({host::keys::F1, host::KeyPress{'x', ScanX}});
  WaitForKey();
  EXPECT_EQ(KeysLeft(), 1u);
  WaitForKey();
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(ConsoleTest, ErrorsEndTheProgramWithTheirMessageBetweenLineEnds) {
  struct Case {
    DosError error;
    const char* message;
  };
  const Case cases[] = {
      {DosErrorFileNotFound, "File not found"},
      {DosErrorPathNotFound, "Path not found"},
      {DosErrorTooManyOpenFiles, "Too many files"},
      {DosErrorAccessDenied, "Path/File access error"},
      {DosErrorWriteFault, "Device I/O error"},
      {DosErrorReadFault, "Device I/O error"},
      {DosErrorDiskFull, "Disk full"},
      {123, "File error 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ClearScreen();
    MoveCursor(10, 5);
    PrintText("abc");
    try {
      FailWithDosError(c.error);
      ADD_FAILURE() << "returned";
    } catch (const host::ProcessEnded& end) {
      EXPECT_EQ(end.exitCode, 255);
      EXPECT_EQ(end.errorMessage, c.message);
    }
    EXPECT_EQ(ShownRow(10), Padded("    abc"));
    EXPECT_EQ(ShownRow(11), Padded(c.message));
    ExpectCursor(12, 1);
  }
}

}  // namespace
