#pragma once
// The input system's seam for the engine's system object (core/system/
// EngineSeams.h): a DIInputSystem over the machine's keyboard and mouse,
// made for no window (the host hands it its window), released before it is
// deleted.

#include "system/seams/EngineSeams.h"

InputSeam* DIInputSeam();

// The seam's work on a made input system, for seams that make theirs over
// other devices (tests' fake keyboards and mice): Create is theirs.
class DIInputSeamBase : public InputSeam {
 public:
  void Destroy(InputSystem* input) override;
  void Reset(InputSystem* input) override;
  void Tick(InputSystem* input) override;
  bool IsMouseLocked(InputSystem* input) override;
  void SetUseDInput(InputSystem* input, bool use) override;
};
