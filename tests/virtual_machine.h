// Shared by the test suites: a fresh virtual PC for each test, with a chosen
// adapter and a scripted keyboard that fails the test when the program asks
// for a key the script does not have.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/host/virtual_pc.h"

class VirtualMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { StartMachine(host::MachineSetup{}); }
  void TearDown() override { host::SetKeySource(nullptr); }

  // Rebuilds the machine (memory, BIOS, DOS, drives) and empties the script.
  void StartMachine(const host::MachineSetup& setup) {
    host::ResetMachine(setup);
    keys_ = host::ScriptedKeys();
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

  host::ScriptedKeys keys_;
};
