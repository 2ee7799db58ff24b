// SplitPath with the current drive C: and its current directory \WORK.

#include <gtest/gtest.h>

#include <string>

#include "services/services.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

// What one split yields. The defaulted comparison is exact, so a drive expected as "d:" does not
// match "D:".
struct Parts {
  std::string drive, directory, baseName, extension;
  bool operator==(const Parts&) const = default;
};

// GoogleTest prints the parts of a failed comparison through this; the brackets keep an empty part
// visible.
std::ostream& operator<<(std::ostream& out, const Parts& parts) {
  return out << "[" << parts.drive << "] [" << parts.directory << "] [" << parts.baseName << "] ["
             << parts.extension << "]";
}

class SplitPathTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    host::SetCurrentDirectory('C', "\\WORK");
  }

  static Parts Split(const std::string& path) {
    Text input = MakeText(path);
    // Each output starts with old content, so a part that SplitPath fails to write, even one that
    // should come out empty, shows up as "stale".
    Text drive = MakeText("stale"), directory = MakeText("stale"), baseName = MakeText("stale"),
         extension = MakeText("stale");
    SplitPath(input, drive, directory, baseName, extension);
    EXPECT_EQ(StringOf(input), path) << "the path itself is left unchanged";
    return Parts{StringOf(drive), StringOf(directory), StringOf(baseName), StringOf(extension)};
  }
};

TEST_F(SplitPathTest, CutsPathsAndFillsInDriveAndDirectory) {
  // The current directory stands in only where the path has no backslash: "TOOLS\A.B.C" keeps
  // "TOOLS\" without \WORK before it. The extension runs from the first dot after the last
  // backslash, here ".B.C". A colon marks a drive only as the second character, and a forward
  // slash is an ordinary name character.
  struct Case {
    const char* path;
    Parts parts;
  } cases[] = {
      {"C:\\TOOLS\\SETUP.EXE", {"C:", "\\TOOLS\\", "SETUP", ".EXE"}},
      {"C:\\SETUP.EXE", {"C:", "\\", "SETUP", ".EXE"}},
      {"C:SETUP.EXE", {"C:", "\\WORK\\", "SETUP", ".EXE"}},
      {"SETUP.EXE", {"C:", "\\WORK\\", "SETUP", ".EXE"}},
      {"C:", {"C:", "\\WORK\\", "", ""}},
      {"d:\\x\\", {"d:", "\\x\\", "", ""}},
      {"TOOLS\\A.B.C", {"C:", "TOOLS\\", "A", ".B.C"}},
      {"C:\\DIR.X\\FILE", {"C:", "\\DIR.X\\", "FILE", ""}},
      {".CFG", {"C:", "\\WORK\\", "", ".CFG"}},
      {"C:/TOOLS/SETUP.EXE", {"C:", "\\WORK\\", "/TOOLS/SETUP", ".EXE"}},
      {"AB:FILE", {"C:", "AB:", "FILE", ""}},
      {"", {"", "", "", ""}},
      // The drive's own letter in its own case, and its directory asked of
      // DOS in either case.
      {"c:FILE", {"c:", "\\WORK\\", "FILE", ""}},
      {"Q:NAME", {"Q:", "\\", "NAME", ""}},  // no drive Q: on this machine
  };
  for (const Case& test : cases)
    EXPECT_EQ(Split(test.path), test.parts) << test.path;
}

TEST_F(SplitPathTest, AtTheRootAddsNoSecondBackslash) {
  // This directory already ends in the backslash that \WORK needs added, so the expected directory
  // is a single one.
  host::SetCurrentDirectory('C', "\\");
  EXPECT_EQ(Split("SETUP.EXE"), (Parts{"C:", "\\", "SETUP", ".EXE"}));
}

TEST_F(SplitPathTest, PathsAsLongAsAStringHoldsAreHandled) {
  // 3 characters for "C:\", 245 for the directory name and 7 for "\NAME.X" make 255.
  std::string fits = "C:\\" + std::string(245, 'D') + "\\NAME.X";
  ASSERT_EQ(fits.size(), 255u);
  EXPECT_EQ(Split(fits), (Parts{"C:", "\\" + std::string(245, 'D') + "\\", "NAME", ".X"}));
}

}  // namespace
