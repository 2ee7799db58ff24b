// FAULTS.EXE: helps the DOSBox fault test look at what DOS left behind.
//
//   FAULTS S          writes SCREEN.TXT: the characters of the active text
//                     page as it stands, 25 lines of 80, each ended by CR LF
//   FAULTS D letters  writes CURDIR.TXT: for each drive letter, the line
//                     "X=[directory]" with what CurrentDirectory gives for it,
//                     then "int24=same" or "int24=changed" for the INT 24h
//                     vector after the calls against before them
//
// Both files go to the current directory, made with the plain create (INT
// 21h 3Ch), not through the save under test, so that they are written
// whatever that save would do there (every one of its names taken, say).
// Ends with exit code 0 when the file was written, 1 when it was not or the
// arguments were not understood.
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "services/services.h"
#include "text.h"

namespace {

constexpr uint16_t Rows = 25;
constexpr uint16_t Columns = 80;
constexpr uint16_t VectorTableSegment = 0;

struct Output {
  uint8_t text[Rows * (Columns + 2)];
  uint16_t length;
};

Output output;
uint8_t tail[128];
uint8_t tailLength;

void Append(uint8_t character) {
  if (output.length < sizeof output.text) output.text[output.length++] = character;
}

void Append(const char* text) {
  while (*text != 0)
    Append(static_cast<uint8_t>(*text++));
}

void ReadTail() {
  uint16_t segment = PrefixSegment();
  tailLength = ReadFarByte(segment, PspCommandTail);
  if (tailLength > sizeof tail) tailLength = sizeof tail;
  for (uint8_t i = 0; i < tailLength; ++i)
    tail[i] = ReadFarByte(segment, static_cast<uint16_t>(PspCommandTail + 1 + i));
}

// The index of the first character of the second word of the tail.
uint8_t SecondWord() {
  uint8_t i = 0;
  while (i < tailLength && tail[i] == ' ')
    ++i;
  while (i < tailLength && tail[i] != ' ')
    ++i;
  while (i < tailLength && tail[i] == ' ')
    ++i;
  return i;
}

void DumpScreen() {
  uint8_t page = ReadFarByte(BiosDataSegment, BdaActivePage);
  uint16_t segment = LowByte(ReadFarWord(BiosDataSegment, BdaCrtPort)) == LowByte(MonoCrtPort)
                         ? MonoDisplaySegment
                         : ColourDisplaySegment;
  uint16_t offset = static_cast<uint16_t>(page * ReadFarWord(BiosDataSegment, BdaPageSize));
  for (uint16_t r = 0; r < Rows; ++r) {
    for (uint16_t c = 0; c < Columns; ++c)
      Append(ReadFarByte(segment, static_cast<uint16_t>(offset + 2 * (r * Columns + c))));
    Append("\r\n");
  }
}

uint32_t Interrupt24Vector() {
  uint16_t at = CriticalErrorInterrupt * 4;
  return ReadFarWord(VectorTableSegment, at) |
         static_cast<uint32_t>(ReadFarWord(VectorTableSegment, static_cast<uint16_t>(at + 2)))
             << 16;
}

void DirectoriesOf(uint8_t from) {
  uint32_t before = Interrupt24Vector();
  for (uint8_t i = from; i < tailLength && tail[i] != ' '; ++i) {
    Text drive = {};
    AppendChar(drive, tail[i]);
    Text directory = {};
    CurrentDirectory(drive, directory);
    Append(tail[i]);
    Append("=[");
    for (uint16_t k = 0; k < directory.length; ++k)
      Append(directory.chars[k]);
    Append("]\r\n");
  }
  Append(Interrupt24Vector() == before ? "int24=same\r\n" : "int24=changed\r\n");
}

bool WriteOutput(const char* name) {
  Registers registers = {};
  registers.ax = MakeWord(DosCreateFile, 0);
  registers.cx = 0;  // an ordinary file
  registers.ds = OwnSegment();
  registers.dx = NearOffset(name);
  CallInterrupt21(&registers);
  if (registers.carry) return false;
  FileHandle handle = registers.ax;
  bool written = WriteFile(handle, output.text, output.length) == DosOk;
  return CloseFile(handle) == DosOk && written;
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  ReadTail();
  uint8_t first = 0;
  while (first < tailLength && tail[first] == ' ')
    ++first;
  uint8_t command = first < tailLength ? tail[first] : 0;
  bool written = false;
  if (command == 'S') {
    DumpScreen();
    written = WriteOutput("SCREEN.TXT");
  } else if (command == 'D') {
    DirectoriesOf(SecondWord());
    written = WriteOutput("CURDIR.TXT");
  }
  EndProcess(written ? 0 : 1, nullptr);
}
