// PickList on the virtual PC: the window and the highlight as the user sees
// them each time the list waits for a key, what each key draws, and the
// codes that come back.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace {

using host::KeyPress;
namespace keys = host::keys;

constexpr int16_t ListRow = 5;
constexpr int16_t ListColumn = 8;
constexpr uint8_t NormalAttr = 0x07;
constexpr uint8_t HighlightAttr = 0x70;
constexpr uint8_t PatternAttr = 0x02;
constexpr int ItemLength = 12;

// What the list window shows at one key wait.
struct Window {
  int firstShown = 0;  // item on the window's first row; 0 = none shown
  int current = 0;     // highlighted item
  int rowsUsed = 0;
  bool operator==(const Window&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << "items " << w.firstShown << "-" << w.firstShown + w.rowsUsed - 1 << ", selected "
             << w.current;
}

// At each key wait, notes the window on the screen and how many display
// bytes were written since the last key.
class ListWatcher {
 public:
  void AtKeyWait() {
    if (logging_) writesPerKey.push_back(CountWrites(host::StopEventLog()));
    windows.push_back(ReadWindow());
    host::StartEventLog();
    logging_ = true;
  }

  void Finish() {
    if (logging_) writesPerKey.push_back(CountWrites(host::StopEventLog()));
    logging_ = false;
  }

  int windowRows = 10;
  std::vector<Window> windows;
  std::vector<int> writesPerKey;  // [k]: drawn after key k

 private:
  static int CountWrites(const std::vector<host::Event>& events) {
    int writes = 0;
    for (const host::Event& e : events)
      writes += e.kind == host::EventKind::DisplayWrite;
    return writes;
  }

  // Rows of the window hold "item NN" in the normal or highlight attribute;
  // the first row that does not ends the used part.
  Window ReadWindow() const {
    Window window;
    for (int j = 0; j < windowRows; ++j) {
      std::string text = ShownRow(ListRow + j).substr(ListColumn - 1, ItemLength);
      int item = 0;
      if (std::sscanf(text.c_str(), "item %d", &item) != 1) break;
      if (j == 0) window.firstShown = item;
      EXPECT_EQ(item, window.firstShown + j) << "row " << j;
      uint8_t attribute = ShownCell(ListRow + j, ListColumn).attribute;
      for (int k = 1; k < ItemLength; ++k)
        EXPECT_EQ(ShownCell(ListRow + j, ListColumn + k).attribute, attribute);
      if (attribute == HighlightAttr) {
        EXPECT_EQ(window.current, 0) << "a second highlight on row " << j;
        window.current = item;
      } else {
        EXPECT_EQ(attribute, NormalAttr);
      }
      ++window.rowsUsed;
    }
    return window;
  }

  bool logging_ = false;
};

struct ListResult {
  int16_t key;
  int16_t choice;
};

class PickListTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    StartMachine(host::Adapter::VGAColour);
    ResetToolkit();
    AtEveryKeyWait([this] { watcher_.AtKeyWait(); });
    FillPattern();
  }

  static void FillPattern() {
    for (uint16_t cell = 0; cell < 2000; ++cell) {
      WriteFarByte(0xB800, 2 * cell, '.');
      WriteFarByte(0xB800, 2 * cell + 1, PatternAttr);
    }
  }

  void MakeItems(int count) {
    texts_.clear();
    for (int i = 1; i <= count; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "item %02d    |", i);
      texts_.push_back(text);
    }
  }

  ListResult Run(int16_t count, int16_t rows, int16_t choice) {
    std::vector<TextView> items;
    for (const std::string& text : texts_)
      items.push_back(TextView{reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint16_t>(text.size())});
    int16_t countKey = count;
    watcher_.windowRows = rows;
    PickList(items.data(), rows, countKey, choice, NormalAttr, HighlightAttr, ListRow, ListColumn);
    watcher_.Finish();
    return ListResult{countKey, choice};
  }

  std::vector<std::string> texts_;
  ListWatcher watcher_;
};

// ------------------------------------------------------------ movement

struct Walk {
  const char* name;
  int16_t count, rows, choice;
  std::vector<KeyPress> keys;
  std::vector<Window> windows;  // [0]: first drawn; [k]: after key k
};

const std::vector<Walk>& Walks() {
  static const std::vector<Walk> walks = {
      {"PagesThroughTwentyFive",
       25,
       10,
       0,
       {keys::PgDn, keys::PgDn, keys::PgDn, keys::End, keys::PgUp, keys::PgUp, keys::PgUp},
       {{1, 1, 10},
        {11, 11, 10},
        {16, 16, 10},
        {16, 16, 10},
        {16, 25, 10},
        {6, 15, 10},
        {1, 10, 10},
        {1, 10, 10}}},
      {"PagesMeetingTheEndsExactly",
       10,
       5,
       5,
       {keys::PgUp, keys::PgDn, keys::PgDn},
       {{5, 5, 5}, {1, 1, 5}, {6, 6, 5}, {6, 6, 5}}},
      {"StartAtFifteen", 25, 10, 15, {}, {{15, 15, 10}}},
      {"StartAtTwentyEndsAtTheLastItem", 25, 10, 20, {}, {{16, 20, 10}}},
      {"ChoicePastTheEndSelectsTheLast", 25, 10, 40, {}, {{16, 25, 10}}},
      {"ChoiceBelowOneSelectsTheFirst", 25, 10, -3, {}, {{1, 1, 10}}},
      {"DownAndUpScrollOneItemAtTheEdges",
       12,
       4,
       3,
       {keys::Down, keys::Down, keys::Down, keys::Down, keys::Up, keys::Up, keys::Up, keys::Up,
        keys::Up},
       {{3, 3, 4},
        {3, 4, 4},
        {3, 5, 4},
        {3, 6, 4},
        {4, 7, 4},
        {4, 6, 4},
        {4, 5, 4},
        {4, 4, 4},
        {3, 3, 4},
        {2, 2, 4}}},
      {"HomeAndEndMoveTheWindowToTheEnds",
       25,
       10,
       12,
       {keys::End, keys::Home, keys::Home},
       {{12, 12, 10}, {16, 25, 10}, {1, 1, 10}, {1, 1, 10}}},
      {"ShortListKeepsItsWindow",
       3,
       10,
       0,
       {keys::Down, keys::Down, keys::Down, keys::PgDn, keys::End, keys::PgUp, keys::Home},
       {{1, 1, 3}, {1, 2, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 3, 3}, {1, 1, 3}}},
  };
  return walks;
}

// Names the walk in test listings, instead of its bytes.
void PrintTo(const Walk& walk, std::ostream* out) {
  *out << walk.name;
}

class PickListWalk : public PickListTest, public ::testing::WithParamInterface<Walk> {};

TEST_P(PickListWalk, MovementKeysMoveTheWindowAndTheSelection) {
  const Walk& walk = GetParam();
  MakeItems(walk.count);
  for (KeyPress key : walk.keys)
    Press(key);
  Press(keys::Escape);
  ListResult result = Run(walk.count, walk.rows, walk.choice);
  EXPECT_EQ(result.key, KeyCodeOf(keys::Escape));
  EXPECT_EQ(result.choice, walk.windows.back().current);
  EXPECT_EQ(watcher_.windows, walk.windows);
}

INSTANTIATE_TEST_SUITE_P(PickListTest, PickListWalk, ::testing::ValuesIn(Walks()),
                         [](const auto& info) { return std::string(info.param.name); });

// The window rows below a short list, and the rest of each row, keep what
// they had. Up on the first item and Down on the last draw nothing; a
// movement that leaves the window where it is stores only the rows of the
// old and the new selection, and one that leaves the selection too (PgDn
// on the last page) stores nothing.
TEST_F(PickListTest, AShortListTouchesOnlyItsItems) {
  MakeItems(3);
  Press({keys::Up, keys::Down, keys::Down, keys::Down, keys::PgDn, keys::Up, keys::Escape});
  ListResult result = Run(3, 10, 0);
  EXPECT_EQ(result.key, KeyCodeOf(keys::Escape));
  EXPECT_EQ(result.choice, 2);

  const int rowBytes = ItemLength * 2;
  EXPECT_EQ(watcher_.writesPerKey,
            (std::vector<int>{0, 2 * rowBytes, 2 * rowBytes, 0, 0, 2 * rowBytes, 0}));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      bool item = row >= ListRow && row < ListRow + 3 && column >= ListColumn &&
                  column < ListColumn + ItemLength;
      if (item) continue;
      host::Cell cell = ShownCell(row, column);
      ASSERT_EQ(cell.character, '.') << row << "," << column;
      ASSERT_EQ(cell.attribute, PatternAttr) << row << "," << column;
    }
  }
}

// On every adapter the cells a key changes are stored once each when the
// screen is next shown, and no others: what display memory held at each
// key wait against what was stored between the two.
TEST_F(PickListTest, EachKeyStoresTheCellsItChangesOnceOnEveryAdapter) {
  for (host::Adapter adapter : host::AllAdapters()) {
    SCOPED_TRACE(host::AdapterName(adapter));
    StartMachine(adapter);
    ResetToolkit();
    MakeItems(25);
    std::vector<std::vector<uint8_t>> pages;
    std::vector<std::vector<host::Event>> stores;
    AtEveryKeyWait([&] {
      if (!pages.empty()) stores.push_back(host::StopEventLog());
      const uint8_t* page = host::PageBytes(4000);
      pages.emplace_back(page, page + 4000);
      host::StartEventLog();
    });
    Press({keys::Down, keys::End, keys::Up, keys::Home, keys::End, keys::PgUp, keys::Up, keys::PgDn,
           keys::Home, keys::Escape});
    Run(25, 10, 9);
    host::StopEventLog();
    ASSERT_EQ(stores.size() + 1, pages.size());
    uint32_t start = host::DisplaySegment() * 16u;
    for (size_t k = 0; k < stores.size(); ++k) {
      std::map<uint32_t, int> written;
      for (const host::Event& e : stores[k]) {
        if (e.kind == host::EventKind::DisplayWrite) ++written[e.address];
      }
      std::set<uint32_t> changedCells, storedCells;
      for (uint32_t at = 0; at < 4000; ++at) {
        if (pages[k][at] != pages[k + 1][at]) changedCells.insert(at & ~1u);
      }
      for (const auto& [address, times] : written) {
        EXPECT_EQ(times, 1) << "key " << k << ": byte " << address - start << " stored again";
        storedCells.insert((address - start) & ~1u);
      }
      EXPECT_EQ(storedCells, changedCells) << "key " << k;
    }
  }
}

// On a CGA a scrolled window stores only the cells that change, and shows
// every window as the walks above expect. Items "item 01" to "item 25": a
// Down from the tenth row moves items 2 to 11 onto rows 1 to 10, where only
// the last digit changes, but both where item 10 follows item 9.
TEST_F(PickListTest, OnTheCgaAScrollStoresOnlyTheCellsThatChange) {
  for (const Walk& walk : Walks()) {
    SCOPED_TRACE(walk.name);
    StartMachine(host::Adapter::CGA);
    ResetToolkit();
    watcher_ = ListWatcher();
    AtEveryKeyWait([this] { watcher_.AtKeyWait(); });
    FillPattern();
    MakeItems(walk.count);
    for (KeyPress key : walk.keys)
      Press(key);
    Press(keys::Escape);
    Run(walk.count, walk.rows, walk.choice);
    EXPECT_EQ(watcher_.windows, walk.windows);
  }

  StartMachine(host::Adapter::CGA);
  ResetToolkit();
  watcher_ = ListWatcher();
  AtEveryKeyWait([this] { watcher_.AtKeyWait(); });
  FillPattern();
  MakeItems(25);
  for (int i = 0; i < 10; ++i)
    Press(keys::Down);
  Press(keys::Escape);
  Run(25, 10, 0);
  ASSERT_EQ(watcher_.windows.at(9), (Window{1, 10, 10}));
  EXPECT_EQ(watcher_.windows.at(10), (Window{2, 11, 10}));
  EXPECT_EQ(watcher_.writesPerKey.at(9), 11 * 2);
}

// Items of differing lengths, walked with every way the window can scroll
// by one row (Down, Up, PgDn and PgUp near an end, End, with the old
// selection in view or scrolled out) and by more: at every key wait each
// window row holds, cell by cell, what drawing every shown item afresh
// after each scroll gives, the cells past a short item keeping what was
// there before.
TEST_F(PickListTest, AWindowScrolledByOneRowShowsWhatDrawingItAfreshShows) {
  constexpr int Count = 12;
  constexpr int Rows = 4;
  texts_.clear();
  for (int i = 1; i <= Count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "item %02d%.*s", i, i % 4 * 3, "=========");
    texts_.push_back(text);
  }
  // The window (first item shown, selection) after each key.
  const std::vector<KeyPress> walk = {
      keys::Up,   keys::Down, keys::Down, keys::Down, keys::Down, keys::End,  keys::Up,  keys::Up,
      keys::Up,   keys::Up,   keys::End,  keys::Up,   keys::Up,   keys::Up,   keys::Up,  keys::PgDn,
      keys::PgUp, keys::Home, keys::Down, keys::Down, keys::Down, keys::Down, keys::PgUp};
  const std::vector<Window> windows = {
      {4, 4, Rows},  {3, 3, Rows},  {3, 4, Rows},  {3, 5, Rows}, {3, 6, Rows}, {4, 7, Rows},
      {9, 12, Rows}, {9, 11, Rows}, {9, 10, Rows}, {9, 9, Rows}, {8, 8, Rows}, {9, 12, Rows},
      {9, 11, Rows}, {9, 10, Rows}, {9, 9, Rows},  {8, 8, Rows}, {9, 9, Rows}, {5, 5, Rows},
      {1, 1, Rows},  {1, 2, Rows},  {1, 3, Rows},  {1, 4, Rows}, {2, 5, Rows}, {1, 4, Rows}};
  std::vector<std::vector<host::Cell>> screens;
  AtEveryKeyWait([&] {
    std::vector<host::Cell> rows;
    for (int j = 0; j < Rows; ++j)
      for (int column = 1; column <= 80; ++column)
        rows.push_back(ShownCell(ListRow + j, column));
    screens.push_back(rows);
  });
  for (KeyPress key : walk)
    Press(key);
  Press(keys::Escape);
  Run(Count, Rows, 4);
  ASSERT_EQ(screens.size(), windows.size());

  // The model: the pattern, then each item drawn from the list's column,
  // every row again after a scroll and the two selection rows after a move
  // inside the window.
  std::vector<host::Cell> model(Rows * 80, host::Cell{'.', PatternAttr});
  auto draw = [&](const Window& w, int item) {
    const std::string& text = texts_[item - 1];
    for (size_t k = 0; k < text.size(); ++k) {
      uint8_t attribute = item == w.current ? HighlightAttr : NormalAttr;
      model[(item - w.firstShown) * 80 + ListColumn - 1 + k] =
          host::Cell{static_cast<uint8_t>(text[k]), attribute};
    }
  };
  for (size_t k = 0; k < windows.size(); ++k) {
    const Window& w = windows[k];
    if (k == 0 || w.firstShown != windows[k - 1].firstShown) {
      for (int item = w.firstShown; item < w.firstShown + Rows; ++item)
        draw(w, item);
    } else if (w.current != windows[k - 1].current) {
      draw(w, windows[k - 1].current);
      draw(w, w.current);
    }
    for (int cell = 0; cell < Rows * 80; ++cell) {
      ASSERT_EQ(screens[k][cell].character, model[cell].character)
          << "key " << k << ", row " << cell / 80 << ", column " << cell % 80 + 1;
      ASSERT_EQ(screens[k][cell].attribute, model[cell].attribute)
          << "key " << k << ", row " << cell / 80 << ", column " << cell % 80 + 1;
    }
  }
}

TEST_F(PickListTest, ItemsAreShownWithTheirOwnLength) {
  texts_ = {"long item", "ab", "long item"};
  Press({keys::Down, keys::Escape});
  Run(3, 3, 0);
  EXPECT_EQ(ShownRow(ListRow + 1).substr(ListColumn - 2, 5), ".ab..");
  EXPECT_EQ(ShownCell(ListRow + 1, ListColumn + 1).attribute, HighlightAttr);
  EXPECT_EQ(ShownCell(ListRow + 1, ListColumn + 2).attribute, PatternAttr);
}

// An item running past the last column stops there instead of spilling
// onto the next row.
TEST_F(PickListTest, AnItemTooLongForItsRowIsCutAtTheRowEnd) {
  texts_ = {"0123456789", "abcdefghij"};
  std::vector<TextView> items;
  for (const std::string& text : texts_)
    items.push_back(TextView{reinterpret_cast<const uint8_t*>(text.data()), 10});
  int16_t countKey = 2;
  int16_t choice = 0;
  Press(keys::Escape);
  PickList(items.data(), 2, countKey, choice, NormalAttr, HighlightAttr, 3, 75);
  EXPECT_EQ(ShownRow(3).substr(74), "012345");
  EXPECT_EQ(ShownRow(4).substr(74), "abcdef");
  EXPECT_EQ(ShownRow(4).substr(0, 4), "....");
  EXPECT_EQ(ShownRow(5).substr(0, 4), "....");
}

TEST_F(PickListTest, DrawsIntoTheActivePage) {
  host::SetActivePage(2);
  MakeItems(4);
  Press(keys::Enter);
  ListResult result = Run(4, 10, 3);
  EXPECT_EQ(result.key, KeyCodeOf(keys::Enter));
  EXPECT_EQ(result.choice, 3);
  EXPECT_EQ(watcher_.windows.at(0), (Window{1, 3, 4}));
  EXPECT_EQ(ShownRow(ListRow, 0).substr(ListColumn - 1, 4), "....");
}

// ------------------------------------------------------------ returned keys

TEST_F(PickListTest, EveryOtherKeyReturnsItsCodeWithTheSelection) {
  struct Case {
    const char* name;
    KeyPress key;
  };
  const Case cases[] = {
      {"Enter", keys::Enter},
      {"Escape", keys::Escape},
      {"Tab", keys::Tab},
      {"Backspace", keys::Backspace},
      {"LowerA", {'a', ScanA}},
      {"UpperA", {'A', ScanA}},
      {"CtrlA", keys::CtrlA},
      {"HighCharacter", {0xE1, 0x00}},
      {"CharacterFF", {0xFF, 0x00}},
      {"Insert", keys::Insert},
      {"Delete", keys::Delete},
      {"F1", keys::F1},
      {"F3", keys::F3},
      {"Left", keys::Left},
      {"Right", keys::Right},
      {"ShiftTab", keys::ShiftTab},
      {"AltX", keys::AltX},
      {"CtrlHome", keys::CtrlHome},
      {"CtrlBreak", keys::CtrlBreak},
      // A character code wins over a movement key's scan code.
      {"CharacterOnTheDownKey", {'2', ScanDown}},
  };
  MakeItems(25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Press({keys::Down, c.key});
    ListResult result = Run(25, 10, 4);
    EXPECT_EQ(result.key, KeyCodeOf(c.key));
    EXPECT_EQ(result.choice, 5);
  }
}

// With nothing to show, one key is read and handed back whatever it is.
TEST_F(PickListTest, AnEmptyListDrawsNothingAndReturnsOneKey) {
  host::SetKeySource(&keys_);  // the watcher would restart the event log
  for (KeyPress key : {keys::Insert, keys::Escape, keys::Down}) {
    Press(key);
    host::StartEventLog();
    int16_t countKey = 0;
    int16_t choice = 0;
    PickList(nullptr, 0, countKey, choice, NormalAttr, HighlightAttr, ListRow, ListColumn);
    std::vector<host::Event> events = host::StopEventLog();
    EXPECT_EQ(countKey, KeyCodeOf(key));
    EXPECT_EQ(choice, 0);
    for (const host::Event& e : events)
      EXPECT_NE(e.kind, host::EventKind::DisplayWrite);
  }
  EXPECT_EQ(KeysLeft(), 0u);
}

}  // namespace
