// Adapter detection and the opening step of a drawing call, over every
// adapter profile of the virtual PC.

#include <gtest/gtest.h>

#include <map>

#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"
#include "virtual_machine.h"

namespace {

using host::Adapter;

class VideoStateTest : public VirtualMachineTest {
 protected:
  void StartOn(Adapter adapter) {
    StartMachine(adapter);
    ResetToolkit();
  }
};

struct Detected {
  int16_t code;
  uint16_t displaySegment;
  uint16_t retracePort;
};

TEST_F(VideoStateTest, EveryAdapterProfileIsNamedWithItsSegmentAndRetracePort) {
  const std::map<Adapter, Detected> expected = {
      {Adapter::MDA, {MDA, 0xB000, 0}},
      {Adapter::Hercules, {Hercules, 0xB000, 0}},
      {Adapter::CGA, {CGA, 0xB800, 0x3DA}},
      {Adapter::EGAColour, {EGAColour, 0xB800, 0}},
      {Adapter::EGAColourSwitches6, {EGAColourAlt, 0xB800, 0}},
      {Adapter::EGAMono, {EGAMono, 0xB000, 0}},
      // A mono EGA with switch settings 6 falls through to the mono
      // controller test.
      {Adapter::EGAMonoSwitches6, {MDA, 0xB000, 0}},
      {Adapter::MCGAMono, {MCGAMono, 0xB800, 0}},
      {Adapter::MCGAColour, {MCGAColour, 0xB800, 0}},
      {Adapter::VGAColour, {VGAColour, 0xB800, 0}},
      {Adapter::VGAMono, {VGAMono, 0xB000, 0}},
      {Adapter::VGAMonoDisplay, {VGAMonoDisplay, 0xB800, 0}},
      // Display code 08h, but the controller at 3B4h: mono all the same.
      {Adapter::VGAColourMode7, {VGAMono, 0xB000, 0}},
  };
  for (Adapter adapter : host::AllAdapters()) {
    SCOPED_TRACE(host::AdapterName(adapter));
    auto want = expected.find(adapter);
    ASSERT_NE(want, expected.end()) << "no expectation for this profile";
    StartOn(adapter);
    int16_t code = DetectVideo();
    EXPECT_EQ(code, want->second.code);
    EXPECT_EQ(videoState.adapterCode, want->second.code);
    EXPECT_EQ(videoState.displaySegment, want->second.displaySegment);
    EXPECT_EQ(videoState.retracePort, want->second.retracePort);
    // The segment agrees with where the virtual PC shows its display memory.
    EXPECT_EQ(videoState.displaySegment, host::DisplaySegment());
  }
}

TEST_F(VideoStateTest, DetectionRunsOnceOnly) {
  StartOn(Adapter::VGAColour);
  ASSERT_EQ(DetectVideo(), VGAColour);
  // The controller moves to the mono port and the mode changes to 07h:
  // the stored answer stands, for DetectVideo and for a drawing call.
  WriteFarByte(0x0040, 0x0063, 0xB4);
  WriteFarByte(0x0040, 0x0049, 0x07);
  EXPECT_EQ(DetectVideo(), VGAColour);
  ScreenPage screen = OpenScreenPage(ActivePageRequest);
  EXPECT_EQ(screen.pageSegment, 0xB800);
  EXPECT_EQ(videoState.displaySegment, 0xB800);
  EXPECT_EQ(videoState.adapterCode, VGAColour);
}

TEST_F(VideoStateTest, TheFirstDrawingCallDetects) {
  StartOn(Adapter::VGAMono);
  ScreenPage screen = OpenScreenPage(ActivePageRequest);
  EXPECT_EQ(videoState.adapterCode, VGAMono);
  EXPECT_EQ(screen.pageSegment, 0xB000);
}

// The vertical-sync probe: an MDA's bit 7 never toggles, so the probe reads
// the status port once and then 32768 times more before giving up; a
// Hercules card is named as soon as the bit changes.
TEST_F(VideoStateTest, TheHerculesProbeIsBounded) {
  struct Case {
    Adapter adapter;
    int16_t code;
  };
  for (Case c : {Case{Adapter::MDA, MDA}, Case{Adapter::Hercules, Hercules}}) {
    SCOPED_TRACE(host::AdapterName(c.adapter));
    StartOn(c.adapter);
    host::StartEventLog();
    EXPECT_EQ(DetectVideo(), c.code);
    std::vector<host::Event> events = host::StopEventLog();
    int statusReads = 0;
    for (const host::Event& e : events) {
      if (e.kind == host::EventKind::PortRead) {
        EXPECT_EQ(e.port, 0x3BA);
        ++statusReads;
      }
    }
    if (c.code == MDA) {
      EXPECT_EQ(statusReads, 1 + 32768);
    } else {
      EXPECT_GE(statusReads, 2);
      EXPECT_LT(statusReads, 1 + 32768);
    }
  }
}

TEST_F(VideoStateTest, ColourAdaptersNeverProbeTheMonoStatusPort) {
  StartOn(Adapter::VGAColour);
  host::StartEventLog();
  DetectVideo();
  EXPECT_TRUE(host::StopEventLog().empty());
}

TEST_F(VideoStateTest, PageGeometryFollowsTheBiosOnEveryCall) {
  StartOn(Adapter::VGAColour);
  ScreenPage requested = OpenScreenPage(1);
  EXPECT_EQ(requested.page, 1);
  EXPECT_EQ(requested.pageSegment, 0xB900);  // page size 4096
  EXPECT_EQ(requested.rowBytes, 160);

  // Only the low byte of the requested page counts.
  EXPECT_EQ(OpenScreenPage(0x0102).pageSegment, 0xBA00);

  host::SetActivePage(3);
  ScreenPage active = OpenScreenPage(ActivePageRequest);
  EXPECT_EQ(active.page, 3);
  EXPECT_EQ(active.pageSegment, 0xBB00);

  // A 40-column mode: row length and page size are read afresh.
  WriteFarByte(0x0040, 0x004A, 40);
  WriteFarWord(0x0040, 0x004C, 2048);
  ScreenPage narrow = OpenScreenPage(1);
  EXPECT_EQ(narrow.rowBytes, 80);
  EXPECT_EQ(narrow.pageSegment, 0xB880);
}

TEST_F(VideoStateTest, MonoPagesLieAboveB000) {
  StartOn(Adapter::MDA);
  EXPECT_EQ(OpenScreenPage(0).pageSegment, 0xB000);
  EXPECT_EQ(OpenScreenPage(1).pageSegment, 0xB100);
}

}  // namespace
