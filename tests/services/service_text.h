// Counted strings to and from std::string, for the path services' tests.
#pragma once

#include <string>

#include "text.h"

inline Text MakeText(const std::string& value) {
  Text text;
  SetText(text, reinterpret_cast<const uint8_t*>(value.data()),
          static_cast<uint16_t>(value.size()));
  return text;
}

inline std::string StringOf(const Text& text) {
  return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}
