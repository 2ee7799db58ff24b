// System services: the running program's own path, path splitting with the
// current drive and directory filled in (under a critical-error guard), and
// the in-place sort of record arrays by a typed key. Reaches the machine only
// through pc/pc.h.
//
// The services are written for any program of this kind, not for the
// editor alone, so the sort takes more than the editor asks of it: text
// keys of any length and integer and floating-point keys, ascending or
// descending. The editor uses a part: an ascending sort of the viewer
// table by its three-byte text key.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "text.h"

// The full path of the running program file, from the DOS environment block;
// empty under DOS versions before 3.0. Replaces `result`.
void ProgramPath(Text& result);

// Cuts `path` into drive ("C:"), directory ("\TOOLS\"), base name and
// extension (".EXE"), filling in the current drive and directory where the
// path names none. `path` must not be one of the outputs.
void SplitPath(const Text& path, Text& drive, Text& directory, Text& baseName, Text& extension);

// The character code of the current drive's letter, upper case (67 for C:).
int16_t CurrentDrive();

// "\" and the current directory of the drive that `drive`'s first character
// names (empty: the current drive); empty when DOS cannot tell it. Replaces
// `result`. No critical-error prompt reaches the user.
void CurrentDirectory(const Text& drive, Text& result);

// Key kinds of SortRecords: a length n >= 1 is a text key of n bytes.
enum SortKeyType : int16_t {
  IntegerKey = -1,   // signed 16-bit
  LongKey = -2,      // signed 32-bit
  SingleKey = -3,    // IEEE 754 single, by its bits
  DoubleKey = -4,    // IEEE 754 double, by its bits
  LongLongKey = -5,  // signed 64-bit
};

// Sorts `count` records of `recordSize` bytes from `firstRecord` in place by
// the key at `keyOffset` of each; descending when `descending` is not 0.
// C linkage: the DOS benchmark's timing build wraps it by name.
extern "C" void SortRecords(uint8_t* firstRecord, const int16_t& count, const int16_t& descending,
                            const int16_t& recordSize, const int16_t& keyOffset,
                            const int16_t& keyType);
// True when the last SortRecords call found every key strictly after the
// one before it and so left the records as they were: sorting the same
// records again, unchanged, would leave them as they are too.
bool LastSortFoundKeysInOrder();
