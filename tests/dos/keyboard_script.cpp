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

const char ScriptName[] = "KEYS.SCR";
const char DumpName[] = "PAGES.DMP";

bool opened;
FileHandle script;
FileHandle dump;
uint8_t row[DumpRowBytes];

// The script and the dump go through the platform's file support, but for
// the dump's creation: the program's own creation makes a replacement, whose
// file exists only once committed.
void OpenFiles() {
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.cx = 0;
  registers.ds = OwnSegment();
  registers.dx = NearOffset(DumpName);
  CallInterrupt21(&registers);
  if (registers.carry || OpenFileForReading(ScriptName, script) != DosOk)
    EndProcess(ScriptEndedCode - 1, nullptr);
  dump = registers.ax;
}

void Write(const uint8_t* bytes, uint16_t count) {
  WriteFile(dump, bytes, count);
}

void DumpPage() {
  uint8_t header[DumpHeaderBytes];
  ReadDumpHeader(header);
  Write(header, sizeof header);
  for (uint16_t r = 0; r < DumpRows; ++r) {
    ReadDumpRow(r, row);
    Write(row, DumpRowBytes);
  }
}

[[noreturn]] void EndScript() {
  const uint8_t* deepest = __bss_end;
  while (deepest < __stack_top && *deepest == StackFill)
    ++deepest;
  uint16_t used = static_cast<uint16_t>(__stack_top - deepest);
  uint8_t record[7] = {'S', 'T', 'A', 'C', 'K', LowByte(used), HighByte(used)};
  Write(record, sizeof record);
  EndProcess(ScriptEndedCode, nullptr);
}

}  // namespace

void KeyboardService(Registers& registers) {
  if (!opened) {
    opened = true;
    OpenFiles();
  }
  DumpPage();
  uint8_t key[2];
  uint16_t bytesRead = 0;
  if (ReadFile(script, key, sizeof key, bytesRead) != DosOk || bytesRead != sizeof key) EndScript();
  registers.ax = MakeWord(key[1], key[0]);
}
