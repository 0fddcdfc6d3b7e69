#pragma once
// The level fuzz_savegame loads save games into, and its seeds are saves
// of: the sample level's special parts (one portal, two anti-portals, one
// death zone), a line of six waypoints for path followers and a glass pane
// (cut the same way every time), in a world with its physics world held by
// a system object with a physics engine. Decals and trails are made with a
// graphics device that has no render device (their definitions then hold
// no texture), installed as the engine's while the system object lives.

#include <string>

#include "core/base/EngineRand.h"
#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "tests/support/LevelMeshes.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace fuzzsave {

inline World* MakeLevel(PhysicsEngine& physics) {
  auto* world = new World;
  world->SetPhysicsWorld(physics.MakePhysicsWorld(world, 5.0f, 0.3f));
  WorldMesh* pane = levelmesh::Quad("fuzz_glass", Vector(-2, 0, 4), Vector(2, 0, 4),
                                    Vector(2, 3, 4), Vector(-2, 3, 4));
  pane->flags &= ~uint32_t(kEntityMadeAtRunTime);
  pane->packIndex = 0;
  world->glasses.Add(new Glass(*world, pane));
  world->AddToKindTable(pane);
  world->AddEntity(pane);
  GetWorldPhysicsLink().BuildLevelBodies(*world, world->GetPhysicsWorld(), "");
  EngineSrand(5);
  world->BuildGlasses();
  world->GetPhysicsWorld()->Start(true);
  world->portals.Add(new Portal);
  for (int i = 0; i < 2; ++i) world->antiPortals.Add(new AntiPortal);
  world->deathZones.Add(new Zone);
  for (int x = 0; x < 6; ++x)
    world->pathfinder2->AddWaypoint(Waypoint2(Vector(float(x), 0, 0), 0, kWaypointAllMonsters));
  for (int x = 0; x + 1 < 6; ++x) {
    world->pathfinder2->AddConnection(x, x + 1);
    world->pathfinder2->AddConnection(x + 1, x);
  }
  return world;
}

// Boxes (another version's warning) answered without a word.
struct QuietSink : MessageSink {
  int Show(const char*, const char*, unsigned) override { return kAnswerOk; }
};

// The system object of the run, made once, with the level in GEngine.
struct Engine {
  QuietSink quiet;
  ORVSystem system;
  PhysicsEngine physics;
  static GraphicsDevice* Effects() {
    static GraphicsDevice* const graphics = new GraphicsDevice;
    return graphics;
  }
  decltype(GEngineGraphics)::Source previousGraphics = GEngineGraphics.Install(Effects);
  Engine() {
    GEngineLog.SetTerminal(false);
    SetMessageSink(&quiet);
    GEngine = &system;
    physics.Init();
    system.physics = &physics;
    system.world = MakeLevel(physics);
  }
  ~Engine() {
    delete system.world;
    system.world = nullptr;
    system.physics = nullptr;
    GEngineGraphics.Install(previousGraphics);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // The level loaded again.
  void Reload() {
    delete system.world;
    system.world = MakeLevel(physics);
  }
  // A save of the level as it is.
  std::string Save() {
    GMemFile file;
    file.OpenGrowable("save", "", nullptr);
    if (!system.SaveGame(&file)) return std::string();
    return std::string(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.GetSize()));
  }
};

}  // namespace fuzzsave
