// FREEMEM.EXE: writes FREEMEM.TXT in the current directory, the line
// "paragraphs=N" with the size of the memory block DOS gave the program
// when it loaded it (from its PSP to the end of its block, in paragraphs of
// 16 bytes): the most a program started there can have. Ends with exit code
// 0 when the file was written, 1 when it was not.
#include <stdint.h>

#include "dos_report.h"
#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"

namespace {

const char OutputName[] = "FREEMEM.TXT";

Output output;

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  uint16_t psp = PrefixSegment();
  uint16_t end = ReadFarWord(psp, PspMemoryTop);
  Line(output, "paragraphs", static_cast<uint16_t>(end - psp), false);
  EndProcess(WriteReport(output, OutputName) ? 0 : 1, nullptr);
}
