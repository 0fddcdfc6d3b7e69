/*
 * Serves one ragdoll body's hull at the wanted scale, from the cache when the owner and body names
 * are known there, else by building and storing it.
 */
#include "physics/ragdoll/RagdollHulls.h"

#include "physics/engine/HullCache.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/world/HullPoints.h"

void GetRagdollHull(PhysicsKit& kit, HullCache& cache, const RagdollDescription& description,
                    const RagdollBodyDesc& body, float scale, std::vector<Plane>& planes,
                    std::vector<Vector>& corners) {
  const char* owner = description.ownerName.c_str();
  if (const HullRecord* record = cache.Find(owner, body.name.c_str(), false)) {
    planes = record->planes;
    corners = record->vertices;
    // Works on the caller's copies, so the cached record keeps the planes and corners that match
    // its own scale.
    HullCache::Rescale(planes, corners, record->scale, scale);
    return;
  }
  std::vector<Vector> points;
  points.reserve(body.hullPoints.size());
  for (const Vector& p : body.hullPoints) points.push_back(p * scale);
  BuildWeldedHull(kit, std::move(points), corners, planes);
  cache.Insert(owner, body.name.c_str(), planes, corners, scale, false);
}
