/*
 * Carries out the network layer's requests on the running engine, reached through GEngine. Each
 * call checks the engine objects it uses and otherwise does nothing, returns a neutral value or
 * falls back to NetworkGameLink. A level load is a pair of calls: BeginLevelLoad pauses the game
 * and returns the earlier pause flag, which the caller hands back to EndLevelLoad.
 */
#include "net/lifecycle/EngineGameLink.h"

#include "core/base/String.h"
#include "physics/engine/PhysicsEngine.h"
#include "system/EngineGame.h"
#include "system/EngineSeams.h"
#include "system/ORVSystem.h"
#include "world/World.h"

String EngineGameLink::WorldFileName() {
  return GEngine && GEngine->world ? GEngine->world->mapFileName : String("");
}

String EngineGameLink::WorldLevelName() {
  return GEngine && GEngine->world ? GEngine->world->mapTitle : String("");
}

bool EngineGameLink::BeginLevelLoad() {
  if (!GEngine) return false;
  bool paused = false;
  if (GEngine->game) {
    paused = GEngine->game->paused;
    GEngine->game->paused = true;
  }
  // The empty name marks the level as not yet loaded; EndLevelLoad loads the map itself only if
  // the name is still empty by then.
  if (GEngine->world) GEngine->world->mapFileName = "";
  return paused;
}

bool EngineGameLink::EndLevelLoad(const String& map, bool paused) {
  if (!GEngine) return false;
  World* world = GEngine->world;
  if (world && world->mapFileName.Len() == 0) {
    // The previous level goes first, as the scripts' own loading would.
    const EngineSeams& seams = GetEngineSeams();
    seams.world->Release(world);
    seams.world->LoadLevel(world, map);
  }
  if (GEngine->game) GEngine->game->paused = paused;
  // Success is read from the world: a file name must be set by now, whether by the load above or
  // by one that ran before this call.
  return world && world->mapFileName.Len() > 0;
}

void EngineGameLink::PackTweaks(UdpMessage& message) {
  if (GEngine && GEngine->physics)
    GEngine->physics->PackTweaksIntoMessage(&message);
  else
    NetworkGameLink::PackTweaks(message);
}

bool EngineGameLink::ReadTweaks(UdpMessage& message) {
  if (GEngine && GEngine->physics) return GEngine->physics->GetTweaksFromMessage(&message);
  return NetworkGameLink::ReadTweaks(message);
}

void EngineGameLink::TweaksFromScript() {
  if (GEngine && GEngine->physics) GEngine->physics->GetTweaksFromScript();
}

int32_t EngineGameLink::PhysicsRate() {
  return GEngine && GEngine->physics ? GEngine->physics->physicsFPS
                                     : NetworkGameLink::PhysicsRate();
}

void EngineGameLink::SetPhysicsRate(int32_t rate) {
  if (GEngine && GEngine->physics) GEngine->physics->physicsFPS = rate;
}

bool EngineGameLink::SetDedicatedFramePeriod(double seconds) {
  if (!GEngine) return false;
  const bool dedicated = GEngine->state == kStateDedicatedServer;
  // Outside the dedicated server state the period is set to 0.0, whatever was asked, and the
  // result is false.
  GEngine->framePeriod = dedicated ? seconds : 0.0;
  return dedicated;
}

void EngineGameLink::ResetInput() {
  if (GEngine && GEngine->input) GetEngineSeams().input->Reset(GEngine->input);
}
