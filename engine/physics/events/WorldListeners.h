#pragma once
// What a physics world does with the events of a kit step. Everything here
// runs after the step (PhysicsWorldImpl::StepKit), never inside it, so
// scripts may run:
//   - a contact of a body with a collision reporter goes to the reporter
//     (CollisionReporter.h);
//   - a body that wakes up and is watched for auto-deletion
//     (WatchAutoDelete) schedules its entity's removal in 10 to 19 seconds,
//     unless the entity has a countdown already;
//   - a breakable constraint that broke sends "BREAKABLE_BROKEN" (its
//     owning model, the skeleton joints of its two bodies or -1, -1) when
//     its user data names a model;
//   - a body that left the world's border sends "IN_DEATH_ZONE" (its
//     entity, its position x y z, "havok2") when it has an entity, which
//     then stops testing the world's own death zones, and is listed once
//     for retirement;
//   - the world's region phantoms tell the world listener which bodies
//     entered and left them (RegionPhantom).
// An event whose body is no longer in the world when its turn comes (a
// script that handled an earlier event removed it, or its entity went) is
// dropped: its entity may be gone.
//
// Main thread only.

#include <vector>

#include "platform/physics/KitWorld.h"

class Entity;
class PhysicsWorldImpl;

// Marks a level body: waking up schedules its entity's removal.
void WatchAutoDelete(KitBody& body);

// The events of one step, in the kit's order, at the engine time now.
void DispatchWorldEvents(PhysicsWorldImpl& world, const std::vector<KitEvent>& events,
                         double now);

// A region's volume: a kit phantom of the volume body's shape (the body
// itself stays outside the world), kept where the body is placed, whose
// overlapping movable bodies are read after every step. A body that starts
// to overlap it enters, one that stops overlapping (or leaves the kit world)
// leaves; fixed bodies never do either. The listener
// (PhysicsWorldListener::RegionEvent) hears each with the body's entity,
// null for a body without one; a body that left the kit world is forgotten
// without a call.
class RegionPhantom {
 public:
  // The phantom joins world at once; a volume whose shape the world cannot
  // use (another kit's) reports nothing.
  RegionPhantom(Entity* region, KitBody& volume, KitWorld& world);
  ~RegionPhantom();
  RegionPhantom(const RegionPhantom&) = delete;
  RegionPhantom& operator=(const RegionPhantom&) = delete;

  Entity* Region() const { return region; }
  KitBody& Volume() const { return *volume; }
  const std::vector<KitRef<KitBody>>& Inside() const { return inside; }
  void Update(const KitWorld& world);

 private:
  Entity* region;
  KitRef<KitBody> volume;
  KitTransform placed;  // where the phantom was put last
  KitRef<KitPhantom> phantom;
  std::vector<KitRef<KitBody>> inside;  // by id
  std::vector<KitBody*> scratch;
};
