#pragma once
// The input system's link for the engine's system object (core/system/
// EngineLinks.h): a DIInputSystem over the machine's keyboard and mouse,
// made for no window (the host hands it its window), released before it is
// deleted.

#include "system/links/EngineLinks.h"

InputLink* DIInputLink();

// The link's work on a made input system, for links that make theirs over
// other devices (tests' fake keyboards and mice): Create is theirs.
class DIInputLinkBase : public InputLink {
 public:
  void Destroy(InputSystem* input) override;
  void Reset(InputSystem* input) override;
  void Tick(InputSystem* input) override;
  bool IsMouseLocked(InputSystem* input) override;
  void SetUseDInput(InputSystem* input, bool use) override;
};
