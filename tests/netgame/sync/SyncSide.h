#pragma once
// One side of a game for the synchroniser and frame tests and benchmarks:
// a world with its own physics world, a network device on the fake clock
// and the real entity link and channel layer working on that world. Level
// meshes are made by a maker of the tests' own (a plain WorldMesh that
// remembers its package and name), so no object package is needed.

#include <string>

#include "netgame/channel/ChannelMessages.h"
#include "netgame/sync/EntitySynchronizer.h"
#include "netgame/sync/SyncEntityLink.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "tests/net/NetTestLinks.h"
#include "tests/support/FakeClock.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

namespace synctest {

inline Entity* MakeTestMesh(World&, EntityCreateArgs& args) {
  if (!args.fileName || !args.name) return nullptr;
  // A name the test marks as missing is refused, as a missing package is.
  if (std::string(args.name) == "Missing") return nullptr;
  auto* mesh = new WorldMesh;
  mesh->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return mesh;
}

inline int ScriptEntityId(const Entity* e) { return e ? e->id : 0; }

// One side's world.
struct Side {
  Side(PhysicsEngine& engine, FakeClock& clock) : link(&world), channels(&world), device(&clock) {
    physics = engine.MakePhysicsWorld(&world, 5.0f, 0.3f);
    world.SetPhysicsWorld(physics);
    device.SetLinks({&menu, &channels, &link, nullptr, nullptr});
  }
  ~Side() {
    device.ResetEntityNumbers();
    world.Release();
  }
  // A synchronised-to-be box of the level: a mesh with a rigid body.
  Entity* Box(const Vector& at, const char* syncText = nullptr, bool body = true) {
    Entity* e = world.CreateEntity(kEntityMesh, "Items/crates.dat", "Crate", 1.0f, false);
    world.AddEntity(e);
    e->SetPositionAndRotation(at, Quaternion(1, 0, 0, 0));
    if (body)
      e->SetPhysicsObject(
          physics->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), 1, e, 1.0f, -1, false));
    if (syncText) e->SetSynchroString(syncText);
    return e;
  }
  // The entities of the world's entity list.
  int EntityCount() const {
    int n = 0;
    for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) ++n;
    return n;
  }

  World world;
  PhysicsWorld* physics = nullptr;
  nettest::RecordingMenu menu;
  // The links outlive the device that uses them.
  SyncEntityLink link;
  ChannelMessages channels;
  NetworkDevice2 device;
};

}  // namespace synctest
