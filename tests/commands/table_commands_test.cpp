// The commands without the screen, in-process on the virtual PC: --check's
// idea of the lines of KDX.CFG is the loader's, on every file of the file
// fuzz target's seed corpus; a KDX.CFG that another program changed (or
// made) since it was read is not saved over; and --set finds the entry it
// replaces by the Add command's duplicate rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "editor/editor.h"
#include "pc/host/commands/config_check.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

namespace fs = std::filesystem;
using host::commands::ConfigLines;
using host::commands::RecordOf;
using host::commands::SplitConfigLines;

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string EntryRecord(int16_t number) {
  TextView view = ConfigEntryLine(number);
  return std::string(reinterpret_cast<const char*>(view.chars), view.length);
}

class TableCommandsTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    directory_ = directoryHolder_.path();
    host::MachineSetup setup;
    setup.programPath = directory_ + "/kdxcfg";
    StartMachine(setup);
    ResetEditor();
    config_ = directory_ + "/KDX.CFG";
  }

  // Loads `bytes` as KDX.CFG; true when the load ended the program (more
  // than 500 lines).
  bool Load(const std::string& bytes) {
    WriteBytes(config_, bytes);
    ResetEditor();
    try {
      LoadConfig();
    } catch (const host::ProcessEnded& end) {
      EXPECT_EQ(end.exitCode, 255);
      return true;
    }
    return false;
  }

  TemporaryDirectory directoryHolder_{"commands"};
  std::string directory_;
  fs::path config_;
};

TEST_F(TableCommandsTest, CheckSplitsTheCorpusFilesIntoTheLoadersLines) {
  const fs::path corpus = fs::path(KDX_SOURCE_DIR) / "tests/fuzz/corpus/file";
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    // The file target's input: three bytes of its own, then KDX.CFG.
    const std::string bytes = ReadBytes(entry.path()).substr(3);
    const ConfigLines split = SplitConfigLines(bytes);
    const bool refused = Load(bytes);
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    if (refused) {
      EXPECT_GT(split.lines.size(), 500u);
      continue;
    }
    ASSERT_EQ(static_cast<size_t>(ConfigEntryCount()), split.lines.size());
    // LoadConfig sorts, as the main screen does; the records are compared
    // as a whole, in the sort's order.
    std::multiset<std::string> loaded, checked;
    for (int16_t number = 1; number <= ConfigEntryCount(); ++number)
      loaded.insert(EntryRecord(number));
    for (const host::commands::ConfigLine& line : split.lines)
      checked.insert(RecordOf(bytes, line));
    EXPECT_EQ(loaded, checked);
  }
  EXPECT_GE(files, 10);
}

TEST_F(TableCommandsTest, AKdxCfgChangedOrMadeSinceItWasReadIsNotSavedOver) {
  const std::string old = "TXT  LIST ~\r\n";
  ASSERT_FALSE(Load(old));
  const std::string theirs = "TXT  LIST ~\r\nGIF  VIEW ~\r\n";
  WriteBytes(config_, theirs);
  ASSERT_EQ(SetConfigEntry(MakeText("BAT"), MakeText("CAT ~")), SetOutcome::Added);
  EXPECT_FALSE(SaveConfig());
  EXPECT_EQ(ReadBytes(config_), theirs);

  // No file when it was looked for, one when the save comes.
  fs::remove(config_);
  ResetEditor();
  EXPECT_FALSE(LoadConfig());
  WriteBytes(config_, theirs);
  ASSERT_EQ(SetConfigEntry(MakeText("BAT"), MakeText("CAT ~")), SetOutcome::Added);
  EXPECT_FALSE(SaveConfig());
  EXPECT_EQ(ReadBytes(config_), theirs);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

TEST_F(TableCommandsTest, SetFindsItsEntryByTheAddCommandsDuplicateRule) {
  ASSERT_FALSE(Load("txt  LOWER ~\r\nT    ONE ~\r\n"));
  // Typed t is T and two blanks, the entry read from the file; typed txt is
  // TXT, which the file's txt is not.
  EXPECT_EQ(SetConfigEntry(MakeText("t"), MakeText("new ~")), SetOutcome::Replaced);
  EXPECT_EQ(SetConfigEntry(MakeText("txt"), MakeText("upper ~")), SetOutcome::Added);
  ASSERT_TRUE(SaveConfig());
  // TXT and txt sort alike, in either order.
  const std::string saved = ReadBytes(config_);
  const std::string newT = "T    NEW ~" + std::string(55, ' ') + "\r\n";
  const std::string lower = "txt  LOWER ~" + std::string(53, ' ') + "\r\n";
  const std::string upper = "TXT  UPPER ~" + std::string(53, ' ') + "\r\n";
  EXPECT_TRUE(saved == newT + lower + upper || saved == newT + upper + lower) << saved;
  EXPECT_TRUE(DeleteConfigEntry(MakeText("Txt")));
  EXPECT_FALSE(DeleteConfigEntry(MakeText("GIF")));
  EXPECT_EQ(ConfigEntryCount(), 2);
}

}  // namespace
