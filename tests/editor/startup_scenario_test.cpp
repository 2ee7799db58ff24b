// Whole runs of the editor: start-up with and without KDX.CFG, where the
// file is looked for, the main screen at several table sizes, Help, and
// Quit with and without the save question.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "editor_run.h"

namespace {

using namespace editor_run;
namespace keys = host::keys;

std::string Nuls(size_t count) {
  return std::string(count, '\0');
}

TEST_F(EditorScenario, TypicalEditAddsTxtAndSavesTheTableInExtensionOrder) {
  WriteConfig(ConfigLine("ZIP", "unzip -v ~") + ConfigLine("BAT", "edit ~"));
  Look("main");
  Press(keys::Insert);
  Look("ext field");
  Type("txt");
  Look("viewer field");
  Press(keys::Enter);
  Look("after add");
  Press(keys::Escape);
  Look("save question");
  Type("y");
  Press(keys::Enter);
  RunToQuit();

  ExpectMainScreen(Seen("main"), {ListLine("BAT", "edit ~"), ListLine("ZIP", "unzip -v ~")});

  const Screen& ext = Seen("ext field");
  EXPECT_EQ(ext.Slice(17, 1, 8), "    Add:");
  EXPECT_EQ(ext.Slice(19, 1, 8), "    Ext:");
  ExpectField(ext, 19, 15, Nuls(3), 0x70);
  EXPECT_EQ(ext.cursorRow, 19);
  EXPECT_EQ(ext.cursorColumn, 15);

  // The extension, typed full, ended by itself and came back in capitals.
  const Screen& viewer = Seen("viewer field");
  ExpectField(viewer, 19, 15, "TXT", 0x07);
  EXPECT_EQ(viewer.Slice(20, 1, 11), "    Viewer:");
  ExpectField(viewer, 20, 15, Nuls(60), 0x70);
  EXPECT_EQ(viewer.cursorRow, 20);
  EXPECT_EQ(viewer.cursorColumn, 15);

  // The new entry is sorted into place; its untouched viewer is NULs.
  ExpectMainScreen(Seen("after add"),
                   {ListLine("BAT", "edit ~"), "TXT  " + Nuls(60), ListLine("ZIP", "unzip -v ~")});

  const Screen& question = Seen("save question");
  EXPECT_EQ(question.Slice(18, 5, 19), "Save Changes?  ");
  EXPECT_EQ(question.cursorRow, 18);
  EXPECT_EQ(question.cursorColumn, 20);

  EXPECT_EQ(ReadConfig(),
            ConfigLine("BAT", "edit ~") + ConfigLine("TXT", "") + ConfigLine("ZIP", "unzip -v ~"));

  // The program ends on a cleared screen with the cursor at the top left.
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(host::ScreenRow(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(host::BiosCursor().row, 0);
  EXPECT_EQ(host::BiosCursor().column, 0);
}

TEST_F(EditorScenario, WithoutKdxCfgTheFirstAddComesUpAndEscapeLeadsToAnEmptyList) {
  Look("start");
  Press(keys::Escape);
  Look("main");
  Press(keys::Escape);
  Look("save question");
  Type("n");
  Press(keys::Enter);
  RunToQuit();

  const Screen& start = Seen("start");
  EXPECT_EQ(start.rows[1], Padded(TitleText));
  EXPECT_EQ(start.Trimmed(17), "    Add:");
  EXPECT_EQ(start.Slice(19, 1, 14), "    Ext:      ");
  ExpectField(start, 19, 15, Nuls(3), 0x70);
  for (int row : {2, 3, 4, 10, 16, 18, 20, 21, 22, 23, 24})
    EXPECT_EQ(start.Trimmed(row), "") << "row " << row;

  // An empty list: no line, a frame from row 4 to row 6.
  ExpectMainScreen(Seen("main"), {});
  // The abandoned Add still counts as a command.
  EXPECT_EQ(Seen("save question").Slice(18, 5, 19), "Save Changes?  ");
  // Nothing is ever written unless the user says yes.
  EXPECT_FALSE(fs::exists(ConfigPath()));
}

TEST_F(EditorScenario, FirstAddOfTAloneSavesTAndBlanks) {
  // The field starts from the slot's NULs: T and two NULs in memory, T and
  // two blanks in the file.
  Type("T");
  Press(keys::Enter);
  Press(keys::Enter);
  Look("main");
  QuitAndSave();
  RunToQuit();

  ExpectMainScreen(Seen("main"), {"T" + Nuls(2) + "  " + Nuls(60)});
  EXPECT_EQ(ReadConfig(), ConfigLine("T", ""));
}

TEST_F(EditorScenario, EmptyKdxCfgGoesStraightToTheMainScreenAndQuitAsksNothing) {
  WriteConfig("");
  Look("main");
  Press(keys::Escape);
  RunToQuit();

  ExpectMainScreen(Seen("main"), {});
  EXPECT_TRUE(fs::is_regular_file(ConfigPath()));
  EXPECT_EQ(ReadConfig(), "");
}

// Find-first sees only ordinary files: what it does not find is missing.
struct NoOrdinaryFileCase {
  const char* what;
  bool directory;
};

void PrintTo(const NoOrdinaryFileCase& c, std::ostream* out) {
  *out << c.what;
}

class KdxCfgThatIsNoOrdinaryFile : public EditorScenarioCases<NoOrdinaryFileCase> {};

TEST_P(KdxCfgThatIsNoOrdinaryFile, CountsAsMissing) {
  const NoOrdinaryFileCase& c = GetParam();
  if (c.directory) {
    fs::create_directory(ConfigPath());
  } else {
    WriteConfig(ConfigLine("TXT", "less ~"));
    hiddenPath_ = ConfigPath().string();
  }
  Look("start");
  Press(keys::Escape);
  QuitWithoutSaving();
  RunToQuit();

  EXPECT_EQ(Seen("start").Trimmed(17), "    Add:");
  if (c.directory) {
    EXPECT_TRUE(fs::is_directory(ConfigPath()));
  } else {
    EXPECT_EQ(ReadConfig(), ConfigLine("TXT", "less ~"));
  }
}

// Such a KDX.CFG has no stamp, as no file has: the save is refused for
// what it is, not asked about as a change by another program, and the file
// or directory stays as it was.
TEST_P(KdxCfgThatIsNoOrdinaryFile, IsRefusedAtTheSaveWithoutTheSecondQuestion) {
  const NoOrdinaryFileCase& c = GetParam();
  if (c.directory) {
    fs::create_directories(ConfigPath() / "INSIDE");
  } else {
    WriteConfig(ConfigLine("TXT", "less ~"));
    hiddenPath_ = ConfigPath().string();
  }
  Type("zip");
  Type("unzip -l ~\r");
  Press(keys::Escape);
  Type("y");
  Press(keys::Enter);
  RunResult result = Run();

  ASSERT_TRUE(result.ended) << result.scriptError;
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.errorMessage, "Path/File access error");
  // The screen as the program left it.
  const Screen refused = CaptureScreen();
  EXPECT_EQ(refused.Trimmed(18), "    Save Changes?  y");
  EXPECT_EQ(refused.Trimmed(19), "");
  EXPECT_EQ(refused.Trimmed(20), "Path/File access error");
  if (c.directory) {
    EXPECT_TRUE(fs::is_directory(ConfigPath() / "INSIDE"));
  } else {
    EXPECT_EQ(ReadConfig(), ConfigLine("TXT", "less ~"));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(programDir_), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(EditorScenario, KdxCfgThatIsNoOrdinaryFile,
                         ::testing::Values(NoOrdinaryFileCase{"a directory", true},
                                           NoOrdinaryFileCase{"a hidden file", false}),
                         [](const auto& info) { return CaseName(info.index, info.param.what); });

TEST_F(EditorScenario, KdxCfgIsReadAndWrittenBesideTheProgramNotInTheCurrentDirectory) {
  currentDirectory_ = root_ / "Elsewhere";
  fs::create_directories(currentDirectory_);
  const std::string decoy = ConfigLine("ZZZ", "not this one");
  {
    std::ofstream file(currentDirectory_ / "KDX.CFG", std::ios::binary);
    file << decoy;
  }
  WriteConfig(ConfigLine("TXT", "less ~"));
  Look("main");
  Press(keys::Insert);
  Type("bat");
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();

  ExpectMainScreen(Seen("main"), {ListLine("TXT", "less ~")});
  EXPECT_EQ(ReadConfig(), ConfigLine("BAT", "") + ConfigLine("TXT", "less ~"));
  std::ifstream file(currentDirectory_ / "KDX.CFG", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), decoy);
}

TEST_F(EditorScenario, AProgramDirectoryLongerThanDosAllowsIsStillWhereKdxCfgLives) {
  // Host paths go past DOS's 80 characters: 150 here, still the program's own.
  programDir_ = root_ / std::string(60, 'a') / std::string(60, 'b');
  fs::create_directories(programDir_);
  setup_.programPath = (programDir_ / "KDXCFG.EXE").string();
  ASSERT_GT(host::DosPathOf(setup_.programPath).size(), 150u);
  WriteConfig(ConfigLine("TXT", "less ~"));
  Look("main");
  Press(keys::Escape);
  RunToQuit();
  ExpectMainScreen(Seen("main"), {ListLine("TXT", "less ~")});
}

TEST_F(EditorScenario, AProgramDirectoryTooLongToLookUpIsRefusedNotCut) {
  programDir_ = root_ / std::string(100, 'a') / std::string(100, 'b');
  fs::create_directories(programDir_);
  setup_.programPath = (programDir_ / "KDXCFG.EXE").string();
  WriteConfig(ConfigLine("TXT", "less ~"));
  RunResult result = Run();
  ASSERT_TRUE(result.ended) << result.scriptError;
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.errorMessage, "The program's directory has too long a path for KDX.CFG");
  EXPECT_EQ(ReadConfig(), ConfigLine("TXT", "less ~"));
}

TEST_F(EditorScenario, QuitWithoutACommandAsksNothingAndLeavesTheFileAsItWas) {
  // Lines that a save would rewrite (short, an LF line end, no last line
  // end), so that any write would show.
  const std::string original = "zip unzip\r\nTXT  less ~\nmore\r\nBAT";
  WriteConfig(original);
  Look("main");
  Press(keys::Escape);
  RunToQuit();

  ExpectMainScreen(Seen("main"), {ListLine("BAT", ""), ListLine("mor", ""),
                                  ListLine("TXT", "less ~"), ListLine("zip", "nzip")});
  EXPECT_EQ(ReadConfig(), original);
}

TEST_F(EditorScenario, HelpShowsItsPageScrolledUpOneRowAndAnyKeyReturns) {
  WriteConfig(ConfigLine("ZIP", "unzip ~") + ConfigLine("BAT", "edit ~"));
  Press(keys::F1);
  Look("help");
  Press(keys::Down);  // an extended key ends the wait as well
  Look("main again");
  Press(keys::F1);
  Type("q");
  Press(keys::Escape);
  RunToQuit();

  // Line k of the page stands on row k - 1: the title scrolled away.
  const std::vector<std::string> expected = {
      "",
      "KDXCFG is used to configure the Norvo Keydex Viewer.  KDX serves as a",
      "selective interface between files and viewers (or other utilities).",
      "To configure the program, specify an extension and a viewer/utility.",
      "The viewer name can be explicit, such as C:\\UTILS\\LIST.COM,",
      "or implied, such as just LIST.COM.  An explicity named viewer",
      "will run faster because DOS will not need to search the PATH to",
      "execute the program.",
      "",
      "Use ESC to quit KDXCFG",
      "    INS to add a new entry",
      "    DEL to delete the highlighted entry",
      "    F1  for help (this screen).",
      "    F3  to edit the highlighted entry",
      "",
      "To specify additional commands for a viewer, consider this example:",
      "    myviewer ~ /NOF /NH",
      "The tilde (~) will be where KDX puts the file name when it calls the",
      "viewer to run.",
      "",
      "Specify one entry with an extension of # to be the default",
      "viewer when an unknown extension is used.",
      "",
      "",
  };
  const Screen& help = Seen("help");
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(help.rows[row], Padded(expected[row - 1])) << "row " << row;

  ExpectMainScreen(Seen("main again"), {ListLine("BAT", "edit ~"), ListLine("ZIP", "unzip ~")});
  // Help changes nothing, so Quit asked nothing.
  EXPECT_EQ(ReadConfig(), ConfigLine("ZIP", "unzip ~") + ConfigLine("BAT", "edit ~"));
}

// Three letters from a number, so that file order is not table order.
std::string ExtOf(int number) {
  return std::string{static_cast<char>('A' + (number / 26) % 26),
                     static_cast<char>('A' + number % 26), static_cast<char>('0' + number % 10)};
}

class MainScreenWithEntries : public EditorScenarioCases<int> {};

TEST_P(MainScreenWithEntries, WindowAndFrameFollowTheEntryCount) {
  const int count = GetParam();
  std::string file;
  for (int i = count - 1; i >= 0; --i)
    file += ConfigLine(ExtOf(i), "view " + std::to_string(i));
  WriteConfig(file);
  Look("main");
  Press(keys::End);
  Look("end");
  Press(keys::Escape);
  RunToQuit();

  const int visible = count < 10 ? count : 10;
  std::vector<std::string> top;
  for (int i = 0; i < visible; ++i)
    top.push_back(ListLine(ExtOf(i), "view " + std::to_string(i)));
  ExpectMainScreen(Seen("main"), top);

  // End shows the last entry highlighted on the window's last row.
  std::vector<std::string> bottom;
  for (int i = count - visible; i < count; ++i)
    bottom.push_back(ListLine(ExtOf(i), "view " + std::to_string(i)));
  ExpectMainScreen(Seen("end"), bottom, static_cast<size_t>(visible - 1));
}

INSTANTIATE_TEST_SUITE_P(EditorScenario, MainScreenWithEntries, ::testing::Values(3, 10, 25),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_F(EditorScenario, ListIsSortedWithoutRegardToCaseAndKeepsTheCase) {
  WriteConfig(ConfigLine("TXT", "less ~") + ConfigLine("com", "run ~") + ConfigLine("BAT", "ed ~"));
  Look("main");
  Press(keys::Enter);  // not a command: the screen is drawn again
  Look("again");
  Press(keys::Escape);
  RunToQuit();

  const std::vector<std::string> sorted = {ListLine("BAT", "ed ~"), ListLine("com", "run ~"),
                                           ListLine("TXT", "less ~")};
  ExpectMainScreen(Seen("main"), sorted);
  ExpectMainScreen(Seen("again"), sorted);
}

}  // namespace
