// The viewer table and KDX.CFG: the entry record, the table of them, the
// list line of an entry, and loading and saving the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"
#include "text.h"

inline constexpr int16_t MaxEntries = 500;
inline constexpr uint16_t ExtWidth = 3;
inline constexpr uint16_t SpacerWidth = 2;
inline constexpr uint16_t ViewerWidth = 60;
// An entry record, a list line and a line of KDX.CFG are all this wide.
inline constexpr uint16_t EntryWidth = ExtWidth + SpacerWidth + ViewerWidth;

// One line of KDX.CFG: extension, two blanks, viewer command line. The record
// is exactly its list line, so the main list shows views of the records.
struct ViewerEntry {
  uint8_t ext[ExtWidth];
  uint8_t spacer[SpacerWidth];
  uint8_t viewer[ViewerWidth];
};
static_assert(sizeof(ViewerEntry) == EntryWidth, "a record is one 65-character list line");

struct ViewerTable {
  ViewerEntry entries[MaxEntries];  // slots 1 to 500 are entries[0] to entries[499]
  int16_t entryCount;
};

// The routines below take the table they work on, so that the table and its
// file stand on their own, whoever holds the table.

// The 65-character list line of entry `number` (from 1) of `table`: a view
// of the record (inline: every pass makes the lines of all entries).
inline TextView FormatEntryLine(const ViewerTable& table, int16_t number) {
  return TextView{reinterpret_cast<const uint8_t*>(&table.entries[number - 1]), EntryWidth};
}

// Reads KDX.CFG at `path` into `table` (empty when called), one entry per
// line, and leaves in `stamp` the stamp of the file as read; more than
// MaxEntries lines end the program before anything is shown.
// C linkage, as for SaveTable: the DOS benchmark's timing build wraps both by
// name.
extern "C" void LoadTable(const Text& path, ViewerTable& table, FileStamp& stamp);

// Replaces the file at `path` with entries 1 to entryCount of `table`, one
// line per entry.
extern "C" void SaveTable(const Text& path, const ViewerTable& table);
