// Runs the whole editor in-process on a fresh virtual PC: a temporary
// program directory that KDX.CFG lies in, a keyboard script that can also
// capture the screen at chosen moments, and the process end caught.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "editor/console.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "pc/host/virtual_pc.h"
#include "test_support.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace editor_run {

namespace fs = std::filesystem;

// The screen as the user saw it when the program asked for a key.
struct Screen {
  std::array<std::string, 26> rows;  // rows[1] to rows[25], 80 raw bytes each
  std::array<std::array<uint8_t, 81>, 26> attributes;
  int cursorRow = 0;  // from 1
  int cursorColumn = 0;

  // Columns `from` to `to` (from 1) of `row`.
  std::string Slice(int row, int from, int to) const {
    return rows[row].substr(from - 1, to - from + 1);
  }
  // The row with trailing blanks dropped.
  std::string Trimmed(int row) const {
    std::string text = rows[row];
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }
  uint8_t Attribute(int row, int column) const { return attributes[row][column]; }
};

// What a check sees when the screen it asks for was never captured.
inline Screen BlankScreen() {
  Screen screen;
  for (std::string& row : screen.rows)
    row.assign(80, ' ');
  for (auto& row : screen.attributes)
    row.fill(0);
  return screen;
}

inline Screen CaptureScreen() {
  Screen screen;
  for (int row = 1; row <= 25; ++row) {
    screen.rows[row] = host::ScreenRow(row);
    for (int column = 1; column <= 80; ++column)
      screen.attributes[row][column] = host::ScreenCell(row, column).attribute;
  }
  host::Cursor cursor = host::BiosCursor();
  screen.cursorRow = cursor.row + 1;
  screen.cursorColumn = cursor.column + 1;
  return screen;
}

struct RunResult {
  bool ended = false;  // false: the script ran out first
  int exitCode = -1;
  std::string errorMessage;
  std::string scriptError;
};

// One 65-character KDX.CFG line and its CR LF.
inline std::string ConfigLine(const std::string& ext, const std::string& viewer) {
  std::string line = ext;
  line.resize(3, ' ');
  line += "  " + viewer;
  line.resize(65, ' ');
  return line + "\r\n";
}

inline const std::string TitleText =
    "Norvo Keydex Viewer (KDX) Configuration Utility v1.0       (C) 2026 Norvo";
inline const std::string KeyLineText =
    "ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit";

inline std::string Padded(const std::string& text, size_t width = 80) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// The 65-character list line that the record of a KDX.CFG line shows.
inline std::string ListLine(const std::string& ext, const std::string& viewer) {
  std::string line = ConfigLine(ext, viewer);
  return line.substr(0, 65);
}

// Rows 1 to 24 of the main screen: the title, the heading, the frame
// around `shown` (the list lines in the window, top first) with the line at
// `highlightIndex` highlighted, the key line, and the cursor after it.
inline void ExpectMainScreen(const Screen& screen, const std::vector<std::string>& shown,
                             size_t highlightIndex = 0) {
  const int visible = static_cast<int>(shown.size());
  EXPECT_EQ(screen.rows[1], Padded(TitleText));
  EXPECT_EQ(screen.Trimmed(2), "");
  EXPECT_EQ(screen.rows[3], Padded("    Ext   Viewer"));
  EXPECT_EQ(screen.rows[4], Padded("  \xC9" + std::string(67, '\xCD') + "\xBB"));
  for (int i = 0; i < visible; ++i) {
    const int row = 5 + i;
    EXPECT_EQ(screen.rows[row], Padded("  \xBA " + shown[i] + " \xBA")) << "row " << row;
    const uint8_t lineAttribute = static_cast<size_t>(i) == highlightIndex ? 0x70 : 0x07;
    for (int column = 5; column <= 69; ++column)
      ASSERT_EQ(screen.Attribute(row, column), lineAttribute) << row << "," << column;
    EXPECT_EQ(screen.Attribute(row, 4), 0x07);
    EXPECT_EQ(screen.Attribute(row, 70), 0x07);
  }
  EXPECT_EQ(screen.rows[visible + 5], Padded("  \xBA" + std::string(67, ' ') + "\xBA"));
  EXPECT_EQ(screen.rows[visible + 6], Padded("  \xC8" + std::string(67, '\xCD') + "\xBC"));
  for (int row = visible + 7; row <= 23; ++row)
    EXPECT_EQ(screen.Trimmed(row), "") << "row " << row;
  EXPECT_EQ(screen.rows[24], Padded(KeyLineText));
  EXPECT_EQ(screen.cursorRow, 24);
  EXPECT_EQ(screen.cursorColumn, 60);
}

// The cells of a field: its characters, and every cell in `attribute`.
inline void ExpectField(const Screen& screen, int row, int column, const std::string& characters,
                        uint8_t attribute) {
  const int last = column + static_cast<int>(characters.size()) - 1;
  EXPECT_EQ(screen.Slice(row, column, last), characters) << "field at " << row << "," << column;
  for (int cell = column; cell <= last; ++cell)
    ASSERT_EQ(screen.Attribute(row, cell), attribute) << row << "," << cell;
}

class EditorScenario : public VirtualMachineTest {
 protected:
  // Also called again by tests that run several cases, each on its own
  // directory and script.
  void SetUp() override {
    VirtualMachineTest::SetUp();
    screens_.clear();
    currentDirectory_.clear();
    hiddenPath_.clear();
    setup_ = host::MachineSetup{};
    temporary_.Renew();
    root_ = temporary_.path();
    programDir_ = root_ / "Utils";
    fs::create_directories(programDir_);
    setup_.programPath = (programDir_ / "KDXCFG.EXE").string();
  }

  fs::path ConfigPath() const { return programDir_ / "KDX.CFG"; }

  void WriteConfig(const std::string& bytes) {
    std::ofstream file(ConfigPath(), std::ios::binary);
    file << bytes;
  }
  std::string ReadConfig() const {
    std::ifstream file(ConfigPath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  // A fresh machine and fresh program state, as at a real program start,
  // then the editor until it ends or the script runs out. The script stays.
  RunResult Run() {
    host::ResetMachine(setup_);
    if (!currentDirectory_.empty()) {
      std::string dos = host::DosPathOf(currentDirectory_.string());
      host::SetCurrentDirectory('C', dos.substr(2));
    }
    if (!hiddenPath_.empty()) host::MarkHidden(hiddenPath_);
    ResetEditor();
    ResetToolkit();
    host::SetKeySource(&keys_);

    RunResult result;
    try {
      StartEditor();
    } catch (const host::ProcessEnded& end) {
      result.ended = true;
      result.exitCode = end.exitCode;
      result.errorMessage = end.errorMessage;
    } catch (const ScriptExhausted& exhausted) {
      result.scriptError = exhausted.what;
    }
    return result;
  }

  // Run, expecting the normal end with every scripted key used.
  void RunToQuit() {
    RunResult result = Run();
    ASSERT_TRUE(result.ended) << result.scriptError;
    EXPECT_EQ(result.exitCode, 0) << result.errorMessage;
    EXPECT_EQ(KeysLeft(), 0u) << "keys left unread";
  }

  // Quit from the main screen and answer the save question, with Enter.
  void QuitAndSave() { AnswerQuit("y"); }
  void QuitWithoutSaving() { AnswerQuit("n"); }

  // Saves the screen under `name` the moment the program next asks for a
  // key, which is when the user would read it.
  void Look(const std::string& name) {
    AtNextKeyWait([this, name] { screens_[name] = CaptureScreen(); });
  }
  // What another program does while the editor waits for its next key.
  void Meanwhile(std::function<void()> action) { AtNextKeyWait(std::move(action)); }
  const Screen& Seen(const std::string& name) {
    static const Screen blank = BlankScreen();
    bool has = screens_.count(name) != 0;
    EXPECT_TRUE(has) << "no screen captured as " << name;
    return has ? screens_.at(name) : blank;
  }

  TemporaryDirectory temporary_{"scenario"};
  void AnswerQuit(const char* answer) {
    Press(host::keys::Escape);
    Type(answer);
    Press(host::keys::Enter);
  }

  fs::path root_;
  fs::path programDir_;
  fs::path currentDirectory_;  // empty: the process's own
  std::string hiddenPath_;     // a file that find-first reports as hidden
  host::MachineSetup setup_;
  std::map<std::string, Screen> screens_;
};

// A scenario run once for each case of a table, each on a fresh machine,
// directory and script.
template <typename Case>
class EditorScenarioCases : public EditorScenario, public ::testing::WithParamInterface<Case> {};

// A test name from a case's description: its letters and digits, a capital
// after each gap; "Case" and the index when none are left.
inline std::string CaseName(size_t index, const std::string& what) {
  std::string name;
  bool gap = true;
  for (unsigned char c : what) {
    if (std::isalnum(c) == 0 || c >= 0x80) {
      gap = true;
      continue;
    }
    name.push_back(static_cast<char>(gap ? std::toupper(c) : c));
    gap = false;
  }
  return name.empty() ? "Case" + std::to_string(index) : name;
}

}  // namespace editor_run
