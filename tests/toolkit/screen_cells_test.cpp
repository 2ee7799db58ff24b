// The screen-cell primitives: what each stores or reads and where it leaves
// the position, and the retrace discipline on a CGA.

#include "toolkit/screen_cells.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace {

using host::Adapter;
using host::EventKind;

constexpr uint16_t Segment = 0xB800;

class ScreenCellsTest : public VirtualMachineTest {
 protected:
  void SetUp() override { StartOn(Adapter::VGAColour); }

  void StartOn(Adapter adapter) {
    StartMachine(adapter);
    ResetToolkit();
    DetectVideo();
    segment_ = videoState.displaySegment;
  }

  // Cells 0.. of the page hold "ABCDEFGHIJ" with attributes 10h, 11h, ...,
  // written behind the primitives' back, which then forget what they knew.
  void FillPattern() {
    for (uint16_t i = 0; i < 10; ++i) {
      WriteFarByte(segment_, 2 * i, static_cast<uint8_t>('A' + i));
      WriteFarByte(segment_, 2 * i + 1, static_cast<uint8_t>(0x10 + i));
    }
    ForgetScreenCells();
  }

  std::string Characters(uint16_t firstCell, uint16_t count) const {
    ShowScreenCells();
    std::string text;
    for (uint16_t i = 0; i < count; ++i)
      text += static_cast<char>(ReadFarByte(segment_, 2 * (firstCell + i)));
    return text;
  }

  uint8_t Attribute(uint16_t cell) const {
    ShowScreenCells();
    return ReadFarByte(segment_, 2 * cell + 1);
  }

  uint16_t segment_ = Segment;
};

TEST_F(ScreenCellsTest, SingleAccessesAdvanceThePosition) {
  FillPattern();
  uint16_t position = 2;  // cell 1, "B"
  EXPECT_EQ(ReadScreenByte(segment_, position), 'B');
  EXPECT_EQ(position, 3);
  EXPECT_EQ(ReadScreenByte(segment_, position), 0x11);
  EXPECT_EQ(position, 4);

  ScreenCell cell = ReadScreenCell(segment_, position);
  EXPECT_EQ(cell.character, 'C');
  EXPECT_EQ(cell.attribute, 0x12);
  EXPECT_EQ(position, 6);

  // A character byte alone keeps the cell's attribute, and the other way.
  WriteScreenByte(segment_, position, 'x');
  EXPECT_EQ(position, 7);
  position = 9;
  WriteScreenByte(segment_, position, 0x4E);
  EXPECT_EQ(position, 10);
  EXPECT_EQ(Characters(3, 2), "xE");
  EXPECT_EQ(Attribute(3), 0x13);
  EXPECT_EQ(Attribute(4), 0x4E);

  WriteScreenCell(segment_, position, 'y', 0x70);
  EXPECT_EQ(position, 12);
  EXPECT_EQ(Characters(4, 3), "EyG");
  EXPECT_EQ(Attribute(5), 0x70);
  EXPECT_EQ(Attribute(6), 0x16);
}

TEST_F(ScreenCellsTest, RunsStoreEveryCellWithOneAttribute) {
  FillPattern();
  uint16_t position = 2;
  const uint8_t text[] = {'t', 'x', 't'};
  WriteScreenText(segment_, position, text, 3, 0x1F);
  EXPECT_EQ(position, 8);
  position = 10;
  FillScreenCells(segment_, position, 4, '*', 0x4F);
  EXPECT_EQ(position, 18);
  EXPECT_EQ(Characters(0, 10), "AtxtE****J");
  for (uint16_t cell : {1, 2, 3})
    EXPECT_EQ(Attribute(cell), 0x1F) << cell;
  for (uint16_t cell : {5, 6, 7, 8})
    EXPECT_EQ(Attribute(cell), 0x4F) << cell;
  EXPECT_EQ(Attribute(4), 0x14);
  EXPECT_EQ(Attribute(9), 0x19);
}

TEST_F(ScreenCellsTest, ARunOfNoCellsTouchesNothing) {
  FillPattern();
  const uint8_t text[] = {'z'};
  uint16_t position = 4;
  uint16_t source = 0;
  uint16_t target = 6;
  host::StartEventLog();
  WriteScreenText(segment_, position, text, 0, 0x70);
  FillScreenCells(segment_, position, 0, 'z', 0x70);
  CopyScreenCells(segment_, source, target, 0, CopyForward);
  CopyScreenCells(segment_, source, target, 0, CopyBackward);
  EXPECT_TRUE(host::StopEventLog().empty());
  EXPECT_EQ(position, 4);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(target, 6);
  EXPECT_EQ(Characters(0, 10), "ABCDEFGHIJ");
}

// Moving a run right over itself takes a backward copy from its last cell;
// a forward copy onto such a run repeats its first cells.
TEST_F(ScreenCellsTest, CopiesGoCellByCellInTheirDirection) {
  struct Case {
    const char* name;
    uint16_t sourceCell, targetCell, count;
    CopyDirection direction;
    const char* expectText;
    int positionShift;
  };
  const Case cases[] = {
      {"BackwardMovesRightOverItself", 4, 5, 4, CopyBackward, "ABBCDEGHIJ", -8},
      {"ForwardMovesLeftOverItself", 3, 2, 4, CopyForward, "ABDEFGGHIJ", 8},
      {"ForwardOntoTheRightRepeats", 1, 2, 4, CopyForward, "ABBBBBGHIJ", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillPattern();
    uint16_t source = 2 * c.sourceCell;
    uint16_t target = 2 * c.targetCell;
    CopyScreenCells(segment_, source, target, c.count, c.direction);
    EXPECT_EQ(Characters(0, 10), c.expectText);
    EXPECT_EQ(source, 2 * c.sourceCell + c.positionShift);
    EXPECT_EQ(target, 2 * c.targetCell + c.positionShift);
  }
  // Attributes travel with their characters.
  FillPattern();
  uint16_t source = 2 * 4;
  uint16_t target = 2 * 5;
  CopyScreenCells(segment_, source, target, 4, CopyBackward);
  EXPECT_EQ(Attribute(5), 0x14);
  EXPECT_EQ(Attribute(2), 0x11);
}

// ------------------------------------------------------------ the CGA

// Reads the event log as a sequence of retrace waits. Each wait must see
// the status port leave a retrace with interrupts on, then turn interrupts
// off, see a retrace begin, make its display accesses and turn interrupts
// on again. Gives the number of display bytes each wait covered; a fault
// in the discipline fails the test.
std::vector<int> RetraceWaits(const std::vector<host::Event>& events) {
  enum Phase { Idle, SawRetraceEnd, InterruptsOff, InRetrace } phase = Idle;
  std::vector<int> waits;
  int bytes = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const host::Event& e = events[i];
    SCOPED_TRACE("event " + std::to_string(i));
    switch (e.kind) {
      case EventKind::PortRead:
        EXPECT_EQ(e.port, 0x3DA);
        if ((phase == Idle || phase == SawRetraceEnd) && e.interruptsOn) {
          phase = (e.value & 1) == 0 ? SawRetraceEnd : Idle;
        } else if (phase == InterruptsOff || phase == InRetrace) {
          EXPECT_EQ(phase, InterruptsOff) << "port read after the retrace began";
          EXPECT_FALSE(e.interruptsOn);
          if ((e.value & 1) != 0) phase = InRetrace;
        } else {
          ADD_FAILURE() << "port read in the wrong place";
        }
        break;
      case EventKind::InterruptsOff:
        EXPECT_EQ(phase, SawRetraceEnd) << "interrupts off before a retrace ended";
        phase = InterruptsOff;
        break;
      case EventKind::DisplayRead:
      case EventKind::DisplayWrite:
        EXPECT_EQ(phase, InRetrace) << "display access outside a retrace";
        EXPECT_FALSE(e.interruptsOn);
        ++bytes;
        break;
      case EventKind::InterruptsOn:
        EXPECT_EQ(phase, InRetrace);
        waits.push_back(bytes);
        bytes = 0;
        phase = Idle;
        break;
    }
  }
  EXPECT_EQ(phase, Idle) << "the log ends inside a wait";
  EXPECT_EQ(bytes, 0) << "display accesses after the last wait";
  return waits;
}

struct AccessCase {
  const char* name;
  std::function<void(uint16_t segment)> run;
  std::vector<int> waits;  // display bytes of each wait
};

// From a screen whose every cell is known and holds "!" onwards, cell by
// cell (ShownScreen): what each primitive costs when the screen is next
// shown. A read is answered from the record; a store, one wait for each
// cell that then differs.
std::vector<AccessCase> AccessCases() {
  static const uint8_t text[] = {'a', 'b', 'c'};
  return {
      {"ReadScreenByte",
       [](uint16_t s) {
         uint16_t p = 0;
         ReadScreenByte(s, p);
       },
       {}},
      {"ReadScreenCell",
       [](uint16_t s) {
         uint16_t p = 0;
         ReadScreenCell(s, p);
       },
       {}},
      {"WriteScreenByte",
       [](uint16_t s) {
         uint16_t p = 0;
         WriteScreenByte(s, p, 'x');
       },
       {2}},
      {"WriteScreenCell",
       [](uint16_t s) {
         uint16_t p = 0;
         WriteScreenCell(s, p, 'x', 0x1F);
       },
       {2}},
      {"TheSameCellAgain",
       [](uint16_t s) {
         uint16_t p = 0;
         WriteScreenCell(s, p, '!', 0x07);
       },
       {}},
      {"WriteScreenText",
       [](uint16_t s) {
         uint16_t p = 0;
         WriteScreenText(s, p, text, 3, 0x1F);
       },
       {2, 2, 2}},
      {"FillScreenCells",
       [](uint16_t s) {
         uint16_t p = 0;
         FillScreenCells(s, p, 4, '-', 0x1F);
       },
       {2, 2, 2, 2}},
      {"StoredTwiceBeforeShown",
       [](uint16_t s) {
         uint16_t p = 0;
         FillScreenCells(s, p, 4, '-', 0x1F);
         p = 0;
         FillScreenCells(s, p, 4, '+', 0x1F);
       },
       {2, 2, 2, 2}},
      {"CopyForward",
       [](uint16_t s) {
         uint16_t from = 0, to = 10;
         CopyScreenCells(s, from, to, 2, CopyForward);
       },
       {2, 2}},
      {"CopyBackward",
       [](uint16_t s) {
         uint16_t from = 10, to = 12;
         CopyScreenCells(s, from, to, 3, CopyBackward);
       },
       {2, 2, 2}},
      {"DrawFrameOneWaitPerCell",
       [](uint16_t) { DrawFrame(2, 2, 4, 4, DoubleFrame, 0x1F, -1); },
       {2, 2, 2, 2, 2, 2, 2, 2}},
      {"DrawFrameKeepingAttributes",
       [](uint16_t) { DrawFrame(2, 2, 4, 4, DoubleFrame, KeepAttributes, -1); },
       {2, 2, 2, 2, 2, 2, 2, 2}},
  };
}

// Every cell of the first page composed and shown: "!" onwards in 07h.
void ShownScreen(uint16_t segment) {
  uint8_t line[80];
  for (uint16_t row = 0; row < 25; ++row) {
    for (uint16_t i = 0; i < 80; ++i)
      line[i] = static_cast<uint8_t>('!' + (row * 80 + i) % 90);
    uint16_t position = static_cast<uint16_t>(row * 160);
    WriteScreenText(segment, position, line, 80, 0x07);
  }
  ShowScreenCells();
}

TEST_F(ScreenCellsTest, EveryAccessWaitsForItsOwnRetraceOnTheCGA) {
  for (const AccessCase& c : AccessCases()) {
    SCOPED_TRACE(c.name);
    StartOn(Adapter::CGA);
    ASSERT_EQ(videoState.retracePort, 0x3DA);
    OpenScreenPage(ActivePageRequest);  // so that the log holds the access alone
    ShownScreen(segment_);
    host::StartEventLog();
    c.run(segment_);
    ShowScreenCells();
    std::vector<host::Event> events = host::StopEventLog();
    EXPECT_EQ(RetraceWaits(events), c.waits);
    EXPECT_TRUE(host::InterruptsEnabled());
  }
  // A cell of a row never drawn is read from display memory itself.
  StartOn(Adapter::CGA);
  host::StartEventLog();
  uint16_t position = 0;
  ReadScreenByte(segment_, position);
  EXPECT_EQ(RetraceWaits(host::StopEventLog()), std::vector<int>{1});
}

TEST_F(ScreenCellsTest, NoOtherAdapterWaits) {
  for (Adapter adapter : host::AllAdapters()) {
    if (adapter == Adapter::CGA) continue;
    SCOPED_TRACE(host::AdapterName(adapter));
    StartOn(adapter);
    int expectedBytes = 0;
    for (const AccessCase& c : AccessCases()) {
      ShownScreen(segment_);
      host::StartEventLog();
      c.run(segment_);
      ShowScreenCells();
      std::vector<host::Event> events = host::StopEventLog();
      int displayWrites = 0;
      for (const host::Event& e : events) {
        EXPECT_NE(e.kind, EventKind::PortRead);
        EXPECT_NE(e.kind, EventKind::InterruptsOff);
        EXPECT_NE(e.kind, EventKind::InterruptsOn);
        EXPECT_NE(e.kind, EventKind::DisplayRead) << c.name;
        displayWrites += e.kind == EventKind::DisplayWrite;
      }
      for (int bytes : c.waits)
        expectedBytes += bytes;
      expectedBytes -= displayWrites;
    }
    EXPECT_EQ(expectedBytes, 0);
  }
}

}  // namespace
