// The virtual PC's machine: its memory, status ports, interrupt flag and
// event log, the start of a fresh machine, and the views of display memory
// that the terminal and the tests use; then the parts of pc/pc.h that the
// machine itself answers (the interrupt dispatcher, far memory, ports and
// the interrupt flag).
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pc/host/machine.h"
#include "pc/host/virtual_pc.h"

namespace host {
namespace {

// Static storage, so that the memory starts as zero pages that the program
// never touches and that take no room until it writes them.
uint8_t memoryBytes[machine::MemorySize];

struct MachineState {
  MachineSetup setup;
  bool used = false;  // reset once already: the memory holds what it wrote
  bool interruptsOn = true;
  bool logging = false;
  std::vector<Event> events;
  uint8_t statusToggle3BA = 0;
  uint8_t statusToggle3DA = 0;
};

MachineState& State() {
  static MachineState state;
  return state;
}

// The linear range of the adapter's display memory, for the event log.
bool IsDisplayAddress(uint32_t linear) {
  if (machine::CurrentProfile().monoMode) return linear >= 0xB0000 && linear <= 0xBFFFF;
  return linear >= 0xB8000 && linear <= 0xBFFFF;
}

void LogDisplayAccess(EventKind kind, uint32_t linear, uint8_t value) {
  MachineState& state = State();
  if (!state.logging || !IsDisplayAddress(linear)) return;
  state.events.push_back(Event{kind, 0, value, linear, state.interruptsOn});
}

uint32_t Wrap(uint32_t linear) {
  return linear & (machine::MemorySize - 1);
}

// A status port that answers: bit 0 (display enable / horizontal retrace)
// alternates on every read, so that a wait for either state of it ends at
// the next read; on a Hercules card bit 7 (vertical sync) alternates too.
uint8_t ReadStatusPort(uint8_t& toggle, uint8_t fixedBits, bool toggleBit7) {
  toggle ^= 1;
  uint8_t value = static_cast<uint8_t>(fixedBits | toggle);
  if (toggleBit7 && toggle) value |= 0x80;
  return value;
}

uint8_t PortValue(uint16_t port) {
  const machine::AdapterProfile& profile = machine::CurrentProfile();
  MachineState& state = State();
  // Only the status register of the controller in use answers; the other
  // port reads as an empty bus.
  if (port == MonoStatusPort && profile.monoMode) {
    if (profile.herculesStatus) return ReadStatusPort(state.statusToggle3BA, 0x00, true);
    // An MDA's unused high bits float high; an EGA or VGA reads them as 0.
    uint8_t fixed = profile.adapter == Adapter::MDA ? 0xF0 : 0x00;
    return ReadStatusPort(state.statusToggle3BA, fixed, false);
  }
  if (port == ColourStatusPort && !profile.monoMode)
    return ReadStatusPort(state.statusToggle3DA, 0x00, false);
  if (port == MonoStatusPort || port == ColourStatusPort) return 0xFF;
  char why[48];
  std::snprintf(why, sizeof why, "virtual PC: port %04Xh not offered", port);
  throw std::logic_error(why);
}

uint8_t PageOrActive(int page) {
  return page < 0 ? ActivePage() : static_cast<uint8_t>(page);
}

uint32_t CellAddress(int row, int column, int page) {
  uint16_t pageSize = machine::PeekWord(BiosDataSegment, BdaPageSize);
  uint16_t columns = machine::PeekWord(BiosDataSegment, BdaColumns);
  uint32_t offset =
      static_cast<uint32_t>(PageOrActive(page)) * pageSize +
      TextCellOffset(columns, static_cast<uint16_t>(row - 1), static_cast<uint16_t>(column - 1));
  return Wrap(machine::LinearAddress(DisplaySegment(), 0) + offset);
}

}  // namespace

// ------------------------------------------------------------- machine

namespace machine {

uint8_t* Memory() {
  return memoryBytes;
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return Memory()[Wrap(LinearAddress(segment, offset))];
}
uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint8_t low = PeekByte(segment, offset);
  uint8_t high = PeekByte(segment, static_cast<uint16_t>(offset + 1));
  return MakeWord(high, low);
}
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  Memory()[Wrap(LinearAddress(segment, offset))] = value;
}
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, LowByte(value));
  PokeByte(segment, static_cast<uint16_t>(offset + 1), HighByte(value));
}
void FillCells(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute,
               size_t count) {
  uint8_t* cell = Memory() + LinearAddress(segment, offset);
  for (size_t i = 0; i < count; ++i, cell += 2) {
    cell[0] = character;
    cell[1] = attribute;
  }
}
void PokeBytes(uint16_t segment, uint16_t offset, const void* bytes, size_t count) {
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    PokeByte(segment, static_cast<uint16_t>(offset + i), source[i]);
  }
}

[[noreturn]] void Unsupported(uint8_t number, const Registers& registers, const std::string& why) {
  char text[160];
  std::snprintf(text, sizeof text, "virtual PC: INT %02Xh AX=%04Xh BX=%04Xh: %s", number,
                registers.ax, registers.bx, why.c_str());
  throw std::logic_error(text);
}

void ResetPorts() {
  State().statusToggle3BA = 0;
  State().statusToggle3DA = 0;
}

}  // namespace machine

void ResetMachine(const MachineSetup& setup) {
  MachineState& state = State();
  state.setup = setup;
  state.interruptsOn = true;
  state.logging = false;
  state.events.clear();
  // The first machine of the process finds the memory zero already.
  if (state.used) std::memset(machine::Memory(), 0, machine::MemorySize);
  state.used = true;
  // Every vector points at a bare IRET in the ROM until someone installs one.
  for (uint16_t vector = 0; vector < 256; ++vector) {
    uint8_t number = static_cast<uint8_t>(vector);
    machine::PokeWord(VectorTableSegment, VectorOffsetAt(number), machine::IretOffset);
    machine::PokeWord(VectorTableSegment, VectorSegmentAt(number), machine::RomSegment);
  }
  machine::PokeByte(machine::RomSegment, machine::IretOffset, 0xCF);
  machine::ResetPorts();
  machine::ResetVideo(machine::ProfileOf(setup.adapter));
  machine::ResetKeyboard();
  machine::ResetFiles();
  machine::ResetDos(setup);
}

const MachineSetup& CurrentSetup() {
  return State().setup;
}

// ------------------------------------------------------------- event log

void StartEventLog() {
  State().events.clear();
  State().logging = true;
}

std::vector<Event> StopEventLog() {
  State().logging = false;
  std::vector<Event> events;
  events.swap(State().events);
  return events;
}

bool InterruptsEnabled() {
  return State().interruptsOn;
}

// ----------------------------------------------------------- looking at it

uint16_t DisplaySegment() {
  return machine::CurrentProfile().monoMode ? MonoDisplaySegment : ColourDisplaySegment;
}

uint16_t BiosColumns() {
  return machine::PeekWord(BiosDataSegment, BdaColumns);
}

uint8_t ActivePage() {
  return machine::PeekByte(BiosDataSegment, BdaActivePage);
}

void SetActivePage(uint8_t page) {
  machine::PokeByte(BiosDataSegment, BdaActivePage, page);
  uint16_t pageSize = machine::PeekWord(BiosDataSegment, BdaPageSize);
  machine::PokeWord(BiosDataSegment, BdaPageStart, static_cast<uint16_t>(page * pageSize));
}

Cell ScreenCell(int row, int column, int page) {
  uint32_t address = CellAddress(row, column, page);
  return Cell{machine::Memory()[address], machine::Memory()[Wrap(address + 1)]};
}

const uint8_t* PageBytes(size_t bytes, int page) {
  uint16_t pageSize = machine::PeekWord(BiosDataSegment, BdaPageSize);
  uint32_t start = machine::LinearAddress(DisplaySegment(), 0) +
                   static_cast<uint32_t>(PageOrActive(page)) * pageSize;
  if (start + bytes > machine::MemorySize) return nullptr;
  return machine::Memory() + start;
}

std::string ScreenRow(int row, int page) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    text.push_back(static_cast<char>(ScreenCell(row, column, page).character));
  }
  return text;
}

Cursor BiosCursor(int page) {
  uint8_t which = PageOrActive(page) & 7;
  uint16_t position =
      machine::PeekWord(BiosDataSegment, static_cast<uint16_t>(BdaCursorPositions + 2 * which));
  uint16_t shape = machine::PeekWord(BiosDataSegment, BdaCursorShape);
  return Cursor{HighByte(position), LowByte(position), HighByte(shape), LowByte(shape)};
}

}  // namespace host

// ------------------------------------------------------------ interrupts

void Interrupt(uint8_t number, Registers& registers) {
  switch (number) {
    case VideoInterrupt:
      host::machine::VideoService(registers);
      return;
    case KeyboardInterrupt:
      host::machine::KeyboardService(registers);
      return;
    case DosInterrupt:
      host::machine::DosService(registers);
      return;
    default:
      host::machine::Unsupported(number, registers, "interrupt not offered");
  }
}

// ------------------------------------------------------------ far memory

uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  uint32_t linear = host::machine::LinearAddress(segment, offset) & 0xFFFFF;
  uint8_t value = host::machine::Memory()[linear];
  host::LogDisplayAccess(host::EventKind::DisplayRead, linear, value);
  return value;
}

void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t linear = host::machine::LinearAddress(segment, offset) & 0xFFFFF;
  host::machine::Memory()[linear] = value;
  host::LogDisplayAccess(host::EventKind::DisplayWrite, linear, value);
}

// One copy into the virtual PC's memory. With the accesses logged (the
// tests' record of display memory), or for a run past the end of memory,
// which wraps, byte by byte as the single accesses go.
namespace {

bool ByteByByte(uint16_t segment, uint16_t offset, uint32_t bytes) {
  return host::State().logging ||
         host::machine::LinearAddress(segment, offset) + bytes > host::machine::MemorySize;
}

}  // namespace

void FillFarWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
  if (ByteByByte(segment, offset, 2u * count)) {
    for (uint32_t i = 0; i < count; ++i)
      WriteFarWord(segment, static_cast<uint16_t>(offset + 2 * i), value);
    return;
  }
  uint8_t* target = host::machine::Memory() + host::machine::LinearAddress(segment, offset);
  const uint8_t cell[2] = {LowByte(value), HighByte(value)};
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(target + 2 * i, cell, 2);
}

void CopyToFar(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t count) {
  if (ByteByByte(segment, offset, count)) {
    for (uint32_t i = 0; i < count; ++i)
      WriteFarByte(segment, static_cast<uint16_t>(offset + i), source[i]);
    return;
  }
  std::memcpy(host::machine::Memory() + host::machine::LinearAddress(segment, offset), source,
              count);
}

namespace {

// The runs of `count` cells that differ from `shown`, each handed to
// `storeRun(first, length)`; then `shown` takes the cells, the ones not
// stored being equal in both already.
template <typename StoreRun>
void StoreChangedRuns(const uint16_t* cells, uint16_t* shown, uint16_t count, StoreRun storeRun) {
  uint16_t cell = 0;
  bool stored = false;
  while (cell < count) {
    cell = static_cast<uint16_t>(
        cell + EqualWords(cells + cell, shown + cell, static_cast<uint16_t>(count - cell)));
    if (cell == count) break;
    uint16_t run = UnequalWords(cells + cell, shown + cell, static_cast<uint16_t>(count - cell));
    storeRun(cell, run);
    stored = true;
    cell = static_cast<uint16_t>(cell + run);
  }
  if (stored) std::memcpy(shown, cells, 2 * count);
}

}  // namespace

void CopyChangedToFar(uint16_t segment, uint16_t offset, const uint16_t* cells, uint16_t* shown,
                      uint16_t count) {
  StoreChangedRuns(cells, shown, count, [&](uint16_t first, uint16_t length) {
    CopyToFar(segment, static_cast<uint16_t>(offset + 2 * first),
              reinterpret_cast<const uint8_t*>(cells + first), static_cast<uint16_t>(2 * length));
  });
}

void CopyChangedInRetraces(uint16_t segment, uint16_t offset, const uint16_t* cells,
                           uint16_t* shown, uint16_t count, uint16_t statusPort) {
  StoreChangedRuns(cells, shown, count, [&](uint16_t first, uint16_t length) {
    for (uint16_t i = first; i < first + length; ++i) {
      while ((ReadPort(statusPort) & 1) != 0) {
      }
      DisableInterrupts();
      while ((ReadPort(statusPort) & 1) == 0) {
      }
      CopyToFar(segment, static_cast<uint16_t>(offset + 2 * i),
                reinterpret_cast<const uint8_t*>(cells + i), 2);
      EnableInterrupts();
    }
  });
}

uint16_t FindByte(const uint8_t* bytes, uint16_t count, uint8_t value) {
  const void* found = std::memchr(bytes, value, count);
  return found == nullptr ? count
                          : static_cast<uint16_t>(static_cast<const uint8_t*>(found) - bytes);
}

// Eight bytes at a time while none is below a blank, as CR, LF and Ctrl+Z
// all are, then byte by byte.
uint16_t FindLineEnd(const uint8_t* bytes, uint16_t count) {
  uint16_t i = 0;
  for (;;) {
    for (; i + 8 <= count; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if (((word - 0x2020202020202020u) & ~word & 0x8080808080808080u) != 0) break;
    }
    uint16_t stop = count - i < 8 ? count : static_cast<uint16_t>(i + 8);
    for (; i < stop; ++i) {
      uint8_t byte = bytes[i];
      if (byte == 0x0D || byte == 0x0A || byte == 0x1A) return i;
    }
    if (i == count) return count;
  }
}

// Four words at a time while the run goes on: all four equal, or all four
// unequal (no 16-bit lane of a ^ b is zero).
uint16_t EqualWords(const uint16_t* a, const uint16_t* b, uint16_t count) {
  uint16_t i = 0;
  for (; i + 4 <= count; i += 4) {
    if (std::memcmp(a + i, b + i, 8) != 0) break;
  }
  while (i < count && a[i] == b[i])
    ++i;
  return i;
}

uint16_t UnequalWords(const uint16_t* a, const uint16_t* b, uint16_t count) {
  constexpr uint64_t Ones = 0x0001000100010001u;
  constexpr uint64_t Highs = 0x8000800080008000u;
  uint16_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t left, right;
    std::memcpy(&left, a + i, 8);
    std::memcpy(&right, b + i, 8);
    uint64_t lanes = left ^ right;
    if (((lanes - Ones) & ~lanes & Highs) != 0) break;  // a lane is zero
  }
  while (i < count && a[i] != b[i])
    ++i;
  return i;
}

// The copies made so far copied again, so that the library's block copy
// does the work.
void FillCells(uint16_t* cells, uint16_t word, uint16_t count) {
  if (count == 0) return;
  cells[0] = word;
  for (uint16_t done = 1; done < count;) {
    uint16_t more = done < count - done ? done : static_cast<uint16_t>(count - done);
    std::memcpy(cells + done, cells, 2 * more);
    done = static_cast<uint16_t>(done + more);
  }
}

void SpreadToCells(uint16_t* cells, const uint8_t* chars, uint16_t count, uint8_t attribute) {
  uint16_t high = static_cast<uint16_t>(attribute << 8);
  for (uint16_t i = 0; i < count; ++i)
    cells[i] = static_cast<uint16_t>(high | chars[i]);
}

FarAddress TransferArea() {
  return FarAddress{host::machine::TransferSegment, 0};
}

// ------------------------------------------------------ ports and interrupts

uint8_t ReadPort(uint16_t port) {
  uint8_t value = host::PortValue(port);
  host::MachineState& state = host::State();
  if (state.logging) {
    state.events.push_back(
        host::Event{host::EventKind::PortRead, port, value, 0, state.interruptsOn});
  }
  return value;
}

void DisableInterrupts() {
  host::MachineState& state = host::State();
  state.interruptsOn = false;
  if (state.logging)
    state.events.push_back(host::Event{host::EventKind::InterruptsOff, 0, 0, 0, false});
}

void EnableInterrupts() {
  host::MachineState& state = host::State();
  state.interruptsOn = true;
  if (state.logging)
    state.events.push_back(host::Event{host::EventKind::InterruptsOn, 0, 0, 0, true});
}
