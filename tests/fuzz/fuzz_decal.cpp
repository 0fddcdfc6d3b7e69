// Arbitrary bytes as a decal definition ("../Data/Scripts/Decals/<name>.ini",
// a ConfigFile text), read by the decal system's own Load, then used the
// way the game uses it: decals of it laid on a level mesh's corner and
// floor (its Scale, ZScale, CullBackFaces and CutTris), aged through their
// life (LifeTime, DecayTime, FPS) and drawn through the decal ring on the
// null renderer (BlendMode, the texture), their save-game records written
// and read back.
//
// What the reader promises, checked on every input:
//   - every number it keeps is finite and a texture name it keeps stays in
//     its folder;
//   - read again over itself (a reload) it keeps the same values;
//   - a decal of it that spawned writes a record that loads into another
//     decal of the definition and saves back the same bytes.
// Nothing may crash or leak. The seeds are the sample game's definition
// and definitions the configuration writer wrote (tests/fuzz/seeds/).
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include "render/decals/DecalSystem.h"
#include "tests/fuzz/FuzzEffectDefinitions.h"
#include "tests/support/LevelMeshes.h"
#include "world/decals/Decal.h"
#include "world/level/WorldMesh.h"

namespace {

bool NumbersFinite(const DecalEffect& e) {
  for (const float value : {e.size, e.depthScale, e.cullBackFaces, e.lifeTime, e.decayTime, e.fps})
    if (!std::isfinite(value)) return false;
  return true;
}

// What a definition file sets.
auto Values(const DecalEffect& e) {
  return std::make_tuple(std::string(e.textureName.AsChar() ? e.textureName.AsChar() : ""),
                         e.blendMode, e.size, e.depthScale, e.cullBackFaces, e.lifeTime,
                         e.decayTime, e.fps, e.cutTris);
}

// A floor (y = 0) and a wall (x = 0) meeting along the z axis, ten units a
// side.
WorldMesh* Corner() {
  return levelmesh::Make("corner",
                         {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10},
                          {0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}},
                         {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7});
}

// Lays the decal as the scripts do (into the corner, onto the floor with
// its own axes), ages and draws it; its record must load into a decal of a
// second world and save back the same.
void LayAgeAndDraw(DecalEffect& effect, RenderDevice* device) {
  World world;
  World copies;
  WorldMesh* mesh = Corner();
  world.AddEntity(mesh);
  auto* decal = new Decal(&effect);
  decal->fileName = fuzzeffects::kName;
  world.AddEntity(decal);
  const Vector into = Vector(-1, -1, 0).GetNormalized();
  bool spawned = decal->Spawn(mesh, Vector(0, 0, 5), into);
  spawned = decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0), Vector(1, 0, 0),
                         Vector(0, 0, 1)) || spawned;
  if (spawned) fuzzeffects::RoundTrip(*decal, effect, copies);
  for (const float seconds : {0.0f, 0.05f, 0.5f, 2.0f, 30.0f, 1e6f}) {
    decal->Tick(seconds);
    decal->TextureHandle();
    decal->Draw(device, int(Decal::kDrawSecondPass));
  }
  copies.Release();
  world.Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzeffects::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const fuzzscratch::WorkIn bin(fuzzeffects::kWorkFolder);
  DecalEffect effect;
  fuzzeffects::Load("decals", bytes, size, effect, NumbersFinite, Values);
  LayAgeAndDraw(effect, fuzzgraphics::Graphics()->device);
  fuzzeffects::Release(effect);
  return 0;
}
