// Shared by the test suites: a fresh virtual PC for each test, with a chosen
// adapter and a scripted keyboard that fails the test when the program asks
// for a key the script does not have.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "pc/host/virtual_pc.h"

// Raised when a scripted run asks for a key that the script does not have.
struct ScriptExhausted {
  std::string what;
};

// A key source for tests: hands out its keys in order and throws
// ScriptExhausted when asked for one more.
class ScriptedKeys : public host::KeySource {
 public:
  void Add(host::KeyPress key) { keys_.push_back(key); }
  // Typed characters, each with the scan code a PC keyboard gives it.
  void AddText(const std::string& text) {
    for (unsigned char character : text)
      keys_.push_back(host::KeyPress{character, host::ScanCodeOf(character)});
  }
  host::KeyPress WaitForKey() override {
    if (keys_.empty())
      throw ScriptExhausted{"the program asked for a key that the script does not have"};
    host::KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
  }
  size_t Remaining() const { return keys_.size(); }

 private:
  std::deque<host::KeyPress> keys_;
};

class VirtualMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { StartMachine(host::MachineSetup{}); }
  void TearDown() override { host::SetKeySource(nullptr); }

  // Rebuilds the machine (memory, BIOS, DOS, drives) and empties the script.
  void StartMachine(const host::MachineSetup& setup) {
    host::ResetMachine(setup);
    keys_ = ScriptedKeys();
    host::SetKeySource(&keys_);
  }
  void StartMachine(host::Adapter adapter) {
    host::MachineSetup setup;
    setup.adapter = adapter;
    StartMachine(setup);
  }

  void Press(host::KeyPress key) { keys_.Add(key); }
  void Press(std::initializer_list<host::KeyPress> keys) {
    for (host::KeyPress key : keys)
      keys_.Add(key);
  }
  void Type(const std::string& text) { keys_.AddText(text); }
  size_t KeysLeft() const { return keys_.Remaining(); }

  ScriptedKeys keys_;
};
