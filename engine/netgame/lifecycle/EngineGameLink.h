#pragma once
// The network device's game link in a running engine (EngineContext.h): the
// world's level, the game's pause flag, the physics engine's tweaks and
// steps per second (through the engine's physics seam), the dedicated
// server's frame period and the input system. Every part answers as the link's base does while the engine (or
// that subsystem) is absent.
//
// A level the scripts' Game:LoadLevel did not load (the scripts have no
// level-loading function of their own yet) is loaded by the engine from the
// map pack, as a single-player "+map" start does.

#include "netgame/lifecycle/DefaultTweaksGameLink.h"

class EngineGameLink : public DefaultTweaksGameLink {
 public:
  String WorldFileName() override;
  String WorldLevelName() override;
  bool BeginLevelLoad() override;
  bool EndLevelLoad(const String& map, bool paused) override;
  void PackTweaks(UdpMessage& message) override;
  bool ReadTweaks(UdpMessage& message) override;
  void TweaksFromScript() override;
  int32_t PhysicsRate() override;
  void SetPhysicsRate(int32_t rate) override;
  bool SetDedicatedFramePeriod(double seconds) override;
  void ResetInput() override;
};
