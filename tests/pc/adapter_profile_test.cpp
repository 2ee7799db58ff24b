// What each adapter profile's BIOS and status ports answer: the BIOS data
// area, INT 10h AX=1A00h and AH=12h BL=10h, and the ports 3BAh and 3DAh,
// checked against the rules of the kind of BIOS each profile stands for and
// against the real BIOSes measured in DOSBox (tools/dosbox_probe).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "virtual_machine.h"

namespace host {
// Names the profile in failure messages, instead of its bytes.
inline void PrintTo(Adapter adapter, std::ostream* out) {
  *out << AdapterName(adapter);
}
}  // namespace host

namespace {

using host::Adapter;

enum class Kind { MDA, Hercules, CGA, EGA, MCGA, VGA };

// What a profile stands for: the kind of card and whether its BIOS set up
// mode 07h (the monochrome text mode) rather than 03h.
struct Standing {
  Kind kind;
  bool mode7;
};

const std::map<Adapter, Standing> Standings = {
    {Adapter::MDA, {Kind::MDA, true}},
    {Adapter::Hercules, {Kind::Hercules, true}},
    {Adapter::CGA, {Kind::CGA, false}},
    {Adapter::EGAColour, {Kind::EGA, false}},
    {Adapter::EGAColourSwitches6, {Kind::EGA, false}},
    {Adapter::EGAMono, {Kind::EGA, true}},
    {Adapter::EGAMonoSwitches6, {Kind::EGA, true}},
    {Adapter::MCGAMono, {Kind::MCGA, false}},
    {Adapter::MCGAColour, {Kind::MCGA, false}},
    {Adapter::VGAColour, {Kind::VGA, false}},
    {Adapter::VGAMono, {Kind::VGA, true}},
    {Adapter::VGAMonoDisplay, {Kind::VGA, false}},
    {Adapter::VGAColourMode7, {Kind::VGA, true}},
};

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

class AdapterProfileTest : public VirtualMachineTest,
                           public ::testing::WithParamInterface<Adapter> {
 protected:
  void SetUp() override {
    auto found = Standings.find(GetParam());
    ASSERT_NE(found, Standings.end()) << "a profile this test does not know";
    standing_ = found->second;
    StartMachine(GetParam());
  }
  Standing standing_{};
};

TEST_P(AdapterProfileTest, BiosDataAreaAndDisplayMemory) {
  const uint8_t mode = standing_.mode7 ? 0x07 : 0x03;
  const uint16_t segment = standing_.mode7 ? 0xB000 : 0xB800;
  EXPECT_EQ(ReadFarByte(0x40, 0x49), mode);
  EXPECT_EQ(ReadFarWord(0x40, 0x4A), 80);
  EXPECT_EQ(ReadFarWord(0x40, 0x4C), 4096);  // 80x25 on every adapter, Hercules too
  EXPECT_EQ(ReadFarByte(0x40, 0x62), 0);
  EXPECT_EQ(ReadFarWord(0x40, 0x63), standing_.mode7 ? 0x3B4 : 0x3D4);
  // The BIOS's underline cursor: lines 11-12 of 14 in mode 07h, 6-7 of 8.
  EXPECT_EQ(ReadFarWord(0x40, 0x60), standing_.mode7 ? 0x0B0C : 0x0607);
  EXPECT_EQ(host::DisplaySegment(), segment);
  // Display memory starts blank in light grey.
  EXPECT_EQ(ReadFarWord(segment, 0), 0x0720);
  EXPECT_EQ(ReadFarWord(segment, 4096 * 2 - 2), 0x0720);

  Registers state = Marked(0x0F00, 0xFFFF);
  Interrupt(0x10, state);
  EXPECT_EQ(state.ax, MakeWord(80, mode));
  EXPECT_EQ(HighByte(state.bx), 0);
}

// Only MCGA and VGA BIOSes know the display combination; the others return
// with every register as it was passed.
TEST_P(AdapterProfileTest, DisplayCombination) {
  Registers passed = Marked(0x1A00, 0x3344);
  Registers registers = passed;
  Interrupt(0x10, registers);
  if (standing_.kind != Kind::MCGA && standing_.kind != Kind::VGA) {
    EXPECT_TRUE(SameRegisters(registers, passed)) << "AX=" << std::hex << registers.ax;
    return;
  }
  EXPECT_EQ(LowByte(registers.ax), 0x1A);
  const uint8_t display = LowByte(registers.bx);
  if (standing_.kind == Kind::MCGA) {
    EXPECT_TRUE(display == 0x0B || display == 0x0C) << int(display);
  } else {
    EXPECT_TRUE(display == 0x07 || display == 0x08) << int(display);
  }
  EXPECT_EQ(HighByte(registers.bx), 0x00);
  EXPECT_EQ(registers.cx, passed.cx);
  EXPECT_EQ(registers.dx, passed.dx);
}

// Only EGA and VGA BIOSes know AH=12h BL=10h: BH says whether the mode is
// the monochrome one, BL gives 256 KiB.
TEST_P(AdapterProfileTest, EgaInformation) {
  Registers passed = Marked(0x1200, 0xFF10);
  Registers registers = passed;
  Interrupt(0x10, registers);
  if (standing_.kind != Kind::EGA && standing_.kind != Kind::VGA) {
    EXPECT_TRUE(SameRegisters(registers, passed));
    return;
  }
  EXPECT_EQ(HighByte(registers.bx), standing_.mode7 ? 1 : 0);
  EXPECT_EQ(LowByte(registers.bx), 3);
  EXPECT_EQ(HighByte(registers.cx), 0);
  EXPECT_LE(LowByte(registers.cx), 0x0B);  // the switch settings
  EXPECT_EQ(registers.dx, passed.dx);
}

TEST_P(AdapterProfileTest, StatusPorts) {
  uint16_t own = standing_.mode7 ? 0x3BA : 0x3DA;
  uint16_t other = standing_.mode7 ? 0x3DA : 0x3BA;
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
  // Only a Hercules card's vertical sync bit moves.
  EXPECT_EQ(bit7Changes, standing_.kind == Kind::Hercules ? 8 : 0);
  // The controller not in use is not there: its port reads as an open bus.
  EXPECT_EQ(ReadPort(other), 0xFF);
  EXPECT_EQ(ReadPort(other), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(AllAdapters, AdapterProfileTest, ::testing::ValuesIn(host::AllAdapters()),
                         [](const ::testing::TestParamInfo<Adapter>& info) {
                           return std::string(host::AdapterName(info.param));
                         });

// ------------------------------------------------- the measured BIOSes

// The first table of the DOSBox probe's results: for each measurement its
// value (hex) in each machine's column.
std::map<std::string, std::map<std::string, uint32_t>> MeasuredBioses() {
  std::ifstream file(KDX_SOURCE_DIR "/tools/dosbox_probe/results.txt");
  std::map<std::string, std::map<std::string, uint32_t>> table;
  std::vector<std::string> machines;
  std::string line;
  bool inTable = false;
  while (std::getline(file, line)) {
    if (line.rfind("== ", 0) == 0) {
      if (inTable) break;
      inTable = line.find("BIOS data area") != std::string::npos;
      continue;
    }
    if (!inTable || line.empty()) continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    std::vector<std::string> values;
    for (std::string value; words >> value;)
      values.push_back(value);
    if (name == "name") {
      machines = values;
      continue;
    }
    for (size_t i = 0; i < values.size() && i < machines.size(); ++i) {
      if (values[i] != "none") table[name][machines[i]] = std::stoul(values[i], nullptr, 16);
    }
  }
  return table;
}

class MeasuredBiosTest : public VirtualMachineTest {};

TEST_F(MeasuredBiosTest, ProfilesAnswerAsTheBiosesMeasuredInDosBox) {
  const auto measured = MeasuredBioses();
  ASSERT_FALSE(measured.empty()) << "no measurements read";
  // The profiles a DOSBox machine type stands for; vga_07 is its VGA with a
  // colour display switched to mode 07h.
  const std::pair<Adapter, const char*> pairs[] = {
      {Adapter::Hercules, "hercules"},     {Adapter::CGA, "cga"},
      {Adapter::EGAColour, "ega"},         {Adapter::VGAColour, "vgaonly"},
      {Adapter::VGAColourMode7, "vga_07"},
  };
  auto value = [&](const char* name, const char* machine) -> uint32_t {
    auto row = measured.find(name);
    if (row == measured.end() || row->second.count(machine) == 0) {
      ADD_FAILURE() << name << " of " << machine << " not measured";
      return 0;
    }
    return row->second.at(machine);
  };
  for (const auto& [adapter, machine] : pairs) {
    SCOPED_TRACE(machine);
    StartMachine(adapter);
    EXPECT_EQ(ReadFarByte(0x40, 0x49), value("bda.mode", machine));
    EXPECT_EQ(ReadFarWord(0x40, 0x4A), value("bda.cols", machine));
    EXPECT_EQ(ReadFarWord(0x40, 0x4C), value("bda.pagesize", machine));
    EXPECT_EQ(ReadFarWord(0x40, 0x63), value("bda.crtc", machine));

    // The probe passes 1234h in every register but the function's.
    Registers combination{0x1A00, 0x1234, 0x1234, 0x1234, 0, 0, 0, 0, false};
    Interrupt(0x10, combination);
    // AL only: DOSBox's VGA BIOS clears AH as well, which a real one need not.
    EXPECT_EQ(LowByte(combination.ax), value("int10.1a00.ax", machine) & 0xFF);
    EXPECT_EQ(combination.bx, value("int10.1a00.bx", machine));
    EXPECT_EQ(combination.cx, value("int10.1a00.cx", machine));
    EXPECT_EQ(combination.dx, value("int10.1a00.dx", machine));

    Registers ega{0x1200, 0x3410, 0x1234, 0x1234, 0, 0, 0, 0, false};
    Interrupt(0x10, ega);
    EXPECT_EQ(ega.ax, value("int10.1210.ax", machine));
    EXPECT_EQ(ega.bx, value("int10.1210.bx", machine));
    EXPECT_EQ(ega.cx, value("int10.1210.cx", machine));
    EXPECT_EQ(ega.dx, value("int10.1210.dx", machine));

    Registers mode{0x0F00, 0x1234, 0x1234, 0x1234, 0, 0, 0, 0, false};
    Interrupt(0x10, mode);
    EXPECT_EQ(mode.ax, value("int10.0f.ax", machine));
  }
}

}  // namespace
