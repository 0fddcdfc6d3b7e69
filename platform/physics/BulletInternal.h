#pragma once
// Inside the Bullet kit: the classes behind PhysicsKit, KitShape, KitBody and
// KitWorld. Only the Bullet kit's own sources include this header (it
// brings in Bullet); everyone else sees PhysicsKit.h.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "platform/physics/PhysicsKit.h"

class BulletWorld;

// Bullet makes a basis of a rotation by dividing by its squared length (in
// float): a rotation of length 0, or one whose square underflows, gives a
// basis that is not finite, and one whose square overflows gives the
// identity. A body placed so leaves the simulation for good; such rotations
// are refused like values that are not finite.
inline bool UsableRotation(const KitQuat& q) {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return Finite(q) && std::isnormal(squared);
}
// A placement Bullet can use: finite, with a usable rotation.
inline bool Usable(const KitTransform& t) {
  return UsableRotation(t.rotation) && Finite(t.translation);
}

inline btVector3 ToBullet(const Vector& v) { return btVector3(v.x, v.y, v.z); }
inline Vector FromBullet(const btVector3& v) {
  return Vector(float(v.x()), float(v.y()), float(v.z()));
}
inline btQuaternion ToBullet(const KitQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline KitQuat FromBullet(const btQuaternion& q) {
  return KitQuat(float(q.x()), float(q.y()), float(q.z()), float(q.w()));
}
inline btTransform ToBullet(const KitTransform& t) {
  return btTransform(ToBullet(t.rotation), ToBullet(t.translation));
}
inline KitTransform FromBullet(const btTransform& t) {
  return KitTransform(FromBullet(t.getRotation()), FromBullet(t.getOrigin()));
}

// The faces of Bullet's hull of points as a hull shape keeps them (see
// KitHullFaces); none for fewer than four points, a flat set or a point
// that is not finite (reported).
void BulletHullFaces(std::span<const Vector> points, KitHullFaces& faces);

class BulletKit final : public PhysicsKit {
 public:
  BulletKit();

  const char* GetName() const override;
  KitRef<KitWorld> CreateWorld(const KitWorldDesc& desc) override;
  KitRef<KitBody> CreateBody(const KitBodyDesc& desc) override;
  KitRef<KitSphereShape> CreateSphere(float radius) override;
  KitRef<KitBoxShape> CreateBox(const Vector& halfExtents) override;
  KitRef<KitConvexHullShape> CreateConvexHull(std::span<const Vector> points,
                                              std::span<const Plane> planes, float radius) override;
  KitRef<KitMultiSphereShape> CreateMultiSphere(std::span<const KitSphere> spheres) override;
  KitRef<KitMeshShape> CreateMesh(const KitMeshDesc& desc) override;
  KitRef<KitCompoundShape> CreateCompound(std::span<const KitCompoundChild> children) override;
  KitRef<KitConstraint> CreateConstraint(const KitConstraintDesc& desc) override;
  KitRef<KitBreakableConstraint> CreateBreakableConstraint(KitConstraint& joint) override;
  bool BuildHullPlanes(std::span<const Vector> points, std::vector<Plane>& planes) override;
  bool BuildHullTriangles(std::span<const Vector> points, std::vector<Vector>& corners,
                          std::vector<uint32_t>& triangles) override;
  KitRef<KitTriangleShape> CreateTriangle(const Vector& a, const Vector& b, const Vector& c,
                                          float radius) override;
  KitRef<KitRayShape> CreateRay(const Vector& from, const Vector& to) override;
  bool BuildHull(std::span<const Vector> points, std::vector<Vector>& corners,
                 std::vector<Plane>& planes) override;
  bool SaveMeshTree(const KitMeshShape& mesh, std::vector<uint8_t>& out) override;
  KitRef<KitMeshShape> CreateMeshWithTree(const KitMeshDesc& desc,
                                          std::span<const uint8_t> tree) override;
};

BulletKit& TheBulletKit();

// The principal frame of mass properties (centre of mass, principal axes)
// and the principal moments. False when they cannot make a dynamic body: no
// positive mass, or a moment that is not positive.
bool PrincipalFrame(const KitMassProperties& mass, btTransform& frame, btVector3& moments);
// Why the properties cannot make a dynamic body (not finite, not symmetric,
// no positive mass or moments); null when they can.
const char* MassPropertiesFault(const KitMassProperties& mass);

// What every shape of the Bullet kit adds to its KitShape: the Bullet shape.
class BulletShapeData {
 public:
  virtual ~BulletShapeData() = default;
  btCollisionShape* GetBulletShape() const { return shape_.get(); }
  // The Bullet shape of a shape made by this kit; null for another kit's.
  static const BulletShapeData* Of(const KitShape& shape) {
    return dynamic_cast<const BulletShapeData*>(&shape);
  }

 protected:
  std::unique_ptr<btCollisionShape> shape_;
};

// Whether a mesh of triangleCount triangles (one part) gets Bullet's
// quantised tree. That tree keeps a triangle's index in the low
// 31 - MAX_NUM_PARTS_IN_BITS bits of a node, the part in the bits above, so
// larger meshes get the full-precision tree, which keeps both whole.
bool MeshFitsQuantisedTree(int triangleCount);

// The bounding-volume tree of one kit mesh (BulletMeshTree.cpp). Every kit
// mesh owns one, built over its triangles when the mesh is made, or read
// back from the bytes Save wrote (the tree form in PhysicsKit.h). Only the
// quantised tree has a byte form.
class KitBvh final : public btOptimizedBvh {
 public:
  // Appends the tree's bytes to out; false for a tree that is not
  // quantised.
  bool Save(std::vector<uint8_t>& out) const;
  // Takes the tree from bytes Save wrote for a mesh of triangleCount
  // triangles; false, with the tree left empty, for bytes that are not a
  // whole, well-formed quantised tree over exactly those triangles. Nothing
  // of Bullet's reads the tree before this check has passed.
  bool Load(std::span<const uint8_t> bytes, int triangleCount);
};

// Gives the dispatcher the kit's own sphere-against-triangle test for both
// orders of the pair (BulletSphereTriangle.cpp).
void RegisterSphereTriangleAgents(btCollisionDispatcher& dispatcher);
// Gives the dispatcher the kit's convex-against-mesh algorithm: triangles
// met through their shell, the mesh's or a thinner one a body asks for
// (BulletMeshContact.cpp).
void RegisterShellMeshAgents(btCollisionDispatcher& dispatcher);

// The Bullet shape of a kit ray: a thin capsule whose rounded ends reach the
// ray's two points, for its bounds and for casts against the body. Its
// contacts are the ray's own (BulletRayContact.cpp): the only multi-sphere
// of the kit (a kit multi-sphere is a compound of spheres).
class BulletRayCapsule final : public btMultiSphereShape {
 public:
  BulletRayCapsule(const btVector3 ends[2], btScalar radius);
  const btVector3 from, to;  // the ray's points, in the shape's frame
};
// Gives the dispatcher the ray's contacts against every convex shape, for
// both orders of the pair; mesh triangles and the parts of compounds reach
// them through Bullet's own algorithms.
void RegisterRayAgents(btCollisionDispatcher& dispatcher);

// A pool hands out its free slots last freed first. A world going frees its
// contact manifolds and collision agents in the order of its pairs, so a
// world made after it with the same configuration would find them scattered
// over the pool's megabytes and miss the cache on them at every step, far
// more often than a world with a new configuration (a heap of boxes steps
// some 10 % slower). A pool whose slots are all free gets its list laid
// again in address order, as a new pool has it; one in use is left alone.
void LayFreeSlotsInOrder(btPoolAllocator& pool);

// A dynamics world that sweeps every body with a motion threshold along its
// step, whatever its shape (BulletContinuous.cpp; Bullet's own sweeps
// convex shapes only).
std::unique_ptr<btDiscreteDynamicsWorld> MakeContinuousWorld(btDispatcher& dispatcher,
                                                             btBroadphaseInterface& broadphase,
                                                             btConstraintSolver& solver,
                                                             btCollisionConfiguration& configuration);

// Tags the collision objects of kit bodies (Bullet's user index), so that
// callbacks can tell them from anything else in a Bullet world.
constexpr int kKitBodyTag = 0x4B495442;  // "KITB"

class BulletBody final : public KitBody {
 public:
  BulletBody(const KitBodyDesc& desc, const BulletShapeData& shape);
  ~BulletBody() override;

  // The kit body behind a Bullet collision object, or null.
  static BulletBody* Of(const btCollisionObject* object) {
    return object && object->getUserIndex() == kKitBodyTag
               ? static_cast<BulletBody*>(object->getUserPointer())
               : nullptr;
  }
  // A body of this kit, or null.
  static BulletBody* Of(KitBody& body) {
    return &body.GetKit() == &TheBulletKit() ? static_cast<BulletBody*>(&body) : nullptr;
  }

  PhysicsKit& GetKit() const override { return TheBulletKit(); }
  KitWorld* GetWorld() const override;
  const KitShape& GetShape() const override { return *shape_; }
  KitMotion GetMotion() const override { return motion_; }
  bool SetMotion(KitMotion motion) override;
  bool SetMassProperties(const KitMassProperties& mass) override;
  float GetMass() const override;
  float GetInverseMass() const override;

  KitTransform GetTransform() const override;
  Vector GetPosition() const override;
  void SetTransform(const KitTransform& transform) override;
  void Teleport(const KitTransform& transform) override;
  Vector GetCentreOfMassInWorld() const override;

  Vector GetLinearVelocity() const override;
  Vector GetAngularVelocity() const override;
  void SetLinearVelocity(const Vector& v) override;
  void SetAngularVelocity(const Vector& w) override;
  void ApplyLinearImpulse(const Vector& impulse) override;
  void ApplyAngularImpulse(const Vector& impulse) override;
  void ApplyImpulseAt(const Vector& impulse, const Vector& point) override;
  void ApplyForce(const Vector& force) override;
  void ApplyForceAt(const Vector& force, const Vector& point) override;
  void ApplyTorque(const Vector& torque) override;

  float GetLinearDamping() const override;
  float GetAngularDamping() const override;
  void SetDamping(float linear, float angular) override;
  float GetFriction() const override;
  void SetFriction(float friction) override;
  float GetRestitution() const override;
  void SetRestitution(float restitution) override;

  bool IsActive() const override;
  void Activate() override;
  void Deactivate() override;
  void SetNeverSleeps(bool on) override;
  bool NeverSleeps() const override;

  KitAabb GetAabb() const override;
  bool CastRay(const Vector& from, const Vector& to, KitRayHit& hit) const override;
  bool CastBox(const Vector& halfExtents, const Vector& from, const Vector& to,
               KitBoxHit& hit) const override;

  void SetReportContacts(bool on) override;
  void SetReportActivation(bool on) override;

  // For the world and the constraints.
  btRigidBody& Rigid() const { return *rigid_; }
  // Maps the body origin's frame into the centre-of-mass frame Bullet keeps.
  const btTransform& CentreFromBody() const { return principalInverse_; }
  BulletWorld* World() const { return world_; }
  void EnterWorld(BulletWorld* world, size_t index);
  void LeaveWorld();
  size_t worldIndex = 0;
  // Moves a keyframed body by its own velocity when nothing placed it since
  // the last step.
  void PrepareKeyframedStep(float dt);
  // Activation state after the last step, for the activation reports.
  bool wasActive = true;
  // Linear velocity as the current step began (kept while contacts are
  // reported).
  btVector3 stepStartVelocity{0, 0, 0};
  // Centre of mass as the current step began (for the swept radius).
  btVector3 stepStartCentre{0, 0, 0};
  // A keyframed body moved by its own velocity in this step, not placed.
  bool carriedThisStep = false;
  // Already looked at by the world's pass after this step.
  bool keptThisStep = false;
  // The velocity a keyframed body is carried on at when not placed.
  Vector GetKeyframedVelocity() const { return FromBullet(keyframedLinear_); }
  // The body's bounds are outside the world's extent (reported once).
  bool outsideWorld = false;
  // Which shape key a ray hit on this body has: the kit's wrapper compound
  // (for an off-centre mass) hides the user's shape one level down.
  int ShapeKeyOf(const btCollisionWorld::LocalShapeInfo* info) const;

 private:
  // Builds the principal frame, the Bullet shape and the mass settings for
  // the body's motion, keeping the body origin where transform says.
  void Configure(const KitTransform& transform);
  bool Movable() const { return motion_ != KitMotion::Fixed; }

  KitRef<KitShape> shape_;
  btCollisionShape* userShape_;
  std::unique_ptr<btCompoundShape> offsetShape_;  // when the principal frame is not the identity
  btTransform principal_;                         // body frame -> Bullet's centre-of-mass frame
  btTransform principalInverse_;
  bool principalIsIdentity_ = true;
  KitMotion motion_;
  std::unique_ptr<btRigidBody> rigid_;
  BulletWorld* world_ = nullptr;
  // A keyframed body's own velocity, and whether the engine placed it since
  // the last step.
  btVector3 keyframedLinear_{0, 0, 0};
  btVector3 keyframedAngular_{0, 0, 0};
  bool placedSinceStep_ = false;
  // Bullet's own gyroscopic-force setting, off while an axis is locked.
  int gyroscopicFlags_ = 0;
  bool gyroscopicFlagsKept_ = false;
};

// A kit constraint over one Bullet joint (BulletConstraint.cpp).
class BulletConstraint final : public KitConstraint {
 public:
  explicit BulletConstraint(const KitConstraintDesc& desc);
  ~BulletConstraint() override;

  // A joint of this kit (not a wrapper), or null.
  static BulletConstraint* Of(KitConstraint& constraint) {
    return &constraint.GetKit() == &TheBulletKit() &&
                   constraint.GetType() != KitConstraintType::Breakable
               ? static_cast<BulletConstraint*>(&constraint)
               : nullptr;
  }

  PhysicsKit& GetKit() const override { return TheBulletKit(); }
  btTypedConstraint& Joint() const { return *joint_; }
  // Puts the joint's frames into the bodies' centre-of-mass frames as they
  // are now (a body's frame changes with its motion kind).
  void Place();
  // The joint is in a world, by itself or through its wrapper.
  bool inWorld = false;

 private:
  std::unique_ptr<btTypedConstraint> joint_;
};

class BulletBreakable final : public KitBreakableConstraint {
 public:
  explicit BulletBreakable(BulletConstraint& joint);

  static BulletBreakable* Of(KitConstraint& constraint) {
    return &constraint.GetKit() == &TheBulletKit() &&
                   constraint.GetType() == KitConstraintType::Breakable
               ? static_cast<BulletBreakable*>(&constraint)
               : nullptr;
  }

  PhysicsKit& GetKit() const override { return TheBulletKit(); }
  BulletConstraint& Joint() const;
  void SetThresholdSquared(float squared) override;
  // Gives the joint the break threshold (on) or none.
  void Arm(bool on);
  // After a step: true the first time the joint is found broken.
  bool PollBroken();
};

// Casts one ray for a collector (or for a single body when collector is null)
// and keeps the nearest hit.
class BulletRayCallback final : public btCollisionWorld::RayResultCallback {
 public:
  BulletRayCallback(const btVector3& from, const btVector3& to, KitRayHit& hit,
                    KitRayCollector* collector);
  bool needsCollision(btBroadphaseProxy* proxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override;
  bool Hit() const { return hit_; }

 private:
  btVector3 from_, to_;
  KitRayHit& out_;
  KitRayCollector* collector_;
  bool stopped_ = false;
  bool hit_ = false;
};

// Tags the ghost objects of kit phantoms (Bullet's user index).
constexpr int kKitPhantomTag = 0x4B495450;  // "KITP"

// A kit phantom: a Bullet ghost object without contact response in the
// world's broadphase (BulletPhantom.cpp).
class BulletPhantom final : public KitPhantom {
 public:
  BulletPhantom(const KitShape& shape, const BulletShapeData& data, const KitTransform& transform);
  ~BulletPhantom() override;

  static BulletPhantom* Of(const btCollisionObject* object) {
    return object && object->getUserIndex() == kKitPhantomTag
               ? static_cast<BulletPhantom*>(object->getUserPointer())
               : nullptr;
  }
  static BulletPhantom* Of(KitPhantom& phantom);

  KitWorld* GetWorld() const override;
  KitTransform GetTransform() const override { return FromBullet(ghost_.getWorldTransform()); }
  void SetTransform(const KitTransform& transform) override;
  void GetOverlapping(std::vector<KitBody*>& out) const override;

  // For the world.
  btGhostObject& Ghost() { return ghost_; }
  BulletWorld* World() const { return world_; }
  void SetWorld(BulletWorld* world) { world_ = world; }

 private:
  KitRef<KitShape> shape_;  // keeps the Bullet shape alive
  btGhostObject ghost_;
  // The world's own contact test, for pairs with a concave shape.
  bool Touching(const btCollisionObject& object) const;

  BulletWorld* world_ = nullptr;
};

// Bullet's dynamic bounding-volume broadphase, with batches: between
// BeginBatch and EndBatch the proxies of fixed bodies are made (ids, stage
// lists) but wait outside the trees; EndBatch puts them into the fixed set,
// where Bullet itself moves a proxy that has not moved for two steps, in
// an order that keeps the tree shallow (each range's middle proxy first,
// split along its longest side, breadth-first), then finds each one's
// pairs in the order they were made, as one proxy made alone finds them.
// Bullet inserts a proxy by walking down to its nearest leaf: a level's
// meshes made in their order along the level make a chain as deep as the
// level has meshes, every insertion and every query walking it.
// Nothing may use the broadphase within a batch (BulletWorld::AddBodies
// only adds its bodies).
class BulletBroadphase final : public btDbvtBroadphase {
 public:
  void BeginBatch() { batching_ = true; }
  void EndBatch();
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* dispatcher) override;

 private:
  bool batching_ = false;
  std::vector<btDbvtProxy*> waiting_;
};

class BulletWorld final : public KitWorld {
 public:
  explicit BulletWorld(const KitWorldDesc& desc);
  ~BulletWorld() override;

  PhysicsKit& GetKit() const override { return TheBulletKit(); }
  bool AddBody(KitBody& body) override;
  int AddBodies(std::span<KitBody* const> bodies) override;
  bool RemoveBody(KitBody& body) override;
  int GetBodyCount() const override { return static_cast<int>(bodies_.size()); }
  void GetBodies(std::vector<KitBody*>& out) const override;
  bool AddAction(KitAction& action) override;
  bool RemoveAction(KitAction& action) override;
  bool AddConstraint(KitConstraint& constraint) override;
  bool RemoveConstraint(KitConstraint& constraint) override;
  int GetConstraintCount() const override { return static_cast<int>(constraints_.size()); }
  void GetConstraints(std::vector<KitConstraint*>& out) const override;
  Vector GetGravity() const override;
  void SetGravity(const Vector& gravity) override;
  float GetExtent() const override { return desc_.extent; }
  float GetCollisionTolerance() const override { return desc_.collisionTolerance; }
  void SetCollisionFilter(KitCollisionFilter* filter) override;
  KitCollisionFilter* GetCollisionFilter() const override { return filter_.Get(); }
  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override {
    return !filter_ || filter_->IsCollisionEnabled(a, b);
  }
  void RefilterBody(KitBody& body) override;
  bool Step(float dt) override;
  bool IsStepping() const override { return stepping_; }
  void CastRay(const Vector& from, const Vector& to, KitRayCollector& collector) const override;
  void QueryAabb(const KitAabb& box, std::vector<KitBody*>& out) const override;
  KitRef<KitPhantom> AddPhantom(const KitShape& shape, const KitTransform& transform) override;
  bool RemovePhantom(KitPhantom& phantom) override;
  bool AreTouching(const KitBody& a, const KitBody& b, float distance) const override;
  bool OverlapsBox(const KitBody& body, const KitAabb& box) const override;
  void GetIsland(const KitBody& body, std::vector<KitBody*>& out) const override;
  void GetIslands(const std::vector<KitBody*>& bodies,
                  std::vector<std::vector<KitBody*>>& out) const override;
  void DrainEvents(std::vector<KitEvent>& out) override;

  // For the bodies.
  btDiscreteDynamicsWorld& Dynamics() const { return *dynamics_; }
  void UpdateAabb(BulletBody& body) { dynamics_->updateSingleAabb(&body.Rigid()); }
  void ContactReportersChanged(int delta) { contactReporters_ += delta; }
  // The body's centre-of-mass frame moved within it: the joints on it are
  // placed again.
  void BodyFrameChanged(const BulletBody& body);

 private:
  // After a step: the bodies with a swept radius that the step may have
  // carried across a fixed surface without sweeping them (keyframed bodies
  // carried on at their own velocity, dynamic ones deep in a surface) back
  // on their side of it (KitBodyDesc::sweptRadius), a body with a side
  // anchor on the anchor's side (KitBody::SetSideAnchor).
  void KeepBodiesInside();
  // The body's centre back towards `from` (where its step began, or its
  // side anchor's centre) to the radius short of the first fixed surface
  // between them, when there is one.
  void KeepOnItsSide(BulletBody& body, const btVector3& from);
  class OverlapFilter : public btOverlapFilterCallback {
   public:
    explicit OverlapFilter(const BulletWorld& world) : world_(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;

   private:
    const BulletWorld& world_;
  };
  // Hands Bullet's warnings to the kit's report handler; draws nothing.
  class ReportDrawer : public btIDebugDraw {
   public:
    void drawLine(const btVector3&, const btVector3&, const btVector3&) override {}
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int,
                          const btVector3&) override {}
    void reportErrorWarning(const char* text) override;
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    int getDebugMode() const override { return 0; }
  };
  // One pair of bodies with contact points in this step.
  struct PairContact {
    BulletBody* a;  // the lower id
    BulletBody* b;
    int points;
    btScalar distance;
    btVector3 position;
    btVector3 normal;  // from b towards a
  };

  static void PreTick(btDynamicsWorld* world, btScalar dt);
  // The body when it is a body of this world, else null.
  BulletBody* Member(KitBody& body) const;
  bool Allows(const btCollisionObject* a, const btCollisionObject* b) const;
  void DropRefusedPairs(const btBroadphaseProxy* only);
  void AdmitPairs(BulletBody& body);
  void CollectEvents();
  void CollectContacts();
  void RemoveActionsOn(const KitBody& body);
  void RemoveConstraintsOn(const KitBody& body);
  void DetachConstraint(KitConstraint& constraint);
  void CollectBrokenConstraints();

  KitWorldDesc desc_;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<BulletBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;
  OverlapFilter overlapFilter_{*this};
  ReportDrawer drawer_;
  KitRef<KitCollisionFilter> filter_;
  std::vector<BulletBody*> bodies_;  // each holds a reference from the world
  std::vector<KitRef<KitAction>> actions_;
  std::vector<KitRef<KitConstraint>> constraints_;
  std::vector<KitRef<KitPhantom>> phantoms_;
  btGhostPairCallback ghostPairs_;
  std::vector<KitEvent> events_;
  std::vector<KitEvent> stepEvents_;
  std::vector<PairContact> contacts_;
  int contactReporters_ = 0;
  bool stepping_ = false;
};
