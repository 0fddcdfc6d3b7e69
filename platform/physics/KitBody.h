#pragma once
// KitBody: one rigid body of the physics kit.
//
// A body is made by PhysicsKit::CreateBody from a KitBodyDesc, lives outside
// any world until KitWorld::AddBody, and belongs to at most one world at a
// time. It holds a reference on its shape.
//
// Frames. The engine places a body by its own origin, the frame its shape is
// given in; the centre of mass is a point of that frame (KitMassProperties).
// Every transform, position and rotation here is the body origin's, in world
// space, whatever the kit keeps inside. Velocities are those of the centre
// of mass (linear) and of the body (angular, world axes), as in any rigid
// body solver.
//
// Motion kinds: a fixed body never moves by itself and has no mass; a
// keyframed body is moved by the engine (transform writes) or by its own
// velocity, pushes dynamic bodies and is never pushed, and has no mass
// either; a dynamic body is simulated. GetMass and GetInverseMass answer 0
// for fixed and keyframed bodies; the mass given at creation is kept and
// comes back when the body turns dynamic again.
//
// Nothing here wakes a sleeping body implicitly: callers that push or move a
// body that may sleep call Activate first.
//
// The filter word and the property list are the engine's conventions on
// every body (collision group in the low bits, system group in bits 16-31;
// (key, value) pairs in insertion order). The kit only stores them; the
// world's collision filter reads the word. After changing the word of a body
// in a world, call KitWorld::RefilterBody.

#include <cstdint>
#include <vector>

#include "platform/physics/KitMass.h"
#include "platform/physics/KitMath.h"
#include "platform/physics/KitObject.h"
#include "platform/physics/KitShape.h"

class KitBody;
class KitWorld;
class PhysicsKit;
struct KitRayHit;

// Numbered as the engine's physics code numbers the kit's motion types.
enum class KitMotion : uint8_t { Dynamic = 3, Keyframed = 4, Fixed = 5 };

struct KitBodyDesc {
  KitShape* shape = nullptr;  // required; the body takes a reference
  KitMotion motion = KitMotion::Dynamic;
  KitMassProperties mass;  // used by dynamic bodies (and kept for the others)
  KitTransform transform;
  Vector linearVelocity{0, 0, 0};
  Vector angularVelocity{0, 0, 0};
  float linearDamping = 0;
  float angularDamping = 0.05f;
  float friction = 0.5f;
  float restitution = 0.4f;
  uint32_t filterWord = 0;
  // The radius of the shell round mesh triangles this body meets, when
  // thinner than the mesh's own (KitMeshShape::SetRadius); negative: the
  // mesh's. Only the body's contacts see it: rays, casts, bounds and other
  // bodies meet the mesh as it is.
  float meshContactRadius = -1;
  // A dynamic body with a swept radius does not pass through what it
  // collides with however fast it goes: a step that would carry its centre
  // farther than this radius sweeps a sphere of this radius from the centre
  // along the step, and where the sphere meets a body (a wall, the floor,
  // another body) the body goes no farther than that surface in this step
  // and meets it there. Steps shorter than the radius cost nothing; for
  // them the body's own contacts hold it, so give about half the body's
  // depth from its centre to its nearest face. One pushed into a fixed
  // body deeper than half the radius (squeezed under a heap, shoved) whose
  // step then took its centre across the surface goes back along its step
  // to the radius short of it, without its velocity into it. A keyframed
  // one is kept so while the kit carries it
  // on at its own velocity: where a step carries its centre across a fixed
  // body's surface, it goes back along its path to this radius short of
  // the surface and loses its velocity into it; where it is placed, it
  // stays. 0 (or what is not a positive finite number): none.
  float sweptRadius = 0;
};

// Told when the body enters or leaves a world (KitBody::AddListener). The
// body does not own its listeners; a listener removes itself before it dies.
class KitBodyListener {
 public:
  virtual void OnBodyAdded(KitBody&) {}
  virtual void OnBodyRemoved(KitBody&) {}

 protected:
  ~KitBodyListener() = default;
};

// What KitBody::CastBox found.
struct KitBoxHit {
  // Where along the segment the box first touches the body: 0 at its start,
  // 1 at its end. Negative when the box already overlaps the body at the
  // start by more than kKitBoxOverlapSlack: then minus the depth of that
  // overlap in metres (the box does not move into the body at all).
  float fraction = 0;
  Vector normal{0, 0, 0};  // unit, world space, from the box towards the body
  float distance = 0;      // between the surfaces there (negative: overlapping)
  Vector point{0, 0, 0};   // world space, on the body's surface
};

// A box whose start overlaps a body by less than this counts as touching
// it (rounding after a cast that stopped at the surface), not as stuck.
constexpr float kKitBoxOverlapSlack = 0.001f;

struct KitProperty {
  int32_t key;
  uintptr_t value;
};

class KitBody : public KitObject {
 public:
  // A serial number, unique for the process and increasing with creation:
  // the stable order of every answer that lists several bodies.
  uint64_t GetId() const { return id_; }

  virtual PhysicsKit& GetKit() const = 0;
  // The world the body is in, or null.
  virtual KitWorld* GetWorld() const = 0;
  virtual const KitShape& GetShape() const = 0;

  virtual KitMotion GetMotion() const = 0;
  // Switches the motion kind, also in a world; false when the body is in a
  // world that is stepping.
  virtual bool SetMotion(KitMotion motion) = 0;
  const KitMassProperties& GetMassProperties() const { return massProperties_; }
  // Replaces mass, centre of mass and inertia tensor (the volume is kept as
  // given). A dynamic body moves at once, keeping its origin, velocities and
  // sleep; a fixed or keyframed one keeps them for when it turns dynamic.
  // False, changing nothing, for a mass that is not positive, a tensor that
  // is not finite, symmetric and positive, or a body in a world that steps.
  virtual bool SetMassProperties(const KitMassProperties& mass) = 0;
  virtual float GetMass() const = 0;         // 0 for fixed and keyframed bodies
  virtual float GetInverseMass() const = 0;  // 0 for fixed and keyframed bodies

  // Placement of the body origin. Writes take effect at once, also for
  // queries; a write with a value that is not finite, or with a rotation
  // whose squared length is zero or beyond the float range (it has no
  // direction to normalise to), does nothing. A write
  // into a keyframed body in a world also gives it, for the next step, the
  // velocity that carries it from where the last step left it to here;
  // outside a world a write only places it.
  virtual KitTransform GetTransform() const = 0;
  virtual void SetTransform(const KitTransform& transform) = 0;
  // Places the body as SetTransform does, except that a keyframed body in a
  // world jumps there: it is given no velocity for it (it keeps the one set
  // on it), so what it meets there is only pushed out of it, as by a body
  // that stands still.
  virtual void Teleport(const KitTransform& transform) = 0;
  // The transform's translation; a kit may give it without building the
  // rotation.
  virtual Vector GetPosition() const { return GetTransform().translation; }
  KitQuat GetRotation() const { return GetTransform().rotation; }
  void SetPosition(const Vector& position) { SetTransform({GetRotation(), position}); }
  void SetRotation(const KitQuat& rotation) { SetTransform({rotation, GetPosition()}); }
  virtual Vector GetCentreOfMassInWorld() const = 0;

  virtual Vector GetLinearVelocity() const = 0;
  virtual Vector GetAngularVelocity() const = 0;
  virtual void SetLinearVelocity(const Vector& v) = 0;
  virtual void SetAngularVelocity(const Vector& w) = 0;
  // Impulses change velocities at once; forces and torques act during the
  // next step (from an action: the current one) and are then cleared. All
  // do nothing to fixed and keyframed bodies.
  virtual void ApplyLinearImpulse(const Vector& impulse) = 0;
  virtual void ApplyAngularImpulse(const Vector& impulse) = 0;
  virtual void ApplyImpulseAt(const Vector& impulse, const Vector& point) = 0;
  virtual void ApplyForce(const Vector& force) = 0;
  virtual void ApplyForceAt(const Vector& force, const Vector& point) = 0;
  virtual void ApplyTorque(const Vector& torque) = 0;

  virtual float GetLinearDamping() const = 0;
  virtual float GetAngularDamping() const = 0;
  virtual void SetDamping(float linear, float angular) = 0;
  virtual float GetFriction() const = 0;
  virtual void SetFriction(float friction) = 0;
  virtual float GetRestitution() const = 0;
  virtual void SetRestitution(float restitution) = 0;

  // Asleep or awake. A body outside a world answers true when it will enter
  // the world awake.
  virtual bool IsActive() const = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // A body that never sleeps stays awake however still it lies: neither
  // the world's rest test nor Deactivate puts it (or, through it, its
  // island) to sleep. Off again, it may fall asleep as any other. A fixed
  // body takes no part in it.
  virtual void SetNeverSleeps(bool on) = 0;
  virtual bool NeverSleeps() const = 0;

  // Bounds of the body as placed now, grown by its shape's radius.
  virtual KitAabb GetAabb() const = 0;
  // Casts the world-space segment from -> to against this body alone (world
  // or not). Answers true and fills hit when it hits nearer than
  // hit.fraction; hit.body is this body, the normal in world space.
  virtual bool CastRay(const Vector& from, const Vector& to, KitRayHit& hit) const = 0;
  // Moves an axis-aligned box of halfExtents (centred on the points) from
  // -> to against this body alone (world or not), stopping 0.002 short of
  // the surface it meets (less when it comes at the surface at a slant). True, with hit filled, when
  // the box touches the body on the way: a start that overlaps it answers a
  // negative fraction (KitBoxHit); a box touching the body at the start and
  // moving along or away from it does not hit it. A point that is not
  // finite or a half extent that is not a positive number hits nothing.
  // from == to asks only whether the box overlaps the body there.
  virtual bool CastBox(const Vector& halfExtents, const Vector& from, const Vector& to,
                       KitBoxHit& hit) const = 0;

  // Reports: while on, the world lists the body's contacts (every step) or
  // its falling asleep and waking up among the events of each step.
  virtual void SetReportContacts(bool on) = 0;
  virtual void SetReportActivation(bool on) = 0;
  bool GetReportContacts() const { return reportContacts_; }
  bool GetReportActivation() const { return reportActivation_; }

  uint32_t GetFilterWord() const { return filterWord_; }
  void SetFilterWord(uint32_t word) { filterWord_ = word; }

  // As made (KitBodyDesc::meshContactRadius); negative for none.
  float GetMeshContactRadius() const { return meshContactRadius_; }
  // As made (KitBodyDesc::sweptRadius); 0 for none.
  float GetSweptRadius() const { return sweptRadius_; }

  // A body with a swept radius belongs on its side anchor's side of the
  // fixed surfaces it collides with: after a step, one deep in a fixed
  // surface with a surface between the anchor's centre and its own is put
  // back on the anchor's side (its centre the radius short of that
  // surface), as a body whose step crossed one is put back (sweptRadius).
  // The limbs of a ragdoll name its root, so a limb made or thrown behind
  // a wall comes back to its figure's side. Null: none. The body itself,
  // or an anchor with an anchor of its own, is refused (false, nothing
  // changed).
  bool SetSideAnchor(KitBody* anchor);
  KitBody* GetSideAnchor() const { return sideAnchor_.Get(); }

  // The property list: Set replaces the value of an existing key or appends;
  // Get answers 0 and Remove answers 0 (changing nothing) for an absent key.
  void SetProperty(int32_t key, uintptr_t value);
  uintptr_t GetProperty(int32_t key) const;
  bool HasProperty(int32_t key) const;
  uintptr_t RemoveProperty(int32_t key);
  const std::vector<KitProperty>& GetProperties() const { return properties_; }

  // Listeners are told in the order they were added; adding one twice does
  // nothing.
  void AddListener(KitBodyListener* listener);
  void RemoveListener(KitBodyListener* listener);
  bool HasListener(const KitBodyListener* listener) const;

 protected:
  explicit KitBody(const KitBodyDesc& desc);
  ~KitBody() override = default;

  // For implementations: tells the listeners (a copy of the list, so a
  // listener may remove itself).
  void NotifyAdded();
  void NotifyRemoved();

  KitMassProperties massProperties_;
  bool reportContacts_ = false;
  bool reportActivation_ = false;

 private:
  const uint64_t id_;
  uint32_t filterWord_;
  float meshContactRadius_;
  float sweptRadius_;
  KitRef<KitBody> sideAnchor_;
  std::vector<KitProperty> properties_;
  std::vector<KitBodyListener*> listeners_;
};
