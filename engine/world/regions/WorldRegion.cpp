/*
 * Builds a trigger volume from points and keeps it in step with its entity. CreateRegionFromPoints
 * drops the old volume, has RefusePoints check the points and asks the physics link for a new one.
 * The pointers region and physics are set and cleared together, and a null region means no volume.
 */
#include "world/regions/WorldRegion.h"

#include <cmath>

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "world/World.h"
#include "world/registry/WorldPhysicsLink.h"

Entity* MakeRegion(World&, EntityCreateArgs& args) {
  auto* region = new WorldRegion;
  region->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return region;
}

// The physics world the region's volume lives in: its world's.
static PhysicsWorld* PhysicsOf(const Entity& entity) {
  // The registry is asked first, and the entity's world only when there is none.
  World* world = entity.GetRegistry() ? entity.GetRegistry() : entity.GetWorld();
  return world ? world->GetPhysicsWorld() : nullptr;
}

WorldRegion::WorldRegion() : Entity(kEntityRegion) { flags |= kEntityHidden; }

WorldRegion::~WorldRegion() { DestroyVolume(); }

void WorldRegion::DestroyVolume() {
  if (!region) return;
  // Uses the physics world remembered at creation, so the volume is removed from the one that made
  // it.
  GetWorldPhysicsLink().DestroyRegion(physics, region);
  region = nullptr;
  physics = nullptr;
}

const char* WorldRegion::RefusePoints(const DynamicArray<Vector>& points) {
  const int n = points.Size();
  if (n < 4) return "fewer than four points";
  if (n > kMaxPoints) return "too many points";
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z))
      return "a point that is not finite";
  // A volume needs a point off the line of two and one off their plane.
  float extent = 0.0f;
  int far = 0;
  for (int i = 1; i < n; ++i) {
    const float d = (points[i] - points[0]).Length();
    if (d > extent) {
      extent = d;
      far = i;
    }
  }
  if (!(extent > 0.0f)) return "all points in one place";
  // The tolerance scales with the size of the set: points reaching 100 units from the first may
  // stray 0.01.
  const float tolerance = extent * 1e-4f;
  const Vector axis = (points[far] - points[0]) / extent;
  Vector normal(0, 0, 0);
  float spread = 0.0f;
  for (int i = 0; i < n; ++i) {
    // As the axis has length 1, the cross product's length is the distance from the line: an
    // offset (3, 4, 0) against axis (1, 0, 0) gives 4. Its direction is perpendicular to both, so
    // the longest one serves as the plane's normal.
    const Vector across = (points[i] - points[0]).Cross(axis);
    if (across.Length() > spread) {
      spread = across.Length();
      normal = across;
    }
  }
  if (!(spread > tolerance)) return "all points on one line";
  normal.Normalize();
  for (int i = 0; i < n; ++i)
    if (std::fabs((points[i] - points[0]).Dot(normal)) > tolerance) return nullptr;
  return "all points in one plane";
}

bool WorldRegion::CreateRegionFromPoints(const DynamicArray<Vector>& points, float value) {
  // Done before the check, so refused points also leave the region without its former volume.
  DestroyVolume();
  if (const char* why = RefusePoints(points)) {
    GEngineLog.Print("region %d: no volume made: %s", int(id), why);
    return false;
  }
  PhysicsWorld* world = PhysicsOf(*this);
  region = GetWorldPhysicsLink().CreateRegion(world, points, this, value);
  physics = region ? world : nullptr;
  return region != nullptr;
}

void WorldRegion::EventTrigger(bool entered, Entity* other) {
  GScript.QueueMessage(entered ? "REGION_ENTERED" : "REGION_LEFT", "%e,%e", this, other);
}

void WorldRegion::SetPosition(const Vector& newPosition) {
  if (newPosition == position) return;
  position = newPosition;
  UpdateTransform(true);
  if (region) GetWorldPhysicsLink().SetRegionPosition(physics, region, position);
}
