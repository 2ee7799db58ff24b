// The adapter detection, the opening step of every drawing call, and the
// reset of the toolkit's records.
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "toolkit/field_editor.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

VideoState videoState = {};

namespace {

// A Hercules card toggles its vertical-sync bit about 50 times a second; an
// MDA leaves the bit alone. The bound keeps an MDA from stalling detection.
constexpr uint16_t HerculesProbeReads = 32768;

bool MonoCrtController() {
  return ReadFarByte(BiosDataSegment, BdaCrtPort) == LowByte(MonoCrtPort);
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
  registers.ax = MakeWord(VideoDisplayCombination, 0);
  Interrupt(VideoInterrupt, registers);
  return registers;
}

// The steps after the Hercules probe; 0 when none of them names the adapter.
int16_t IdentifyAdapter(bool monoController) {
  Registers combination = AskDisplayCombination();
  if (LowByte(combination.ax) == VideoDisplayCombination) {
    uint8_t display = LowByte(combination.bx);
    if (display == DisplayVgaMono) return monoController ? VGAMono : VGAMonoDisplay;
    if (display == DisplayVgaColour) return monoController ? VGAMono : VGAColour;
  }

  // INT 10h AH=12h BL=10h: an EGA BIOS answers with BH the mode in effect
  // (0 colour, 1 monochrome) and CL the switch settings; without one BL
  // comes back as 10h.
  Registers ega = {};
  ega.ax = MakeWord(VideoAlternateSelect, 0);
  ega.bx = VideoEgaInformation;
  Interrupt(VideoInterrupt, ega);
  if (LowByte(ega.bx) != VideoEgaInformation) {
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
  return LowByte(combination.bx) == DisplayMcgaMono ? MCGAMono : MCGAColour;
}

}  // namespace

int16_t DetectVideo() {
  if (videoState.adapterCode != NotDetected) return videoState.adapterCode;

  videoState.displaySegment = ColourDisplaySegment;
  bool monoController = MonoCrtController();
  int16_t code = NotDetected;
  if (monoController) {
    videoState.displaySegment = MonoDisplaySegment;
    if (VerticalSyncToggles()) code = Hercules;
  }
  if (code == NotDetected) code = IdentifyAdapter(monoController);

  videoState.adapterCode = code;
  return code;
}

ScreenPage OpenScreenPage(int16_t requestedPage) {
  if (videoState.displaySegment == 0) DetectVideo();

  uint16_t pageSize = ReadFarWord(BiosDataSegment, BdaPageSize);
  Registers registers = {};
  registers.ax = MakeWord(VideoGetMode, 0);
  Interrupt(VideoInterrupt, registers);

  ScreenPage screen;
  screen.rowBytes = static_cast<uint8_t>(2 * HighByte(registers.ax));
  screen.page = requestedPage == ActivePageRequest ? HighByte(registers.bx)
                                                   : LowByte(static_cast<uint16_t>(requestedPage));
  screen.pageSegment =
      static_cast<uint16_t>(videoState.displaySegment + screen.page * (pageSize / 16));
  return screen;
}

void ResetToolkit() {
  videoState = VideoState{};
  fieldEditorState = FieldEditorState{};
  ForgetScreenCells();
}
