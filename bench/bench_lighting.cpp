// The entity's light list beside a plain loop doing the same arithmetic:
//   Lighting/ours      the 64 point lights packed once for the frame
//                      (PackedLights), then 2,000 placed entities each
//                      empty their four light slots and are offered the
//                      packed lights (Entity::AddLights: the strengths
//                      at the entity's centre computed four lights at a
//                      time, the sorted insertion of each light with a
//                      positive one), keeping the four strongest
//   Lighting/baseline  the same strengths computed from flat arrays of
//                      centres and light values and inserted into flat
//                      arrays of four strengths and light indices per
//                      entity (goal: at most 1.3x)
// Both sides run once first and must keep the same lights at the same
// strengths. They then run in alternating batches, each timed, so a busy
// neighbour on the machine weighs on both alike; three repetitions in
// random order, the ratio from the medians.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchRatio.h"
#include "system/wiring/EngineWiring.h"
#include "world/World.h"
#include "world/lighting/Light.h"
#include "world/lighting/PackedLights.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Lighting", 1.3);

namespace {

constexpr int kEntities = 2000;
constexpr int kLights = 64;

// A repeatable spread of points in a 100 x 20 x 100 level.
float Spread(int i, int salt, float size) {
  const unsigned h = unsigned(i) * 2654435761u + unsigned(salt) * 40503u;
  return float(h % 10007u) / 10007.0f * size;
}

struct Baseline {
  std::vector<float> centre;                 // 3 per entity
  std::vector<float> lightPos, lightValues;  // 3 per light; radius, falloff, intensity
  std::vector<float> strength;               // 4 per entity
  std::vector<int> index;                    // 4 per entity
  std::vector<int> count;

  void Run() {
    for (int e = 0; e < kEntities; ++e) {
      float* s = &strength[4 * size_t(e)];
      int* which = &index[4 * size_t(e)];
      int n = 0;
      for (int k = 0; k < 4; ++k) s[k] = -1.0f;
      const float* c = &centre[3 * size_t(e)];
      for (int l = 0; l < kLights; ++l) {
        const float* p = &lightPos[3 * size_t(l)];
        const float* v = &lightValues[3 * size_t(l)];
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float factor = d > v[0] ? 0.0f : v[1] < d ? (d - v[0]) / (v[1] - v[0]) : 1.0f;
        const float value = factor * v[2];
        if (!(value > 0.0f)) continue;
        for (int k = 0; k < 4; ++k) {
          if (!(s[k] < value)) continue;
          for (int later = 3; later > k; --later) {
            s[later] = s[later - 1];
            which[later] = which[later - 1];
          }
          s[k] = value;
          which[k] = l;
          if (n < 4) ++n;
          break;
        }
      }
      count[size_t(e)] = n;
    }
  }
};

struct Bench {
  World world;
  std::vector<Entity*> entities;
  std::vector<Light*> lights;
  PackedLights pack;
  Baseline baseline;

  Bench() {
    baseline.strength.resize(4 * kEntities);
    baseline.index.resize(4 * kEntities);
    baseline.count.resize(kEntities);
    for (int l = 0; l < kLights; ++l) {
      auto* light = new Light;
      world.AddEntity(light);
      light->SetType(Light::kPoint);
      light->SetFalloff(6.0f + Spread(l, 4, 6));
      light->SetRadius(18.0f + Spread(l, 5, 12));
      light->intensity = 0.5f + Spread(l, 6, 1.5f);
      light->SetPosition(Vector(Spread(l, 1, 100), Spread(l, 2, 20), Spread(l, 3, 100)));
      lights.push_back(light);
      const Vector p = light->worldPosition;
      baseline.lightPos.insert(baseline.lightPos.end(), {p.x, p.y, p.z});
      baseline.lightValues.insert(baseline.lightValues.end(),
                                  {light->GetRadius(), 6.0f + Spread(l, 4, 6), light->intensity});
    }
    for (int e = 0; e < kEntities; ++e) {
      Entity* entity = world.CreateEntity(0, "crate.dat", nullptr);
      entity->localBox = BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1));
      world.AddEntity(entity);
      entity->SetPosition(Vector(Spread(e, 7, 100), Spread(e, 8, 20), Spread(e, 9, 100)));
      entities.push_back(entity);
      const Vector c = entity->GetCenter();
      baseline.centre.insert(baseline.centre.end(), {c.x, c.y, c.z});
    }
  }

  void Ours() {
    pack.Pack(lights.data(), int(lights.size()));
    for (Entity* entity : entities) {
      entity->ClearLights();
      entity->AddLights(pack);
    }
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void CheckSameResults() {
  Bench& bench = TheBench();
  bench.Ours();
  bench.baseline.Run();
  long kept = 0;
  for (int e = 0; e < kEntities; ++e) {
    const Entity& entity = *bench.entities[size_t(e)];
    bool same = entity.LightCount() == bench.baseline.count[size_t(e)];
    for (int k = 0; same && k < entity.LightCount(); ++k)
      same = entity.LightAt(k) == bench.lights[size_t(bench.baseline.index[4 * size_t(e) + k])] &&
             entity.LightIntensityAt(k) == bench.baseline.strength[4 * size_t(e) + k];
    if (!same) {
      std::fprintf(stderr, "entity %d: the light lists differ\n", e);
      std::exit(1);
    }
    kept += entity.LightCount();
  }
  std::printf("%ld lights kept over %d entities\n", kept, kEntities);
}

void Lighting(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Bench& bench = TheBench();
  Clock::duration baselineTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    bench.baseline.Run();
    const Clock::time_point middle = Clock::now();
    bench.Ours();
    const Clock::time_point end = Clock::now();
    baselineTime += middle - start;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / double(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  CheckSameResults();
  for (int i = 0; i < 20; ++i) {
    TheBench().Ours();
    TheBench().baseline.Run();
  }
  benchmark::RegisterBenchmark("Lighting/ours", Lighting)->UseManualTime()->Iterations(300);
  return RunBenchmarks(argc, argv,
                       {"--benchmark_repetitions=3", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true"});
}
