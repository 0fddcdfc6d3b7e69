// Laying decals on the sample level, beside a plain polygon clipper doing
// the same cutting:
//   Decals1000/ours      Decal::Spawn of 1,000 decals (half a unit across,
//                        unbounded in depth, cut to their box) at places
//                        spread over the level's triangles, each on its
//                        mesh, facing the triangle it starts from
//   its baseline         the same boxes: their four side planes carried
//                        into the mesh's frame as the decal carries them,
//                        every triangle of the same mesh not wholly outside
//                        one of them cut against the four in turn with a
//                        Sutherland-Hodgman loop over a small array (a
//                        point within the clipper's tolerance of a plane
//                        counts as on it and is kept; a cut on a plane
//                        whose normal is an axis lands exactly on it), the
//                        pieces fanned into triangles with the same
//                        texture coordinates, into one buffer reused for
//                        every decal
// What the baseline leaves out: the decal entity (made, joined to its mesh
// as its child, its box and transform) and each decal's own vertex array.
// Before timing, the vertices of every decal of both sides must be the same
// (positions, colours and texture coordinates, in order; exit 1 when not).
// The sides run in alternating batches, each timed by the CPU time of the
// benchmark's thread.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Ours: each decal spawned on its mesh, then taken off it; kept (when
// given) receives every decal's vertices in turn.
int64_t SpawnAll(Level& level, std::vector<SimpleVertex>* kept) {
  int64_t total = 0;
  for (const Place& place : level.places) {
    Decal decal(&level.definition);
    decal.Spawn(place.mesh, place.position, place.direction);
    total += decal.VertexCount();
    if (kept)
      for (int i = 0; i < decal.VertexCount(); ++i) kept->push_back(decal.VertexAt(i));
    place.mesh->UnregisterChild(&decal);
  }
  return total;
}

// The clipper's tolerance and the decal's box, the sides a decal without
// depth is cut to.
constexpr float kEpsilon = 0.001f;
constexpr Plane kSides[4] = {{1, 0, 0, -0.5f}, {-1, 0, 0, -0.5f}, {0, 1, 0, -0.5f}, {0, -1, 0, -0.5f}};

// One polygon of the plain clipper.
struct Piece {
  Vector points[32];
  int count = 0;
};

// The part of in on the plane's front (a point within kEpsilon of it counts
// as on it, and is kept); false when nothing of it lies in front.
bool ClipSide(const Piece& in, Piece& out, const Plane& plane) {
  out.count = 0;
  float distance[32];
  int front = 0;
  for (int i = 0; i < in.count; ++i) {
    distance[i] = plane.Distance(in.points[i]);
    front += distance[i] > kEpsilon;
  }
  if (front == 0) return false;
  const bool snap[3] = {std::fabs(plane.normal.x) == 1.0f, std::fabs(plane.normal.y) == 1.0f,
                        std::fabs(plane.normal.z) == 1.0f};
  for (int i = 0; i < in.count; ++i) {
    const int j = (i + 1) % in.count;
    const float dp = distance[i], dq = distance[j];
    if (dp >= -kEpsilon && out.count < 32) out.points[out.count++] = in.points[i];
    if (((dp > kEpsilon && dq < -kEpsilon) || (dp < -kEpsilon && dq > kEpsilon)) &&
        out.count < 32) {
      const float t = dp / (dp - dq);
      Vector cut = in.points[i] + (in.points[j] - in.points[i]) * t;
      for (int axis = 0; axis < 3 && (snap[0] || snap[1] || snap[2]); ++axis) {
        const float n = (&plane.normal.x)[axis];
        if (n == 1.0f) (&cut.x)[axis] = plane.d;
        if (n == -1.0f) (&cut.x)[axis] = -plane.d;
      }
      out.points[out.count++] = cut;
    }
  }
  return true;
}

// The baseline: the same boxes, cut plainly, every decal's vertices into
// out (cleared first).
int64_t CutAll(Level& level, const Decal& shaper, std::vector<SimpleVertex>& out) {
  out.clear();
  for (const Place& place : level.places) {
    const size_t first = out.size();
    const WorldMesh& mesh = *place.mesh;
    const Matrix m = shaper.SpawnMatrix(place.position, place.direction);
    const Matrix planeMatrix = (mesh.worldMatrix * m.Inverse()).GetTransposed();
    Plane planes[4];
    for (int i = 0; i < 4; ++i) planes[i] = planeMatrix.TransformPlane(kSides[i]);
    for (int t = 0; t + 2 < mesh.indices.Size(); t += 3) {
      Piece a, b;
      a.count = 3;
      for (int k = 0; k < 3; ++k) a.points[k] = mesh.vertices[mesh.indices[t + k]].position;
      bool outside = false;
      for (const Plane& plane : planes) {
        outside = true;
        for (int k = 0; k < 3 && outside; ++k) outside = plane.Distance(a.points[k]) < 0;
        if (outside) break;
      }
      if (outside || !ClipSide(a, b, planes[0]) || !ClipSide(b, a, planes[1]) ||
          !ClipSide(a, b, planes[2]) || !ClipSide(b, a, planes[3]) || a.count < 3)
        continue;
      bool full = false;
      for (int k = 2; k < a.count && !full; ++k) {
        for (const Vector& p : {a.points[0], a.points[k - 1], a.points[k]})
          out.emplace_back(p, 0xFFFFFFFF, TexCoord(planes[0].Distance(p), planes[2].Distance(p)));
        full = out.size() - first > size_t(Decal::kVertexStop);
      }
      if (full) break;
    }
  }
  return int64_t(out.size());
}

void Decals(benchmark::State& state) {
  Level& level = SampleLevel();
  if (!level.loaded) return FailBenchmark(state, "the sample level did not load");
  Decal shaper(&level.definition);
  std::vector<SimpleVertex> vertices;
  int64_t ours = 0, baseline = 0;
  TimeInAlternatingBatches<ThreadCpuClock>(
      state, [&] { baseline = CutAll(level, shaper, vertices); },
      [&] { ours = SpawnAll(level, nullptr); });
  CheckSidesAgree(state, "Decals1000", true, double(ours));
  CheckSidesAgree(state, "Decals1000", false, double(baseline));
}

// Every decal's vertices of both sides, in order.
bool SameVertices() {
  Level& level = SampleLevel();
  if (!level.loaded) return true;  // the benchmark fails with the reason
  Decal shaper(&level.definition);
  std::vector<SimpleVertex> ours, baseline;
  SpawnAll(level, &ours);
  CutAll(level, shaper, baseline);
  size_t differ = ours.size() == baseline.size() ? 0 : 1;
  for (size_t i = 0; !differ && i < ours.size(); ++i)
    differ = std::memcmp(&ours[i], &baseline[i], sizeof(SimpleVertex)) != 0 ? i + 1 : 0;
  std::printf("Decals1000: %zu vertices, %zu in the baseline: %s\n", ours.size(), baseline.size(),
              differ ? "DIFFERENT" : "the same");
  return differ == 0;
}

}  // namespace

BENCHMARK(Decals)->Name("Decals1000/ours")->UseManualTime();

int main(int argc, char** argv) {
  const bool same = SameVertices();
  const int status = RunBenchmarks(argc, argv, {});
  return same ? status : 1;
}
