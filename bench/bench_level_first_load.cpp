// A large level's first load: no collision cache yet, so every level mesh's
// tree is built and the level's cache file written into its new cache
// folder, looked up first (PhysicsWorldImpl::AddMeshBody, which the
// level's load calls once per mesh within one reload). A game tree of its
// own under /tmp; the cache folder is emptied between iterations, outside
// the timing.
//   LevelFirstLoad/ours/4000       the physics world's level bodies for
//                                  4,000 small meshes of one level, laid
//                                  side by side on a grid as a level's
//                                  pieces lie (each its own bumpy square of
//                                  3 x 3 cells, 64 to a row)
//   LevelFirstLoad/baseline/4000   the same trees built by the physics kit
//                                  and their bytes written one after the
//                                  other with plain file calls into one
//                                  file of a flat folder whose name is
//                                  known (tried for reading first), the
//                                  same fixed bodies made and added; it
//                                  leaves out the meshes' keys, the
//                                  checksums and the file's table
//   LevelFirstLoad/growth/<n>      ours at 500, 1,000, 2,000 and 4,000
//                                  meshes: printed as the time per mesh at
//                                  4,000 over that at 500 (1.00x: linear)
// Both sides must build every tree; ours must write the level's file.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletKit.h"
#include "tests/support/LevelGround.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("LevelFirstLoad", 1.3);
VEX_BENCH_GOAL("LevelFirstLoad growth", 1.3);

namespace {

constexpr int kLargeLevel = 4000;
// Each mesh a bumpy square of kCells x kCells cells, kRow of them to a row.
constexpr int kCells = 3;
constexpr int kRow = 64;

// The game tree: Bin/ as the working directory, the level's pack in
// Data/Maps/ (the cache compares its time with the files'), the cache
// folder made by the load.
struct GameTree {
  TempFolder temp;
  std::unique_ptr<ScopedDirectory> bin;
  // The level's meshes side by side on a grid, as a level's pieces lie
  // (stacked in one place, every mesh's box would overlap every other's).
  std::vector<LevelGround> grounds;

  explicit GameTree(int meshes) {
    for (int i = 0; i < meshes; ++i)
      grounds.emplace_back(kCells, 0.2f, float(i % kRow * kCells), float(i / kRow * kCells));
    temp.MakeFolders("bin");
    temp.MakeFolders("data/maps/flat");
    temp.Write("data/maps/big.pak", "pack");
    bin = std::make_unique<ScopedDirectory>(temp / "bin");
  }
  bool Ready() const { return bin && bin->entered; }
  // Empties a folder of the tree (files only).
  void Empty(const std::string& folder) {
    const std::string command = "rm -rf '" + (temp / folder) + "'/* 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::fputs("bench: emptying failed\n", stderr);
  }
};

void LoadOurs(benchmark::State& state, int meshes) {
  GameTree tree(meshes);
  if (!tree.Ready()) return FailBenchmark(state, "no game tree");
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  bool whole = true;
  for (auto _ : state) {
    state.PauseTiming();
    impl.ReleaseStaticMeshes();
    impl.treesBuilt = impl.treesCached = 0;
    tree.Empty("data/maps/MOPPCode");
    state.ResumeTiming();
    impl.BeginLevelBodies();
    for (int i = 0; i < meshes; ++i)
      whole = impl.AddMeshBody(tree.grounds[size_t(i)].Geometry(), "big.pak", nullptr, 0.5f, 0.5f,
                               -1) &&
              whole;
    impl.EndLevelBodies();
    whole = whole && impl.treesBuilt == meshes;
  }
  const bool written = access("../data/maps/MOPPCode/big.pak/level.vxc", R_OK) == 0;
  delete world;
  if (!whole) return FailBenchmark(state, "ours did not build every tree");
  if (!written) return FailBenchmark(state, "ours wrote no cache file");
  state.SetItemsProcessed(int64_t(state.iterations()) * meshes);
}

void LoadBaseline(benchmark::State& state, int meshes) {
  GameTree tree(meshes);
  if (!tree.Ready()) return FailBenchmark(state, "no game tree");
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsKit& kit = GetBulletKit();
  KitWorld& kitWorld = world->Impl().GetKitWorld();
  const char* path = "../data/maps/flat/big.trees";
  std::vector<KitRef<KitBody>> bodies;
  bool whole = true;
  for (auto _ : state) {
    state.PauseTiming();
    for (KitRef<KitBody>& body : bodies) kitWorld.RemoveBody(*body);
    bodies.clear();
    tree.Empty("data/maps/flat");
    state.ResumeTiming();
    const int existing = open(path, O_RDONLY | O_CLOEXEC);
    if (existing >= 0) close(existing);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < meshes; ++i) {
      KitRef<KitMeshShape> shape = kit.CreateMesh(tree.grounds[size_t(i)].Geometry().KitDesc());
      if (!shape || !kit.SaveMeshTree(*shape, bytes)) {
        whole = false;
        continue;
      }
      KitBodyDesc body;
      body.shape = shape.Get();
      body.motion = KitMotion::Fixed;
      body.friction = 0.5f;
      body.restitution = 0.5f;
      body.filterWord = 1;
      KitRef<KitBody> made = kit.CreateBody(body);
      if (!made) {
        whole = false;
        continue;
      }
      kitWorld.AddBody(*made);
      bodies.push_back(made);
    }
    if (FILE* file = std::fopen(path, "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  for (KitRef<KitBody>& body : bodies) kitWorld.RemoveBody(*body);
  bodies.clear();
  delete world;
  if (!whole) return FailBenchmark(state, "the baseline did not build every tree");
  state.SetItemsProcessed(int64_t(state.iterations()) * meshes);
}

void Ours(benchmark::State& state) { LoadOurs(state, int(state.range(0))); }
void Baseline(benchmark::State& state) { LoadBaseline(state, int(state.range(0))); }

}  // namespace

BENCHMARK(Ours)->Name("LevelFirstLoad/ours")->Arg(kLargeLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)
    ->Name("LevelFirstLoad/baseline")
    ->Arg(kLargeLevel)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Ours)
    ->Name("LevelFirstLoad/growth")
    ->Arg(500)->Arg(1000)->Arg(2000)->Arg(kLargeLevel)
    ->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN()
