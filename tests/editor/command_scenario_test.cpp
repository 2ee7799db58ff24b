// Whole runs of the editor through its commands: Add with its duplicate
// test and slot reuse, Edit with Escape in either field, Delete with its
// question, the commands on an empty and on a full table.

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "editor_run.h"

namespace {

using namespace editor_run;
namespace keys = host::keys;

std::string Nuls(size_t count) {
  return std::string(count, '\0');
}

TEST_F(EditorScenario, AddOfAnExtensionInTheSameCaseIsRefusedAndTheNextAddStartsBlank) {
  WriteConfig(ConfigLine("TXT", "less ~"));
  Press(keys::Insert);
  Type("txt");
  Look("refused");
  Type("x");
  Look("main");
  Press(keys::Insert);
  Look("next add");
  Press(keys::Escape);
  QuitWithoutSaving();
  RunToQuit();

  const Screen& refused = Seen("refused");
  EXPECT_EQ(refused.Trimmed(20), "    DUPLICATE ENTRY - DELETE CURRENT ENTRY FIRST");
  EXPECT_EQ(refused.Trimmed(21), "    Press any key to continue. . .");
  EXPECT_EQ(refused.Slice(21, 5, 35), "Press any key to continue. . . ");
  ExpectMainScreen(Seen("main"), {ListLine("TXT", "less ~")});
  ExpectField(Seen("next add"), 19, 15, "   ", 0x70);
  EXPECT_EQ(ReadConfig(), ConfigLine("TXT", "less ~"));
}

// Two extensions equal but for case: the sort exchanges them, so they
// change places on every pass of the main screen, a key that is no
// command making a pass of its own.
TEST_F(EditorScenario, ExtensionsEqualButForCaseChangePlacesOnEveryPass) {
  WriteConfig(ConfigLine("TXT", "less ~") + ConfigLine("txt", "more ~"));
  Look("pass 1");
  Type("x");
  Look("pass 2");
  Type("x");
  Look("pass 3");
  Press(keys::Escape);
  RunToQuit();

  const std::vector<std::string> exchanged = {ListLine("txt", "more ~"), ListLine("TXT", "less ~")};
  const std::vector<std::string> asRead = {ListLine("TXT", "less ~"), ListLine("txt", "more ~")};
  ExpectMainScreen(Seen("pass 1"), exchanged);
  ExpectMainScreen(Seen("pass 2"), asRead);
  ExpectMainScreen(Seen("pass 3"), exchanged);
}

// The duplicate test compares the three bytes as they are: each of them
// counts, case counts, and the NULs a fresh slot leaves behind differ from
// blanks.
struct NearDuplicateCase {
  const char* fileExt;
  const char* typed;  // ends the extension field by itself or with Enter
  std::string savedExt;
};

void PrintTo(const NearDuplicateCase& c, std::ostream* out) {
  *out << "file ext [" << c.fileExt << "], typed [" << c.typed << "]";
}

class AddBesideANearDuplicate : public EditorScenarioCases<NearDuplicateCase> {};

TEST_P(AddBesideANearDuplicate, AnExtensionThatDiffersInAnyByteIsAdded) {
  const NearDuplicateCase& c = GetParam();
  WriteConfig(ConfigLine(c.fileExt, "less ~"));
  Press(keys::Insert);
  Type(c.typed);
  Look("viewer field");
  Type("view ~");
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();

  EXPECT_EQ(Seen("viewer field").Trimmed(20).substr(0, 11), "    Viewer:");
  const std::string saved = ReadConfig();
  const std::string fromFile = ConfigLine(c.fileExt, "less ~");
  const std::string added = ConfigLine(c.savedExt, "VIEW ~");
  // txt and TXT sort as equal, and the sort exchanges two equal records,
  // so the added entry ends up first; T and two NULs sorts before T and
  // two blanks; each of AOT, DAT and DOC sorts before DOT.
  EXPECT_EQ(saved, added + fromFile);
}

INSTANTIATE_TEST_SUITE_P(EditorScenario, AddBesideANearDuplicate,
                         ::testing::Values(NearDuplicateCase{"txt", "txt", "TXT"},
                                           NearDuplicateCase{"T", "T\r", "T"},
                                           NearDuplicateCase{"DOT", "aot", "AOT"},
                                           NearDuplicateCase{"DOT", "dat", "DAT"},
                                           NearDuplicateCase{"DOT", "doc", "DOC"}),
                         [](const auto& info) {
                           return CaseName(info.index, std::string("file ") + info.param.fileExt +
                                                           " added " + info.param.savedExt);
                         });

TEST_F(EditorScenario, AddLeftWithEscapeInTheViewerStartsTheNextAddFromWhatWasTyped) {
  WriteConfig("");
  Press(keys::Insert);
  Type("doc");
  Type("word ~");
  Press(keys::Escape);
  Look("main");
  Press(keys::Insert);
  Look("next add");
  Press(keys::Enter);
  Look("next viewer");
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();

  ExpectMainScreen(Seen("main"), {});
  ExpectField(Seen("next add"), 19, 15, "DOC", 0x70);
  ExpectField(Seen("next viewer"), 20, 15, "WORD ~" + Nuls(54), 0x70);
  EXPECT_EQ(ReadConfig(), ConfigLine("DOC", "WORD ~"));
}

TEST_F(EditorScenario, AddAfterADeleteStartsFromTheFormerLastEntry) {
  WriteConfig(ConfigLine("BAT", "edit ~") + ConfigLine("COM", "run ~") +
              ConfigLine("TXT", "less ~"));
  Press(keys::Delete);  // entry 1, BAT, is highlighted
  Type("y");
  Press(keys::Enter);
  Look("main");
  Press(keys::Insert);
  Look("add ext");
  Type("Z");  // overwrites the first cell only
  Press(keys::Enter);
  Look("add viewer");
  Press(keys::Escape);
  QuitAndSave();
  RunToQuit();

  ExpectMainScreen(Seen("main"), {ListLine("COM", "run ~"), ListLine("TXT", "less ~")});
  ExpectField(Seen("add ext"), 19, 15, "TXT", 0x70);
  // The field paints its text in capitals.
  ExpectField(Seen("add viewer"), 19, 15, "ZXT", 0x07);
  ExpectField(Seen("add viewer"), 20, 15, Padded("LESS ~", 60), 0x70);
  EXPECT_EQ(ReadConfig(), ConfigLine("COM", "run ~") + ConfigLine("TXT", "less ~"));
}

struct DeleteAnswerCase {
  const char* name;
  std::string answer;
  bool deleted;
};

void PrintTo(const DeleteAnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class DeleteAnswered : public EditorScenarioCases<DeleteAnswerCase> {};

TEST_P(DeleteAnswered, GoesOnlyWhenTheAnswerHoldsAY) {
  const DeleteAnswerCase& c = GetParam();
  const std::string bat = ConfigLine("BAT", "edit ~");
  const std::string txt = ConfigLine("TXT", "less ~");
  WriteConfig(bat + txt);
  Press(keys::Down);  // highlight TXT
  Press(keys::Delete);
  Look("question");
  Type(c.answer);
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();

  const Screen& question = Seen("question");
  EXPECT_EQ(question.Trimmed(17), "    DELETE:");
  EXPECT_EQ(question.Slice(19, 5, 33), "Delete the highlighted item? ");
  EXPECT_EQ(question.cursorRow, 19);
  EXPECT_EQ(question.cursorColumn, 34);
  EXPECT_EQ(ReadConfig(), c.deleted ? bat : bat + txt);
}

INSTANTIATE_TEST_SUITE_P(EditorScenario, DeleteAnswered,
                         ::testing::Values(DeleteAnswerCase{"y", "y", true},
                                           DeleteAnswerCase{"yes", "yes", true},
                                           DeleteAnswerCase{"Okay", "Okay", true},
                                           DeleteAnswerCase{"NO WAY", "NO WAY", true},
                                           DeleteAnswerCase{"y with diaeresis", "\x98", true},
                                           DeleteAnswerCase{"n", "n", false},
                                           DeleteAnswerCase{"nothing", "", false},
                                           DeleteAnswerCase{"no", "no", false},
                                           DeleteAnswerCase{"empty quotes", "\"\"", false}),
                         [](const auto& info) { return CaseName(info.index, info.param.name); });

TEST_F(EditorScenario, DeleteAnsweredWithACommaAsksAgainOnANewRow) {
  WriteConfig(ConfigLine("BAT", "edit ~") + ConfigLine("TXT", "less ~"));
  Press(keys::Delete);
  Type("y,n");
  Press(keys::Enter);
  Look("asked again");
  Type("y");
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();

  const Screen& again = Seen("asked again");
  EXPECT_EQ(again.Trimmed(19), "    Delete the highlighted item? y,n");
  EXPECT_EQ(again.Trimmed(20), "");
  EXPECT_EQ(again.Trimmed(21), "Redo from start");
  EXPECT_EQ(again.Trimmed(22), "Delete the highlighted item?");
  EXPECT_EQ(again.cursorRow, 22);
  EXPECT_EQ(again.cursorColumn, 30);
  EXPECT_EQ(ReadConfig(), ConfigLine("TXT", "less ~"));
}

TEST_F(EditorScenario, QuitAfterDeletingEveryEntryWritesAnEmptyFile) {
  WriteConfig(ConfigLine("BAT", "edit ~") + ConfigLine("TXT", "less ~"));
  for (int i = 0; i < 2; ++i) {
    Press(keys::Delete);
    Type("y");
    Press(keys::Enter);
  }
  Look("empty");
  // With no entry highlighted, Delete and F3 do nothing: no dialog, no key
  // read, and the next key is the main screen's again.
  Press(keys::Delete);
  Look("after delete");
  Press(keys::F3);
  Look("after edit");
  QuitAndSave();
  RunToQuit();

  ExpectMainScreen(Seen("empty"), {});
  ExpectMainScreen(Seen("after delete"), {});
  ExpectMainScreen(Seen("after edit"), {});
  EXPECT_TRUE(fs::is_regular_file(ConfigPath()));
  EXPECT_EQ(ReadConfig(), "");
}

TEST_F(EditorScenario, EditOrDeleteOnAnEmptyTableLeaveNothingToSave) {
  WriteConfig("");
  Press(keys::Delete);
  Press(keys::F3);
  Press(keys::Escape);  // no question: nothing was started
  RunToQuit();
  EXPECT_EQ(ReadConfig(), "");
}

struct EditEndingCase {
  const char* what;
  std::vector<host::KeyPress> keys;
  std::string saved;  // the edited entry's line
};

void PrintTo(const EditEndingCase& c, std::ostream* out) {
  *out << c.what;
}

class EditEndedBy : public EditorScenarioCases<EditEndingCase> {};

TEST_P(EditEndedBy, EscapeRestoresWhatItAbandons) {
  const EditEndingCase& c = GetParam();
  WriteConfig(ConfigLine("txt", "less ~") + ConfigLine("zip", "unzip ~"));
  Press(keys::F3);
  Look("edit");
  for (host::KeyPress key : c.keys)
    Press(key);
  Press(keys::Escape);
  Look("save question");
  Type("y");
  Press(keys::Enter);
  RunToQuit();

  const Screen& edit = Seen("edit");
  EXPECT_EQ(edit.Trimmed(17), "    Edit:");
  EXPECT_EQ(edit.Slice(19, 1, 8), "    Ext:");
  ExpectField(edit, 19, 15, "TXT", 0x70);
  // Even an edit that changed nothing leads to the question.
  EXPECT_EQ(Seen("save question").Slice(18, 5, 19), "Save Changes?  ");
  EXPECT_EQ(ReadConfig(), c.saved + ConfigLine("zip", "unzip ~"));
}

const host::KeyPress LetterB{'b', host::ScanCodeOf('b')};
const host::KeyPress LetterM{'m', host::ScanCodeOf('m')};

INSTANTIATE_TEST_SUITE_P(EditorScenario, EditEndedBy,
                         ::testing::Values(EditEndingCase{"Escape in the extension",
                                                          {LetterB, keys::Escape},
                                                          ConfigLine("txt", "less ~")},
                                           EditEndingCase{"Escape in the viewer",
                                                          {keys::Enter, LetterM, keys::Escape},
                                                          ConfigLine("TXT", "less ~")},
                                           EditEndingCase{"Enter in both",
                                                          {keys::Enter, keys::Enter},
                                                          ConfigLine("TXT", "LESS ~")},
                                           EditEndingCase{"Ctrl+A, then typing",
                                                          {keys::CtrlA, LetterM, keys::Enter},
                                                          ConfigLine("TXT", "MESS ~")},
                                           EditEndingCase{"Ctrl+B, then typing",
                                                          {keys::CtrlB, LetterM, keys::Enter},
                                                          ConfigLine("TXT", "MESS ~")}),
                         [](const auto& info) { return CaseName(info.index, info.param.what); });

TEST_F(EditorScenario, EditMayGiveAnEntryTheExtensionOfAnother) {
  WriteConfig(ConfigLine("BAT", "edit ~") + ConfigLine("TXT", "less ~"));
  Press(keys::F3);
  Type("txt");
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();

  const std::string saved = ReadConfig();
  const std::string edited = ConfigLine("TXT", "EDIT ~");
  const std::string other = ConfigLine("TXT", "less ~");
  EXPECT_TRUE(saved == edited + other || saved == other + edited) << saved;
}

TEST_F(EditorScenario, AddOnAFullTableIsRefusedButStillCountsAsACommand) {
  std::string file;
  for (int i = 0; i < 500; ++i) {
    std::string ext = {static_cast<char>('A' + i / 26 % 26), static_cast<char>('A' + i % 26),
                       static_cast<char>('0' + i / 676)};
    file += ConfigLine(ext, "view " + std::to_string(i));
  }
  WriteConfig(file);
  Press(keys::Insert);
  Look("refused");
  Press(keys::F1);  // any key, an extended one as well
  Look("main");
  Press(keys::Escape);
  Look("quit");
  Type("n");
  Press(keys::Enter);
  RunToQuit();

  const Screen& refused = Seen("refused");
  EXPECT_EQ(refused.Trimmed(17), "    Add:");
  EXPECT_EQ(refused.Trimmed(19), "");
  EXPECT_EQ(refused.Trimmed(20), "    TABLE FULL - 500 ENTRIES - DELETE AN ENTRY FIRST");
  EXPECT_EQ(refused.Slice(21, 5, 35), "Press any key to continue. . . ");
  EXPECT_EQ(Seen("main").Trimmed(17), "");
  EXPECT_EQ(Seen("main").rows[5], Padded("  \xBA " + ListLine("AA0", "view 0") + " \xBA"));
  // The Add was started, so Quit asks; the answer no writes nothing.
  EXPECT_EQ(Seen("quit").Slice(18, 5, 19), "Save Changes?  ");
  EXPECT_EQ(ReadConfig(), file);
}

// A KDX.CFG that another program wrote during the session is saved over
// only on a second yes; a file no one touched is saved without it.
struct ChangedConfigCase {
  const char* name;
  bool existedAtStart;
  const char* answer;  // to the second question
  bool saved;
};

void PrintTo(const ChangedConfigCase& c, std::ostream* out) {
  *out << c.name;
}

class ConfigChangedMeanwhile : public EditorScenarioCases<ChangedConfigCase> {};

TEST_P(ConfigChangedMeanwhile, IsSavedOverOnlyOnASecondYes) {
  const ChangedConfigCase& c = GetParam();
  const std::string original = ConfigLine("TXT", "less ~");
  const std::string appended = original + ConfigLine("ZIP", "unzip -l ~");
  if (c.existedAtStart) {
    WriteConfig(original);
  } else {
    Type("bat");  // the Add that starts a run without KDX.CFG
    Type("edit ~\r");
  }
  Press(keys::Delete);
  Type("y");
  Press(keys::Enter);
  Meanwhile([&] { WriteConfig(appended); });
  QuitAndSave();
  Look("second question");
  Type(c.answer);
  Press(keys::Enter);
  RunToQuit();

  const Screen& asked = Seen("second question");
  EXPECT_EQ(asked.Trimmed(18), "    Save Changes?  y");
  EXPECT_EQ(asked.Trimmed(19), "    KDX.CFG was changed by another program. Save over it?");
  EXPECT_EQ(asked.cursorRow, 19);
  EXPECT_EQ(asked.cursorColumn, 59);
  EXPECT_EQ(ReadConfig(), c.saved ? "" : appended);
}

INSTANTIATE_TEST_SUITE_P(EditorScenario, ConfigChangedMeanwhile,
                         ::testing::Values(ChangedConfigCase{"appended then no", true, "n", false},
                                           ChangedConfigCase{"appended then yes", true, "y", true},
                                           ChangedConfigCase{"made meanwhile then no", false, "n",
                                                             false}),
                         [](const auto& info) { return CaseName(info.index, info.param.name); });

TEST_F(EditorScenario, ConfigNoOneChangedIsSavedWithoutASecondQuestion) {
  WriteConfig(ConfigLine("TXT", "less ~") + ConfigLine("ZIP", "unzip -l ~"));
  Press(keys::Delete);
  Type("y");
  Press(keys::Enter);
  QuitAndSave();
  RunToQuit();
  EXPECT_EQ(ReadConfig(), ConfigLine("ZIP", "unzip -l ~"));
}

// The same run on every adapter shows at every key wait the screen a VGA
// shows, and saves the same file: the list scrolled and paged, help, Add
// with its dialog and field editor, Edit with Alt+C and Escape, Delete
// answered no, and the save. Between two key waits display memory is
// stored into only in the cells that changed, each byte once: no frame
// shows a cleared or half-drawn screen, and a pass that changes nothing
// stores nothing.
TEST_F(EditorScenario, OnEveryAdapterEveryScreenIsTheOneAVgaShowsStoredOnce) {
  struct Seen {
    std::vector<Screen> screens;
    std::string config;
  };
  auto runOn = [this](host::Adapter adapter) {
    SCOPED_TRACE(host::AdapterName(adapter));
    SetUp();
    setup_.adapter = adapter;
    std::string config;
    for (int i = 0; i < 25; ++i)
      config += ConfigLine(std::string(1, static_cast<char>('A' + i)) + "X",
                           "VIEW" + std::to_string(i * 7) + ".EXE ~");
    WriteConfig(config);
    for (int i = 0; i < 12; ++i)
      Press(keys::Down);
    Press({keys::PgDn, keys::End, keys::Up, keys::PgUp, keys::Home, keys::Enter, keys::Enter,
           keys::F1, keys::Enter, keys::Insert});
    Type("htm");  // the extension's field is full: the viewer's comes next
    Type("LYNX.EXE ~");
    Press({keys::Enter, keys::End, keys::F3, keys::AltC, keys::Escape, keys::Delete});
    Type("n");
    Press(keys::Enter);
    QuitAndSave();
    Seen seen;
    std::vector<uint8_t> before;
    AtEveryKeyWait([&seen, &before] {
      seen.screens.push_back(CaptureScreen());
      const uint8_t* page = host::PageBytes(4000);
      std::vector<uint8_t> now(page, page + 4000);
      if (!before.empty()) {
        uint32_t start = host::DisplaySegment() * 16u + host::ActivePage() * 4096u;
        std::map<uint32_t, int> stored;  // byte offset in the page: stores
        for (const host::Event& e : host::StopEventLog()) {
          if (e.kind == host::EventKind::DisplayWrite) ++stored[e.address - start];
        }
        std::set<uint32_t> storedCells, changedCells;
        for (const auto& [offset, times] : stored) {
          EXPECT_EQ(times, 1) << "wait " << seen.screens.size() << ": byte " << offset;
          storedCells.insert(offset & ~1u);
        }
        for (uint32_t offset = 0; offset < 4000; ++offset) {
          if (now[offset] != before[offset]) changedCells.insert(offset & ~1u);
        }
        EXPECT_EQ(storedCells, changedCells) << "wait " << seen.screens.size();
      }
      before = now;
      host::StartEventLog();
    });
    RunToQuit();
    host::StopEventLog();
    seen.screens.push_back(CaptureScreen());  // as the program left it
    seen.config = ReadConfig();
    return seen;
  };
  Seen vga = runOn(host::Adapter::VGAColour);
  ASSERT_GT(vga.screens.size(), 40u);
  for (host::Adapter adapter : host::AllAdapters()) {
    SCOPED_TRACE(host::AdapterName(adapter));
    Seen other = runOn(adapter);
    ASSERT_EQ(other.screens.size(), vga.screens.size());
    for (size_t n = 0; n < vga.screens.size(); ++n) {
      for (int row = 1; row <= 25; ++row) {
        ASSERT_EQ(other.screens[n].rows[row], vga.screens[n].rows[row])
            << "screen " << n << ", row " << row;
        for (int column = 1; column <= 80; ++column)
          ASSERT_EQ(other.screens[n].Attribute(row, column), vga.screens[n].Attribute(row, column))
              << "screen " << n << ", row " << row << ", column " << column;
      }
      ASSERT_EQ(other.screens[n].cursorRow, vga.screens[n].cursorRow) << "screen " << n;
      ASSERT_EQ(other.screens[n].cursorColumn, vga.screens[n].cursorColumn) << "screen " << n;
    }
    EXPECT_EQ(other.config, vga.config);
  }
  EXPECT_NE(vga.config.find(ConfigLine("HTM", "LYNX.EXE ~")), std::string::npos) << vga.config;
}

}  // namespace
