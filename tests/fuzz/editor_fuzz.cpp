// The whole editor on the virtual PC: a starting KDX.CFG and a stream of
// keys. Input: one byte of flags (bit 0: there is a KDX.CFG; bit 1: the
// save's writes fail after as many bytes as the next byte says, times 64),
// that byte, two bytes giving the length of KDX.CFG, its bytes, then one
// byte per key (the editor's command and editing keys, and characters), of
// which the first 256 are used.
//
// Oracle: at every key the table holds 0 to 500 entries and KDX.CFG is as
// it was; a run that ends with exit code 255, or whose keys run out, leaves
// KDX.CFG untouched; a run that ends with 0 leaves KDX.CFG untouched or
// holding exactly the table, one 65-character CR LF line per entry; nothing
// is ever left beside it.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "fuzz_support.h"
#include "toolkit/toolkit.h"

namespace {

using fuzz::Require;

constexpr host::KeyPress CommandKeys[] = {
    host::keys::Insert,    host::keys::Delete, host::keys::F1,   host::keys::F3,
    host::keys::Escape,    host::keys::Enter,  host::keys::Tab,  host::keys::ShiftTab,
    host::keys::Up,        host::keys::Down,   host::keys::Left, host::keys::Right,
    host::keys::Home,      host::keys::End,    host::keys::PgUp, host::keys::PgDn,
    host::keys::Backspace, host::keys::AltC,   host::keys::AltR, host::keys::CtrlBreak,
    host::keys::CtrlHome,  {'y', 0x15},        {'n', 0x31},      {'"', 0x28},
    {',', 0x33},           {' ', 0x39},        {'~', 0x29},      {0xB3, 0},
};
constexpr size_t CommandKeyCount = sizeof CommandKeys / sizeof CommandKeys[0];
// Enough for several commands in a row; each key redraws the screen, so
// that longer scripts would only slow the search.
constexpr size_t MaxKeys = 256;

// Thrown when the editor asks for a key after the input's last.
struct KeysRanOut {};

struct Run {
  std::string configPath;
  bool configExists = false;
  std::string original;
};

// The keys of the input; before each, the oracle of a session in progress.
class Keys : public host::KeySource {
 public:
  Keys(const uint8_t* data, size_t size, const Run& run) : data_(data), size_(size), run_(run) {}

  host::KeyPress WaitForKey() override {
    Require(editor.table.entryCount >= 0 && editor.table.entryCount <= MaxEntries,
            "the table holds 0 to 500 entries");
    bool exists = false;
    Require(
        fuzz::ReadBytes(run_.configPath, &exists) == run_.original && exists == run_.configExists,
        "KDX.CFG is not written before Quit");
    if (at_ == size_ || at_ == MaxKeys) throw KeysRanOut{};
    uint8_t byte = data_[at_++];
    if (byte < CommandKeyCount) return CommandKeys[byte];
    uint8_t character = static_cast<uint8_t>(0x20 + byte % 0x5F);
    return {character, host::ScanCodeOf(character)};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  const Run& run_;
};

std::string TableFile() {
  std::vector<std::string> records;
  for (int16_t i = 1; i <= editor.table.entryCount; ++i)
    records.emplace_back(reinterpret_cast<const char*>(&Entry(i)), sizeof(ViewerEntry));
  return fuzz::ReferenceFile(records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  const size_t failAfter = static_cast<size_t>(data[1]) * 64;
  size_t length = data[2] | (data[3] << 8);
  if (length > size - 4) length = size - 4;

  const std::string& directory = fuzz::ScratchDirectory();
  Run run;
  run.configPath = directory + "/KDX.CFG";
  run.configExists = (flags & 1) != 0;
  run.original =
      run.configExists ? std::string(reinterpret_cast<const char*>(data) + 4, length) : "";
  ::unlink(run.configPath.c_str());
  if (run.configExists) fuzz::WriteBytes(run.configPath, run.original);
  const std::vector<std::string> namesBefore = fuzz::NamesIn(directory);

  host::MachineSetup setup;
  setup.programPath = directory + "/KDXCFG.EXE";
  host::ResetMachine(setup);
  if ((flags & 2) != 0) host::FailWritesAfter(failAfter);
  ResetEditor();
  ResetToolkit();
  Keys keys(data + 4 + length, size - 4 - length, run);
  host::SetKeySource(&keys);

  bool ended = false;
  int exitCode = 0;
  try {
    StartEditor();
  } catch (const host::ProcessEnded& end) {
    ended = true;
    exitCode = end.exitCode;
  } catch (const KeysRanOut&) {
  }
  host::SetKeySource(nullptr);

  bool exists = false;
  const std::string after = fuzz::ReadBytes(run.configPath, &exists);
  const bool untouched = after == run.original && exists == run.configExists;
  Require(fuzz::NamesIn(directory) == namesBefore ||
              (exists && !run.configExists && fuzz::NamesIn(directory).size() == 1),
          "nothing is left beside KDX.CFG");
  if (!ended || exitCode == 255) {
    Require(untouched, "a run that fails or is cut short leaves KDX.CFG untouched");
    return 0;
  }
  Require(exitCode == 0, "the editor ends with 0 or 255");
  if (!untouched) {
    Require(after == TableFile(), "what is saved is the table");
    fuzz::RequireSavedForm(after);
  }
  return 0;
}
