#pragma once
// The sample level (tworooms) loaded into a world of its own with its
// physics world, as a game run loads it: the pack copied into a fresh game
// tree, loaded from there through the world's seam. Aborts when the build
// made no pack or the level has no physics world.
#include <cstdlib>
#include <string>

#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "system/seams/EngineSeams.h"
#include "system/seams/GameWorldSeam.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"

// The build's sample pack copied into the game tree's data/maps/, with a
// bin/ beside it to run in.
inline void CopySampleLevel(TempFolder& tree) {
  const std::string pack =
      TempFolder::Read(std::string(VEX_BIN_DIR) + "/../Data/maps/tworooms.mpk");
  if (pack.empty()) std::abort();
  tree.MakeFolders("bin");
  tree.Write("data/maps/tworooms.mpk", pack);
}

inline PhysicsWorld* LoadSampleLevel(TempFolder& tree, PhysicsEngine& engine, World& world) {
  CopySampleLevel(tree);
  ScopedDirectory bin(tree / "bin");
  engine.Init();
  GameWorldSeam()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
  PhysicsWorld* physics = world.GetPhysicsWorld();
  if (!physics) std::abort();
  return physics;
}
