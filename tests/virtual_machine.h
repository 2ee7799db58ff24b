// Shared by the test suites: a fresh virtual PC for each test, with a chosen
// adapter and the one scripted keyboard of the tests, which fails the test
// when the program asks for a key the script does not have.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/host/virtual_pc.h"
#include "toolkit/toolkit.h"

// Raised when a scripted run asks for a key that the script does not have.
struct ScriptExhausted {
  std::string what;
};

// The key source of the tests: hands out its keys in order and throws
// ScriptExhausted when asked for one more. Each key wait is also the moment
// the user would look at the screen, so a test can act there: the hook runs
// at every wait, and a step runs at the first wait after the keys scripted
// before it. Both run before the key is handed out.
class ScriptedKeys : public host::KeySource {
 public:
  void Add(host::KeyPress key) { steps_.push_back(Step{key, nullptr}); }
  // Typed characters, each with the scan code a PC keyboard gives it.
  void AddText(const std::string& text) {
    for (unsigned char character : text)
      Add(host::KeyPress{character, host::ScanCodeOf(character)});
  }
  void AddStep(std::function<void()> step) { steps_.push_back(Step{{}, std::move(step)}); }
  void SetHook(std::function<void()> hook) { hook_ = std::move(hook); }

  host::KeyPress WaitForKey() override {
    if (hook_) hook_();
    while (!steps_.empty() && steps_.front().action) {
      std::function<void()> action = std::move(steps_.front().action);
      steps_.pop_front();
      action();
    }
    if (steps_.empty())
      throw ScriptExhausted{"the program asked for a key that the script does not have"};
    host::KeyPress key = steps_.front().key;
    steps_.pop_front();
    return key;
  }

  // Keys not yet handed out (steps do not count).
  size_t Remaining() const {
    size_t count = 0;
    for (const Step& step : steps_)
      count += step.action ? 0 : 1;
    return count;
  }

 private:
  struct Step {
    host::KeyPress key;
    std::function<void()> action;  // empty: a key
  };
  std::deque<Step> steps_;
  std::function<void()> hook_;
};

// Display memory as the user sees it: the screen shown first, as at a key
// wait (the cells drawn since are composed off the screen until then).
inline host::Cell ShownCell(int row, int column, int page = -1) {
  ShowScreenCells();
  return host::ScreenCell(row, column, page);
}
inline std::string ShownRow(int row, int page = -1) {
  ShowScreenCells();
  return host::ScreenRow(row, page);
}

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
  // `step` runs when the program next waits for a key, after the keys
  // pressed so far.
  void AtNextKeyWait(std::function<void()> step) { keys_.AddStep(std::move(step)); }
  // `hook` runs each time the program waits for a key.
  void AtEveryKeyWait(std::function<void()> hook) { keys_.SetHook(std::move(hook)); }
  size_t KeysLeft() const { return keys_.Remaining(); }

  ScriptedKeys keys_;
};
