// The virtual PC's keyboard as the terminal gives it (TerminalKeys in
// terminal.h): one per process, made when the terminal is first opened.
#pragma once

namespace host::terminal {

// Makes the key source, once; `utf8`: the terminal sends UTF-8, else
// Latin-1 for bytes of 80h and above.
void StartKeySource(bool utf8);

// The typed characters that could not be stored so far, and how the
// terminal's bytes were read; a count of 0 before the key source is made.
struct UnstorableKeys {
  int count;
  bool utf8;
};
UnstorableKeys Unstorable();

}  // namespace host::terminal
