// The current drive, and a drive's current directory read under the
// critical-error guard, so that a drive that is not ready gives the empty
// string instead of an Abort, Retry, Fail prompt.

#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "services/error_guard.h"
#include "services/path_buffer.h"
#include "services/services.h"

namespace {

constexpr uint8_t Backslash = '\\';

// The DOS drive number of function 47h: 0 for the current drive, else 1 for
// A, in either case of the letter.
uint8_t DosDriveNumber(const Text& drive) {
  if (drive.length == 0) return 0;
  uint8_t letter = drive.chars[0];
  if (letter >= 97) letter -= 32;
  return static_cast<uint8_t>(letter - 64);
}

}  // namespace

int16_t CurrentDrive() {
  Registers registers = {};
  registers.ax = MakeWord(DosCurrentDrive, 0);
  Interrupt(DosInterrupt, registers);
  return static_cast<int16_t>(65 + LowByte(registers.ax));
}

void CurrentDirectory(const Text& drive, Text& result) {
  InstallErrorGuard();
  // The work area is the start of the transfer area: the "\" and, behind
  // it, the 64 bytes into which DOS writes the directory.
  FarAddress workArea = TransferArea();
  WriteFarByte(workArea.segment, workArea.offset, Backslash);

  Registers registers = {};
  registers.ax = MakeWord(DosCurrentDirectory, 0);
  SetLowByte(registers.dx, DosDriveNumber(drive));
  registers.ds = workArea.segment;
  registers.si = static_cast<uint16_t>(workArea.offset + 1);
  // An abandoned call, like a failed one, leaves the directory unknown:
  // the result is the empty string.
  bool abandoned = GuardedDosCall(registers);
  bool known = !abandoned && !registers.carry;

  PathBuffer directory = {};
  AppendPathChar(directory, Backslash);
  uint16_t at = static_cast<uint16_t>(workArea.offset + 1);
  while (known) {
    uint8_t character = ReadFarByte(workArea.segment, at++);
    if (character == 0) break;
    // A directory whose zero lies past the work area is not one DOS gives.
    known = AppendPathChar(directory, character);
  }
  if (known) {
    SetText(result, directory.chars, directory.length);
  } else {
    ClearText(result);
  }
  RemoveErrorGuard();
}
