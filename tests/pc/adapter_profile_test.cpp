// What each adapter profile's BIOS and status ports answer: the BIOS data
// area, INT 10h AX=1A00h and AH=12h BL=10h, and the ports 3BAh and 3DAh.
#include <gtest/gtest.h>

#include "virtual_machine.h"

namespace {

struct ProfileCase {
  host::Adapter adapter;
  uint8_t mode;
  uint16_t crtPort;
  uint16_t displaySegment;
  bool knowsCombination;  // AX=1A00h answered
  uint8_t activeDisplay;
  bool knowsEgaInfo;  // AH=12h BL=10h answered
  uint8_t egaMonoMode;
  uint8_t egaSwitches;
  bool herculesSync;  // bit 7 of 3BAh toggles
};

// clang-format off
const ProfileCase Cases[] = {
  {host::Adapter::MDA,                0x07, 0x3B4, 0xB000, false, 0,    false, 0, 0,    false},
  {host::Adapter::Hercules,           0x07, 0x3B4, 0xB000, false, 0,    false, 0, 0,    true},
  {host::Adapter::CGA,                0x03, 0x3D4, 0xB800, false, 0,    false, 0, 0,    false},
  {host::Adapter::EGAColour,          0x03, 0x3D4, 0xB800, false, 0,    true,  0, 0x09, false},
  {host::Adapter::EGAColourSwitches6, 0x03, 0x3D4, 0xB800, false, 0,    true,  0, 0x07, false},
  {host::Adapter::EGAMono,            0x07, 0x3B4, 0xB000, false, 0,    true,  1, 0x0B, false},
  {host::Adapter::EGAMonoSwitches6,   0x07, 0x3B4, 0xB000, false, 0,    true,  1, 0x07, false},
  {host::Adapter::MCGAMono,           0x03, 0x3D4, 0xB800, true,  0x0B, false, 0, 0,    false},
  {host::Adapter::MCGAColour,         0x03, 0x3D4, 0xB800, true,  0x0C, false, 0, 0,    false},
  {host::Adapter::VGAColour,          0x03, 0x3D4, 0xB800, true,  0x08, true,  0, 0x09, false},
  {host::Adapter::VGAMono,            0x07, 0x3B4, 0xB000, true,  0x07, true,  1, 0x0B, false},
  {host::Adapter::VGAMonoDisplay,     0x03, 0x3D4, 0xB800, true,  0x07, true,  0, 0x0B, false},
  {host::Adapter::VGAColourMode7,     0x07, 0x3B4, 0xB000, true,  0x08, true,  1, 0x09, false},
};
// clang-format on

class AdapterProfileTest : public VirtualMachineTest,
                           public ::testing::WithParamInterface<ProfileCase> {};

// Registers with a recognisable value in every one, so that a register the
// BIOS must leave alone shows whether it did.
Registers Marked(uint16_t ax, uint16_t bx) {
  Registers registers{ax, bx, 0x5A5A, 0x6B6B, 0x7C7C, 0x8D8D, 0x1111, 0x2222, false};
  return registers;
}

bool SameRegisters(const Registers& a, const Registers& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si &&
         a.di == b.di && a.ds == b.ds && a.es == b.es && a.carry == b.carry;
}

TEST_P(AdapterProfileTest, BiosDataArea) {
  const ProfileCase& c = GetParam();
  StartMachine(c.adapter);
  EXPECT_EQ(ReadFarByte(0x40, 0x49), c.mode);
  EXPECT_EQ(ReadFarWord(0x40, 0x4A), 80);
  EXPECT_EQ(ReadFarWord(0x40, 0x4C), 4096);
  EXPECT_EQ(ReadFarByte(0x40, 0x62), 0);
  EXPECT_EQ(ReadFarWord(0x40, 0x63), c.crtPort);
  EXPECT_EQ(ReadFarWord(0x40, 0x60), c.mode == 0x07 ? 0x0B0C : 0x0607);
  EXPECT_EQ(host::DisplaySegment(), c.displaySegment);
  // Display memory starts blank in light grey.
  EXPECT_EQ(ReadFarWord(c.displaySegment, 0), 0x0720);
  EXPECT_EQ(ReadFarWord(c.displaySegment, 4096 * 2 - 2), 0x0720);

  Registers state = Marked(0x0F00, 0xFFFF);
  Interrupt(0x10, state);
  EXPECT_EQ(state.ax, MakeWord(80, c.mode));
  EXPECT_EQ(HighByte(state.bx), 0);
}

TEST_P(AdapterProfileTest, DisplayCombination) {
  const ProfileCase& c = GetParam();
  StartMachine(c.adapter);
  Registers passed = Marked(0x1A00, 0x3344);
  Registers registers = passed;
  Interrupt(0x10, registers);
  if (!c.knowsCombination) {
    EXPECT_TRUE(SameRegisters(registers, passed)) << "AX=" << std::hex << registers.ax;
    return;
  }
  EXPECT_EQ(LowByte(registers.ax), 0x1A);
  EXPECT_EQ(LowByte(registers.bx), c.activeDisplay);
  EXPECT_EQ(HighByte(registers.bx), 0x00);
  EXPECT_EQ(registers.cx, passed.cx);
  EXPECT_EQ(registers.dx, passed.dx);
}

TEST_P(AdapterProfileTest, EgaInformation) {
  const ProfileCase& c = GetParam();
  StartMachine(c.adapter);
  Registers passed = Marked(0x1200, 0xFF10);
  Registers registers = passed;
  Interrupt(0x10, registers);
  if (!c.knowsEgaInfo) {
    EXPECT_TRUE(SameRegisters(registers, passed));
    EXPECT_EQ(LowByte(registers.bx), 0x10);
    return;
  }
  EXPECT_EQ(HighByte(registers.bx), c.egaMonoMode);
  EXPECT_EQ(LowByte(registers.bx), 3);  // 256 KiB
  EXPECT_EQ(HighByte(registers.cx), 0);
  EXPECT_EQ(LowByte(registers.cx), c.egaSwitches);
  EXPECT_EQ(registers.dx, passed.dx);
}

TEST_P(AdapterProfileTest, StatusPorts) {
  const ProfileCase& c = GetParam();
  StartMachine(c.adapter);
  bool mono = c.crtPort == 0x3B4;
  uint16_t own = mono ? 0x3BA : 0x3DA;
  uint16_t other = mono ? 0x3DA : 0x3BA;
  int bit0Changes = 0;
  int bit7Changes = 0;
  uint8_t previous = ReadPort(own);
  for (int i = 0; i < 8; ++i) {
    uint8_t value = ReadPort(own);
    bit0Changes += ((value ^ previous) & 0x01) != 0;
    bit7Changes += ((value ^ previous) & 0x80) != 0;
    previous = value;
  }
  // Retrace waits on either state of bit 0 end at the next read.
  EXPECT_EQ(bit0Changes, 8);
  EXPECT_EQ(bit7Changes, c.herculesSync ? 8 : 0);
  // The controller not in use is not there: its port reads as an open bus.
  EXPECT_EQ(ReadPort(other), 0xFF);
  EXPECT_EQ(ReadPort(other), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(AllAdapters, AdapterProfileTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                           return std::string(host::AdapterName(info.param.adapter));
                         });

TEST(AdapterProfiles, TableCoversEveryAdapter) {
  std::vector<host::Adapter> all = host::AllAdapters();
  ASSERT_EQ(all.size(), std::size(Cases));
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i], Cases[i].adapter);
}

}  // namespace
