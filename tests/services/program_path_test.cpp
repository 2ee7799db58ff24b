// ProgramPath on the virtual PC: the path behind the environment strings,
// the DOS version check, and paths longer than the work area.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "services/services.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

class ProgramPathTest : public VirtualMachineTest {
 protected:
  std::string PathUnder(uint8_t dosMajor, uint8_t dosMinor, const std::string& hostPath,
                        std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM",
                                                                "PATH=C:\\DOS;C:\\UTIL"}) {
    host::MachineSetup setup;
    setup.dosMajor = dosMajor;
    setup.dosMinor = dosMinor;
    setup.programPath = hostPath;
    setup.environment = std::move(environment);
    StartMachine(setup);
    Text result = MakeText("left over");
    ProgramPath(result);
    return StringOf(result);
  }
};

TEST_F(ProgramPathTest, GivesThePathBehindTheEnvironmentFromDos3On) {
  EXPECT_EQ(PathUnder(5, 0, "/opt/kdx/KDXCFG.EXE"), "C:\\opt\\kdx\\KDXCFG.EXE");
  EXPECT_EQ(PathUnder(3, 0, "/opt/kdx/KDXCFG.EXE"), "C:\\opt\\kdx\\KDXCFG.EXE");
  EXPECT_EQ(PathUnder(6, 22, "/KDXCFG.COM", {}), "C:\\KDXCFG.COM");
}

// The virtual DOS refuses function 62h before DOS 3.0 by throwing, so a
// path service that went on to the environment would fail here.
TEST_F(ProgramPathTest, IsEmptyBeforeDos3WithoutAskingForTheEnvironment) {
  for (uint8_t major : {0, 1, 2}) {
    std::string path = "unset";
    EXPECT_NO_THROW(path = PathUnder(major, 11, "/opt/kdx/KDXCFG.EXE")) << "DOS " << int{major};
    EXPECT_EQ(path, "") << "DOS " << int{major};
  }
}

TEST_F(ProgramPathTest, WalksPastManyStrings) {
  // Values of every length from empty up, so that zero bytes fall at odd
  // and even offsets alike, and a block of several kilobytes.
  std::vector<std::string> environment;
  for (int i = 0; i < 600; ++i)
    environment.push_back("V" + std::to_string(i) + "=" + std::string(i % 9, 'x'));
  EXPECT_EQ(PathUnder(5, 0, "/srv/tools/KDXCFG.EXE", environment), "C:\\srv\\tools\\KDXCFG.EXE");

  std::vector<std::string> single = {"A="};
  EXPECT_EQ(PathUnder(5, 0, "/X.EXE", single), "C:\\X.EXE");
}

TEST_F(ProgramPathTest, APathLongerThanAStringHoldsIsNotCut) {
  // DOS form "C:" + host path: 253 host characters give 255. Host paths
  // go well past DOS's 80 characters.
  std::string fits = "/" + std::string(246, 'd') + "/K.EXE";
  ASSERT_EQ(host::DosPathOf(fits).size(), 255u);
  EXPECT_EQ(PathUnder(5, 0, fits), host::DosPathOf(fits));

  std::string tooLong = "/" + std::string(247, 'd') + "/K.EXE";
  EXPECT_EQ(PathUnder(5, 0, tooLong), "");
}

TEST_F(ProgramPathTest, AnEnvironmentWithoutItsEndTellsNoPath) {
  // A segment of nothing but characters: the walk ends at the segment's end.
  const uint16_t strayEnvironment = 0x9000;
  WriteFarWord(host::PspSegment(), 0x2C, strayEnvironment);
  for (uint32_t offset = 0; offset < 0x10000; ++offset)
    WriteFarByte(strayEnvironment, static_cast<uint16_t>(offset), 'A');
  Text result = MakeText("left over");
  ProgramPath(result);
  EXPECT_EQ(StringOf(result), "");
}

}  // namespace
