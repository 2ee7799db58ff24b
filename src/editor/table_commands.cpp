// The table without the screen: KDX.CFG found, loaded, changed and saved
// by the editor's own routines and rules, for the host program's commands.
// The DOS program does not call these; its link leaves them out.

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/table_rules.h"
#include "editor/text_file.h"
#include "editor/viewer_table.h"
#include "text.h"

namespace {

// `text` in a field of `width`, as a field editor that takes capitals
// leaves it when the text is typed into the field, blank.
void AssignTyped(uint8_t* field, uint16_t width, const Text& text) {
  AssignField(field, width, text);
  for (uint16_t i = 0; i < width; ++i)
    field[i] = CapitalOf(field[i]);
}

}  // namespace

bool FindConfig() {
  LocateConfig();
  return FileExists(editor.configPath);
}

bool LoadConfig() {
  if (!FindConfig()) return false;
  LoadTable(editor.configPath, editor.table, editor.configStamp);
  SortTable();
  return true;
}

const Text& ConfigPath() {
  return editor.configPath;
}

int16_t ConfigEntryCount() {
  return editor.table.entryCount;
}

TextView ConfigEntryLine(int16_t number) {
  return FormatEntryLine(editor.table, number);
}

SetOutcome SetConfigEntry(const Text& ext, const Text& viewer) {
  ViewerEntry typed;
  AssignTyped(typed.ext, ExtWidth, ext);
  AssignField(typed.spacer, SpacerWidth, typed.spacer, 0);
  AssignTyped(typed.viewer, ViewerWidth, viewer);
  int16_t found = FindEntryWithExt(typed.ext, editor.table.entryCount);
  if (found != 0) {
    AssignField(Entry(found).viewer, ViewerWidth, typed.viewer, ViewerWidth);
    return SetOutcome::Replaced;
  }
  if (editor.table.entryCount >= MaxEntries) return SetOutcome::TableFull;
  ++editor.table.entryCount;
  Entry(editor.table.entryCount) = typed;
  return SetOutcome::Added;
}

bool DeleteConfigEntry(const Text& ext) {
  uint8_t typed[ExtWidth];
  AssignTyped(typed, ExtWidth, ext);
  int16_t found = FindEntryWithExt(typed, editor.table.entryCount);
  if (found == 0) return false;
  RemoveEntry(found);
  return true;
}

bool SaveConfig() {
  SortTable();
  if (!StampStillMatches(editor.configPath, editor.configStamp)) return false;
  SaveTable(editor.configPath, editor.table);
  return true;
}
