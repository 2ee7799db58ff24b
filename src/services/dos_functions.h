// The DOS functions the services issue, by their number in AH of INT 21h.
#pragma once

#include <stdint.h>

inline constexpr uint8_t DosInterrupt = 0x21;
inline constexpr uint8_t CriticalErrorInterrupt = 0x24;

inline constexpr uint8_t DosGetCurrentDrive = 0x19;
inline constexpr uint8_t DosSetVector = 0x25;
inline constexpr uint8_t DosGetVersion = 0x30;
inline constexpr uint8_t DosGetVector = 0x35;
inline constexpr uint8_t DosGetCurrentDirectory = 0x47;
inline constexpr uint8_t DosGetPsp = 0x62;
