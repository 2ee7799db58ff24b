// The work area in which a path service collects a path. DOS paths stay
// within 80 characters, but the platform may give a longer one, and a
// program path that cannot be told sends KDX.CFG to the current directory;
// so the area holds as much as a string does. A path that does not fit is not cut (a
// cut path names some other file): the service gives the empty string, its
// answer for a path it cannot tell.
#pragma once

#include <stdint.h>

#include "text.h"

inline constexpr uint16_t MaxPathLength = MaxTextLength;

struct PathBuffer {
  uint16_t length;
  uint8_t chars[MaxPathLength];
};

// Adds `character` to `buffer`; false when the buffer is already full.
inline bool AppendPathChar(PathBuffer& buffer, uint8_t character) {
  if (buffer.length >= MaxPathLength) return false;
  buffer.chars[buffer.length++] = character;
  return true;
}
