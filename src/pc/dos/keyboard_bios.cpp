// INT 16h of the program: the BIOS keyboard service itself.
#include "pc/dos/dos_machine.h"

void KeyboardService(Registers& registers) {
  CallInterrupt16(&registers);
}
