#pragma once
// WorldRegion: an invisible trigger volume (entity kind 5) built from
// points: the convex hull of them, a region body in the level's physics
// world. When a movable body that carries an entity enters or leaves it,
// the scripts receive "REGION_ENTERED" or "REGION_LEFT" with the region's
// and the entity's ids (fixed bodies, the level's geometry, never cross).
//
// The physics layer is reached through the world's physics link
// (WorldPhysicsLink); without it (no physics engine, no physics world) a
// region is made but has no volume and reports nothing. Points that give
// no volume (fewer than four, not finite, or all in one plane) are refused
// with a message in the engine's log, and the region then has none; a
// region built again drops its old volume first. The crossings come from
// the physics world's listener, which the region class installs.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "world/entities/Entity.h"

class KitBody;
class PhysicsWorld;

class WorldRegion : public Entity {
 public:
  // The most points a region is built from.
  static constexpr int kMaxPoints = 4096;

  WorldRegion();
  ~WorldRegion() override;
  WorldRegion(const WorldRegion&) = delete;
  WorldRegion& operator=(const WorldRegion&) = delete;

  void Draw(RenderDevice*, int) override {}
  void Tick(float) override {}
  // Regions stay hidden.
  void EnableDraw(bool) override {}
  // Moves the volume along; nothing when the position does not change.
  void SetPosition(const Vector& newPosition) override;

  // Replaces the volume by the hull of the points; false (no volume) when
  // the points are refused or the physics layer made none.
  bool CreateRegionFromPoints(const DynamicArray<Vector>& points, float value);
  bool HasVolume() const { return region != nullptr; }
  // Queues the scripts' message for a crossing.
  void EventTrigger(bool entered, Entity* other);
  void SetRegionName(const String& text) { regionName = text; }
  const String& GetRegionName() const { return regionName; }

  // Why the points give no volume, or null when they may.
  static const char* RefusePoints(const DynamicArray<Vector>& points);

 private:
  void DestroyVolume();

  KitBody* region = nullptr;
  // The physics world that holds the volume.
  PhysicsWorld* physics = nullptr;
  String regionName;
};

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of regions (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeRegion(World& world, EntityCreateArgs& args);
