#pragma once
// A game link whose side has no physics engine: the physics layer's default
// tweak block goes out in a level order, and a peer's block is read (and
// checked) into a scratch copy. The engine's own link falls back on it
// while no physics engine runs; tests derive their fake games from it.

#include "net/device/NetworkLinks.h"

class DefaultTweaksGameLink : public NetworkGameLink {
 public:
  void PackTweaks(UdpMessage& message) override;
  bool ReadTweaks(UdpMessage& message) override;
};
