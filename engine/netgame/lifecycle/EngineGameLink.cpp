/*
 * Lets the network layer query and steer the running engine, looking up world, physics and input
 * at the time of each call and tolerating their absence. A level change takes two calls:
 * BeginLevelLoad pauses the game and blanks the map name, then EndLevelLoad loads the map if
 * needed and restores the pause state the first call returned. Tweaks go through the physics seam,
 * or the default block without physics.
 */
#include "netgame/lifecycle/EngineGameLink.h"

#include "core/base/String.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputSeam.h"
#include "input/system/InputSystem.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsSeam.h"
#include "world/World.h"
#include "world/registry/WorldSeam.h"

String EngineGameLink::WorldFileName() {
  return EngineWorld() ? EngineWorld()->mapFileName : String("");
}

String EngineGameLink::WorldLevelName() {
  return EngineWorld() ? EngineWorld()->mapTitle : String("");
}

bool EngineGameLink::BeginLevelLoad() {
  if (!Engine()) return false;
  bool paused = false;
  if (Engine()->Game()) {
    paused = Engine()->Game()->paused;
    Engine()->Game()->paused = true;
  }
  if (EngineWorld()) EngineWorld()->mapFileName = "";
  return paused;
}

bool EngineGameLink::EndLevelLoad(const String& map, bool paused) {
  if (!Engine()) return false;
  World* world = EngineWorld();
  // A name filled in since BeginLevelLoad means a level is already in place, so loading again is
  // skipped.
  if (world && world->mapFileName.Len() == 0) {
    // The previous level goes first, as the scripts' own loading would.
    WorldSeam& seam = GetWorldSeam();
    seam.Release(world);
    seam.LoadLevel(world, map);
  }
  if (Engine()->Game()) Engine()->Game()->paused = paused;
  // A load that leaves the name blank counts as failed, though the pause state is restored either
  // way.
  return world && world->mapFileName.Len() > 0;
}

namespace {

// The engine's physics engine, null while there is none.
PhysicsEngine* Physics() { return EnginePhysics(); }

}  // namespace

void EngineGameLink::PackTweaks(UdpMessage& message) {
  PhysicsEngine* physics = Physics();
  // A failed pack also sends the defaults, whereas ReadTweaks returns the seam's failure
  // unchanged.
  if (!physics || !GetPhysicsSeam().PackTweaks(physics, &message))
    DefaultTweaksGameLink::PackTweaks(message);
}

bool EngineGameLink::ReadTweaks(UdpMessage& message) {
  if (PhysicsEngine* physics = Physics())
    return GetPhysicsSeam().ReadTweaks(physics, &message);
  return DefaultTweaksGameLink::ReadTweaks(message);
}

void EngineGameLink::TweaksFromScript() {
  if (PhysicsEngine* physics = Physics()) GetPhysicsSeam().ApplyTweaks(physics);
}

int32_t EngineGameLink::PhysicsRate() {
  PhysicsEngine* physics = Physics();
  return physics ? GetPhysicsSeam().StepRate(physics) : NetworkGameLink::PhysicsRate();
}

void EngineGameLink::SetPhysicsRate(int32_t rate) {
  if (PhysicsEngine* physics = Physics()) GetPhysicsSeam().SetStepRate(physics, rate);
}

bool EngineGameLink::SetDedicatedFramePeriod(double seconds) {
  if (!Engine()) return false;
  const bool dedicated = Engine()->state == kStateDedicatedServer;
  // Outside the dedicated server state, the period is reset to 0 and the request is reported as
  // not applied.
  Engine()->framePeriod = dedicated ? seconds : 0.0;
  return dedicated;
}

void EngineGameLink::ResetInput() {
  if (EngineInput()) GetInputSeam().Reset(EngineInput());
}
