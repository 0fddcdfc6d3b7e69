#pragma once
// The input system's seam: how the system object makes, ticks and frees
// the input system, and how the floors above it (the network game's menu,
// the WORLD library) reset it through what a test may fake.
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/SeamSlot.h says how the wiring and a test fill it).

#include "core/system/engine/SeamSlot.h"

class InputSystem;

// The input system: made in states 2, 4 and 5, for no window (the host
// hands it its window later).
class InputSeam {
 public:
  virtual ~InputSeam() = default;
  virtual InputSystem* Create() { return nullptr; }
  // Release, then delete.
  virtual void Destroy(InputSystem*) {}
  virtual void Reset(InputSystem*) {}
  virtual void Tick(InputSystem*) {}
  virtual bool IsMouseLocked(InputSystem*) { return false; }
  virtual void SetUseDInput(InputSystem*, bool) {}
};

// The InputSeam in use and its default.
SeamSlot<InputSeam>& InputSeamSlot();
inline InputSeam& GetInputSeam() { return InputSeamSlot().InUse(); }
