// INT 16h of the test build: keys come from the script KEYS.SCR in the
// current directory (a character byte and a scan byte per key), and at every
// key wait the text page is appended to PAGES.DMP (page_dump.h). When the
// script has no key left the program ends with exit code 254, after a last
// record "STACK" and the deepest use of the program's stack in bytes.
// Everything but the keyboard is the real machine.
#include <stdint.h>

#include "page_dump.h"
#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"

extern "C" uint8_t __bss_end[];
extern "C" uint8_t __stack_top[];

namespace {

constexpr uint8_t StackFill = 0x5A;  // start.S fills the unused stack with it
constexpr uint8_t ScriptEndedCode = 254;
constexpr uint8_t FileMissingCode = 253;
constexpr uint8_t OpenForWriting = 1;
constexpr uint8_t FromStart = 0;
constexpr uint8_t FromEnd = 2;

const char ScriptName[] = "KEYS.SCR";
const char DumpName[] = "PAGES.DMP";

// Every key wait opens the two files and closes them again, so that none is
// open while the program runs: however the run ends (by the program, or by
// DOS for a Ctrl+Break or a critical error's Abort), it leaves no file of
// the test build open, as the program itself leaves none. DOSBox-X fails a
// program's end that leaves files open.
bool dumpCreated;
uint32_t scriptTaken;  // bytes of the script read at earlier key waits
uint8_t row[DumpRowBytes];

uint16_t Call(uint8_t function, uint8_t value, uint16_t bx, uint16_t cx, uint16_t dx,
              bool& failed) {
  Registers registers = {};
  registers.ax = MakeWord(function, value);
  registers.bx = bx;
  registers.cx = cx;
  registers.dx = dx;
  registers.ds = OwnSegment();
  CallInterrupt21(&registers);
  failed = registers.carry;
  return registers.ax;
}

void MoveTo(FileHandle handle, uint8_t origin, uint32_t offset) {
  bool failed;
  Call(DosMoveFilePointer, origin, handle, static_cast<uint16_t>(offset >> 16),
       static_cast<uint16_t>(offset), failed);
}

void Close(FileHandle handle) {
  bool failed;
  Call(DosCloseFile, 0, handle, 0, 0, failed);
}

// The dump, open at its end; created empty at the first key wait. The
// dump is made by a plain create: the program's own creation makes a
// replacement, whose file exists only once committed.
FileHandle OpenDump() {
  bool failed;
  FileHandle dump = dumpCreated
                        ? Call(DosOpenFile, OpenForWriting, 0, 0, NearOffset(DumpName), failed)
                        : Call(DosCreateFile, 0, 0, 0, NearOffset(DumpName), failed);
  if (failed) EndProcess(FileMissingCode, nullptr);
  if (dumpCreated) MoveTo(dump, FromEnd, 0);
  dumpCreated = true;
  return dump;
}

void DumpPage() {
  FileHandle dump = OpenDump();
  uint8_t header[DumpHeaderBytes];
  ReadDumpHeader(header);
  WriteFile(dump, header, sizeof header);
  for (uint16_t r = 0; r < DumpRows; ++r) {
    ReadDumpRow(r, row);
    WriteFile(dump, row, DumpRowBytes);
  }
  Close(dump);
}

[[noreturn]] void EndScript() {
  const uint8_t* deepest = __bss_end;
  while (deepest < __stack_top && *deepest == StackFill)
    ++deepest;
  uint16_t used = static_cast<uint16_t>(__stack_top - deepest);
  uint8_t record[7] = {'S', 'T', 'A', 'C', 'K', LowByte(used), HighByte(used)};
  FileHandle dump = OpenDump();
  WriteFile(dump, record, sizeof record);
  Close(dump);
  EndProcess(ScriptEndedCode, nullptr);
}

// The next key of the script, or false when it has none left.
bool NextKey(uint8_t key[2]) {
  FileHandle script;
  if (OpenFileForReading(ScriptName, script) != DosOk) EndProcess(FileMissingCode, nullptr);
  MoveTo(script, FromStart, scriptTaken);
  uint16_t bytesRead = 0;
  bool read = ReadFile(script, key, 2, bytesRead) == DosOk && bytesRead == 2;
  CloseFile(script);
  scriptTaken += 2;
  return read;
}

}  // namespace

void KeyboardService(Registers& registers) {
  DumpPage();
  uint8_t key[2];
  if (!NextKey(key)) EndScript();
  registers.ax = MakeWord(key[1], key[0]);
}
