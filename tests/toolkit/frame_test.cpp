// MakeAttribute and DrawFrame: the cells a frame stores, and that it stores
// no others.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace {

// The size of one text page. Tests count rows and columns from 1, while a Screen is indexed from
// 0, and At turns one into the other.
constexpr int Rows = 25;
constexpr int Columns = 80;

// The foreground gives bits 0 to 3, its bit 4 becomes the blink bit 7, and the background gives
// bits 4 to 6. So 30 on 4 is 0x0E + 0x80 + 0x40 = 0xCE, and in 39 the 32 is dropped, which leaves
// 7.
TEST(MakeAttributeTest, MasksEachColourToItsBits) {
  struct Case {
    int16_t foreground, background, attribute;
  };
  const Case cases[] = {
      {7, 0, 0x07},  {0, 7, 0x70},   {15, 1, 0x1F}, {30, 4, 0xCE}, {31, 7, 0xFF},
      {7, 8, 0x07},  {15, 15, 0x7F},  // no intensity from the background
      {16, 0, 0x80}, {32, 0, 0x00},  {39, 0, 0x07}, {-1, 0, 0x8F}, {-1, -1, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeAttribute(c.foreground, c.background), c.attribute)
        << c.foreground << ", " << c.background;
  }
}

using Screen = std::vector<host::Cell>;  // Rows * Columns cells, row by row

// The tests take a Snapshot, draw, and compare a second Snapshot with what Framed makes of the
// first. The whole page is compared, so a store outside the outline fails as surely as a missing
// one.
class FrameTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    StartMachine(host::Adapter::VGAColour);
    ResetToolkit();
    for (int page = 0; page < 2; ++page)
      FillPattern(page);
  }

  // Every cell different from its neighbours, so that a stray store shows.
  // Written behind the toolkit's back, which then forgets what it knew of
  // the cells.
  static void FillPattern(int page) {
    // Pages lie 0x100 paragraphs, or 4096 bytes, apart, which puts page 1 at segment 0xB900. The
    // 4000 bytes written here stay within their page.
    uint16_t segment = static_cast<uint16_t>(0xB800 + page * 0x100);
    for (int cell = 0; cell < Rows * Columns; ++cell) {
      // The characters run from '0' to 'Z' and so differ from each one the frames draw. Neither 43
      // nor 7 divides 80, so a cell differs from the one below it as well as from the one beside
      // it.
      WriteFarByte(segment, static_cast<uint16_t>(2 * cell), static_cast<uint8_t>('0' + cell % 43));
      WriteFarByte(segment, static_cast<uint16_t>(2 * cell + 1),
                   static_cast<uint8_t>(cell % 7 + 1));
    }
    ResetToolkit();
  }

  static Screen Snapshot(int page) {
    Screen screen;
    for (int row = 1; row <= Rows; ++row) {
      for (int column = 1; column <= Columns; ++column)
        screen.push_back(ShownCell(row, column, page));
    }
    return screen;
  }

  // Returns a reference into the given screen, so Framed can change cells through it. Row 4,
  // column 3 is index 3 * 80 + 2 = 242.
  static host::Cell& At(Screen& screen, int row, int column) {
    return screen[(row - 1) * Columns + (column - 1)];
  }

  static void ExpectScreen(const Screen& actual, const Screen& expected) {
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (actual[i].character == expected[i].character &&
          actual[i].attribute == expected[i].attribute)
        continue;
      // Prints at most ten cells, so that a misplaced frame does not flood the output, but counts
      // them all for the final check.
      if (++wrong <= 10) {
        ADD_FAILURE() << "row " << i / Columns + 1 << " column " << i % Columns + 1 << ": "
                      << int(actual[i].character) << "/" << int(actual[i].attribute)
                      << ", expected " << int(expected[i].character) << "/"
                      << int(expected[i].attribute);
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // The outline a frame should leave: characters in the given order
  // (horizontal, vertical, top-left, top-right, bottom-left, bottom-right),
  // attributes as given, or kept when `attribute` is negative.
  static Screen Framed(Screen screen, int top, int left, int bottom, int right,
                       const uint8_t (&chars)[6], int attribute) {
    // The screen was passed by value, so these changes leave the caller's snapshot as it was.
    auto put = [&](int row, int column, uint8_t character) {
      host::Cell& cell = At(screen, row, column);
      cell.character = character;
      if (attribute >= 0) cell.attribute = static_cast<uint8_t>(attribute);
    };
    // The edges leave out the corners, which are put last. With two rows or two columns the
    // matching loop does not run, and the opposite edges simply lie side by side.
    for (int column = left + 1; column < right; ++column) {
      put(top, column, chars[0]);
      put(bottom, column, chars[0]);
    }
    for (int row = top + 1; row < bottom; ++row) {
      put(row, left, chars[1]);
      put(row, right, chars[1]);
    }
    put(top, left, chars[2]);
    put(top, right, chars[3]);
    put(bottom, left, chars[4]);
    put(bottom, right, chars[5]);
    return screen;
  }
};

// In the order Framed expects: horizontal, vertical, then the corners top-left, top-right,
// bottom-left and bottom-right.
constexpr uint8_t DoubleChars[6] = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

TEST_F(FrameTest, TheMainScreenFrameStoresExactlyItsOutline) {
  Screen before = Snapshot(0);
  Screen page1 = Snapshot(1);
  DrawFrame(4, 3, 16, 71, DoubleFrame, 0x07, -1);
  Screen after = Snapshot(0);

  // The corners and edges are also checked directly, so this test does not rest on Framed alone.
  // Columns 4 to 70 are 67 cells in each horizontal edge.
  EXPECT_EQ(At(after, 4, 3).character, 0xC9);
  EXPECT_EQ(At(after, 4, 71).character, 0xBB);
  EXPECT_EQ(At(after, 16, 3).character, 0xC8);
  EXPECT_EQ(At(after, 16, 71).character, 0xBC);
  int horizontals = 0;
  for (int column = 4; column <= 70; ++column)
    horizontals +=
        (At(after, 4, column).character == 0xCD) + (At(after, 16, column).character == 0xCD);
  EXPECT_EQ(horizontals, 2 * 67);
  ExpectScreen(after, Framed(before, 4, 3, 16, 71, DoubleChars, 0x07));
  ExpectScreen(Snapshot(1), page1);
}

TEST_F(FrameTest, EachStyleByteDrawsItsCharacters) {
  struct Case {
    int16_t style;
    uint8_t chars[6];
  };
  // The four named styles select line characters, and 257 counts as 1 because just the low byte is
  // used. A style outside these is itself the character for the whole outline, and that includes
  // 0.
  const Case cases[] = {
      {SingleFrame, {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9}},
      {DoubleFrame, {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC}},
      {DoubleTopSingleSide, {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE}},
      {SingleTopDoubleSide, {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD}},
      {257, {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9}},  // low byte 1
      {32, {32, 32, 32, 32, 32, 32}},
      {219, {219, 219, 219, 219, 219, 219}},
      {0, {0, 0, 0, 0, 0, 0}},
      {5, {5, 5, 5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The frames all cover the same rectangle, so the pattern is laid afresh; otherwise a cell the
    // next style missed could still hold the last one's character.
    FillPattern(0);
    Screen before = Snapshot(0);
    DrawFrame(10, 20, 14, 30, c.style, 0x1E, -1);
    ExpectScreen(Snapshot(0), Framed(before, 10, 20, 14, 30, c.chars, 0x1E));
  }
}

TEST_F(FrameTest, AttributeFFhStoresCharactersOnly) {
  const int16_t white = 31;
  const int16_t grey = 7;
  // All three have the low byte FFh: 31 on 7 comes to 0xFF, and -1 and 0x01FF carry it below their
  // high byte. The -1 given to Framed makes it keep the old attributes.
  for (int16_t attribute : {MakeAttribute(white, grey), int16_t{-1}, int16_t{0x01FF}}) {
    SCOPED_TRACE(attribute);
    FillPattern(0);
    Screen before = Snapshot(0);
    DrawFrame(2, 2, 8, 50, DoubleFrame, attribute, -1);
    ExpectScreen(Snapshot(0), Framed(before, 2, 2, 8, 50, DoubleChars, -1));
  }
  // Only the low byte counts for a colour too.
  FillPattern(0);
  Screen before = Snapshot(0);
  DrawFrame(2, 2, 8, 50, DoubleFrame, 0x0170, -1);
  ExpectScreen(Snapshot(0), Framed(before, 2, 2, 8, 50, DoubleChars, 0x70));
}

TEST_F(FrameTest, OneInnerCellFrameStoresEightCells) {
  Screen before = Snapshot(0);
  host::StartEventLog();
  DrawFrame(5, 5, 7, 7, SingleFrame, 0x07, -1);
  // Drawing may reach display memory just when the cells are shown, so this has to come before the
  // log is stopped.
  ShowScreenCells();
  std::vector<host::Event> events = host::StopEventLog();
  std::map<uint32_t, int> writes;  // linear address of each stored cell
  for (const host::Event& e : events) {
    // The rows drawn into are read first: what their other cells hold.
    if (e.kind == host::EventKind::DisplayRead) continue;
    ASSERT_EQ(e.kind, host::EventKind::DisplayWrite);
    // Clearing the lowest address bit counts a cell's character and attribute bytes as one cell.
    // The centre, row 6, column 6, would be at offset (5 * 80 + 5) * 2 = 810.
    ++writes[e.address & ~1u];
  }
  EXPECT_EQ(writes.size(), 8u);
  EXPECT_EQ(writes.count(0xB8000 + (5 * 80 + 5) * 2), 0u) << "the centre cell";
  const uint8_t single[6] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
  ExpectScreen(Snapshot(0), Framed(before, 5, 5, 7, 7, single, 0x07));
}

TEST_F(FrameTest, DrawsIntoTheRequestedPage) {
  host::SetActivePage(1);
  Screen page0 = Snapshot(0);
  Screen page1 = Snapshot(1);
  // Page 0 is asked for while page 1 is active, so the frame has to follow the argument. Page 1
  // must stay as it was, which also keeps its snapshot valid for the second frame.
  DrawFrame(4, 3, 16, 71, DoubleFrame, 0x07, 0);
  ExpectScreen(Snapshot(0), Framed(page0, 4, 3, 16, 71, DoubleChars, 0x07));
  ExpectScreen(Snapshot(1), page1);
  EXPECT_EQ(host::ActivePage(), 1);

  // -1 is the active page, now 1.
  DrawFrame(4, 3, 16, 71, DoubleFrame, 0x07, -1);
  ExpectScreen(Snapshot(1), Framed(page1, 4, 3, 16, 71, DoubleChars, 0x07));
}

// A frame needs its corners on distinct cells; one whose edges would fall
// on one another is not drawn, and a frame with no inner row or column is
// just its edges.
TEST_F(FrameTest, FramesWithoutRoomStayInsideTheirRectangle) {
  struct Case {
    int16_t top, left, bottom, right;
  };
  // The first two have equal rows or equal columns and the third has its bottom above its top, so
  // nothing is drawn. The last two are two rows high and two columns wide, which is just enough
  // for four separate corners.
  const Case cases[] = {{5, 5, 5, 20}, {5, 20, 9, 20}, {9, 5, 5, 20}, {5, 5, 6, 20}, {5, 5, 12, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right);
    FillPattern(0);
    Screen before = Snapshot(0);
    DrawFrame(c.top, c.left, c.bottom, c.right, DoubleFrame, 0x07, -1);
    Screen expected = before;
    if (c.bottom > c.top && c.right > c.left)
      expected = Framed(before, c.top, c.left, c.bottom, c.right, DoubleChars, 0x07);
    ExpectScreen(Snapshot(0), expected);
  }
}

}  // namespace
