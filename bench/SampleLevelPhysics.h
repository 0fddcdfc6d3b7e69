#pragma once
// The sample level (tworooms) loaded into a world of its own with its
// physics world, as a game run loads it: the pack copied into a fresh game
// tree, loaded from there through the world's link. Aborts when the build
// made no pack or the level has no physics world.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"

// The build's sample pack copied into the game tree's data/maps/, with a
// bin/ beside it to run in.
inline void CopySampleLevel(TempFolder& tree) {
  const std::string path = std::string(VEX_BIN_DIR) + "/../Data/maps/tworooms.mpk";
  const std::string pack = TempFolder::Read(path);
  if (pack.empty()) {
    std::fprintf(stderr, "the sample level %s is missing or empty: build the target game_levels\n",
                 path.c_str());
    std::abort();
  }
  tree.MakeFolders("bin");
  tree.Write("data/maps/tworooms.mpk", pack);
}

inline PhysicsWorld* LoadSampleLevel(TempFolder& tree, PhysicsEngine& engine, World& world) {
  CopySampleLevel(tree);
  ScopedDirectory bin(tree / "bin");
  engine.Init();
  GameWorldLink()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
  PhysicsWorld* physics = world.GetPhysicsWorld();
  if (!physics) std::abort();
  return physics;
}
