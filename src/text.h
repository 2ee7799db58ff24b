// Counted strings of 8-bit code page 437 characters: the one string type of
// the editor, the toolkit and the services. Freestanding: no heap, no
// standard library, so the 16-bit build can use it unchanged.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline constexpr uint16_t MaxTextLength = 255;

// A string variable: `length` characters of `chars` are in use. Assigning a
// longer string cuts it at MaxTextLength.
struct Text {
  uint16_t length;
  uint8_t chars[MaxTextLength];
};

// A read-only view of characters held elsewhere (a list line that is the
// 65-byte record itself, for instance).
struct TextView {
  const uint8_t* chars;
  uint16_t length;
};

inline void ClearText(Text& text) {
  text.length = 0;
}

inline void AppendChar(Text& text, uint8_t character) {
  if (text.length < MaxTextLength) text.chars[text.length++] = character;
}

// Characters past MaxTextLength are dropped. They are copied, not moved:
// they lie apart from the text's end (appending a text to itself included).
inline void AppendChars(Text& text, const uint8_t* chars, uint16_t count) {
  uint16_t room = static_cast<uint16_t>(MaxTextLength - text.length);
  uint16_t kept = count < room ? count : room;
  __builtin_memcpy(text.chars + text.length, chars, kept);
  text.length = static_cast<uint16_t>(text.length + kept);
}

inline void AppendText(Text& text, const Text& tail) {
  // Copy the length first: `tail` may be `text` itself.
  uint16_t count = tail.length;
  AppendChars(text, tail.chars, count);
}

inline void AppendText(Text& text, const char* zeroTerminated) {
  while (*zeroTerminated != 0)
    AppendChar(text, static_cast<uint8_t>(*zeroTerminated++));
}

inline void SetText(Text& text, const uint8_t* chars, uint16_t count) {
  text.length = 0;
  AppendChars(text, chars, count);
}

inline void SetText(Text& text, const char* zeroTerminated) {
  text.length = 0;
  AppendText(text, zeroTerminated);
}

inline bool TextEquals(const Text& text, const char* zeroTerminated) {
  uint16_t i = 0;
  for (; zeroTerminated[i] != 0; ++i) {
    if (i >= text.length || text.chars[i] != static_cast<uint8_t>(zeroTerminated[i])) return false;
  }
  return i == text.length;
}

// The capital of a letter a to z, as a field that takes capitals stores a
// typed letter; every other character is its own.
inline uint8_t CapitalOf(uint8_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<uint8_t>(character - 32);
  return character;
}

// The characters that typed into a field go into it: 32 to 255 (the codes
// 1 to 31 end the field instead).
inline bool IsFieldCharacter(uint8_t character) {
  return character >= 32;
}

// Copies `text` into `buffer` with a zero byte behind it, cut to fit `size`
// (which includes the zero). For the platform's file functions.
inline void CopyToZeroTerminated(const Text& text, char* buffer, uint16_t size) {
  if (size == 0) return;
  uint16_t count = text.length < size - 1 ? text.length : static_cast<uint16_t>(size - 1);
  for (uint16_t i = 0; i < count; ++i)
    buffer[i] = static_cast<char>(text.chars[i]);
  buffer[count] = 0;
}

// Assigns `value` to a fixed-width field: as many characters as fit, the rest
// of the field filled with blanks.
// The characters are copied, not moved: they lie apart from the field.
inline void AssignField(uint8_t* field, uint16_t width, const uint8_t* chars, uint16_t count) {
  uint16_t kept = count < width ? count : width;
  __builtin_memcpy(field, chars, kept);
  __builtin_memset(field + kept, ' ', static_cast<uint16_t>(width - kept));
}

inline void AssignField(uint8_t* field, uint16_t width, const Text& value) {
  AssignField(field, width, value.chars, value.length);
}
