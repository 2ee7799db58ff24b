// The host's virtual PC: the state behind pc/pc.h, and the controls that the
// program's entry (main.cpp), the terminal front end and the tests use to set
// it up and look at it. Host code only: the core never includes this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/ibm_pc.h"
#include "pc/pc.h"

namespace host {

// ------------------------------------------------------------- the machine

// The display adapters whose BIOS answers the virtual PC can give.
enum class Adapter {
  MDA,
  Hercules,
  CGA,
  EGAColour,           // colour mode, switch settings without bits 1 and 2 both set
  EGAColourSwitches6,  // colour mode, switch settings with bits 1 and 2 both set
  EGAMono,             // mono mode, switch settings without bits 1 and 2 both set
  EGAMonoSwitches6,    // mono mode, switch settings with bits 1 and 2 both set
  MCGAMono,            // analog monochrome display, display code 0Bh
  MCGAColour,          // analog colour display, display code 0Ch
  VGAColour,           // colour display, CRT controller at 3D4h (a real run)
  VGAMono,             // mono display, mode 07h, CRT controller at 3B4h
  VGAMonoDisplay,      // mono display in a colour mode, CRT controller at 3D4h
  VGAColourMode7,      // colour display in mode 07h, CRT controller at 3B4h
};

const char* AdapterName(Adapter adapter);
std::vector<Adapter> AllAdapters();
// True for the adapters in mode 07h, whose display shows the monochrome
// attributes (underline, intensity, reverse): MDA, Hercules, and the EGA and
// VGA in mode 07h.
bool IsMonochromeAdapter(Adapter adapter);

struct MachineSetup {
  Adapter adapter = Adapter::VGAColour;
  uint8_t dosMajor = 5;
  uint8_t dosMinor = 0;
  // The environment strings, each NAME=value. Empty: none.
  std::vector<std::string> environment;
  // Host path of the program file; empty: /proc/self/exe. Written into the
  // environment block in DOS form (C:\...) behind the strings.
  std::string programPath;
  // A save that cannot be done keeps the table it was given in a rescue
  // file (see RescueFile below); the host program turns this on. Off, a
  // failed save keeps nothing, as on DOS (the tests that compare the two
  // machines, the fuzz targets).
  bool rescueFailedSaves = false;
};

// Builds a fresh machine: memory cleared, interrupt vectors, BIOS data area,
// display memory blank (07h), PSP and environment block, drive C: on the host
// root with the process's working directory as its current directory, an
// empty keyboard queue, no key source, no file faults, no event log.
void ResetMachine(const MachineSetup& setup);

const MachineSetup& CurrentSetup();

// The PSP's segment (what INT 21h 62h answers) and the environment's.
uint16_t PspSegment();
uint16_t EnvironmentSegment();

// DOS form of a host path: "/home/ann/x" -> "C:\home\ann\x".
std::string DosPathOf(const std::string& hostPath);
// Host form of a DOS path, resolved against the current drive and directory.
// Each name in it is found as DOS finds names on a Linux tree: the exact
// name when it exists, else the one entry that differs from it only in case
// (the first in byte order among several), else the name as given. Empty
// when the drive is not mapped to a host directory.
std::string HostPathOf(const std::string& dosPath);

// ------------------------------------------------------------------ drives

// Maps drive `letter` (A-Z) to host directory `hostRoot`. `currentDirectory`
// is that drive's current directory in DOS form without the drive ("\" or
// "\WORK"); it need not exist on the host.
void AddDrive(char letter, const std::string& hostRoot, const std::string& currentDirectory);

// A drive that raises a critical error (drive not ready, like a floppy
// drive without a disk) whenever DOS must read it: INT 24h is called through
// the vector in force, and its answer is honoured (ignore: the call goes on
// as if it had read nothing; retry: asked again, up to `retriesUntilReady`
// times after which the drive is ready with current directory "\"; abort:
// the process ends; fail: carry set, error 83).
void AddNotReadyDrive(char letter, int retriesUntilReady = 1 << 30);

// Sets the current directory of a mapped drive ("\WORK"), and the current
// drive (the virtual DOS keeps both; they need not exist on the host).
void SetCurrentDirectory(char letter, const std::string& directory);
void SetCurrentDrive(char letter);

// How often the default INT 24h handler of the virtual DOS ran (the one that
// would ask Abort, Retry, Fail?). It answers fail.
int DefaultCriticalHandlerCalls();

// Files that the virtual DOS's find-first reports with the hidden attribute,
// by host path.
void MarkHidden(const std::string& hostPath);

// ---------------------------------------------------------------- keyboard

// The pair INT 16h gives, and the named keys, as the core has them.
using ::KeyPress;
namespace keys = ::keys;

// Where the keys come from: INT 16h AH=00h, finding the BIOS ring buffer
// empty, waits on it for one key, which goes into the buffer and is read
// from there. The terminal front end is one; tests use a script.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual KeyPress WaitForKey() = 0;
};

void SetKeySource(KeySource* source);

// Keys already typed: INT 16h returns these first, in order. They go into
// the BIOS ring buffer, which holds 15 keys; a key that finds it full is
// dropped, as the BIOS drops it.
void QueueKey(KeyPress key);

// The scan code a PC keyboard gives printable ASCII `character` (US layout);
// 0 for characters it has no key for.
uint8_t ScanCodeOf(uint8_t character);

// ----------------------------------------------------------- looking at it

// The cell at row, column (from 1) of display page `page` of the current
// adapter's display memory.
struct Cell {
  uint8_t character;
  uint8_t attribute;
};
Cell ScreenCell(int row, int column, int page = -1);  // -1: the active page
// The `bytes` bytes of display page `page` as they lie in memory, cell
// after cell and row after row, for reading a whole page at once; nullptr
// when they would run past the end of memory.
const uint8_t* PageBytes(size_t bytes, int page = -1);
// Characters of one row (from 1), 80 of them, as raw code page 437 bytes.
std::string ScreenRow(int row, int page = -1);

// Segment of display memory for the adapter (B000h or B800h).
uint16_t DisplaySegment();
// Columns of a text row, as the BIOS data area has them (at 004Ah).
uint16_t BiosColumns();
uint8_t ActivePage();
void SetActivePage(uint8_t page);
// BIOS cursor of a page (from 0) and the cursor shape (start, end lines;
// start bit 5 set: hidden).
struct Cursor {
  uint8_t row, column;
  uint8_t startLine, endLine;
};
Cursor BiosCursor(int page = -1);

// ------------------------------------------------------------- event log

// While recording, the virtual PC logs port reads, the interrupt flag and
// display memory accesses, in order.
enum class EventKind { PortRead, InterruptsOff, InterruptsOn, DisplayRead, DisplayWrite };
struct Event {
  EventKind kind;
  uint16_t port;      // PortRead
  uint8_t value;      // PortRead: the value read; DisplayRead/Write: the byte
  uint32_t address;   // DisplayRead/Write: the linear address
  bool interruptsOn;  // the interrupt flag at the time of the event
};
void StartEventLog();
std::vector<Event> StopEventLog();
bool InterruptsEnabled();

// ---------------------------------------------------------------- faults

// The next WriteFile stops after `bytesWritten` more bytes and fails with
// `error` (DosErrorDiskFull by default); later writes go on failing until
// ResetMachine. For testing what a failed save leaves behind.
void FailWritesAfter(size_t bytesWritten, DosError error = DosErrorDiskFull);

// ------------------------------------------------------- file failures

// The last file operation's failure in the host's own words, naming the
// file and the system's reason ("kdxcfg: cannot write /home/ann/KDX.CFG:
// No space left on device"); empty when the last one succeeded. The front
// end prints it on standard error below the DOS message.
std::string FileFailureNote();

// `path` as it may be shown on a terminal or in a log: control bytes
// written out as \xNN, so that none reaches the terminal.
std::string ShownPath(const std::string& path);

// The host path of the file that the last committed replacement (a save)
// put in place, by the name it has (kdx.cfg where that is the file found);
// empty when none was committed since the machine was reset.
std::string SavedFile();

// The rescue of a failed save (with MachineSetup::rescueFailedSaves): a
// replacement that cannot be carried out (the file read-only or not a
// file, its directory closed to the user or gone, the disk full, a write
// or the commit failing) takes every byte the caller writes all the same,
// and answers the failure at CommitReplacement, which first writes those
// bytes to a rescue file: a new file of mode 0600, never one that existed
// nor through a link, named NAME.save, else NAME.save.1, NAME.save.2, ...
// (NAME the file's own name) in the first of these places where it can be
// written whole: the file's directory, $XDG_STATE_HOME/kdxcfg (default
// ~/.local/state/kdxcfg, made 0700 where missing), $TMPDIR, /tmp.
//
// The host path of the last rescue file written since the machine was
// reset; empty when none was (no save failed, or none could be kept).
std::string RescueFile();

// The line for standard error at the end of a run, once the terminal is
// given back: "kdxcfg: saved PATH" after a save; after a save that failed
// with `errorMessage` (the DOS message shown), "kdxcfg: PATH was not saved
// (MESSAGE); the table is in RESCUE", or, where no rescue file could be
// written, a line that says so and why and that the table is lost;
// otherwise "kdxcfg: nothing was saved".
std::string SaveOutcomeNote(const std::string& errorMessage);

// Called by the virtual DOS before each buffer of a file read, so that a
// long read can be stopped: the terminal ends the process there when an
// ending signal has come. None: reads are not interrupted.
void SetReadCheck(std::function<void()> check);

// ----------------------------------------------------------- process end

// Thrown by EndProcess while no end handler is set (the tests' case).
struct ProcessEnded {
  int exitCode;
  std::string errorMessage;  // empty for a normal end
};

// What EndProcess does instead: restore the terminal and exit (main.cpp).
// The handler must not return.
void SetProcessEndHandler(
    std::function<void(int exitCode, const std::string& errorMessage)> handler);

}  // namespace host
