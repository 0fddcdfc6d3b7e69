// The mouse side of DIInputSystem: position, movement, wheel and locking.
#include <cmath>

#include "core/script/ScriptNumbers.h"
#include "input/device/DIInputSystem.h"
#include "input/system/InputLinks.h"

namespace {

// Movement to delta: counts x DirectInput scale x sensitivity x this.
constexpr float kDeltaFactor = 0.0025f;
// A menu cursor moves faster than the counts.
constexpr double kMenuCursorSpeed = 1.5;
constexpr float kWheelNotch = 120.0f;

// The position moved by pixels, truncated toward zero. The sensitivity is
// the scripts' to set, so the movement may be beyond the int range or not a
// number: it then saturates (and the window's edge holds it) or moves
// nothing, never reaching a C cast.
int MovedBy(int position, double pixels) {
  return std::isnan(pixels) ? position : ScriptNumberToInt(position + pixels);
}

}  // namespace

void DIInputSystem::MouseTick(float dx, float dy) {
  if (!IsInputScreenActive()) {
    if (smoothMouse) {
      // Averages with the previous pass's scaled movement, as the game
      // always has.
      dx = (dx + mouseDelta.x) * 0.5f;
      dy = (dy + mouseDelta.y) * 0.5f;
    }
    mouseDelta.x = dx * diDeltaScale * mouseSensitivity * kDeltaFactor;
    mouseDelta.y = dy * diDeltaScale * mouseSensitivity * kDeltaFactor;
    mousePosition.x = MovedBy(mousePosition.x, std::trunc(mouseDelta.x));
    mousePosition.y = MovedBy(mousePosition.y, std::trunc(mouseDelta.y));
  } else {
    mouseDelta.x = mouseDelta.y = 0;
    mousePosition.x = MovedBy(mousePosition.x, kMenuCursorSpeed * dx);
    mousePosition.y = MovedBy(mousePosition.y, kMenuCursorSpeed * dy);
  }

  int width = 0, height = 0;
  device->GetClientSize(window, width, height);
  if (width > 0 && height > 0) {
    if (mousePosition.x < 0) mousePosition.x = 0;
    if (mousePosition.y < 0) mousePosition.y = 0;
    if (mousePosition.x >= width) mousePosition.x = width - 1;
    if (mousePosition.y >= height) mousePosition.y = height - 1;
    if (mouseLocked) mousePosition = {width / 2, height / 2};
  }
  WheelStep();
}

void DIInputSystem::WheelStep() {
  if (wheelSensitivity <= 0) wheelSensitivity = 0.1f;
  // One step per direction at most; the rest of a large turn is dropped.
  if (float(wheelAccumulator) >= kWheelNotch * wheelSensitivity) {
    downKeys.Add(kKeyWheelForward);
    wheelAccumulator = 0;
  }
  if (float(wheelAccumulator) <= -kWheelNotch * wheelSensitivity) {
    downKeys.Add(kKeyWheelBack);
    wheelAccumulator = 0;
  }
}

Vector DIInputSystem::GetMouseDelta() const {
  if (!win32Mode) return mouseDelta;
  return Vector(float(mousePosition.x - mouseCenter.x) * mouseSensitivity * kDeltaFactor,
                float(mousePosition.y - mouseCenter.y) * mouseSensitivity * kDeltaFactor, 0);
}

void DIInputSystem::SetMousePosition(int x, int y) {
  if (!win32Mode) return;
  mousePosition = {x, y};
  if (!MouseKeptFree()) device->WarpCursor(window, x, y);
}

void DIInputSystem::CenterMouse() {
  UpdateCenter();
  SetMousePosition(mouseCenter.x, mouseCenter.y);
}

void DIInputSystem::UpdateCenter() {
  int width = 0, height = 0;
  device->GetClientSize(window, width, height);
  mouseCenter = {width / 2, height / 2};
}

void DIInputSystem::UpdateMousePosition() {
  if (!win32Mode) return;
  UpdateCenter();
  int x = 0, y = 0;
  if (device->GetCursorPosition(window, x, y)) mousePosition = {x, y};
}

void DIInputSystem::ShowMouse(int show) {
  show = show != 0;
  if (!win32Mode || show == mouseVisible) return;
  mouseVisible = show;
  device->ShowCursor(show != 0);
}

void DIInputSystem::CaptureMouse(int capture) {
  if (win32Mode) device->CaptureMouse(window, capture != 0);
}

void DIInputSystem::LockMouse(int lock) {
  lock = lock != 0;
  if (!lock) lockWanted = false;
  // Inside another program's window the pointer is that program's too.
  if (lock && MouseKeptFree()) {
    lockWanted = true;
    return;
  }
  if (lock == mouseLocked) return;
  // The screens keep the mouse free while they use the cursor.
  if (win32Mode && lock && IsInputScreenActive()) return;
  mouseLocked = lock;
  if (lock)
    SwitchToDInput();
  else
    SwitchToWin32();
  if (win32Mode) {
    if (lock) {
      CenterMouse();
      ShowMouse(0);
      CaptureMouse(1);
    } else {
      ShowMouse(1);
      CaptureMouse(0);
      CenterMouse();
    }
  }
  Reset();
}
