// The video BIOS of the virtual PC: one profile per adapter, the BIOS data
// area a mode 03h or 07h set-up leaves, and INT 10h functions 01h, 02h,
// 03h, 0Fh, 1Ah/00h and 12h/10h as each adapter's BIOS answers them.
#include "pc/host/machine.h"

namespace host {
namespace machine {
namespace {

// Switch settings for the EGA profiles. 09h and 0Bh are an EGA as the
// primary adapter (enhanced colour display, monochrome display); 07h has
// bits 1 and 2 both set: the MDA is primary and the EGA's colour display
// the secondary one. The same card gives the same switches in either mode.
constexpr uint8_t SwitchesColour = 0x09;
constexpr uint8_t SwitchesMono = 0x0B;
constexpr uint8_t SwitchesMdaPrimary = 0x07;

constexpr uint16_t ColourCursor = 0x0607;
constexpr uint16_t MonoCursor = 0x0B0C;

// clang-format off
const AdapterProfile Profiles[] = {
//  adapter                      name                  mono   herc   1Ah    BL    BH     12h    mem   feat  switches            cell  cursor
  {Adapter::MDA,                "MDA",                true,  false, false, 0x00, 0x00, false, 0x00, 0x00, 0x00,               14, MonoCursor},
  {Adapter::Hercules,           "Hercules",           true,  true,  false, 0x00, 0x00, false, 0x00, 0x00, 0x00,               14, MonoCursor},
  {Adapter::CGA,                "CGA",                false, false, false, 0x00, 0x00, false, 0x00, 0x00, 0x00,                8, ColourCursor},
  {Adapter::EGAColour,          "EGAColour",          false, false, false, 0x00, 0x00, true,  0x03, 0x00, SwitchesColour,     14, ColourCursor},
  {Adapter::EGAColourSwitches6, "EGAColourSwitches6", false, false, false, 0x00, 0x00, true,  0x03, 0x00, SwitchesMdaPrimary, 14, ColourCursor},
  {Adapter::EGAMono,            "EGAMono",            true,  false, false, 0x00, 0x00, true,  0x03, 0x00, SwitchesMono,       14, MonoCursor},
  {Adapter::EGAMonoSwitches6,   "EGAMonoSwitches6",   true,  false, false, 0x00, 0x00, true,  0x03, 0x00, SwitchesMdaPrimary, 14, MonoCursor},
  {Adapter::MCGAMono,           "MCGAMono",           false, false, true,  0x0B, 0x00, false, 0x00, 0x00, 0x00,               16, ColourCursor},
  {Adapter::MCGAColour,         "MCGAColour",         false, false, true,  0x0C, 0x00, false, 0x00, 0x00, 0x00,               16, ColourCursor},
  {Adapter::VGAColour,          "VGAColour",          false, false, true,  0x08, 0x00, true,  0x03, 0x00, SwitchesColour,     16, ColourCursor},
  {Adapter::VGAMono,            "VGAMono",            true,  false, true,  0x07, 0x00, true,  0x03, 0x00, SwitchesMono,       16, MonoCursor},
  {Adapter::VGAMonoDisplay,     "VGAMonoDisplay",     false, false, true,  0x07, 0x00, true,  0x03, 0x00, SwitchesMono,       16, ColourCursor},
  // A colour display in mode 07h still reports display code 08h; only the
  // controller at 3B4h says mono (measured on DOSBox's VGA).
  {Adapter::VGAColourMode7,     "VGAColourMode7",     true,  false, true,  0x08, 0x00, true,  0x03, 0x00, SwitchesColour,     16, MonoCursor},
};
// clang-format on

const AdapterProfile* currentProfile = &Profiles[0];

bool IsEgaOrLater(const AdapterProfile& profile) {
  return profile.egaInformation || profile.displayCombination;
}

uint8_t Bda(uint16_t offset) {
  return PeekByte(BiosDataSegment, offset);
}

void GetVideoState(Registers& registers) {
  SetLowByte(registers.ax, Bda(BdaVideoMode));
  SetHighByte(registers.ax, Bda(BdaColumns));
  SetHighByte(registers.bx, Bda(BdaActivePage));
}

void SetCursorShape(Registers& registers) {
  PokeWord(BiosDataSegment, BdaCursorShape, registers.cx);
}

void SetCursorPosition(Registers& registers) {
  uint8_t page = HighByte(registers.bx) & 7;
  PokeWord(BiosDataSegment, static_cast<uint16_t>(BdaCursorPositions + 2 * page), registers.dx);
}

void GetCursorPosition(Registers& registers) {
  uint8_t page = HighByte(registers.bx) & 7;
  registers.dx = PeekWord(BiosDataSegment, static_cast<uint16_t>(BdaCursorPositions + 2 * page));
  registers.cx = PeekWord(BiosDataSegment, BdaCursorShape);
}

void DisplayCombination(Registers& registers) {
  if (LowByte(registers.ax) != 0x00)
    Unsupported(VideoInterrupt, registers, "only AX=1A00h is offered");
  // A BIOS without the function returns with every register as passed.
  if (!currentProfile->displayCombination) return;
  SetLowByte(registers.ax, VideoDisplayCombination);  // the function is known
  registers.bx = MakeWord(currentProfile->alternateDisplay, currentProfile->activeDisplay);
}

void AlternateSelect(Registers& registers) {
  if (LowByte(registers.bx) != VideoEgaInformation)
    Unsupported(VideoInterrupt, registers, "only AH=12h BL=10h is offered");
  if (!currentProfile->egaInformation) return;
  registers.bx = MakeWord(currentProfile->monoMode ? 1 : 0, currentProfile->egaMemory);
  registers.cx = MakeWord(currentProfile->egaFeatures, currentProfile->egaSwitches);
}

}  // namespace

const AdapterProfile& ProfileOf(Adapter adapter) {
  for (const AdapterProfile& profile : Profiles) {
    if (profile.adapter == adapter) return profile;
  }
  return Profiles[0];
}

const AdapterProfile& CurrentProfile() {
  return *currentProfile;
}

void ResetVideo(const AdapterProfile& profile) {
  currentProfile = &profile;
  const uint16_t bda = BiosDataSegment;
  PokeWord(bda, BdaEquipment, profile.monoMode ? 0x0031 : 0x0021);
  PokeByte(bda, BdaVideoMode, profile.monoMode ? 0x07 : 0x03);
  PokeWord(bda, BdaColumns, 80);
  PokeWord(bda, BdaPageSize, 4096);
  PokeWord(bda, BdaPageStart, 0);
  PokeWord(bda, BdaCursorShape, profile.cursorShape);
  PokeByte(bda, BdaActivePage, 0);
  PokeWord(bda, BdaCrtPort, profile.monoMode ? MonoCrtPort : ColourCrtPort);
  PokeByte(bda, BdaModeControl, 0x29);
  PokeByte(bda, BdaPalette, 0x30);
  PokeWord(bda, BdaCharacterHeight, profile.characterHeight);
  if (IsEgaOrLater(profile)) {
    PokeByte(bda, BdaRows, 24);
    PokeByte(bda, BdaEgaInfo, profile.monoMode ? 0x62 : 0x60);
    PokeByte(bda, BdaEgaSwitches, profile.egaSwitches);
  }
  if (profile.displayCombination) PokeByte(bda, BdaVgaInfo, profile.monoMode ? 0x15 : 0x11);

  // Blank display memory: every cell a blank in light grey on black.
  uint16_t segment = profile.monoMode ? MonoDisplaySegment : ColourDisplaySegment;
  uint32_t bytes = profile.monoMode ? 0x10000 : 0x8000;
  FillCells(segment, 0, ' ', 0x07, bytes / 2);
}

void VideoService(Registers& registers) {
  switch (HighByte(registers.ax)) {
    case VideoSetCursorShape:
      SetCursorShape(registers);
      return;
    case VideoSetCursorPosition:
      SetCursorPosition(registers);
      return;
    case VideoReadCursor:
      GetCursorPosition(registers);
      return;
    case VideoGetMode:
      GetVideoState(registers);
      return;
    case VideoAlternateSelect:
      AlternateSelect(registers);
      return;
    case VideoDisplayCombination:
      DisplayCombination(registers);
      return;
    default:
      Unsupported(VideoInterrupt, registers, "video function not offered");
  }
}

}  // namespace machine

const char* AdapterName(Adapter adapter) {
  return machine::ProfileOf(adapter).name;
}

std::vector<Adapter> AllAdapters() {
  std::vector<Adapter> adapters;
  for (const machine::AdapterProfile& profile : machine::Profiles) {
    adapters.push_back(profile.adapter);
  }
  return adapters;
}

bool IsMonochromeAdapter(Adapter adapter) {
  return machine::ProfileOf(adapter).monoMode;
}

}  // namespace host
