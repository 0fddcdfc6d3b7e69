/*
 * Decides which bodies a ray may hit and turns the kit's result into the engine's own hit record.
 * TraceRay clears the collector and casts. The collector's Admit hands each body it is asked about
 * to RayCollectorAdmits, which judges by motion, group, properties and owning entity. OnHit can
 * end the cast early, and what the collector then holds is copied out.
 */
#include "physics/collide/RayCollectors.h"

#include "physicskit/CollisionGroups.h"
#include "physics/world/PhysicsObjectLink.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

namespace {

constexpr uint32_t kPlayerControllerFlag = 1;

bool IsGlass(const KitBody& body) { return GetBodyProperty(body, BodyPropertyKey::Glass) != 0; }

Entity* HitEntityOf(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

// A set of groups as a bit mask.
constexpr uint32_t Groups(std::initializer_list<int> groups) {
  // Bit g stands for group g, so {5, 6} gives 0x60. Groups must lie in 0 to 31, or the shift is
  // undefined.
  uint32_t mask = 0;
  for (int g : groups) mask |= 1u << g;
  return mask;
}
bool In(uint32_t groups, int group) { return (groups >> group) & 1u; }

constexpr uint32_t kGrenadeSkips = Groups({2, 4, 5, 7, 8, 9, 22, 23, 25, 27, 30});
constexpr uint32_t kFloorSkips = Groups({5, 6, 7, 8, 9, 21, 25});

bool IsCharacter(const KitBody& body) {
  const Entity* entity = HitEntityOf(body);
  // A body without an entity, or whose entity has no physics object, counts as no character.
  const PhysicsObject* object = entity ? entity->GetPhysicsObject() : nullptr;
  return object && (GetPhysicsObjectLink().Flags(object) & kPlayerControllerFlag);
}

bool FloorAdmits(const KitBody& body, bool fixedOnly, int noTraceGroup) {
  if (fixedOnly && body.GetMotion() != KitMotion::Fixed) return false;
  const int group = CollisionGroupOf(body);
  // The property settles the matter before glass and group are looked at: a NoLineTrace body of
  // group 27 stops a MonsterFloorCheck ray but not a FloorCheck one.
  if (HasBodyProperty(body, BodyPropertyKey::NoLineTrace)) return group == noTraceGroup;
  return !IsGlass(body) && !In(kFloorSkips, group);
}

}  // namespace

bool RayCollectorAdmits(RayCollectorKind kind, const KitBody& body, bool fixedOnly,
                        bool skipGroup6) {
  const bool noTrace = HasBodyProperty(body, BodyPropertyKey::NoLineTrace);
  const bool fixed = body.GetMotion() == KitMotion::Fixed;
  switch (kind) {
    case RayCollectorKind::LineTrace: return !noTrace;
    case RayCollectorKind::HitPlayer: return !noTrace || IsCharacter(body);
    case RayCollectorKind::FirstHit: return !noTrace && !IsGlass(body);
    case RayCollectorKind::FixedGeometry: return fixed;
    case RayCollectorKind::PlayerMovement: {
      const int group = CollisionGroupOf(body);
      return fixed && group != 7 && group != 27;
    }
    case RayCollectorKind::GrenadeFlight: {
      if (noTrace) return false;
      const Entity* entity = HitEntityOf(body);
      constexpr uint32_t kBoth = kMeshNoCollision | kMeshWater;
      // Both flags must be set; a mesh with just one goes on to the group test.
      if (entity && entity->kind == kEntityMesh && (entity->flags & kBoth) == kBoth) return false;
      const int group = CollisionGroupOf(body);
      return !In(kGrenadeSkips, group) && !(skipGroup6 && group == 6);
    }
    case RayCollectorKind::FloorCheck: return FloorAdmits(body, fixedOnly, 22);
    case RayCollectorKind::MonsterFloorCheck: return FloorAdmits(body, fixedOnly, 27);
  }
  return false;
}

bool RayCollector::OnHit() {
  if (kind != RayCollectorKind::FirstHit) return true;
  // Any hit will do: the cast ends here.
  hit.fraction = 0;
  return false;
}

bool TraceRay(const KitWorld& world, const Vector& from, const Vector& to,
              RayCollector& collector, HitData& hit) {
  // A reused collector would otherwise still hold its last hit, and a miss is told by the null
  // body.
  collector.hit = KitRayHit();
  world.CastRay(from, to, collector);
  const KitRayHit& result = collector.hit;
  if (!result.body) return false;
  // A fraction of 0.25 on a ray 10 long gives 2.5. FirstHit forces the fraction to 0, so its
  // distance is 0 wherever the body stands.
  hit.distance = result.fraction * (to - from).Length();
  hit.point = result.point;
  hit.normal = result.normal;
  hit.body = result.body;
  hit.entity = HitEntityOf(*result.body);
  return true;
}
