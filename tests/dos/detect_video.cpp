// DETECT.EXE: runs the toolkit's adapter detection on the machine it is
// started on and writes what it found to DETECT.TXT in the current
// directory, one name=value line each, for the DOSBox test to compare.
//
//   DETECT [mode [page]]
//
// mode (two hex digits) is set with INT 10h AH=00h and page (one hex digit)
// made active with INT 10h AH=05h before the detection runs. Ends with exit
// code 0 when the file was written, 1 when it was not.
#include <stdint.h>

#include "dos_report.h"
#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint8_t VideoSelectPage = 0x05;
const char OutputName[] = "DETECT.TXT";

Output output;

int HexDigit(uint8_t character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

// The hex numbers of the command tail, at most `capacity` of them.
int ReadArguments(int* values, int capacity) {
  uint16_t segment = PrefixSegment();
  uint8_t length = ReadFarByte(segment, PspCommandTail);
  int count = 0;
  bool inNumber = false;
  for (uint8_t i = 0; i < length; ++i) {
    int digit = HexDigit(ReadFarByte(segment, static_cast<uint16_t>(PspCommandTail + 1 + i)));
    if (digit < 0) {
      inNumber = false;
      continue;
    }
    if (!inNumber) {
      if (count == capacity) break;
      values[count++] = 0;
      inNumber = true;
    }
    values[count - 1] = values[count - 1] * 16 + digit;
  }
  return count;
}

void VideoCall(uint8_t function, uint8_t value) {
  Registers registers = {};
  registers.ax = MakeWord(function, value);
  Interrupt(VideoInterrupt, registers);
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  int arguments[2];
  int count = ReadArguments(arguments, 2);
  if (count >= 1) VideoCall(VideoSetMode, static_cast<uint8_t>(arguments[0]));
  if (count >= 2) VideoCall(VideoSelectPage, static_cast<uint8_t>(arguments[1]));

  // As a drawing call does it: the opening step runs the detection, and a
  // later DetectVideo only hands back what it stored.
  ScreenPage screen = OpenScreenPage(ActivePageRequest);
  int16_t again = DetectVideo();

  Line(output, "adapterCode", static_cast<uint16_t>(videoState.adapterCode), false);
  Line(output, "displaySegment", videoState.displaySegment, true);
  Line(output, "retracePort", videoState.retracePort, true);
  Line(output, "page", screen.page, false);
  Line(output, "pageSegment", screen.pageSegment, true);
  Line(output, "rowBytes", screen.rowBytes, false);
  Line(output, "detectAgain", static_cast<uint16_t>(again), false);
  EndProcess(WriteReport(output, OutputName) ? 0 : 1, nullptr);
}
