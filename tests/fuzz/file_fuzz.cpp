// KDX.CFG bytes through LoadTable and SaveTable, with the save's writes
// failing at any byte. Input: two bytes giving the byte after which writes
// fail (FFFFh: none), one byte whose low bit picks the error (disk full or
// write fault), then the bytes of KDX.CFG.
//
// Oracle, from the file's bytes alone: the table holds one record per line
// as the line rules give them (more than 500 lines: refused with exit code
// 255, the file untouched); the save writes exactly those records as
// 65-character CR LF lines; a save that fails leaves the old file byte for
// byte and nothing beside it; loading and saving the saved file again gives
// the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "fuzz_support.h"
#include "pc/host/machine.h"

namespace {

using fuzz::Require;

struct Outcome {
  bool ended = false;
  int exitCode = 0;
  std::string message;
};

template <typename Work>
Outcome Attempt(Work work) {
  Outcome outcome;
  try {
    work();
  } catch (const host::ProcessEnded& end) {
    outcome.ended = true;
    outcome.exitCode = end.exitCode;
    outcome.message = end.errorMessage;
  }
  return outcome;
}

// The machine is built once; each input starts with the file support as
// new (no open file, no write fault), which is all these routines use.
void FreshRun() {
  static bool started = false;
  if (!started) host::ResetMachine(host::MachineSetup{});
  started = true;
  host::machine::ResetFiles();
  ResetEditor();
}

std::string TableRecord(int16_t number) {
  TextView view = FormatEntryLine(editor.table, number);
  return std::string(reinterpret_cast<const char*>(view.chars), view.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t failAfter = data[0] | (data[1] << 8);
  const bool failing = failAfter != 0xFFFF;
  const DosError error = (data[2] & 1) != 0 ? DosErrorWriteFault : DosErrorDiskFull;
  const std::string config(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::string& directory = fuzz::ScratchDirectory();
  const std::string hostPath = directory + "/KDX.CFG";
  const std::vector<std::string> onlyConfig = {"KDX.CFG"};
  fuzz::WriteBytes(hostPath, config);
  const Text path = fuzz::DosText(hostPath);

  FreshRun();
  const std::vector<std::string> lines = fuzz::ReferenceLines(config);
  Outcome load = Attempt([&] { LoadTable(path, editor.table, editor.configStamp); });
  if (lines.size() > 500) {
    Require(load.ended && load.exitCode == 255, "a file of more than 500 lines is refused");
    Require(fuzz::ReadBytes(hostPath) == config, "a refused file is untouched");
    return 0;
  }
  if (load.ended) fuzz::Breach("a file of at most 500 lines loads: " + load.message);
  Require(editor.table.entryCount == static_cast<int16_t>(lines.size()), "one entry per line");
  std::vector<std::string> records;
  for (size_t i = 0; i < lines.size(); ++i) {
    records.push_back(fuzz::ReferenceRecord(lines[i]));
    if (TableRecord(static_cast<int16_t>(i + 1)) != records.back())
      fuzz::Breach("entry " + std::to_string(i + 1) + " is its line's record");
  }
  const std::string expected = fuzz::ReferenceFile(records);

  if (failing) host::FailWritesAfter(failAfter, error);
  Outcome save = Attempt([&] { SaveTable(path, editor.table); });
  if (failing && failAfter < expected.size()) {
    Require(save.ended && save.exitCode == 255, "a failed write ends the save with 255");
    if (save.message != (error == DosErrorDiskFull ? "Disk full" : "Device I/O error"))
      fuzz::Breach("a failed save names its error: " + save.message);
    Require(fuzz::ReadBytes(hostPath) == config, "a failed save leaves the old file byte for byte");
    Require(fuzz::NamesIn(directory) == onlyConfig, "a failed save leaves no temporary");
    return 0;
  }
  if (save.ended) fuzz::Breach("the save succeeds: " + save.message);
  const std::string saved = fuzz::ReadBytes(hostPath);
  Require(saved == expected, "the save writes the table's records");
  fuzz::RequireSavedForm(saved);
  Require(fuzz::NamesIn(directory) == onlyConfig, "a save leaves no temporary");

  FreshRun();
  Require(!Attempt([&] { LoadTable(path, editor.table, editor.configStamp); }).ended,
          "a saved file loads");
  Require(!Attempt([&] { SaveTable(path, editor.table); }).ended, "a saved file saves");
  Require(fuzz::ReadBytes(hostPath) == saved, "saving a saved file again gives the same bytes");
  return 0;
}
