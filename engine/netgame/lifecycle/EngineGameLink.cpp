#include "netgame/lifecycle/EngineGameLink.h"

#include "core/base/String.h"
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
  return world && world->mapFileName.Len() > 0;
}

namespace {

// The engine's physics engine, null while there is none.
PhysicsEngine* Physics() { return GEngine ? GEngine->physics : nullptr; }

}  // namespace

void EngineGameLink::PackTweaks(UdpMessage& message) {
  PhysicsEngine* physics = Physics();
  if (!physics || !GetEngineSeams().physics->PackTweaks(physics, &message))
    NetworkGameLink::PackTweaks(message);
}

bool EngineGameLink::ReadTweaks(UdpMessage& message) {
  if (PhysicsEngine* physics = Physics())
    return GetEngineSeams().physics->ReadTweaks(physics, &message);
  return NetworkGameLink::ReadTweaks(message);
}

void EngineGameLink::TweaksFromScript() {
  if (PhysicsEngine* physics = Physics()) GetEngineSeams().physics->ApplyTweaks(physics);
}

int32_t EngineGameLink::PhysicsRate() {
  PhysicsEngine* physics = Physics();
  return physics ? GetEngineSeams().physics->StepRate(physics) : NetworkGameLink::PhysicsRate();
}

void EngineGameLink::SetPhysicsRate(int32_t rate) {
  if (PhysicsEngine* physics = Physics()) GetEngineSeams().physics->SetStepRate(physics, rate);
}

bool EngineGameLink::SetDedicatedFramePeriod(double seconds) {
  if (!GEngine) return false;
  const bool dedicated = GEngine->state == kStateDedicatedServer;
  GEngine->framePeriod = dedicated ? seconds : 0.0;
  return dedicated;
}

void EngineGameLink::ResetInput() {
  if (GEngine && GEngine->input) GetEngineSeams().input->Reset(GEngine->input);
}
