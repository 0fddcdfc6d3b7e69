// The world's registry and its transform update beside plain containers
// and loops doing the same work:
//   Registry/ours       100,000 entities made, named and placed through
//                       World::CreateEntity and AddEntity, each found by id
//                       and by name, then deleted, and the level released
//   Registry/baseline   the same entities made with new, kept in a
//                       std::vector by id and a std::unordered_map by name,
//                       found the same ways and deleted
//   Update/ours         World::UpdateAllEntities over 10,000 placed
//                       entities, half of them children following the other
//                       half: every world matrix and world box recomputed
//   Update/baseline     a plain loop computing the same matrices (scale and
//                       rotation, position, times the parent's) and boxes
// Each side's results are checked against the other's before timing
// (the ids found, the matrices and boxes). Registry/ours also reports
// "lookup_allocs": the heap allocations of its 200,000 lookups (by id and
// by name), which must be 0.
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/HeapCounter.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"

// Goals (BenchRatio.h).
VEX_BENCH_COUNTER_GOAL("Registry/ours", "lookup_allocs", 0);
VEX_BENCH_GOAL("Registry", 1.5);
VEX_BENCH_GOAL("Update", 1.3);

namespace {

constexpr int kRegistryEntities = 100000;
constexpr int kUpdatePairs = 5000;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (int i = 0; i < kRegistryEntities; ++i) list.push_back("entity_" + std::to_string(i));
    return list;
  }();
  return names;
}

struct Found {
  int64_t byId = 0;
  int64_t byName = 0;
  uint64_t lookupAllocations = 0;
};

Found OurRegistry(World& world) {
  const std::vector<std::string>& names = Names();
  Found found;
  for (int i = 0; i < kRegistryEntities; ++i)
    world.AddEntity(world.CreateEntity(0, nullptr, names[size_t(i)].c_str()));
  const uint64_t before = HeapAllocations();
  for (int id = 1; id <= kRegistryEntities; ++id) found.byId += world.GetEntityByIndex(id)->id;
  for (int i = 0; i < kRegistryEntities; ++i)
    found.byName += world.GetEntityByName(names[size_t(i)].c_str())->id;
  found.lookupAllocations = HeapAllocations() - before;
  for (int id = 1; id <= kRegistryEntities; ++id) world.DeleteEntity(world.GetEntityByIndex(id));
  world.Release();
  return found;
}

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

Found BaselineRegistry() {
  const std::vector<std::string>& names = Names();
  Found found;
  std::vector<Entity*> byId(1, nullptr);
  std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> byName;
  byId.reserve(kRegistryEntities + 1);
  byName.reserve(kRegistryEntities);
  for (int i = 0; i < kRegistryEntities; ++i) {
    auto* entity = new Entity;
    entity->name = names[size_t(i)].c_str();
    entity->id = int32_t(byId.size());
    byId.push_back(entity);
    byName[names[size_t(i)]] = entity->id;
  }
  for (int id = 1; id <= kRegistryEntities; ++id) found.byId += byId[size_t(id)]->id;
  for (int i = 0; i < kRegistryEntities; ++i)
    found.byName += byId[size_t(byName.find(std::string_view(names[size_t(i)]))->second)]->id;
  for (int id = 1; id <= kRegistryEntities; ++id) {
    delete byId[size_t(id)];
    byId[size_t(id)] = nullptr;
  }
  return found;
}

void CheckRegistries() {
  World world;
  const Found ours = OurRegistry(world);
  const Found baseline = BaselineRegistry();
  if (ours.byId != baseline.byId || ours.byName != baseline.byName) {
    std::fprintf(stderr, "bench_world: the registries found different entities\n");
    std::exit(1);
  }
}

void Registry_ours(benchmark::State& state) {
  World world;
  uint64_t lookups = 0;
  for (auto _ : state) {
    const Found found = OurRegistry(world);
    lookups += found.lookupAllocations;
    benchmark::DoNotOptimize(found.byName);
  }
  state.counters["lookup_allocs"] = double(lookups) / double(state.iterations());
}

void Registry_baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BaselineRegistry().byName);
}

// --- The transform update ---------------------------------------------------

struct Placement {
  Vector position;
  Quaternion rotation;
  float scale;
};

Placement PlacementOf(int i) {
  const float angle = float(i) * 0.001f;
  return {Vector(float(i % 100), float(i / 100), float(i % 7)),
          Quaternion(std::cos(angle), 0.0f, std::sin(angle), 0.0f), 1.0f + float(i % 3) * 0.5f};
}

const BoundingBox kBox(Vector(-1, -2, -1), Vector(1, 2, 1));

// Parents at even indices, each followed by its child.
struct Scene {
  World world;
  std::vector<Entity*> entities;
  Scene() {
    for (int i = 0; i < 2 * kUpdatePairs; ++i) {
      Entity* e = world.CreateEntity(0, nullptr, nullptr);
      const Placement p = PlacementOf(i);
      e->localBox = kBox;
      e->position = p.position;
      e->rotation = p.rotation;
      e->scale = p.scale;
      world.AddEntity(e);
      if (i % 2) entities[size_t(i - 1)]->RegisterChild(e, true, -1);
      entities.push_back(e);
    }
  }
};

struct Computed {
  std::vector<Matrix> matrices;
  std::vector<BoundingBox> boxes;
};

Matrix LocalMatrix(const Placement& p) {
  Matrix scaling;
  scaling.UniformScaling(p.scale);
  Matrix m = scaling * p.rotation.ToMatrix();
  m.SetRow(3, p.position, 1.0f);
  return m;
}

void BaselineUpdate(const std::vector<Placement>& placements, Computed& out) {
  for (size_t i = 0; i < placements.size(); i += 2) {
    const Matrix parent = LocalMatrix(placements[i]);
    out.matrices[i] = parent;
    out.boxes[i] = kBox.Transform(parent);
    const Matrix child = LocalMatrix(placements[i + 1]) * parent;
    out.matrices[i + 1] = child;
    out.boxes[i + 1] = kBox.Transform(child);
  }
}

void CheckUpdates() {
  Scene scene;
  scene.world.UpdateAllEntities();
  std::vector<Placement> placements;
  for (int i = 0; i < 2 * kUpdatePairs; ++i) placements.push_back(PlacementOf(i));
  Computed computed{std::vector<Matrix>(placements.size()),
                    std::vector<BoundingBox>(placements.size())};
  BaselineUpdate(placements, computed);
  for (size_t i = 0; i < placements.size(); ++i) {
    const Entity* e = scene.entities[i];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (!(std::fabs(e->worldMatrix.m[r][c] - computed.matrices[i].m[r][c]) <= 1e-4f)) {
          std::fprintf(stderr, "bench_world: matrix %zu differs at %d,%d\n", i, r, c);
          std::exit(1);
        }
    if (!((e->worldBox.Max() - computed.boxes[i].max).Length() <= 1e-3f) ||
        !((e->worldBox.Min() - computed.boxes[i].min).Length() <= 1e-3f)) {
      std::fprintf(stderr, "bench_world: box %zu differs\n", i);
      std::exit(1);
    }
  }
}

void Update_ours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.world.UpdateAllEntities();
    benchmark::DoNotOptimize(scene.entities[1]->worldMatrix);
  }
}

void Update_baseline(benchmark::State& state) {
  std::vector<Placement> placements;
  for (int i = 0; i < 2 * kUpdatePairs; ++i) placements.push_back(PlacementOf(i));
  Computed computed{std::vector<Matrix>(placements.size()),
                    std::vector<BoundingBox>(placements.size())};
  for (auto _ : state) {
    BaselineUpdate(placements, computed);
    benchmark::DoNotOptimize(computed.matrices[1]);
  }
}

BENCHMARK(Registry_ours)->Name("Registry/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Registry_baseline)->Name("Registry/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Update_ours)->Name("Update/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Update_baseline)->Name("Update/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  // The heap keeps what it grew to: a side that frees everything would
  // otherwise give its pages back and fault them in again each iteration,
  // and the side that keeps a block at the heap's top would not.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  CheckRegistries();
  CheckUpdates();
  return RunBenchmarks(argc, argv, {});
}
