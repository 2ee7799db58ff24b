// The DOS test programs' report: name=value lines gathered in memory and
// written as one file through the platform's file support.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// Line appends each name=value pair to a fixed buffer, and WriteReport then writes the gathered
// bytes as one file. An Output must start with length 0, as a static one does; length alone marks
// the end of the text.
struct Output {
  char text[256];
  uint16_t length;
};

inline void Append(Output& output, const char* text) {
  // Characters that no longer fit are dropped, so a full buffer cuts the report short.
  while (*text != 0 && output.length < sizeof output.text)
    output.text[output.length++] = *text++;
}

inline void AppendHex(Output& output, uint16_t value) {
  const char digits[] = "0123456789ABCDEF";
  char text[5] = {};
  // Filled from the low digit back, always four digits: 0x3DA gives 03DA.
  for (int i = 3; i >= 0; --i) {
    text[i] = digits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  Append(output, text);
}

inline void AppendDecimal(Output& output, uint16_t value) {
  char text[6] = {};
  int start = 5;
  // Runs at least once, so 0 gives one digit; 65535 fills text[0] to text[4], before the closing
  // zero.
  do {
    text[--start] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  Append(output, text + start);
}

inline void Line(Output& output, const char* name, uint16_t value, bool hex) {
  Append(output, name);
  Append(output, "=");
  if (hex) {
    AppendHex(output, value);
  } else {
    AppendDecimal(output, value);
  }
  Append(output, "\r\n");
}

inline bool WriteReport(const Output& output, const char* name) {
  FileHandle handle;
  if (CreateReplacement(name, output.length, handle) != DosOk) return false;
  // After a failed write the replacement is abandoned, not committed.
  if (WriteFile(handle, reinterpret_cast<const uint8_t*>(output.text), output.length) != DosOk) {
    AbandonReplacement(handle);
    return false;
  }
  return CommitReplacement(handle) == DosOk;
}
