// Loading a level and asking it where points lie, beside plain code doing
// the same reading and testing:
//   LoadPack/ours       World::LoadMeshPak of a map pack of 4,000 level
//                       meshes (2,048,000 triangles, 1,156,000 vertices),
//                       every mesh read, checked, named into its role and
//                       added to the level (the level's release is not
//                       timed)
//   LoadPack/baseline   the same file read with one fread into a buffer and
//                       a loop that walks its table and records, only
//                       summing their counts
//   PointInZone/ours    World::FindZone for 4,096 points over a level of 64
//                       zones of 12 planes each (slanted, so no box test)
//   PointInZone/baseline
//                       the same planes in one flat array per zone and a
//                       plain loop answering the first zone holding each
//                       point
// Both sides run in every iteration, one after the other, so they see the
// same load of the machine. Each side's results are checked against the other's before timing (the
// meshes, triangles and vertices counted; the zone of every point).
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/system/diagnostics/EngineLog.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/zones/Zone.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("PointInZone", 1.2);
VEX_BENCH_GOAL("LoadPack", 2);

namespace {

constexpr int kPackMeshes = 4000;
constexpr int kGridSide = 16;  // quads a side: 512 triangles, 289 vertices
constexpr int kZones = 64;
constexpr int kPoints = 4096;

struct Counts {
  int64_t meshes = 0;
  int64_t triangles = 0;
  int64_t vertices = 0;
  bool operator==(const Counts&) const = default;
};

// A bumpy square of kGridSide x kGridSide quads at the mesh's place.
WorldMesh* GridMesh(int number) {
  WorldMesh* mesh = new WorldMesh;
  mesh->name = (std::string("floor_") + std::to_string(number) +
                (number % 7 == 0 ? "_actgrp3" : ""))
                   .c_str();
  mesh->flags |= kMeshNtu;
  const Vector origin(float(number % 64) * 20.0f, 0.0f, float(number / 64) * 20.0f);
  for (int z = 0; z <= kGridSide; ++z)
    for (int x = 0; x <= kGridSide; ++x) {
      const Vector p = origin + Vector(float(x), float((x * 7 + z * 3) % 5) * 0.1f, float(z));
      mesh->vertices.Add(MeshVertex(p, Vector(0, 1, 0), TexCoord(float(x) / 4, float(z) / 4)));
      mesh->vertexVectors.Add(Vector(1, 0, 0));
    }
  for (int z = 0; z < kGridSide; ++z)
    for (int x = 0; x < kGridSide; ++x) {
      const uint16_t a = uint16_t(z * (kGridSide + 1) + x);
      const uint16_t b = uint16_t(a + 1), c = uint16_t(a + kGridSide + 1), d = uint16_t(c + 1);
      for (uint16_t i : {a, c, b, b, c, d}) mesh->indices.Add(i);
    }
  MeshMaterialGroup group;
  group.name = "floors/stone";
  group.firstSlot.name = "floors/stone";
  group.primitiveCount = mesh->indices.Size() / 3;
  mesh->groups.Add(group);
  mesh->RecomputeBox();
  mesh->Init();
  return mesh;
}

const std::string& PackPath() {
  static const std::string path = [] {
    const std::string file = "/tmp/bench_level_" + std::to_string(getpid()) + ".mpk";
    DynamicArray<WorldMesh*> meshes;
    for (int i = 0; i < kPackMeshes; ++i) meshes.Add(GridMesh(i));
    if (World::SaveMeshPakArray(file.c_str(), meshes) != 1) std::abort();
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
    std::atexit([] { std::remove(PackPath().c_str()); });
    return file;
  }();
  return path;
}

Counts OurLoad(World& world) {
  world.LoadMeshPak(PackPath().c_str());
  Counts counts;
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  for (int i = 0; i < table.Size(); ++i) {
    WorldMesh* mesh = table[i] ? table[i]->AsMesh() : nullptr;
    if (!mesh) continue;
    ++counts.meshes;
    counts.triangles += mesh->indices.Size() / 3;
    counts.vertices += mesh->vertices.Size();
  }
  return counts;
}

template <class T>
bool Take(const std::vector<char>& bytes, size_t& at, T& value) {
  if (at + sizeof(T) > bytes.size()) return false;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  at += sizeof(T);
  return true;
}

bool Skip(const std::vector<char>& bytes, size_t& at, int64_t count) {
  if (count < 0 || at + size_t(count) > bytes.size()) return false;
  at += size_t(count);
  return true;
}

bool SkipName(const std::vector<char>& bytes, size_t& at) {
  int32_t n = 0;
  return Take(bytes, at, n) && Skip(bytes, at, n > 0 ? n : 0);
}

Counts BaselineLoad() {
  Counts counts;
  std::FILE* file = std::fopen(PackPath().c_str(), "rb");
  if (!file) return counts;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  std::vector<char> bytes(size_t(size > 0 ? size : 0));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (got != bytes.size() || bytes.size() < 8) return counts;
  int32_t count = 0;
  std::memcpy(&count, bytes.data() + bytes.size() - 8, 4);
  const size_t table = bytes.size() - 8 - size_t(count) * 4;
  for (int m = 0; m < count; ++m) {
    int32_t offset = 0;
    std::memcpy(&offset, bytes.data() + table + size_t(m) * 4, 4);
    size_t at = size_t(offset);
    uint32_t magic = 0;
    int32_t format = 0, nv = 0, nr = 0, ni = 0, ng = 0;
    bool ok = Take(bytes, at, magic) && magic == 0xDEAFBABE && SkipName(bytes, at) &&
              Skip(bytes, at, 64) && Take(bytes, at, format) && Take(bytes, at, nv) &&
              Skip(bytes, at, int64_t(nv) * 32) && Take(bytes, at, nr) &&
              Skip(bytes, at, int64_t(nr) * 12) && Skip(bytes, at, 24) && Take(bytes, at, ni) &&
              Skip(bytes, at, int64_t(ni) * 2) && Take(bytes, at, ng);
    for (int g = 0; ok && g < ng; ++g) {
      ok = Skip(bytes, at, 4);
      for (int slot = 0; ok && slot < 4; ++slot) ok = SkipName(bytes, at) && Skip(bytes, at, 16);
    }
    if (!ok) return Counts{};
    ++counts.meshes;
    counts.triangles += ni / 3;
    counts.vertices += nv;
  }
  return counts;
}

void CheckLoad() {
  static const bool checked = [] {
    GEngineLog.SetTerminal(false);
    World world;
    const Counts ours = OurLoad(world);
    const Counts baseline = BaselineLoad();
    if (!(ours == baseline) || ours.meshes != kPackMeshes) {
      std::fprintf(stderr, "LoadPack: ours %lld meshes %lld triangles, baseline %lld %lld\n",
                   (long long)ours.meshes, (long long)ours.triangles,
                   (long long)baseline.meshes, (long long)baseline.triangles);
      std::abort();
    }
    return true;
  }();
  (void)checked;
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

// Each iteration times the baseline, then ours, on a machine in the same
// state: the benchmark's time is ours, its counter "baseline" the
// baseline's (both in milliseconds).
void LoadPack(benchmark::State& state) {
  CheckLoad();
  Clock::duration baselineTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(BaselineLoad());
    const Clock::time_point middle = Clock::now();
    World world;
    benchmark::DoNotOptimize(OurLoad(world));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - middle).count());
    baselineTime += middle - start;
    world.Release();
  }
  state.counters["baseline"] = Milliseconds(baselineTime) / double(state.iterations());
}

// --- point in zone -------------------------------------------------------------------

// A slanted prism: a box whose top leans along x, as twelve triangles' planes.
struct ZoneLevel {
  World world;
  std::vector<std::vector<Plane>> flat;
  std::vector<Vector> points;

  ZoneLevel() {
    for (int z = 0; z < kZones; ++z) {
      const Vector lo(float(z % 8) * 10.0f, 0.0f, float(z / 8) * 10.0f);
      const Vector hi = lo + Vector(10, 8, 10);
      Zone* zone = new Zone;
      zone->name = ("room_" + std::to_string(z) + "_zone").c_str();
      for (int i = 0; i < 8; ++i) {
        Vector p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        if (i & 2) p.x += 2.0f;  // the lean
        zone->points.Add(p);
      }
      const uint16_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
      for (const auto& f : faces)
        for (uint16_t i : {f[0], f[2], f[1], f[0], f[3], f[2]}) zone->triangles.Add(i);
      zone->SetBox(BoundingBox(lo, hi + Vector(2, 0, 0)));
      zone->BuildConvex();
      zone->SetBoxShape(false);
      zone->index = world.AddNormalZone(zone);
      std::vector<Plane> planes;
      for (int p = 0; p < zone->Planes().Size(); ++p) planes.push_back(zone->Planes()[p]);
      flat.push_back(planes);
    }
    uint32_t seed = 12345;
    for (int i = 0; i < kPoints; ++i) {
      const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
      };
      points.emplace_back(next() * 90.0f - 5.0f, next() * 10.0f - 1.0f, next() * 90.0f - 5.0f);
    }
  }
};

ZoneLevel& Zones() {
  static ZoneLevel level;
  return level;
}

int64_t OurZones(const ZoneLevel& level) {
  int64_t sum = 0;
  for (const Vector& p : level.points) sum = sum * 31 + level.world.FindZone(p);
  return sum;
}

int64_t BaselineZones(const ZoneLevel& level) {
  int64_t sum = 0;
  for (const Vector& p : level.points) {
    int found = -1;
    for (size_t z = 0; z < level.flat.size() && found < 0; ++z) {
      bool inside = true;
      for (const Plane& plane : level.flat[z])
        if (plane.normal.Dot(p) - plane.d > 0.0f) {
          inside = false;
          break;
        }
      if (inside) found = int(z);
    }
    sum = sum * 31 + found;
  }
  return sum;
}

void CheckZones() {
  static const bool checked = [] {
    const ZoneLevel& level = Zones();
    int inside = 0;
    for (const Vector& p : level.points) inside += level.world.FindZone(p) >= 0;
    if (OurZones(level) != BaselineZones(level) || inside == 0 || inside == kPoints) {
      std::fprintf(stderr, "PointInZone: the two sides disagree (%d points inside)\n", inside);
      std::abort();
    }
    return true;
  }();
  (void)checked;
}

// As LoadPack: the baseline's pass, then ours, in every iteration
// (counter "baseline" in microseconds).
void PointInZone(benchmark::State& state) {
  CheckZones();
  Clock::duration baselineTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(BaselineZones(Zones()));
    const Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(OurZones(Zones()));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - middle).count());
    baselineTime += middle - start;
  }
  state.counters["baseline"] = Milliseconds(baselineTime) * 1000.0 / double(state.iterations());
}

}  // namespace

BENCHMARK(LoadPack)->Name("LoadPack/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PointInZone)->Name("PointInZone/ours")->UseManualTime()->Unit(benchmark::kMicrosecond);

VEX_BENCH_MAIN();
