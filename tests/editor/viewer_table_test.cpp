// The viewer table and KDX.CFG on the virtual PC: every line rule of the
// loader, the exact bytes of a save, the round trip, and what a refused
// file or a failed save leaves behind.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/console.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/viewer_table.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

namespace fs = std::filesystem;

const std::string Blanks60(60, ' ');

// A list line from its extension (3 characters) and viewer text.
std::string Line(const std::string& ext, const std::string& viewer) {
  // The viewer may be at most 60 characters, because the subtraction is unsigned and would wrap to
  // a huge count. For "TXT" and "LIST.COM" the line is 3 + 2 + 8 + 52 = 65 characters.
  return ext + "  " + viewer + std::string(60 - viewer.size(), ' ');
}

// Goes through FormatEntryLine, so the tests compare what the editor formats. Copying by length
// keeps NULs in the result; entries are numbered from 1.
std::string EntryBytes(int16_t number) {
  TextView view = FormatEntryLine(editor.table, number);
  return std::string(reinterpret_cast<const char*>(view.chars), view.length);
}

std::vector<std::string> TableLines() {
  std::vector<std::string> lines;
  for (int16_t i = 1; i <= editor.table.entryCount; ++i)
    lines.push_back(EntryBytes(i));
  return lines;
}

// Overwrites the entry's raw bytes and leaves entryCount alone, so the caller has to set the
// count. A failed size check returns from this helper without copying, but the calling test runs
// on.
void SetEntry(int16_t number, const std::string& line) {
  ASSERT_EQ(line.size(), 65u);
  std::copy(line.begin(), line.end(), reinterpret_cast<char*>(&Entry(number)));
}

class ViewerTableTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    // The table is global, so entries from an earlier test would otherwise still be in it.
    ResetEditor();
    hostPath_ = directory_ + "/KDX.CFG";
    configPath_ = DosPathText(hostPath_);
  }

  void WriteConfig(const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a load opens it. Opening it also drops any earlier contents.
    std::ofstream(hostPath_, std::ios::binary) << bytes;
  }
  std::string ReadConfig() {
    std::ifstream in(hostPath_, std::ios::binary);
    std::ostringstream bytes;
    // A missing file gives the same empty string as an empty one, so this alone can't show that
    // KDX.CFG exists.
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The order of the names is unspecified. That does no harm while callers compare against a list
  // of one name; a longer list would need sorting.
  std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory_))
      names.push_back(item.path().filename().string());
    return names;
  }

  // Runs `step`, which must end the process; gives what it ended with.
  template <typename Step>
  host::ProcessEnded ExpectEnd(Step step) {
    try {
      step();
    } catch (const host::ProcessEnded& end) {
      return end;
    }
    // Reached when the step returns normally. The failure is recorded without stopping the test,
    // and the -1 below then fails the caller's check for 255 as well. Other exceptions pass
    // through.
    ADD_FAILURE() << "the process did not end";
    return host::ProcessEnded{-1, ""};
  }

  // The old contents of a KDX.CFG that a save must not damage.
  std::string OldConfig() {
    return Line("OLD", "old.com ~") + "\r\n" + Line("TXT", "less ~") + "\r\n";
  }

  // Enough entries for the save to take several writes.
  void FillTable(int16_t count) {
    // The extension takes the last two digits of the number: entry 57 becomes "E57" with "viewer57
    // ~", and entry 157 would be "E57" again.
    for (int16_t i = 1; i <= count; ++i)
      SetEntry(i, Line("E" + std::to_string(i % 100 / 10) + std::to_string(i % 10),
                       "viewer" + std::to_string(i) + " ~"));
    editor.table.entryCount = count;
  }

  // Must stay declared before directory_, which is initialised from its path.
  TemporaryDirectory temporary_{"table"};
  const std::string directory_ = temporary_.path();
  std::string hostPath_;
  Text configPath_;
};

struct LoadCase {
  const char* name;
  std::string file;
  std::vector<std::string> entries;
};

TEST_F(ViewerTableTest, LoadTableFollowsTheLineRules) {
  // 5 + 30 + 30 + 15 = 80 characters. Characters 6 to 65 are the a's and b's, which fill the
  // viewer exactly; "12" and the t's must not appear in the entry.
  const std::string eighty =
      "EXE12" + std::string(30, 'a') + std::string(30, 'b') + std::string(15, 't');
  const std::string lineFeeds = "TXT  A\nBAT  B\nCOM  C\n";
  const std::string longLine = "LNG  " + std::string(400, 'x');
  // A line end closes the line before it and opens no entry after it, so "A\r\n" is one entry
  // while a further lone LF or CR adds a blank one. The case with NULs passes explicit lengths,
  // since a plain literal would be cut at its first NUL.
  const LoadCase cases[] = {
      {"extension, blanks, viewer", "TXT  LIST.COM\r\n", {Line("TXT", "LIST.COM")}},
      {"characters 4 and 5 dropped", "TXTLIST.COM\r\n", {Line("TXT", "ST.COM")}},
      {"short line padded", "AB\r\n", {Line("AB ", "")}},
      {"five characters, no viewer", "ABCDE\r\n", {Line("ABC", "")}},
      {"empty line in the middle",
       "TXT  A\r\n\r\nBAT  B\r\n",
       {Line("TXT", "A"), Line("   ", ""), Line("BAT", "B")}},
      {"80 characters",
       eighty + "\r\n",
       {Line("EXE", std::string(30, 'a') + std::string(30, 'b'))}},
      {"line feeds only: a line each",
       lineFeeds,
       {Line("TXT", "A"), Line("BAT", "B"), Line("COM", "C")}},
      {"LF, CR LF and CR mixed",
       "TXT  A\nBAT  B\r\n\nCOM  C\rEXE  D\n\r",
       {Line("TXT", "A"), Line("BAT", "B"), Line("   ", ""), Line("COM", "C"), Line("EXE", "D"),
        Line("   ", "")}},
      {"LF CR is two line ends",
       "TXT  A\n\rBAT  B",
       {Line("TXT", "A"), Line("   ", ""), Line("BAT", "B")}},
      {"CR LF then Ctrl+Z", "TXT  A\r\n\x1A", {Line("TXT", "A")}},
      {"nothing read after Ctrl+Z",
       "TXT  A\r\nBAT  B\x1A\r\nCOM  C\r\n",
       {Line("TXT", "A"), Line("BAT", "B")}},
      {"lone CR ends a line, last line without an end",
       "TXT  A\rBAT  B",
       {Line("TXT", "A"), Line("BAT", "B")}},
      {"CR then Ctrl+Z", "TXT  A\r\x1A", {Line("TXT", "A")}},
      {"tabs and NULs kept",
       std::string("T\0\0  \tX\r\n", 9),
       {std::string("T\0\0  \tX", 7) + std::string(58, ' ')}},
      {"long line read whole",
       longLine + "\r\nBAT  B\r\n",
       {Line("LNG", std::string(60, 'x')), Line("BAT", "B")}},
      {"empty file", "", {}},
      {"Ctrl+Z alone", "\x1A", {}},
      {"lone CR", "\r", {Line("   ", "")}},
  };
  // The cases share one fixture, so the table is reset and the file rewritten for each; the trace
  // names the case that failed.
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEditor();
    WriteConfig(c.file);
    LoadTable(configPath_, editor.table, editor.configStamp);
    EXPECT_EQ(TableLines(), c.entries);
  }
}

TEST_F(ViewerTableTest, SaveTableWritesSixtyFiveCharactersAndCrLfPerEntryWithNulsAsBlanks) {
  SetEntry(1, Line("TXT", "LIST.COM"));
  SetEntry(2, std::string("T\0\0", 3) + std::string(62, '\0'));
  SetEntry(3, Line("#  ", "C:\\UTILS\\VIEW.EXE ~ /NOF"));
  SetEntry(4, Line("NOT", "saved: above entryCount"));
  editor.table.entryCount = 3;
  SaveTable(configPath_, editor.table);

  // Spelled out without Line, so a mistake in that helper can't hide here: 13 + 52, 1 + 64 and 29
  // + 36 all make 65.
  std::string expected = "TXT  LIST.COM" + std::string(52, ' ') + "\r\n" + "T" +
                         std::string(64, ' ') + "\r\n" + "#    C:\\UTILS\\VIEW.EXE ~ /NOF" +
                         std::string(36, ' ') + "\r\n";
  EXPECT_EQ(ReadConfig(), expected);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KDX.CFG"});
}

TEST_F(ViewerTableTest, SaveTableOfAnEmptyTableLeavesAnEmptyFile) {
  // Starting from a file with two entries shows that a save of no entries removes the old lines.
  WriteConfig(OldConfig());
  SaveTable(configPath_, editor.table);
  EXPECT_EQ(ReadConfig(), "");
}

TEST_F(ViewerTableTest, TableSurvivesTheRoundTripExceptNulsBecomeBlanks) {
  // Six lines: a plain one, one without the blanks, a short one, an empty one, one with NULs and
  // one of 80 characters. The closing Ctrl+Z adds no entry.
  const std::string file = "TXT  LIST.COM\r\nTXTLIST.COM\r\nAB\r\n\r\n" +
                           std::string("T\0\0  x\r\n", 8) + "EXE12" + std::string(75, 'z') +
                           "\r\n\x1A";
  WriteConfig(file);
  LoadTable(configPath_, editor.table, editor.configStamp);
  std::vector<std::string> loaded = TableLines();
  ASSERT_EQ(loaded.size(), 6u);

  SaveTable(configPath_, editor.table);
  std::string saved = ReadConfig();
  // 67 is the 65 characters plus CR LF, so this also shows that Ctrl+Z is not written back.
  ASSERT_EQ(saved.size(), 6u * 67);

  ResetEditor();
  LoadTable(configPath_, editor.table, editor.configStamp);
  std::vector<std::string> reloaded = TableLines();
  for (std::string& line : loaded)
    std::replace(line.begin(), line.end(), '\0', ' ');
  EXPECT_EQ(reloaded, loaded);
  EXPECT_EQ(reloaded[4], Line("T  ", "x"));

  // The first save has already turned NULs into blanks, so a second one must give identical bytes.
  SaveTable(configPath_, editor.table);
  EXPECT_EQ(ReadConfig(), saved);
}

TEST_F(ViewerTableTest, FiveHundredLinesLoadButFiveHundredAndOneAreRefused) {
  std::string file;
  for (int i = 0; i < 500; ++i)
    file += Line("X" + std::to_string(i % 10) + "Y", "v" + std::to_string(i)) + "\r\n";
  WriteConfig(file);
  LoadTable(configPath_, editor.table, editor.configStamp);
  EXPECT_EQ(editor.table.entryCount, 500);
  EXPECT_EQ(EntryBytes(500), Line("X9Y", "v499"));

  // With the count reset, the 500 checked after the refusal comes from the second load: the
  // entries before the 501st line stay in the table.
  ResetEditor();
  file += "EXT  the 501st line\r\n";
  WriteConfig(file);
  host::ProcessEnded end =
      ExpectEnd([&] { LoadTable(configPath_, editor.table, editor.configStamp); });
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_EQ(end.errorMessage, "KDX.CFG has more than 500 entries");
  EXPECT_EQ(editor.table.entryCount, 500);
  EXPECT_EQ(ReadConfig(), file);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KDX.CFG"});

  // The message may be on any of the rows 1 to 24, but has to start in the first column.
  bool shown = false;
  for (int row = 1; row <= 24; ++row)
    shown |= host::ScreenRow(row).rfind("KDX.CFG has more than 500 entries", 0) == 0;
  EXPECT_TRUE(shown);
}

TEST_F(ViewerTableTest, FailedSaveLeavesTheOldFileWholeAndEndsWithTheMessage) {
  struct Case {
    size_t bytesBeforeFailure;
    DosError error;
    const char* message;
  };
  // The 80 entries make 80 * 67 = 5360 bytes, more than the largest limit here, so every case
  // fails before the save is complete.
  const Case cases[] = {
      {0, DosErrorDiskFull, "Disk full"},
      {100, DosErrorDiskFull, "Disk full"},   // inside the first buffer's write
      {3000, DosErrorDiskFull, "Disk full"},  // after several writes went through
      {700, DosErrorWriteFault, "Device I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesBeforeFailure);
    StartMachine(host::MachineSetup{});
    ResetEditor();
    WriteConfig(OldConfig());
    FillTable(80);
    // Set once the old file and the table are in place, so that it is the save that meets the
    // failure.
    host::FailWritesAfter(c.bytesBeforeFailure, c.error);
    host::ProcessEnded end = ExpectEnd([&] { SaveTable(configPath_, editor.table); });
    EXPECT_EQ(end.exitCode, 255);
    EXPECT_EQ(end.errorMessage, c.message);
    EXPECT_EQ(ReadConfig(), OldConfig());
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KDX.CFG"});
  }
}

TEST_F(ViewerTableTest, ReadOnlyConfigIsNotReplaced) {
  WriteConfig(OldConfig());
  // The directory stays writable, and renaming another file over this one would need no more than
  // that. The refusal therefore has to come from the file's own mode.
  chmod(hostPath_.c_str(), 0444);
  FillTable(3);
  host::ProcessEnded end = ExpectEnd([&] { SaveTable(configPath_, editor.table); });
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_EQ(end.errorMessage, "Path/File access error");
  EXPECT_EQ(ReadConfig(), OldConfig());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KDX.CFG"});
}

TEST_F(ViewerTableTest, SaveKeepsThePermissionBitsOfTheOldFile) {
  WriteConfig(OldConfig());
  chmod(hostPath_.c_str(), 0640);
  FillTable(2);
  SaveTable(configPath_, editor.table);
  struct stat status {};
  ASSERT_EQ(stat(hostPath_.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadConfig().size(), 2u * 67);
}

// No KDX.CFG is written first, so the directory is empty when the load tries to open it.
TEST_F(ViewerTableTest, LoadOfAFileThatCannotBeOpenedEndsWithItsError) {
  host::ProcessEnded end =
      ExpectEnd([&] { LoadTable(configPath_, editor.table, editor.configStamp); });
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_EQ(end.errorMessage, "File not found");
  EXPECT_EQ(editor.table.entryCount, 0);
}

}  // namespace
