// The viewer table and KDX.CFG: the list line of an entry, loading the
// file into the table and saving the table back.

#include "editor/viewer_table.h"

#include "editor/console.h"
#include "editor/text_file.h"
#include "pc/pc.h"
#include "text.h"

namespace {

constexpr uint16_t ViewerColumn = ExtWidth + SpacerWidth;  // from 0

// The record of a line of `length` characters (those past MaxTextLength,
// which a line read into a Text loses, are never looked at).
void SetEntryFromLine(ViewerEntry& entry, const uint8_t* chars, uint16_t length) {
  // A line as the program writes it, or longer, is its record but for the
  // spacer: one copy.
  if (length >= EntryWidth) {
    __builtin_memcpy(&entry, chars, EntryWidth);
    entry.spacer[0] = ' ';
    entry.spacer[1] = ' ';
    return;
  }
  uint16_t extLength = length < ExtWidth ? length : ExtWidth;
  AssignField(entry.ext, ExtWidth, chars, extLength);
  AssignField(entry.spacer, SpacerWidth, chars, 0);
  if (length > ViewerColumn) {
    AssignField(entry.viewer, ViewerWidth, chars + ViewerColumn,
                static_cast<uint16_t>(length - ViewerColumn));
  } else {
    AssignField(entry.viewer, ViewerWidth, chars, 0);
  }
}

}  // namespace

void LoadTable(const Text& path, ViewerTable& table, FileStamp& stamp) {
  TextFile file;
  Text spare;
  OpenTextForReading(file, path);
  TextView line;
  while (ReadLineInPlace(file, spare, line)) {
    // Refused before a slot past the table could be written, and before
    // anything is shown, so that no part of such a file is ever saved.
    if (table.entryCount == MaxEntries) {
      CloseText(file);
      FailWithMessage("KDX.CFG has more than 500 entries");
    }
    SetEntryFromLine(table.entries[table.entryCount], line.chars, line.length);
    ++table.entryCount;
  }
  // The stamp of what was read, for the save's check that no other program
  // wrote the file meanwhile.
  StampOpenFile(file.handle, stamp);
  CloseText(file);
}

void SaveTable(const Text& path, const ViewerTable& table) {
  constexpr uint16_t LineBytes = EntryWidth + 2;  // CR LF
  static_assert(MaxEntries * static_cast<uint32_t>(LineBytes) <= 0xFFFF,
                "a full table's size is a word");
  TextFile file;
  CreateText(file, path, static_cast<uint16_t>(table.entryCount * LineBytes));
  // The NULs an Add left in a field are saved as blanks. The records before
  // the first NUL of the table, found by one scan, have none to look for.
  const uint16_t tableBytes = static_cast<uint16_t>(table.entryCount * EntryWidth);
  const uint16_t firstNul =
      FindByte(reinterpret_cast<const uint8_t*>(table.entries), tableBytes, 0);
  uint16_t lineEnd = 0;
  for (int16_t number = 1; number <= table.entryCount; ++number) {
    // Straight into the file's buffer.
    uint8_t* line = PutTextLine(file, EntryWidth);
    __builtin_memcpy(line, FormatEntryLine(table, number).chars, EntryWidth);
    lineEnd = static_cast<uint16_t>(lineEnd + EntryWidth);
    if (lineEnd <= firstNul) continue;
    uint16_t at = FindByte(line, EntryWidth, 0);
    while (at < EntryWidth) {
      line[at] = ' ';
      at = static_cast<uint16_t>(at +
                                 FindByte(line + at, static_cast<uint16_t>(EntryWidth - at), 0));
    }
  }
  CloseWrittenText(file);
}
