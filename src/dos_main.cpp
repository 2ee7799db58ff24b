// The DOS program's C++ entry, called by start.S once the machine is ready.
#include "editor/editor.h"

extern "C" [[noreturn]] void DosMain() {
  StartEditor();
}
