// The rules that the editor's screens and the commands without the screen
// (table_commands.cpp) share: where KDX.CFG is, the main screen's sort, the
// Add command's duplicate rule and Delete's removal of an entry. Each is a
// routine of its includer's own (internal linkage), so that in the editor
// it is built as if it were written where it is called: the DOS program is
// the same whether or not the commands exist.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "editor/console.h"
#include "editor/editor_state.h"
#include "editor/text_file.h"
#include "editor/viewer_table.h"
#include "services/services.h"
#include "text.h"

// KDX.CFG lies beside the program file, whatever the current directory.
// Without a program path (DOS before 3.0) drive and directory are empty,
// and the current directory is used. A routine of its own, so that its
// work strings do not hold stack for the rest of the run.
[[maybe_unused]] static constexpr char ConfigName[] = "KDX.CFG";
[[maybe_unused]] static constexpr uint16_t ConfigNameLength = sizeof ConfigName - 1;

[[maybe_unused]] static inline void LocateConfig() {
  Text path;
  Text drive;
  Text directory;
  Text baseName;
  Text extension;
  ProgramPath(path);
  SplitPath(path, drive, directory, baseName, extension);
  // No DOS path is this long, but the platform may give one. Refused
  // rather than cut, which would name another file, or taken as missing,
  // which would let a save replace the real KDX.CFG with a new table.
  if (drive.length + directory.length + ConfigNameLength > MaxLookupPathLength)
    FailWithMessage("The program's directory has too long a path for KDX.CFG");
  editor.configPath = drive;
  AppendText(editor.configPath, directory);
  AppendText(editor.configPath, ConfigName);
}

// The table in the main screen's order: by extension, letters of either
// case alike.
[[maybe_unused]] static inline void SortTable() {
  const int16_t ascending = 0;
  const int16_t extOffset = 0;
  const int16_t extKey = ExtWidth;  // a text key of three bytes
  const int16_t recordSize = EntryWidth;
  SortRecords(reinterpret_cast<uint8_t*>(&Entry(1)), editor.table.entryCount, ascending, recordSize,
              extOffset, extKey);
}

// The Add command's duplicate rule: the first of entries 1 to `count` whose
// extension is `ext` byte for byte (case counts, and a NUL differs from a
// blank); 0 when none is.
[[maybe_unused]] static inline bool SameExt(const uint8_t* first, const uint8_t* second) {
  for (uint16_t i = 0; i < ExtWidth; ++i) {
    if (first[i] != second[i]) return false;
  }
  return true;
}

[[maybe_unused]] static inline int16_t FindEntryWithExt(const uint8_t* ext, int16_t count) {
  for (int16_t j = 1; j <= count; ++j) {
    if (SameExt(Entry(j).ext, ext)) return j;
  }
  return 0;
}

// Entry `number` leaves the table: the entries after it move up one place,
// and the slot freed at the end keeps its contents, which the next Add
// starts from.
[[maybe_unused]] static inline void RemoveEntry(const int16_t& number) {
  int16_t k = 0;
  for (int16_t i = 1; i <= editor.table.entryCount; ++i) {
    if (i == number) continue;
    ++k;
    if (k != i) Entry(k) = Entry(i);
  }
  editor.table.entryCount = k;
}
