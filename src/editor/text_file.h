// KDX.CFG on disk: the existence test of a file, and line-by-line text
// files for reading and saving the table. Every error ends the program
// (FailWithDosError), so callers see only success.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"
#include "text.h"

// The longest path FileExists can look up: what fits in the transfer area
// behind the find-first buffer.
inline constexpr uint16_t MaxLookupPathLength = 207;

// True when `path` names an ordinary file (read-only included) by DOS
// find-first with attribute 0; hidden and system files, directories and
// missing paths are not found. A path longer than MaxLookupPathLength is
// not looked up (cut, it could name another file): not found.
bool FileExists(const Text& path);

// A table of 500 entries (33,500 bytes) is read in 10 calls, the last of
// which finds the end. The buffer lies on the stack, which in the DOS
// program is small: the load with this buffer goes deepest, to some three
// quarters of it (the deep orders test measures it).
inline constexpr uint16_t TextFileBufferSize = 4096;

struct TextFile {
  FileHandle handle;
  uint16_t filled;  // bytes in buffer (cut at a Ctrl+Z once one is met)
  uint16_t next;    // next byte to hand out
  bool atEnd;       // nothing more to read: physical end or Ctrl+Z met
  // The length of the last line TakeHeldLine scanned for, the one the next
  // is taken to have first: a file's lines are mostly of one length.
  uint16_t lineLength;
  uint8_t buffer[TextFileBufferSize];
};

// Reading. A line ends at CR (an LF right after it is skipped) or at an LF
// alone, so that a file written with Linux line ends is read as its lines;
// the file ends at its physical end or at the first Ctrl+Z. Lines longer
// than MaxTextLength keep their first MaxTextLength characters; the rest of
// the line is skipped.
inline constexpr uint8_t CarriageReturn = 0x0D;
inline constexpr uint8_t LineFeed = 0x0A;
inline constexpr uint8_t EndOfFileMark = 0x1A;  // Ctrl+Z

void OpenTextForReading(TextFile& file, const Text& path);
// The same without ending the program: the DOS error, or DosOk.
DosError OpenNamedFile(const Text& path, FileHandle& handle);
bool TextAtEnd(TextFile& file);
void ReadTextLine(TextFile& file, Text& line);

// Takes the next line in place when the buffer holds it and its line end
// whole: `line` views the buffer until the next read. False, and nothing
// taken, otherwise. It is whole when a byte follows its CR or LF: a CR that
// is the buffer's last byte may have its LF in the next read.
inline bool TakeHeldLine(TextFile& file, TextView& line) {
  const uint8_t* start = file.buffer + file.next;
  uint16_t held = static_cast<uint16_t>(file.filled - file.next);
  // A line as long as the last one is found by a scan of its characters
  // alone, which the bytes after them then end; any other by a scan on.
  uint16_t run = file.lineLength;
  if (run + 1 >= held || (start[run] != CarriageReturn && start[run] != LineFeed) ||
      FindLineEnd(start, run) != run) {
    run = FindLineEnd(start, held);
    if (run + 1 >= held || start[run] == EndOfFileMark) return false;
    file.lineLength = run;
  }
  line = TextView{start, run};
  uint16_t next = static_cast<uint16_t>(file.next + run + 1);
  if (start[run] == CarriageReturn && start[run + 1] == LineFeed) ++next;
  file.next = next;
  return true;
}

// ReadLineInPlace where TakeHeldLine does not take the line.
bool ReadLineAtBufferEnd(TextFile& file, Text& spare, TextView& line);

// The next line, false at the end of the file: in place when the buffer
// holds it whole, after reading on behind it when it runs past the buffer's
// end; into `spare` otherwise, as ReadTextLine reads it (a line longer than
// the buffer, the file's last line, one that a Ctrl+Z ends). Inline: the
// table's load reads every line of KDX.CFG by it, most by its first test.
inline bool ReadLineInPlace(TextFile& file, Text& spare, TextView& line) {
  return TakeHeldLine(file, line) || ReadLineAtBufferEnd(file, spare, line);
}
void CloseText(TextFile& file);

// True when the file `path` names now has `stamp` (all zero: there is no
// file that FileExists finds, or none that can be opened).
bool StampStillMatches(const Text& path, const FileStamp& stamp);

// Writing: a file of `byteCount` bytes in all (CR LF included) that
// replaces `path` when closed, so that a failed save leaves the old file
// whole. Each line is followed by CR LF.
void CreateText(TextFile& file, const Text& path, uint16_t byteCount);
void WriteTextLine(TextFile& file, const uint8_t* chars, uint16_t length);
// The buffer's room for the next line, of `length` characters (at most
// TextFileBufferSize - 2), with its CR LF already after it: the caller puts
// the characters there before the next call.
uint8_t* PutTextLine(TextFile& file, uint16_t length);
void CloseWrittenText(TextFile& file);
