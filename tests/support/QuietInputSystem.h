#pragma once
// An input system without devices: every operation the concrete input
// systems implement answers nothing. Tests derive from it to set key
// statuses or to record the calls they look at.

#include "input/system/InputSystem.h"

class QuietInputSystem : public InputSystem {
 public:
  explicit QuietInputSystem(Script& script) : InputSystem(0, script) {}
  void Tick() override {}
  void LockMouse(int) override {}
  void ShowMouse(int) override {}
  int IsMouseLocked() const override { return 0; }
  int IsMouseVisible() const override { return 0; }
  void SetMouseSensitivity(float) override {}
  float GetMouseSensitivity() const override { return 0; }
  void SetMouseSmooth(bool) override {}
  bool GetMouseSmooth() const override { return false; }
  void SetWheelSensitivity(float) override {}
  float GetWheelSensitivity() const override { return 0; }
  Vector GetMouseDelta() const override { return Vector(0, 0, 0); }
  POINT GetMousePosition() override { return {}; }
  void SetMousePosition(int, int) override {}
  void CenterMouse() override {}
  void UpdateMousePosition() override {}
  void SetUseDInput(bool) override {}
  bool GetUseDInput() const override { return false; }
  void SetDIDeltaScale(float) override {}
  float GetDIDeltaScale() const override { return 0; }
  bool IsKeyPrintable(unsigned char) override { return false; }
  unsigned char KeyToPrintable(unsigned char) override { return 0; }
  int GetKBType() override { return 1; }
  int GetAsyncKeyState(int) override { return 0; }
};
