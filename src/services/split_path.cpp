// SplitPath: a path cut at its last ":" or "\" and its name's first ".",
// with the drive and the directory it does not name filled in from DOS.

#include "services/path_buffer.h"
#include "services/services.h"

namespace {

bool IsSeparator(uint8_t character) {
  return character == ':' || character == '\\';
}

void SetSlice(Text& text, const PathBuffer& buffer, uint16_t start, uint16_t count) {
  SetText(text, buffer.chars + start, count);
}

}  // namespace

void SplitPath(const Text& path, Text& drive, Text& directory, Text& baseName, Text& extension) {
  ClearText(drive);
  ClearText(directory);
  ClearText(baseName);
  ClearText(extension);

  PathBuffer buffer = {};
  for (uint16_t i = 0; i < path.length; ++i) {
    // Longer than the work area: not a path the services handle, so all
    // four stay empty, as for the empty path.
    if (!AppendPathChar(buffer, path.chars[i])) return;
  }
  uint16_t n = buffer.length;
  if (n == 0) return;

  // The name part starts behind the last separator; the rest, separator
  // included, is the directory part.
  uint16_t nameStart = n;
  while (nameStart > 0 && !IsSeparator(buffer.chars[nameStart - 1]))
    --nameStart;
  uint16_t directoryStart = 0;
  if (nameStart >= 2 && buffer.chars[1] == ':') {
    SetSlice(drive, buffer, 0, 1);
    directoryStart = 2;
  }
  SetSlice(directory, buffer, directoryStart, static_cast<uint16_t>(nameStart - directoryStart));

  uint16_t dot = nameStart;
  while (dot < n && buffer.chars[dot] != '.')
    ++dot;
  SetSlice(baseName, buffer, nameStart, static_cast<uint16_t>(dot - nameStart));
  SetSlice(extension, buffer, dot, static_cast<uint16_t>(n - dot));

  if (drive.length == 0) AppendChar(drive, static_cast<uint8_t>(CurrentDrive()));
  if (directory.length == 0) {
    CurrentDirectory(drive, directory);
    if (!TextEquals(directory, "\\")) AppendChar(directory, '\\');
  }
  AppendChar(drive, ':');
}
