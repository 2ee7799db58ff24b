// The running program's own path, as DOS 3.0 and later record it behind the
// strings of the program's environment block.

#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "services/path_buffer.h"
#include "services/services.h"

namespace {

constexpr uint32_t SegmentSize = 0x10000;

}  // namespace

void ProgramPath(Text& result) {
  ClearText(result);
  Registers registers = {};
  registers.ax = MakeWord(DosGetVersion, 0);
  Interrupt(DosInterrupt, registers);
  if (LowByte(registers.ax) < 3) return;  // no path in the environment before DOS 3.0

  registers = Registers{};
  registers.ax = MakeWord(DosGetPsp, 0);
  Interrupt(DosInterrupt, registers);
  uint16_t environment = ReadFarWord(registers.bx, PspEnvironmentSegment);

  // The strings end at the first zero byte followed by a second one. The
  // walk stays inside the environment's segment: a block without that end
  // tells no path.
  uint32_t offset = 0;
  for (;;) {
    if (offset + 1 >= SegmentSize) return;
    if (ReadFarByte(environment, static_cast<uint16_t>(offset)) == 0 &&
        ReadFarByte(environment, static_cast<uint16_t>(offset + 1)) == 0)
      break;
    ++offset;
  }
  // Behind the two zero bytes, a count of strings that is not examined.
  offset += 4;

  PathBuffer pathBuffer = {};
  for (; offset < SegmentSize; ++offset) {
    uint8_t character = ReadFarByte(environment, static_cast<uint16_t>(offset));
    if (character == 0) {
      SetText(result, pathBuffer.chars, pathBuffer.length);
      return;
    }
    if (!AppendPathChar(pathBuffer, character)) return;
  }
}
