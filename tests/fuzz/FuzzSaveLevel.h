#pragma once
// The level fuzz_savegame loads save games into, and its seeds are saves
// of: the sample level's special parts (one portal, two anti-portals, one
// death zone) and a line of six waypoints for path followers, in a world
// held by a system object without subsystems, and a saveable entity class for billboards and decals (the kinds saves hold
// whose classes are not built).

#include <string>

#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "system/ORVSystem.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace fuzzsave {

inline World* MakeLevel() {
  auto* world = new World;
  world->portals.Add(new Portal);
  for (int i = 0; i < 2; ++i) world->antiPortals.Add(new AntiPortal);
  world->deathZones.Add(new Zone);
  for (int x = 0; x < 6; ++x)
    world->pathfinder2.AddWaypoint(Waypoint2(Vector(float(x), 0, 0), 0, kWaypointAllMonsters));
  for (int x = 0; x + 1 < 6; ++x) {
    world->pathfinder2.AddConnection(x, x + 1);
    world->pathfinder2.AddConnection(x + 1, x);
  }
  return world;
}

// Boxes (another version's warning) answered without a word.
struct QuietSink : MessageSink {
  int Show(const char*, const char*, unsigned) override { return kAnswerOk; }
};

// The system object of the run, made once, with the level in GEngine.
struct Engine {
  SavedEntityMakers makers{kEntityBillboard, kEntityDecal};
  QuietSink quiet;
  ORVSystem system;
  Engine() {
    GEngineLog.SetTerminal(false);
    SetMessageSink(&quiet);
    GEngine = &system;
    system.world = MakeLevel();
  }
  ~Engine() {
    delete system.world;
    system.world = nullptr;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // The level loaded again.
  void Reload() {
    delete system.world;
    system.world = MakeLevel();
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
