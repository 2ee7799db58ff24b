// CurrentDrive and CurrentDirectory on the virtual PC: which drive a string
// names, drives DOS cannot read, and the critical-error guard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "services/error_guard.h"
#include "services/services.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

// Checks CurrentDrive and CurrentDirectory against a virtual DOS with C in \WORK and D in
// \DATA\SUB, and the guard that keeps critical errors away from the user. Tests set up drives
// through host calls, ask through DirectoryOf, and read interrupt vector 24h before and after to
// see that it was put back. The guard notes an error in the global errorGuard, so the test that
// calls the handler directly clears that flag before and after.
class CurrentDirectoryTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    host::SetCurrentDirectory('C', "\\WORK");
    host::AddDrive('D', "/", "\\DATA\\SUB");
  }

  static std::string DirectoryOf(const std::string& drive) {
    // The result starts out filled, so an empty answer shows that the call really cleared it.
    Text result = MakeText("left over");
    CurrentDirectory(MakeText(drive), result);
    return StringOf(result);
  }

  static FarAddress CriticalErrorVectorInForce() {
    // A vector takes four bytes in segment 0, offset word first: 24h * 4 is 90h, so the segment
    // lies at 92h.
    return FarAddress{ReadFarWord(0, 0x24 * 4 + 2), ReadFarWord(0, 0x24 * 4)};
  }
};

TEST_F(CurrentDirectoryTest, CurrentDriveIsTheUpperCaseLetter) {
  EXPECT_EQ(CurrentDrive(), 'C');
  host::SetCurrentDrive('D');
  EXPECT_EQ(CurrentDrive(), 'D');
}

TEST_F(CurrentDirectoryTest, NamesTheDriveByItsFirstCharacterInEitherCase) {
  struct Case {
    const char* drive;
    const char* directory;
  } cases[] = {
      {"", "\\WORK"},  // the current drive
      {"C", "\\WORK"},
      {"c", "\\WORK"},
      {"C:\\OTHER", "\\WORK"},
      {"D", "\\DATA\\SUB"},
      {"d", "\\DATA\\SUB"},
      {"Q", ""},  // no such drive: DOS fails the call
      {"1", ""},  // no drive at all
  };
  for (const Case& test : cases)
    EXPECT_EQ(DirectoryOf(test.drive), test.directory) << test.drive;

  host::SetCurrentDrive('D');
  EXPECT_EQ(DirectoryOf(""), "\\DATA\\SUB");
  // The root comes back as a lone backslash, which keeps it apart from the empty string of a
  // failed call.
  host::SetCurrentDirectory('D', "\\");
  EXPECT_EQ(DirectoryOf("D"), "\\");
}

TEST_F(CurrentDirectoryTest, ADriveThatIsNotReadyGivesNothingAndAsksNothing) {
  host::AddNotReadyDrive('A');
  FarAddress before = CriticalErrorVectorInForce();

  EXPECT_EQ(DirectoryOf("A"), "");
  EXPECT_EQ(host::DefaultCriticalHandlerCalls(), 0) << "the user was asked";
  FarAddress after = CriticalErrorVectorInForce();
  EXPECT_EQ(after.segment, before.segment);
  EXPECT_EQ(after.offset, before.offset);
  EXPECT_FALSE(errorGuard.criticalErrorSeen);

  // Outside the guard, a critical error goes to the handler in force again.
  Registers registers = {};
  // Function 47h gets the current directory into the buffer at DS:SI. The drive in DL counts from
  // 1 for A, as 0 means the current drive.
  registers.ax = 0x4700;
  registers.dx = 1;  // drive A
  registers.ds = TransferArea().segment;
  registers.si = TransferArea().offset;
  Interrupt(0x21, registers);
  EXPECT_EQ(host::DefaultCriticalHandlerCalls(), 1);
}

TEST_F(CurrentDirectoryTest, TheGuardsHandlerAnswersIgnoreAndNotesTheError) {
  errorGuard.criticalErrorSeen = false;
  // Each register holds a different value and carry is set, so a handler that changes or swaps
  // fields is noticed.
  Registers registers = {0x1A00, 0x1111, 0x2222, 0x3333, 0x4444, 0x0002, 0x5555, 0x6666, true};
  Registers passed = registers;
  EXPECT_EQ(CriticalErrorHandler(registers), 0);
  EXPECT_TRUE(errorGuard.criticalErrorSeen);
  auto fields = [](const Registers& r) {
    return std::vector<int>{r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.carry};
  };
  EXPECT_EQ(fields(registers), fields(passed)) << "the registers go back to DOS as passed";
  errorGuard.criticalErrorSeen = false;
}

// The guard keeps whatever vector is in force, not a fixed one.
TEST_F(CurrentDirectoryTest, PutsBackTheVectorThatWasInForce) {
  host::AddNotReadyDrive('B');
  WriteFarWord(0, 0x24 * 4, 0x1234);
  WriteFarWord(0, 0x24 * 4 + 2, 0xF000);
  // The three drives end the call in different ways: B is not ready, C succeeds and Q does not
  // exist.
  for (const char* drive : {"B", "C", "Q"}) {
    DirectoryOf(drive);
    FarAddress after = CriticalErrorVectorInForce();
    EXPECT_EQ(after.segment, 0xF000) << drive;
    EXPECT_EQ(after.offset, 0x1234) << drive;
  }
}

}  // namespace
