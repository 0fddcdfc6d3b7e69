#pragma once
// Ray collectors: every line trace of the engine casts its ray through the
// kit world with one of these, which decides by the body's collision group,
// its properties and its owner whether the ray may hit it, and keeps the
// nearest hit it admits (whatever order the kit offers bodies in).
//
// Admission, by collector (NoLineTrace and Glass are body properties; a body
// is glass when its Glass property is not null):
//   LineTrace          no NoLineTrace
//   HitPlayer          no NoLineTrace, or its entity's physics object has a
//                      player controller (flag 1: characters)
//   FirstHit           no NoLineTrace and not glass; the cast ends at the
//                      first hit, which is reported with fraction 0
//   FixedGeometry      fixed bodies
//   PlayerMovement     fixed bodies of a group other than 7 and 27
//   GrenadeFlight      no NoLineTrace; not a level mesh flagged both
//                      no-collision and water; not of group 2, 4, 5, 7, 8,
//                      9, 22, 23, 25, 27 or 30; with skipGroup6 not of 6
//   FloorCheck         with fixedOnly only fixed bodies; then a NoLineTrace
//                      body only of group 22, another one only when not
//                      glass and not of group 5, 6, 7, 8, 9, 21 or 25
//   MonsterFloorCheck  as FloorCheck, but NoLineTrace bodies of group 27
//
// Main thread only.

#include <cstdint>

#include "core/math/Vector.h"
#include "platform/physics/KitWorld.h"

class Entity;

enum class RayCollectorKind : uint8_t {
  LineTrace,
  HitPlayer,
  FirstHit,
  FixedGeometry,
  GrenadeFlight,
  PlayerMovement,
  FloorCheck,
  MonsterFloorCheck,
};

// The admission test alone.
bool RayCollectorAdmits(RayCollectorKind kind, const KitBody& body, bool fixedOnly,
                        bool skipGroup6);

class RayCollector final : public KitRayCollector {
 public:
  explicit RayCollector(RayCollectorKind collectorKind) : kind(collectorKind) {}
  bool Admit(const KitBody& body) override {
    return RayCollectorAdmits(kind, body, fixedOnly, skipGroup6);
  }
  bool OnHit() override;

  const RayCollectorKind kind;
  // FloorCheck and MonsterFloorCheck: fixed bodies only.
  bool fixedOnly = false;
  // GrenadeFlight: group 6 is skipped too.
  bool skipGroup6 = false;
};

// The result of a line trace: distance from the start (fraction x length),
// the hit point and the unit normal in world space, the body and its
// entity (null when it has none).
struct HitData {
  float distance = 0;
  Vector point{0, 0, 0};
  Vector normal{0, 0, 0};
  KitBody* body = nullptr;
  Entity* entity = nullptr;
};

// Casts from -> to through the world with the collector; true, with hit
// filled, when an admitted body was hit.
bool TraceRay(const KitWorld& world, const Vector& from, const Vector& to,
              RayCollector& collector, HitData& hit);
