// Laying decals on the sample level, beside a plain polygon clipper doing
// the same cutting:
//   Decals1000/ours      Decal::Spawn of 1,000 decals (half a unit across,
//                        unbounded in depth, cut to their box) at places
//                        spread over the level's triangles, each on its
//                        mesh, facing the triangle it starts from
//   Decals1000/baseline  the same boxes: every triangle of the same mesh
//                        carried into the box's frame and cut against its
//                        four sides with a Sutherland-Hodgman loop over a
//                        small array, the pieces fanned into triangles
//                        with the same texture coordinates
// Each side's total of kept vertices is checked against the other's (they
// may differ by pieces lying on a side, which the engine's clipper keeps
// within its tolerance).
#include <cstdint>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/files/DataPath.h"
#include "render/decals/DecalSystem.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Decals1000", 1.3);

namespace {

constexpr int kDecals = 1000;

struct Place {
  WorldMesh* mesh;
  Vector position;
  Vector direction;
};

// The sample level (the build's pack) and the decals' places on it.
struct Level {
  Level() {
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    world.mapTitle = "tworooms";
    loaded = world.LoadMeshPak(VEX_BIN_DIR "/../Data/maps/tworooms.mpk") == 1;
    std::vector<WorldMesh*> meshes;
    for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld())
      if (WorldMesh* mesh = e->AsMesh(); mesh && mesh->indices.Size() >= 3) meshes.push_back(mesh);
    if (meshes.empty()) loaded = false;
    for (int i = 0; loaded && i < kDecals; ++i) {
      WorldMesh* mesh = meshes[size_t(i) % meshes.size()];
      const int triangles = mesh->indices.Size() / 3;
      const int t = (i * 7919) % triangles;
      const Vector a = mesh->vertices[mesh->indices[3 * t]].position;
      const Vector b = mesh->vertices[mesh->indices[3 * t + 1]].position;
      const Vector c = mesh->vertices[mesh->indices[3 * t + 2]].position;
      Vector normal = (b - a).Cross(c - a);
      normal.Normalize();
      places.push_back({mesh, (a + b + c) * (1.0f / 3.0f), -normal});
    }
    definition.lifeTime = 0;  // permanent: no random roll
    definition.size = 0.5f;
  }
  ~Level() { SetDataFolder(nullptr); }

  World world;
  bool loaded = false;
  std::vector<Place> places;
  DecalEffect definition;
};

Level& SampleLevel() {
  static Level level;
  return level;
}

void DecalsOurs(benchmark::State& state) {
  Level& level = SampleLevel();
  if (!level.loaded) return FailBenchmark(state, "the sample level did not load");
  int64_t kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const Place& place : level.places) {
      Decal decal(&level.definition);
      decal.Spawn(place.mesh, place.position, place.direction);
      kept += decal.VertexCount();
      place.mesh->UnregisterChild(&decal);
    }
    benchmark::DoNotOptimize(kept);
  }
  CheckSidesAgree(state, "Decals1000", true, double(kept), 0.02);
}

// One polygon of the plain clipper: points in the box's frame.
struct Piece {
  Vector points[16];
  int count = 0;
};

// Keeps the part of in where side * coordinate(axis) <= 0.5.
void ClipSide(const Piece& in, Piece& out, int axis, float side) {
  out.count = 0;
  for (int i = 0; i < in.count; ++i) {
    const Vector& p = in.points[i];
    const Vector& q = in.points[(i + 1) % in.count];
    const float dp = 0.5f - side * (&p.x)[axis];
    const float dq = 0.5f - side * (&q.x)[axis];
    if (dp >= 0 && out.count < 16) out.points[out.count++] = p;
    if ((dp >= 0) != (dq >= 0) && out.count < 16)
      out.points[out.count++] = p + (q - p) * (dp / (dp - dq));
  }
}

void DecalsBaseline(benchmark::State& state) {
  Level& level = SampleLevel();
  if (!level.loaded) return FailBenchmark(state, "the sample level did not load");
  Decal shaper(&level.definition);
  std::vector<SimpleVertex> vertices;
  int64_t kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const Place& place : level.places) {
      const Matrix m = shaper.SpawnMatrix(place.position, place.direction);
      const Matrix toBox = place.mesh->worldMatrix * m.Inverse();
      const Matrix toMesh = m * place.mesh->worldMatrix.Inverse();
      vertices.clear();
      const WorldMesh& mesh = *place.mesh;
      for (int t = 0; t + 2 < mesh.indices.Size(); t += 3) {
        Piece a, b;
        a.count = 3;
        for (int k = 0; k < 3; ++k)
          a.points[k] = toBox.TransformPoint(mesh.vertices[mesh.indices[t + k]].position);
        ClipSide(a, b, 0, 1);
        ClipSide(b, a, 0, -1);
        ClipSide(a, b, 1, 1);
        ClipSide(b, a, 1, -1);
        for (int k = 2; k < a.count && vertices.size() < size_t(Decal::kMaxVertices); ++k)
          for (const Vector& p : {a.points[0], a.points[k - 1], a.points[k]})
            vertices.emplace_back(toMesh.TransformPoint(p), 0xFFFFFFFF,
                                  TexCoord(p.x + 0.5f, p.y + 0.5f));
      }
      kept += int64_t(vertices.size());
    }
    benchmark::DoNotOptimize(kept);
  }
  CheckSidesAgree(state, "Decals1000", false, double(kept), 0.02);
}

}  // namespace

BENCHMARK(DecalsOurs)->Name("Decals1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DecalsBaseline)->Name("Decals1000/baseline")->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN();
