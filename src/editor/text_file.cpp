// The existence test of a file by DOS find-first, and line-by-line text
// files over the platform's file support, read and written through the
// record's buffer so that DOS is called once per buffer, not once per byte.

#include "editor/text_file.h"

#include "editor/console.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "text.h"

namespace {

void FailReading(TextFile& file, DosError error) {
  CloseFile(file.handle);
  FailWithDosError(error);
}

// Reads on behind the bytes not yet handed out, which move to the buffer's
// start first, so that a line that ran past the buffer's end lies whole in
// it after the read (one longer than the buffer does not). False when
// nothing more came: the file's physical end, or a full buffer.
bool ReadMore(TextFile& file) {
  if (file.atEnd) return false;
  uint16_t kept = static_cast<uint16_t>(file.filled - file.next);
  if (kept == TextFileBufferSize) return false;
  __builtin_memmove(file.buffer, file.buffer + file.next, kept);
  file.next = 0;
  file.filled = kept;
  uint16_t bytesRead = 0;
  DosError error = ReadFile(file.handle, file.buffer + kept,
                            static_cast<uint16_t>(TextFileBufferSize - kept), bytesRead);
  if (error != DosOk) FailReading(file, error);
  file.filled = static_cast<uint16_t>(kept + bytesRead);
  file.atEnd = bytesRead == 0;
  return bytesRead > 0;
}

// True when a byte is there to hand out; refills the buffer when it is used
// up. A Ctrl+Z ends the file: the scans of a line stop at one and leave it
// to this test, which cuts the buffer before it, and nothing more is read.
bool HaveByte(TextFile& file) {
  if (file.next == file.filled && !ReadMore(file)) return false;
  if (file.buffer[file.next] != EndOfFileMark) return true;
  file.filled = file.next;
  file.atEnd = true;
  return false;
}

void FailWriting(TextFile& file, DosError error) {
  AbandonReplacement(file.handle);
  FailWithDosError(error);
}

void FlushWritten(TextFile& file) {
  if (file.filled == 0) return;
  DosError error = WriteFile(file.handle, file.buffer, file.filled);
  if (error != DosOk) FailWriting(file, error);
  file.filled = 0;
}

void PutByte(TextFile& file, uint8_t byte) {
  if (file.filled == TextFileBufferSize) FlushWritten(file);
  file.buffer[file.filled++] = byte;
}

}  // namespace

bool FileExists(const Text& path) {
  // The transfer area holds the find-first buffer, then the ASCIIZ path.
  constexpr uint16_t PathOffset = 48;
  static_assert(PathOffset + MaxLookupPathLength + 1 <= TransferAreaSize, "the path fits");
  if (path.length > MaxLookupPathLength) return false;

  FarAddress area = TransferArea();
  for (uint16_t i = 0; i < DtaFindSize; ++i)
    WriteFarByte(area.segment, static_cast<uint16_t>(area.offset + i), 0);
  uint16_t pathStart = static_cast<uint16_t>(area.offset + PathOffset);
  for (uint16_t i = 0; i < path.length; ++i)
    WriteFarByte(area.segment, static_cast<uint16_t>(pathStart + i), path.chars[i]);
  WriteFarByte(area.segment, static_cast<uint16_t>(pathStart + path.length), 0);

  Registers registers{};
  registers.ax = MakeWord(DosSetTransferArea, 0);
  registers.ds = area.segment;
  registers.dx = area.offset;
  Interrupt(DosInterrupt, registers);

  registers = Registers{};
  registers.ax = MakeWord(DosFindFirst, 0);
  registers.cx = 0;  // ordinary files only
  registers.ds = area.segment;
  registers.dx = pathStart;
  Interrupt(DosInterrupt, registers);
  return !registers.carry;
}

DosError OpenNamedFile(const Text& path, FileHandle& handle) {
  char name[MaxTextLength + 1];
  CopyToZeroTerminated(path, name, sizeof name);
  return OpenFileForReading(name, handle);
}

void OpenTextForReading(TextFile& file, const Text& path) {
  DosError error = OpenNamedFile(path, file.handle);
  if (error != DosOk) FailWithDosError(error);
  file.filled = 0;
  file.next = 0;
  file.atEnd = false;
  file.lineLength = 0;
}

bool TextAtEnd(TextFile& file) {
  return !HaveByte(file);
}

void ReadTextLine(TextFile& file, Text& line) {
  ClearText(line);
  while (HaveByte(file)) {
    // The rest of the line as far as the buffer holds it, found by the
    // machine's scan and kept in one copy; past MaxTextLength the line is
    // still read to its end, only not kept.
    const uint8_t* start = file.buffer + file.next;
    uint16_t held = static_cast<uint16_t>(file.filled - file.next);
    uint16_t run = FindLineEnd(start, held);
    AppendChars(line, start, run);
    file.next = static_cast<uint16_t>(file.next + run);
    // A Ctrl+Z is left to HaveByte, which ends the file there.
    if (run == held || start[run] == EndOfFileMark) continue;
    // A CR ends the line and takes an LF right after it along; an LF alone
    // ends a line too, as a file written on Linux has it.
    ++file.next;
    if (start[run] == CarriageReturn && HaveByte(file) && file.buffer[file.next] == LineFeed)
      ++file.next;
    return;
  }
}

bool ReadLineAtBufferEnd(TextFile& file, Text& spare, TextView& line) {
  if (!HaveByte(file)) return false;
  // A line that runs past the buffer's end, with no Ctrl+Z there: read on
  // behind it, and it is whole in the buffer, unless it is longer than that
  // or the file's last.
  const uint8_t* start = file.buffer + file.next;
  uint16_t held = static_cast<uint16_t>(file.filled - file.next);
  uint16_t run = FindLineEnd(start, held);
  if (run + 1 >= held && (run == held || start[run] != EndOfFileMark) && ReadMore(file) &&
      TakeHeldLine(file, line))
    return true;
  ReadTextLine(file, spare);
  line = TextView{spare.chars, spare.length};
  return true;
}

void CloseText(TextFile& file) {
  DosError error = CloseFile(file.handle);
  if (error != DosOk) FailWithDosError(error);
}

// The file is seen as the start-up saw it: what FileExists does not find
// (a hidden or system file, a directory) has no stamp, as no file has. A
// stamp that cannot be taken, here or at the load, keeps what it got,
// which makes the two differ: the user is asked rather than not.
bool StampStillMatches(const Text& path, const FileStamp& stamp) {
  FileStamp now = {};
  FileHandle handle;
  if (FileExists(path) && OpenNamedFile(path, handle) == DosOk) {
    StampOpenFile(handle, now);
    CloseFile(handle);
  }
  for (uint16_t i = 0; i < FileStampWords; ++i) {
    if (now.words[i] != stamp.words[i]) return false;
  }
  return true;
}

void CreateText(TextFile& file, const Text& path, uint16_t byteCount) {
  char name[MaxTextLength + 1];
  CopyToZeroTerminated(path, name, sizeof name);
  DosError error = CreateReplacement(name, byteCount, file.handle);
  if (error != DosOk) FailWithDosError(error);
  file.filled = 0;
  file.next = 0;
  file.atEnd = false;
}

uint8_t* PutTextLine(TextFile& file, uint16_t length) {
  if (length > TextFileBufferSize - 2 - file.filled) FlushWritten(file);
  uint8_t* room = file.buffer + file.filled;
  room[length] = CarriageReturn;
  room[length + 1] = LineFeed;
  file.filled = static_cast<uint16_t>(file.filled + length + 2);
  return room;
}

void WriteTextLine(TextFile& file, const uint8_t* chars, uint16_t length) {
  // A line that fits in the buffer goes in with one copy.
  if (length <= TextFileBufferSize - 2) {
    __builtin_memcpy(PutTextLine(file, length), chars, length);
    return;
  }
  for (uint16_t i = 0; i < length; ++i)
    PutByte(file, chars[i]);
  PutByte(file, CarriageReturn);
  PutByte(file, LineFeed);
}

void CloseWrittenText(TextFile& file) {
  FlushWritten(file);
  // A failed commit has already removed the temporary file.
  DosError error = CommitReplacement(file.handle);
  if (error != DosOk) FailWithDosError(error);
}
