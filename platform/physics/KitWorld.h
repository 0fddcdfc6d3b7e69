#pragma once
// KitWorld: a physics world of the kit, and what plugs into it: collision
// filters, actions, ray collectors and the events of a step.
//
// A world is made by PhysicsKit::CreateWorld. Bodies, actions and
// constraints are added and removed between steps (the world refuses while
// it steps, that is from inside an action, a filter or a collector); the
// world holds a reference on each. Removing a body also removes the actions
// and constraints that act on it, and tells the body's listeners. Releasing the world's last
// reference releases everything still in it.
//
// Step(dt) runs exactly one simulation step of length dt: the actions, then
// collision detection and the solver, then integration. What happened during
// the step is collected as events and handed out by DrainEvents after the
// step, in a stable order: by type, then by the ids of the bodies involved.
//
// Every query that lists bodies answers in the order of their ids, never in
// the order the library keeps them, so answers repeat from run to run.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/physics/KitBody.h"
#include "platform/physics/KitConstraint.h"
#include "platform/physics/KitMath.h"
#include "platform/physics/KitObject.h"

struct KitWorldDesc {
  Vector gravity{0, -9.81f, 0};
  // Half the side of the cube around the origin that bounds the world: a
  // movable body whose bounds leave it is reported (KitEventType::LeftWorld).
  float extent = 1500.0f;
  // How close two bodies count as touching for the engine's own proximity
  // tests (the library keeps its own contact threshold for the solver).
  float collisionTolerance = 0.1f;
};

// Decides whether two bodies may collide at all. Asked when two bodies'
// bounds start to overlap, and again for a body's pairs by RefilterBody; a
// filter whose answers change must be followed by RefilterBody.
class KitCollisionFilter : public KitObject {
 public:
  virtual bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const = 0;
};

// Allows a pair only when every filter of the list allows it.
class KitFilterList final : public KitCollisionFilter {
 public:
  void Add(KitCollisionFilter* filter) { filters_.emplace_back(filter); }
  int GetCount() const { return static_cast<int>(filters_.size()); }
  KitCollisionFilter* Get(int i) const { return filters_[i].Get(); }
  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override {
    for (const KitRef<KitCollisionFilter>& f : filters_)
      if (!f->IsCollisionEnabled(a, b)) return false;
    return true;
  }

 private:
  std::vector<KitRef<KitCollisionFilter>> filters_;
};

// The engine's per-step behaviour for bodies. Apply runs once per step while
// the action is in a world, before collision detection and integration, so
// the forces, impulses and velocities it gives act in that same step.
// Actions run in the order they were added. An action holds a reference on
// the bodies it acts on (up to two).
class KitAction : public KitObject {
 public:
  virtual void Apply(KitWorld& world, float dt) = 0;

  KitBody* GetBody(int i) const { return bodies_[i].Get(); }
  KitWorld* GetWorld() const { return world_; }

 protected:
  explicit KitAction(KitBody* a, KitBody* b = nullptr)
      : bodies_{KitRef<KitBody>(a), KitRef<KitBody>(b)} {}

 private:
  friend class KitWorld;
  KitRef<KitBody> bodies_[2];
  KitWorld* world_ = nullptr;
};

struct KitRayHit {
  KitBody* body = nullptr;  // null: nothing hit
  float fraction = 1.0f;    // along the ray, 0 at its start, 1 at its end
  Vector normal{0, 0, 0};   // unit, world space, turned towards the ray's start
  Vector point{0, 0, 0};    // world space
  int shapeKey = -1;        // triangle of a mesh, child of a compound; -1 otherwise
};

// Collects one ray cast (KitWorld::CastRay). The world offers every body
// whose bounds the ray crosses to Admit, in no particular order; an admitted
// body is cast against and replaces hit when it is hit nearer than hit's
// fraction, so the answer is the nearest admitted hit whatever the order.
// Start hit.fraction below 1 to look only at the start of the ray.
class KitRayCollector {
 public:
  virtual ~KitRayCollector() = default;
  virtual bool Admit(const KitBody&) { return true; }
  // Told after hit changed; answering false ends the cast at once.
  virtual bool OnHit() { return true; }

  KitRayHit hit;
};

// A volume in a world's broadphase that nothing collides with and that
// stops nothing, which finds the movable (dynamic and keyframed) bodies
// overlapping it: those whose shapes, as placed now, overlap the phantom's
// (a negative distance; touching is not enough). Its candidates are the
// bodies the broadphase pairs it with, from the bounds of the last step
// (which cover the step's motion) or of a placement since. Fixed bodies are
// never paired with a phantom, and phantoms not with each other; the
// world's collision filter is not asked. Made by KitWorld::AddPhantom; the
// world holds a reference until RemovePhantom or its own end, after which
// GetWorld is null and the phantom overlaps nothing.
class KitPhantom : public KitObject {
 public:
  virtual KitWorld* GetWorld() const = 0;
  virtual KitTransform GetTransform() const = 0;
  // Moves the phantom, also for its bounds. A placement that is not finite, or a rotation of no direction, does
  // nothing.
  virtual void SetTransform(const KitTransform& transform) = 0;
  // The bodies overlapping the phantom, by id; out is cleared first.
  virtual void GetOverlapping(std::vector<KitBody*>& out) const = 0;
};

enum class KitEventType : uint8_t {
  Contact = 1,           // a and b touch (every step while they do)
  Activated = 2,         // a woke up
  Deactivated = 3,       // a fell asleep
  LeftWorld = 4,         // a's bounds left the world's extent
  ConstraintBroken = 5,  // constraint (a breakable one) broke; a and b are its bodies
};

struct KitEvent {
  KitEventType type;
  KitRef<KitBody> a;                           // the events keep their bodies alive
  KitRef<KitBody> b;                           // contacts only; a's id is below b's
  KitRef<KitConstraint> constraint = nullptr;  // ConstraintBroken only
  // Contacts: how many contact points the pair has, and the deepest one:
  // where it is, the unit normal pointing from b towards a, and the distance
  // between the surfaces there (negative when they overlap).
  int pointCount = 0;
  Vector position{0, 0, 0};
  Vector normal{0, 0, 0};
  float distance = 0;
  // Contacts: the linear velocities of a and b as the step began (after
  // the actions), before the solver met the contact.
  Vector velocityA{0, 0, 0};
  Vector velocityB{0, 0, 0};
};

class KitWorld : public KitObject {
 public:
  virtual PhysicsKit& GetKit() const = 0;

  // False (and nothing changes) for a body of another kit, a body already in
  // a world, or during a step.
  virtual bool AddBody(KitBody& body) = 0;
  // AddBody for each body in turn; the number added. The kit may place a
  // batch of fixed bodies in its broadphase at once, more cheaply than one
  // by one: a level's fixed bodies go in this way.
  virtual int AddBodies(std::span<KitBody* const> bodies) {
    int added = 0;
    for (KitBody* body : bodies) added += body && AddBody(*body) ? 1 : 0;
    return added;
  }
  // False when the body is not in this world, or during a step.
  virtual bool RemoveBody(KitBody& body) = 0;
  virtual int GetBodyCount() const = 0;
  // Every body in the world, by id.
  virtual void GetBodies(std::vector<KitBody*>& out) const = 0;

  // False for an action already in a world, or during a step; also false
  // when a body it acts on is not in this world.
  virtual bool AddAction(KitAction& action) = 0;
  virtual bool RemoveAction(KitAction& action) = 0;

  // False for a constraint of another kit, one already in a world (or
  // whose wrapper or joint is), one with a body not in this world, or
  // during a step. The constraint's bodies are woken.
  virtual bool AddConstraint(KitConstraint& constraint) = 0;
  virtual bool RemoveConstraint(KitConstraint& constraint) = 0;
  virtual int GetConstraintCount() const = 0;
  // Every constraint in the world, by id.
  virtual void GetConstraints(std::vector<KitConstraint*>& out) const = 0;

  virtual Vector GetGravity() const = 0;
  virtual void SetGravity(const Vector& gravity) = 0;
  virtual float GetExtent() const = 0;
  virtual float GetCollisionTolerance() const = 0;

  // The world takes a reference on the filter and drops the old one; every
  // body is refiltered. Null lets everything collide.
  virtual void SetCollisionFilter(KitCollisionFilter* filter) = 0;
  virtual KitCollisionFilter* GetCollisionFilter() const = 0;
  // The installed filter's answer (true without a filter).
  virtual bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const = 0;
  // Applies the filter again to a body in this world: drops its pairs that
  // the filter now refuses and admits those it now allows, and wakes the
  // body so the change shows in the next step.
  virtual void RefilterBody(KitBody& body) = 0;

  // One step of dt seconds. False (no step) for dt that is not a positive
  // finite number, or from inside a step.
  virtual bool Step(float dt) = 0;
  virtual bool IsStepping() const = 0;

  // Casts the segment from -> to through the world, see KitRayCollector. A
  // segment of no length, or with an end that is not finite, hits nothing.
  virtual void CastRay(const Vector& from, const Vector& to, KitRayCollector& collector) const = 0;
  // Every body whose bounds overlap box, by id; out is cleared first.
  virtual void QueryAabb(const KitAabb& box, std::vector<KitBody*>& out) const = 0;

  // A phantom of the shape placed at transform; null for a shape of another
  // kit, a placement it cannot use, or during a step.
  virtual KitRef<KitPhantom> AddPhantom(const KitShape& shape, const KitTransform& transform) = 0;
  // False when the phantom is not in this world, or during a step.
  virtual bool RemovePhantom(KitPhantom& phantom) = 0;

  // Whether the two bodies' shapes, as placed now, come closer than
  // distance (or overlap). Allowed during a step (from an action).
  virtual bool AreTouching(const KitBody& a, const KitBody& b, float distance) const = 0;
  // Whether the body's shape, as placed now, overlaps the axis-aligned box:
  // a yes/no answer, with no contact points or depths worked out and no
  // body made for the box. The body need not be in this world. Rounded
  // corners of a shape's margin count as the shape's; a case the test
  // cannot settle counts as an overlap. Allowed during a step.
  virtual bool OverlapsBox(const KitBody& body, const KitAabb& box) const = 0;

  // The simulation island of the body as the last step found it: the
  // dynamic bodies that touch it, directly or through others, the body
  // among them, by id. Empty for a body outside this world, a fixed or
  // keyframed body, and before the body's first step.
  virtual void GetIsland(const KitBody& body, std::vector<KitBody*>& out) const = 0;
  // The islands of several bodies at once, each as GetIsland gives it and
  // each once, in the order of the first of bodies in it; bodies without an
  // island add none (out is cleared first). One pass over the world however
  // many bodies are asked about, where GetIsland per body is one pass each.
  virtual void GetIslands(const std::vector<KitBody*>& bodies,
                          std::vector<std::vector<KitBody*>>& out) const = 0;

  // Hands out the events of the steps since the last drain (out is replaced).
  virtual void DrainEvents(std::vector<KitEvent>& out) = 0;

 protected:
  // For implementations: the world an action is in.
  static void SetActionWorld(KitAction& action, KitWorld* world) { action.world_ = world; }
  static void SetConstraintWorld(KitConstraint& constraint, KitWorld* world) {
    constraint.world_ = world;
  }
};
