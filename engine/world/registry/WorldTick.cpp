// The world's per-frame work (Tick) and the death-zone test.
#include <cmath>

#include "core/script/Script.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {
const char* WorldDeathZones(const World& world, const Vector& point) {
  return world.InDeathZone(point);
}
World::DeathZoneQuery gDeathZoneQuery = WorldDeathZones;
}  // namespace

World::DeathZoneQuery World::SetDeathZoneQuery(DeathZoneQuery query) {
  const DeathZoneQuery previous = gDeathZoneQuery;
  gDeathZoneQuery = query;
  return previous;
}

// In order: the frame counter; every placed entity, in list order, ticks
// (unless flag 0x08), follows its parent's joint (a child of a parent
// without body, not a particle effect) and counts down its time to die; an
// entity whose time ran out is queued for deletion, or, with flag 0x10,
// loses its body, is hidden and leaves the world after the walk; then the
// death zones, 15 times a second; then the glass panes and the sky. While the list is walked, DeleteEntity
// queues instead of freeing, so an entity's Tick cannot free the entity
// the walk goes to next.
void World::Tick(float seconds) {
  ++frameCounter;
  walking = true;
  for (Entity* entity = entityList; entity;) {
    Entity* next = entity->worldNext;
    if (!(entity->flags & kEntityNotTicked)) entity->Tick(seconds);
    if (entity->kind != kEntityParticleFx && entity->parent && !entity->parent->physicsObject &&
        entity->followParent && entity->parentJoint >= 0)
      entity->UpdateTransform(true);
    if (entity->timeToDie >= 0.0f) {
      entity->timeToDie -= seconds;
      if (entity->timeToDie <= 0.0f) {
        if (!(entity->flags & kEntityKeepWhenExpired)) {
          DeleteEntityDelayed(entity);
        } else {
          entity->RemovePhysicsObject();
          entity->EnableDraw(false);
          entity->timeToDie = -1.0f;
          expired.Add(entity);
        }
      }
    }
    // An entity that took itself out of the world ends nobody's walk.
    entity = entity->world == this ? entity->worldNext : next;
  }
  walking = false;
  for (int i = 0; i < expired.Size(); ++i) RemoveEntity(expired[i]);
  expired.FastClear();

  bool due = false;
  if (deathZoneTimer > kDeathZonePeriod) {
    deathZoneTimer = std::fmod(deathZoneTimer, kDeathZonePeriod);
    due = true;
  }
  deathZoneTimer += seconds;
  if (due && deathZones.Size() > 0 && gDeathZoneQuery) TestDeathZones();
  for (int i = 0; i < glasses.Size(); ++i) glasses[i]->Tick(seconds);
  sky.Tick(seconds);
}

// Each entity that asks for the test reports "IN_DEATH_ZONE" once, when
// the point a metre below it lies in a death zone; the event carries the
// entity, its point and the zone's name. The point is the entity's
// position, or its body's when it has one.
void World::TestDeathZones() {
  walking = true;
  for (Entity* entity = entityList; entity;) {
    Entity* next = entity->worldNext;
    if (entity->deathZoneTest) {
      const Vector point = entity->physicsObject
                               ? GetWorldPhysicsLink().ObjectPosition(entity->physicsObject)
                               : entity->position;
      const char* zone = gDeathZoneQuery(*this, point - Vector(0.0f, 1.0f, 0.0f));
      if (zone) {
        entity->deathZoneTest = false;
        GScript.QueueMessage("IN_DEATH_ZONE", "%e,%f,%f,%f,%s", entity, double(point.x),
                             double(point.y), double(point.z), zone);
      }
    }
    entity = entity->world == this ? entity->worldNext : next;
  }
  walking = false;
}
