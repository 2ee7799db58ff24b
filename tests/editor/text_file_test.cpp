// Text files on the virtual PC: the existence test by find-first, line
// reading where lines meet the edges of the read buffer, lines longer than
// a Text, and buffered writing.

#include "editor/text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/console.h"
#include "editor/editor.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

namespace fs = std::filesystem;

class TextFileTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    ResetEditor();
    hostPath_ = directory_ + "/LINES.TXT";
    path_ = DosPathText(hostPath_);
  }

  // The lines of `bytes` read by ReadTextLine; read as the table's load
  // reads them (in place where the buffer holds a line, ReadTextLine
  // elsewhere), they must be the same but for the cut at MaxTextLength.
  std::vector<std::string> ReadLines(const std::string& bytes) {
    std::ofstream(hostPath_, std::ios::binary) << bytes;
    std::vector<std::string> lines = ReadLinesBy(false);
    std::vector<std::string> inPlace = ReadLinesBy(true);
    for (std::string& line : inPlace)
      line.resize(std::min<size_t>(line.size(), MaxTextLength));
    EXPECT_EQ(inPlace, lines) << "read in place";
    return lines;
  }

  std::vector<std::string> ReadLinesBy(bool inPlace) {
    std::vector<std::string> lines;
    TextFile file;
    OpenTextForReading(file, path_);
    if (inPlace) {
      Text spare;
      TextView line;
      while (ReadLineInPlace(file, spare, line))
        lines.emplace_back(reinterpret_cast<const char*>(line.chars), line.length);
    }
    while (!TextAtEnd(file)) {
      Text line;
      ReadTextLine(file, line);
      lines.emplace_back(reinterpret_cast<const char*>(line.chars), line.length);
    }
    CloseText(file);
    return lines;
  }

  std::string ReadBack() {
    std::ifstream in(hostPath_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  TemporaryDirectory temporary_{"text"};
  const std::string directory_ = temporary_.path();
  std::string hostPath_;
  Text path_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, FileExistsFindsOrdinaryFilesOnly) {
  std::ofstream(directory_ + "/PLAIN.CFG") << "x";
  std::ofstream(directory_ + "/LOCKED.CFG") << "x";
  chmod((directory_ + "/LOCKED.CFG").c_str(), 0444);
  std::ofstream(directory_ + "/EMPTY.CFG");
  std::ofstream(directory_ + "/SECRET.CFG") << "x";
  host::MarkHidden(directory_ + "/SECRET.CFG");
  fs::create_directory(directory_ + "/KDX.CFG");

  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"/PLAIN.CFG", true},         {"/LOCKED.CFG", true}, {"/EMPTY.CFG", true},
      {"/SECRET.CFG", false},       {"/KDX.CFG", false},   {"/MISSING.CFG", false},
      {"/NO_DIR/PLAIN.CFG", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileExists(DosPathText(directory_ + c.name)), c.found) << c.name;
}

TEST_F(TextFileTest, LinesAreReadAcrossTheEdgesOfTheReadBuffer) {
  // The buffer holds TextFileBufferSize bytes; each case puts a line end or
  // the Ctrl+Z on an edge of it.
  const std::string fill(TextFileBufferSize - 1, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"CR last in the buffer, LF first in the next", fill + "\r\nb\r\n", {fill, "b"}},
      {"CR LF as the whole of the next buffer load", fill + "a\r\nb", {fill + "a", "b"}},
      {"lone LF after the edge", fill + "a\nb", {fill + "a", "b"}},
      {"lone LF last in the buffer", fill + "\nb\n", {fill, "b"}},
      {"Ctrl+Z first in the next buffer", fill + "\r\x1A" + "more\r\n", {fill}},
      {"file ends at the edge without a line end", fill + "a", {fill + "a"}},
      {"a short line's CR last in the buffer",
       std::string(TextFileBufferSize - 5, 'a') + "\nbbb\r\nc\r\n",
       {std::string(TextFileBufferSize - 5, 'a'), "bbb", "c"}},
      {"short lines with each line end", "a\r\nb\rc\nd\r\r\ne", {"a", "b", "c", "d", "", "e"}},
      // A line is first taken to be as long as the one before: an end
      // that comes sooner still ends it.
      {"an LF sooner than the last line's length", "abc\r\nx\ny\r\n", {"abc", "x", "y"}},
      {"a Ctrl+Z sooner than the last line's length", "abc\r\nx\x1Ay\r\n", {"abc", "x"}},
      {"a CR alone at the last line's length", "abc\r\nxyz\rw\r\n", {"abc", "xyz", "w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines expected;
    for (const std::string& line : c.lines)
      expected.push_back(line.substr(0, MaxTextLength));
    EXPECT_EQ(ReadLines(c.bytes), expected);
  }
}

TEST_F(TextFileTest, LongLinesKeepTheirFirstCharactersAndTheNextLineFollows) {
  const std::string longLine = std::string(MaxTextLength, 'k') + "LOST" + std::string(600, 'z');
  EXPECT_EQ(ReadLines(longLine + "\r\nnext\r\n"), (Lines{std::string(MaxTextLength, 'k'), "next"}));
}

TEST_F(TextFileTest, WrittenLinesEachEndWithCrLfWhateverTheirLength) {
  const std::string wide(TextFileBufferSize + 100, 'w');
  const std::string lines[] = {"first", "", wide, std::string("nul\0byte", 8)};
  size_t total = 0;
  for (const std::string& line : lines)
    total += line.size() + 2;
  TextFile file;
  CreateText(file, path_, static_cast<uint16_t>(total));
  for (const std::string& line : lines)
    WriteTextLine(file, reinterpret_cast<const uint8_t*>(line.data()),
                  static_cast<uint16_t>(line.size()));
  EXPECT_FALSE(fs::exists(hostPath_));  // nothing in place before the close
  CloseWrittenText(file);
  EXPECT_EQ(ReadBack(), "first\r\n\r\n" + wide + "\r\n" + std::string("nul\0byte\r\n", 10));
}

TEST_F(TextFileTest, WriteFailureAtTheCloseAbandonsTheFileAndEndsTheProgram) {
  // Everything fits in the buffer, so the failure comes from the last flush.
  std::ofstream(hostPath_, std::ios::binary) << "old\r\n";
  host::FailWritesAfter(3);
  TextFile file;
  CreateText(file, path_, 10);
  WriteTextLine(file, reinterpret_cast<const uint8_t*>("new line"), 8);
  try {
    CloseWrittenText(file);
    ADD_FAILURE() << "returned";
  } catch (const host::ProcessEnded& end) {
    EXPECT_EQ(end.exitCode, 255);
    EXPECT_EQ(end.errorMessage, "Disk full");
  }
  EXPECT_EQ(ReadBack(), "old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

}  // namespace
