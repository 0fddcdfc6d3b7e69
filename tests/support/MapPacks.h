#pragma once
// Map packs for tests: level meshes written with the engine's own writer.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/base/DynamicArray.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace levelmesh {

// Writes the meshes as a map pack of that name in the folder, frees them
// and returns the pack's path.
inline std::string WritePack(const TempFolder& folder, const char* name,
                             std::initializer_list<WorldMesh*> meshes) {
  DynamicArray<WorldMesh*> list;
  for (WorldMesh* mesh : meshes) list.Add(mesh);
  const std::string path = folder / name;
  EXPECT_EQ(World::SaveMeshPakArray(path.c_str(), list), 1);
  for (WorldMesh* mesh : meshes) delete mesh;
  return path;
}

}  // namespace levelmesh
