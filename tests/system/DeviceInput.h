#pragma once
// The engine's input system over a fake keyboard and mouse, installed as the
// input link of a running engine.
#include "core/script/Script.h"
#include "system/links/DIInputLink.h"
#include "input/device/DIInputSystem.h"
#include "tests/support/FakeInputDevice.h"

namespace enginetest {

struct DeviceInput : DIInputLinkBase {
  InputSystem* Create() override { return new DIInputSystem(0, device, GScript); }
  FakeInputDevice device;
};

}  // namespace enginetest
