// The bodies of movable meshes, shaped by the mesh's own geometry. The
// object's kind chooses the shape:
//
//   kinds   shape                                      hull cache key
//   4, 11   convex hull of the vertices                creation name:name:C
//   7, 12   the same                                   creation name:name
//   5, 8    the triangles as a mesh (radius 0.05)      -
//   6, 13   one triangle between three far vertices    -
//
// Mass: a hull or a mesh weighs 100 times its volume (what reportedMass
// says); a hull never less than 30. A triangle weighs 10 (a plate 0.1
// thick). Bodies are dynamic at the origin, damped 0.05 (linear) and 0
// (angular), or 1 - 0.95 / Tweak.Underwater.RaiseLinear and
// 1 - 1 / RaiseAngular underwater, in group 3 unless one is given.
//
// Hulls of meshes that came with the level are kept by the points they are
// built from, with their bodies' mass; the others are built once per key and
// rescaled (HullCache.h).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/engine/PhysicsEngine.h"
#include "physics/world/HullPoints.h"
#include "physics/world/MeshGeometry.h"
#include "physics/world/PhysicsWorldImpl.h"

namespace {

constexpr float kMeshTrialMass = 10.0f;
constexpr float kMassPerVolume = 100.0f;
constexpr float kMinimumHullMass = 30.0f;
constexpr float kMeshRadius = 0.05f;
constexpr float kTriangleSpan = 0.005f;
constexpr float kTriangleShrink = 0.8f;
constexpr float kTriangleRadius = 0.01f;
constexpr float kTriangleThickness = 0.1f;
constexpr int kDefaultGroup = 3;

std::vector<Vector> ScaledPoints(const MeshBodySource& mesh) {
  std::vector<Vector> points(size_t(mesh.geometry.vertexCount));
  for (int i = 0; i < mesh.geometry.vertexCount; ++i)
    points[size_t(i)] = mesh.geometry.Position(i) * mesh.scale;
  return points;
}

bool BuildMeshHull(PhysicsKit& kit, const MeshBodySource& mesh, std::vector<Plane>& planes,
                   std::vector<Vector>& corners) {
  return BuildWeldedHull(kit, ScaledPoints(mesh), corners, planes);
}

void SetDampings(KitBodyDesc& desc, bool underwater, const TweakUnderwater& water) {
  desc.linearDamping = 0.05f;
  desc.angularDamping = 0;
  if (underwater) {
    desc.linearDamping = 1 - 0.95f / std::max(water.raiseLinear, 1.0f);
    desc.angularDamping = 1 - 1 / std::max(water.raiseAngular, 1.0f);
  }
}

}  // namespace

Vector MeshGeometry::Position(int i) const {
  float xyz[3];
  std::memcpy(xyz, static_cast<const char*>(vertices) + size_t(i) * size_t(vertexStride),
              sizeof xyz);
  return Vector(xyz[0], xyz[1], xyz[2]);
}

KitRef<KitBody> PhysicsWorldImpl::CreateMeshBody(const MeshBodySource& mesh, float& reportedMass,
                                                 uint32_t kind, int group) const {
  const MeshGeometry& geometry = mesh.geometry;
  const bool triangleKinds = kind == 5 || kind == 6 || kind == 8 || kind == 13;
  if (geometry.vertexCount <= 0 || !geometry.vertices ||
      (triangleKinds && (geometry.TriangleCount() <= 0 || !geometry.indices)))
    return nullptr;

  KitRef<KitShape> shape;
  KitMassProperties mass;
  float reported = 0;
  float swept = 0;
  if (kind == 4 || kind == 11 || kind == 7 || kind == 12) {
    const bool variantC = kind == 4 || kind == 11;
    std::vector<Plane> planes;
    std::vector<Vector> corners;
    HullCache& cache = engine.hullCache;
    LevelHullRecord* levelHull = nullptr;
    if (mesh.levelMesh) {
      std::vector<Vector> points = ScaledPoints(mesh);
      levelHull = cache.FindLevelHull(points);
      if (!levelHull) {
        BuildWeldedHull(kit, points, corners, planes);
        levelHull = &cache.InsertLevelHull(std::move(points), std::move(planes), std::move(corners));
      }
      planes = levelHull->planes;
      corners = levelHull->corners;
    } else if (const HullRecord* record = cache.Find(mesh.creationName, mesh.name, variantC)) {
      planes = record->planes;
      corners = record->vertices;
      HullCache::Rescale(planes, corners, record->scale, mesh.scale);
    } else {
      BuildMeshHull(kit, mesh, planes, corners);
      cache.Insert(mesh.creationName, mesh.name, planes, corners, mesh.scale, variantC);
    }
    if (planes.size() <= 3 || corners.empty()) return nullptr;
    KitRef<KitConvexHullShape> hull = kit.CreateConvexHull(corners, planes, 0);
    if (!hull) return nullptr;
    if (levelHull && levelHull->weighed) {
      reported = levelHull->reportedMass;
      mass = levelHull->mass;
    } else {
      reported = std::fabs(KitShapeMass(*hull, kMeshTrialMass).volume) * kMassPerVolume;
      mass = KitShapeMass(*hull, std::max(reported, kMinimumHullMass));
      if (levelHull) {
        levelHull->weighed = true;
        levelHull->reportedMass = reported;
        levelHull->mass = mass;
      }
    }
    shape = hull;
    swept = SweptRadiusOf(*hull);
  } else if (kind == 5 || kind == 8) {
    std::vector<Vector> scaled(size_t(geometry.vertexCount));
    for (int i = 0; i < geometry.vertexCount; ++i)
      scaled[size_t(i)] = geometry.Position(i) * mesh.scale;
    KitMeshDesc desc = geometry.KitDesc();
    desc.vertices = scaled.data();
    desc.vertexStride = sizeof(Vector);
    KitRef<KitMeshShape> triangles = kit.CreateMesh(desc);
    if (!triangles) return nullptr;
    triangles->SetRadius(kMeshRadius);
    reported = std::fabs(KitShapeMass(*triangles, kMeshTrialMass).volume) * kMassPerVolume;
    mass = KitShapeMass(*triangles, reported);
    shape = triangles;
    // A mesh may be hollow: its shell is all its depth.
    swept = 0.5f * kMeshRadius;
  } else if (kind == 6 || kind == 13) {
    // The two vertices furthest apart, then the one furthest from the line
    // through them; the positions as stored, the thresholds scaled.
    const float q = kTriangleSpan / mesh.scale;
    const int n = geometry.vertexCount;
    int first = -1, second = -1;
    float widest = -1;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const Vector d = geometry.Position(i) - geometry.Position(j);
        const float d2 = d.Dot(d);
        if (d2 > widest) widest = d2, first = i, second = j;
      }
    if (first < 0 || !(widest >= q * q)) return nullptr;
    const Vector a = geometry.Position(first), b = geometry.Position(second);
    const Vector u = (a - b) * (1.0f / std::sqrt(widest));
    int third = -1;
    float furthest = -1;
    for (int k = 0; k < n; ++k) {
      if (k == first || k == second) continue;
      const Vector w = geometry.Position(k) - b;
      const float along = w.Dot(u);
      const float off = w.Dot(w) - along * along;
      if (off > furthest) furthest = off, third = k;
    }
    if (third < 0 || !(0.5f * furthest >= q)) return nullptr;
    const Vector c = geometry.Position(third);
    const Vector centre = (a + b + c) * 0.33333334f;
    const Vector corners[3] = {centre + (a - centre) * kTriangleShrink,
                               centre + (b - centre) * kTriangleShrink,
                               centre + (c - centre) * kTriangleShrink};
    shape = kit.CreateTriangle(corners[0], corners[1], corners[2], kTriangleRadius);
    if (!shape) return nullptr;
    swept = 0.5f * kTriangleRadius;
    mass = KitTriangleMass(corners[0], corners[1], corners[2], kMeshTrialMass, kTriangleThickness);
    reported = kMeshTrialMass;
  } else {
    return nullptr;
  }

  KitBodyDesc desc;
  desc.shape = shape.Get();
  desc.motion = KitMotion::Dynamic;
  desc.mass = mass;
  SetDampings(desc, underwater, Tweaks().underwater);
  desc.filterWord = uint32_t(group == -1 ? kDefaultGroup : group);
  // Thrown by a blast, or falling from high up, it stops at the level's
  // walls and floors (they have no depth to stop it otherwise).
  desc.sweptRadius = swept;
  KitRef<KitBody> body = kit.CreateBody(desc);
  if (body) reportedMass = reported;
  return body;
}
