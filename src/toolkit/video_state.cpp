// The adapter detection and the opening step of every drawing call.
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

VideoState videoState = {};

namespace {

constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t PageSizeOffset = 0x004C;
constexpr uint16_t CrtPortOffset = 0x0063;

constexpr uint16_t ColourSegment = 0xB800;
constexpr uint16_t MonoSegment = 0xB000;
constexpr uint8_t MonoCrtPortLow = 0xB4;  // 3B4h
constexpr uint16_t MonoStatusPort = 0x3BA;
constexpr uint16_t ColourStatusPort = 0x3DA;
constexpr uint8_t VerticalSyncBit = 0x80;

// A Hercules card toggles its vertical-sync bit about 50 times a second; an
// MDA leaves the bit alone. The bound keeps an MDA from stalling detection.
constexpr uint16_t HerculesProbeReads = 32768;

constexpr uint8_t VgaMonoDisplay = 0x07;
constexpr uint8_t VgaColourDisplay = 0x08;
constexpr uint8_t McgaMonoDisplay = 0x0B;

bool MonoCrtController() {
  return ReadFarByte(BiosDataSegment, CrtPortOffset) == MonoCrtPortLow;
}

bool VerticalSyncToggles() {
  uint8_t noted = ReadPort(MonoStatusPort) & VerticalSyncBit;
  for (uint16_t i = 0; i < HerculesProbeReads; ++i) {
    if ((ReadPort(MonoStatusPort) & VerticalSyncBit) != noted) return true;
  }
  return false;
}

// INT 10h AX=1A00h. A BIOS that does not know the function hands the
// registers back as they were, so AL stays 00h; one that does answers 1Ah.
Registers AskDisplayCombination() {
  Registers registers = {};
  registers.ax = 0x1A00;
  Interrupt(0x10, registers);
  return registers;
}

// The steps after the Hercules probe; 0 when none of them names the adapter.
int16_t IdentifyAdapter(bool monoController) {
  Registers combination = AskDisplayCombination();
  if (LowByte(combination.ax) == 0x1A) {
    uint8_t display = LowByte(combination.bx);
    if (display == VgaMonoDisplay) return monoController ? VGAMono : VGAMonoDisplay;
    if (display == VgaColourDisplay) return monoController ? VGAMono : VGAColour;
  }

  // INT 10h AH=12h BL=10h: an EGA BIOS answers with BH the mode in effect
  // (0 colour, 1 monochrome) and CL the switch settings; without one BL
  // comes back as 10h.
  Registers ega = {};
  ega.ax = 0x1200;
  ega.bx = 0x0010;
  Interrupt(0x10, ega);
  if (LowByte(ega.bx) != 0x10) {
    bool monoMode = HighByte(ega.bx) != 0;
    bool switchesSix = (LowByte(ega.cx) & 6) == 6;
    if (!switchesSix) return monoMode ? EGAMono : EGAColour;
    if (!monoMode) return EGAColourAlt;
  }

  if (monoController) return MDA;

  combination = AskDisplayCombination();
  if (LowByte(combination.ax) == 0) {
    videoState.retracePort = ColourStatusPort;
    return CGA;
  }
  videoState.retracePort = 0;
  return LowByte(combination.bx) == McgaMonoDisplay ? MCGAMono : MCGAColour;
}

}  // namespace

int16_t DetectVideo() {
  if (videoState.adapterCode != NotDetected) return videoState.adapterCode;

  videoState.displaySegment = ColourSegment;
  bool monoController = MonoCrtController();
  int16_t code = NotDetected;
  if (monoController) {
    videoState.displaySegment = MonoSegment;
    if (VerticalSyncToggles()) code = Hercules;
  }
  if (code == NotDetected) code = IdentifyAdapter(monoController);

  videoState.adapterCode = code;
  return code;
}

ScreenPage OpenScreenPage(int16_t requestedPage) {
  if (videoState.displaySegment == 0) DetectVideo();

  uint16_t pageSize = ReadFarWord(BiosDataSegment, PageSizeOffset);
  Registers registers = {};
  registers.ax = 0x0F00;
  Interrupt(0x10, registers);

  ScreenPage screen;
  screen.rowBytes = static_cast<uint8_t>(2 * HighByte(registers.ax));
  screen.page = requestedPage == ActivePageRequest ? HighByte(registers.bx)
                                                   : LowByte(static_cast<uint16_t>(requestedPage));
  screen.pageSegment =
      static_cast<uint16_t>(videoState.displaySegment + screen.page * (pageSize / 16));
  return screen;
}
