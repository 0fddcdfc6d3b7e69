#pragma once
// An input system over a fake keyboard and mouse, with its window focused,
// the four receivers recording what they are offered (and declining unless
// told otherwise), and an engine link whose driver runs on a fake clock.
// Each pass is one Tick. The Lua state is LuaTest's.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/system/driver/SystemDriver.h"
#include "input/device/DIInputSystem.h"
#include "input/system/InputLinks.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInputDevice.h"

// One receiver slot: logs "name kind code" and takes what `takes` allows.
class RecordingReceiver : public InputReceiver {
 public:
  RecordingReceiver(const char* name, std::vector<std::string>& log) : name(name), log(log) {}
  bool IsActive() override { return active; }
  bool SendEvent(int kind, int code, void* data) override {
    EXPECT_EQ(data, nullptr);
    log.push_back(name + " " + std::to_string(kind) + " " + std::to_string(code));
    return takesAll || (takesCode && takesCode == code);
  }

  std::string name;
  std::vector<std::string>& log;
  bool active = false;
  bool takesAll = false;
  int takesCode = 0;
};

class FakeEngineLink : public InputEngineLink {
 public:
  InputSystem* GetInputSystem() override { return input; }
  SystemDriver* GetDriver() override { return &driver; }
  double GetTimeMultiplier() override { return multiplier; }
  void SetTimeMultiplier(double factor) override { multiplier = factor; }
  float GetTimeDelta() override { return delta; }
  void TakeScreenshot() override { ++screenshots; }
  bool IsDemoPlayingBack() override { return demoPlaying; }

  FakeClock clock;
  SystemDriver driver{&clock};
  InputSystem* input = nullptr;
  double multiplier = 1.0;
  float delta = 0;
  int screenshots = 0;
  bool demoPlaying = false;
};

class InputTest : public LuaTest {
 protected:
  static constexpr WindowHandle kWindow = 7;

  void SetUp() override {
    LuaTest::SetUp();
    previousLink = SetInputEngineLink(&link);
    for (int slot = 0; slot < kReceiverCount; ++slot)
      SetInputReceiver(InputReceiverSlot(slot), receivers[slot].get());
    device.focusWindow = kWindow;
    MakeInput();
  }

  void TearDown() override {
    input.reset();
    for (int slot = 0; slot < kReceiverCount; ++slot)
      SetInputReceiver(InputReceiverSlot(slot), nullptr);
    SetInputEngineLink(previousLink);
    LuaTest::TearDown();
  }

  // A new input system (reading Cfg and TXT as they stand now).
  void MakeInput() {
    input.reset();
    input = std::make_unique<DIInputSystem>(kWindow, device, script);
    link.input = input.get();
  }

  void Pass(int passes = 1) {
    for (int i = 0; i < passes; ++i) input->Tick();
  }

  unsigned long Status(int code) const { return input->GetKeyStatus(code); }
  bool ActionBit(int action) const { return (input->GetActionStatus() >> action) & 1; }

  RecordingReceiver& Menu() { return *receivers[kReceiverMainMenu]; }
  RecordingReceiver& LevelSelect() { return *receivers[kReceiverLevelSelect]; }
  RecordingReceiver& CardBoard() { return *receivers[kReceiverCardBoard]; }
  RecordingReceiver& Console() { return *receivers[kReceiverConsole]; }

  std::vector<std::string> offered;
  std::unique_ptr<RecordingReceiver> receivers[kReceiverCount] = {
      std::make_unique<RecordingReceiver>("menu", offered),
      std::make_unique<RecordingReceiver>("level", offered),
      std::make_unique<RecordingReceiver>("board", offered),
      std::make_unique<RecordingReceiver>("console", offered),
  };
  FakeInputDevice device;
  FakeEngineLink link;
  InputEngineLink* previousLink = nullptr;
  std::unique_ptr<DIInputSystem> input;
};
