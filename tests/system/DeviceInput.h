#pragma once
// The engine's input system over a fake keyboard and mouse, installed as the
// input seam of a running engine.
#include "core/script/Script.h"
#include "input/device/DIInputSystem.h"
#include "system/EngineSeams.h"
#include "tests/support/FakeInputDevice.h"

namespace enginetest {

struct DeviceInput : InputSeam {
  InputSystem* Create() override { return new DIInputSystem(0, device, GScript); }
  void Destroy(InputSystem* input) override {
    input->Release();
    delete input;
  }
  void Reset(InputSystem* input) override { input->Reset(); }
  void Tick(InputSystem* input) override { input->Tick(); }
  bool IsMouseLocked(InputSystem* input) override { return input->IsMouseLocked() != 0; }
  void SetUseDInput(InputSystem* input, bool use) override { input->SetUseDInput(use); }
  FakeInputDevice device;
};

}  // namespace enginetest
