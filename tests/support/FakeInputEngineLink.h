#pragma once
// The engine as the input system and the user interface see it, for tests:
// the input system a test sets, a system driver on a fake clock, time at
// its normal speed, no demo playing back.

#include "core/system/driver/SystemDriver.h"
#include "input/system/InputLinks.h"
#include "tests/support/FakeClock.h"

class FakeInputEngineLink : public InputEngineLink {
 public:
  InputSystem* GetInputSystem() override { return input; }
  SystemDriver* GetDriver() override { return &driver; }
  double GetTimeMultiplier() override { return 1.0; }
  void SetTimeMultiplier(double) override {}
  float GetTimeDelta() override { return 0.0f; }
  void TakeScreenshot() override {}
  bool IsDemoPlayingBack() override { return false; }

  FakeClock clock;
  SystemDriver driver{&clock};
  InputSystem* input = nullptr;
};
