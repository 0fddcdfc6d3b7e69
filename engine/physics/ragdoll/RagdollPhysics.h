#pragma once
// RagdollPhysics: the kit bodies, constraints and actions of one model's
// ragdoll, as the ragdoll build makes them (PhysicsWorldImpl::BuildRagdoll,
// RagdollBuild.cpp) from the model's ragdoll description: one body per
// description body, each tied to the skeleton joint of its name, placed
// where the joint's bind pose puts it and pinned; the constraints and
// actions between them are made but not in the kit world (activating the
// ragdoll adds them).
//
// Life (RagdollRuntime.cpp). A model's ragdoll is built before its model
// is placed: its bodies await the model's first pose outside the kit world
// (the first Animate, or EnterWorld after a load placed the model) or the
// activation, whichever comes first. Inactive, the bodies are pinned
// (keyframed) and Animate keys them to the model's animated pose; the world's tick may
// park them in group 7 while the model rests, and the next Animate brings
// their groups back. Activate releases them (a body the description fixes
// stays pinned) with the pose's places and the owner's velocity, adds the
// constraints and actions, and from then on the ragdoll writes the model's
// joint matrices: jointOffset x body transform, between the last two
// physics states while the world steps at a fixed rate (InterpolateJoints).
// EternalFreeze pins everything for good; only a loaded state record
// (RagdollRecords.cpp) wakes it.
//
// Rotations: a joint's rotation (Joint_GetRotation and Joint_SetRotation
// of the facade) is the kit's quaternion as it is; RagdollData, the save
// record and Animate use the physics layer's convention, the engine's
// Quaternion whose w is minus the kit's.
//
// Writes into a body (its place, rotation or velocity) wake it first when
// it sleeps in the world; a fixed body in the world is never moved. Places
// and velocities are held to a sane range whoever gives them (the scripts,
// a save game's record): a place to the kit world's cube (each coordinate
// within +-PhysicsWorldImpl::kExtent), a linear or angular velocity to a
// length of kMaxSpeed (a save holding 1e30 would blow the ragdoll apart).
//
// Ownership: the caller of the build owns the object (the Ragdoll facade);
// the physics world lists it (its ragdolls) until it is destroyed. The
// object holds a reference on each of its kit objects and owns its bodies'
// gravity actions and collision reporters; destroying it takes its bodies,
// constraints and actions out of the kit world and its bodies out of the
// world's hard deactivator. A world that goes first takes them out itself
// and the object is left without a world (Detach); it then does nothing.
//
// Main thread only. The per-frame operations (Animate, StorePreviousPositions,
// InterpolateJoints, WriteJointMatrices) allocate nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/files/RecordPass.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "physics/actions/PhysicsActions.h"
#include "physics/events/CollisionReporter.h"
#include "physics/ragdoll/RagdollModel.h"
#include "platform/physics/PhysicsKit.h"

class GFile;
class PhysicsWorldImpl;
struct HitData;
struct RagdollData;

struct RagdollBody {
  KitRef<KitBody> body;
  // joint matrix = jointOffset x body transform.
  Matrix jointOffset = GIdentityMatrix;
  Matrix jointOffsetInverse = GIdentityMatrix;
  uint32_t joint = 0;
  // Bit 0: the body stays pinned when the ragdoll activates; bits 1 to 7:
  // its remembered collision group.
  uint8_t state = 0;
  // While the ragdoll's gravity differs from the world's: the action that
  // makes up the difference (in the kit world with the body).
  KitRef<GravityAction> gravityAction;
  // Null while the body does not report its collisions.
  std::unique_ptr<CollisionReporter> reporter;
  Vector previousPosition{0, 0, 0};
  // Built outside the kit world, the body enters it at the ragdoll's first
  // pose (EnterWorld, Animate), or when the ragdoll activates.
  bool awaitsPose = false;

  bool StaysPinned() const { return state & 1; }
  int RememberedGroup() const { return state >> 1; }
};

struct RagdollConstraintEntry {
  KitRef<KitConstraint> constraint;  // the joint, or its breakable wrapper
  // The description's constraint kind; 10 more for a breakable wrapper.
  uint8_t kind = 0;
};

struct RagdollActionEntry {
  KitRef<KitAction> action;
  uint8_t kind = 0;  // the description's action kind
};

class RagdollPhysics {
 public:
  enum Flag : uint8_t {
    kActive = 0x01,
    kParked = 0x02,
    kEternallyFrozen = 0x04,
    kHardDeactivated = 0x08,
    kMovedByExplosions = 0x10,
  };
  // The collision group every body remembers at first.
  static constexpr uint8_t kRememberedGroup = 6;
  // The jointToBody entry of a joint without a body.
  static constexpr uint8_t kNoBody = 255;
  // A constraint kind at or above this is a breakable wrapper of the kind
  // this much lower.
  static constexpr uint8_t kBreakableKind = 10;
  // Group numbers 10 to 19 ask for the next of the rotating groups.
  static constexpr int kRotatingGroups = 10;
  // The longest velocity (m/s) or spin (rad/s) a body is given, as
  // ENTITY.SetVelocity refuses one of this length for an object's body.
  static constexpr float kMaxSpeed = 10000.0f;
  // A place or velocity held as every write into a body holds it (above).
  static Vector HeldPlace(const Vector& place);
  static Vector HeldSpeed(const Vector& velocity);

  // Listed in the world's ragdolls.
  RagdollPhysics(PhysicsWorldImpl& world, const RagdollModel& model);
  ~RagdollPhysics();
  RagdollPhysics(const RagdollPhysics&) = delete;
  RagdollPhysics& operator=(const RagdollPhysics&) = delete;

  // jointToBody for a skeleton of jointCount joints: each body's index at
  // its joint (joints beyond the count are left out), kNoBody elsewhere.
  void BuildJointToBody(int jointCount);
  // Takes every body, constraint and action out of the kit world and
  // forgets the world (the world's destructor calls it).
  void Detach();
  PhysicsWorldImpl* World() const { return world; }

  // --- Life (joint matrices: one per skeleton joint; a body whose joint
  // --- lies beyond the array is left where it is) --------------------------
  void Activate(const DynamicArray<Matrix>& joints, int group);
  void Deactivate();
  // A body awaiting its pose enters the kit world at this one.
  void Animate(const DynamicArray<Matrix>& joints);
  // The bodies awaiting their pose (a model's ragdoll is built so: its
  // model stands at the origin until it is placed, and there every figure
  // made would meet every other) enter the kit world at the pose, keyed
  // and at rest.
  void EnterWorld(const DynamicArray<Matrix>& joints);
  // Whether any body is awake in the kit.
  bool IsActive() const;
  void ForceActivate();
  void EternalFreeze();
  // The world's tick: before each fixed step, and after the steps with the
  // carried fraction of a step.
  void StorePreviousPositions();
  void InterpolateJoints(float fraction);
  // Every body's joint matrix from its current place.
  void WriteJointMatrices();
  // Every body to group 7 without forgetting its own (the next Animate
  // brings them back).
  void ParkCollisionGroups();
  void ApplyWaterDamping(bool entering, float raiseLinear, float raiseAngular);
  // The world's tick, for a simulating ragdoll, seconds after the last:
  // whether its free bodies have stayed in place for a second although the
  // kit may still find them moving, as of its latest look (RagdollRest.cpp;
  // the world then puts the islands of still ragdolls to sleep,
  // PhysicsWorldImpl::SettleLimpRagdolls). Every tick answers, not only a
  // look's: ragdolls that touch look at their own times.
  bool LookForRest(float seconds);
  // One look of the rest test: the places now against the last look's.
  void Look();
  // Starts the rest test afresh (activation).
  void ForgetRest();

  // --- The whole ragdoll -----------------------------------------------------
  // 10 to 19: the next of the rotating groups 10..19, one counter for every
  // ragdoll of the program.
  void SetCollisionGroup(int group);
  // The first body's group; 6 without bodies.
  int GetCollisionGroup() const;
  // The sum of the bodies' masses (a pinned body weighs 0).
  float TotalMass() const;
  // Scales every body's mass (and inertia) so that they sum to total.
  void SetMass(float total);
  void ScaleInertiaTensor(float factor);
  void SetVelocities(const Vector& linear, const Vector& angular);
  void Move(const Vector& offset);
  void SetPinned(bool on);
  bool IsPinned() const;
  // Every free body gets impulse / (all bodies) at its centre of mass.
  void ApplyPointImpulse(const Vector& impulse);
  void SetLinearDamping(float damping);
  void SetAngularDamping(float damping);
  void SetFriction(float friction);
  void SetRestitution(float restitution);
  void SetBreakablesThreshold(float threshold);
  void SetHardDeactivator();
  void SetMovedByExplosions(bool on);
  void EnableGravity(bool on);
  void SetGravity(const Vector& gravity);
  Vector GetGravity() const;
  void EnableLineTraceCollision(bool on);
  bool CanLineTraceCollision() const;
  // The nearest hit of the segment on the bodies; false (hit untouched)
  // when it misses them all.
  bool LineTrace(const Vector& from, const Vector& to, HitData& hit) const;
  // The push of an explosion at centre (see RagdollRuntime.cpp); answers
  // the largest damage share it dealt (0: nothing to tell the scripts).
  // fromWorld: the world's explosion, which reaches no body beyond 50.
  float Explode(const Vector& centre, float strength, float radius, float damage, bool fromWorld);
  // The joint of the kit body; -1 for a body of no joint of this ragdoll.
  int GetJointFromBody(const void* body) const;
  int FindConstraint(const KitConstraint* constraint) const;
  bool GetConstraintJoints(const KitConstraint* constraint, int& jointA, int& jointB) const;

  // --- One joint (a joint without a body, or outside the skeleton, has
  // --- none) -------------------------------------------------------------------
  RagdollBody* BodyOfJoint(int joint);
  const RagdollBody* BodyOfJoint(int joint) const;
  // The joints' bodies are one linked set through the constraints and the
  // two-body actions; a joint is linked with itself.
  bool JointsLinked(int joint, int other) const;
  void SetLinkedVelocities(int joint, const Vector& linear, const Vector& angular);
  void BreakJointConstraints(int joint);
  // The joint's body into the kit world (one awaiting its pose enters with
  // the others) or out of it (and no longer awaiting its pose).
  void EnableJoint(int joint, bool on);
  void SetJointMatrix(int joint, const Matrix& matrix);
  // Nothing for values that are not finite (the save record refuses them).
  void SetJointCollisionCallbacks(int joint, float messageInterval, float minSpeed,
                                  float glassBreakMass);

  // --- Constraints and actions ----------------------------------------------
  // The joint itself (a breakable wrapper's inner joint).
  static KitConstraint& JointOf(const RagdollConstraintEntry& entry);
  // Whether a constraint of the kind has two pivots (kinds 0, 1, 2 and 4,
  // or a wrapper of one).
  static bool HasPivots(uint8_t kind);
  static bool GetPivots(const RagdollConstraintEntry& entry, Vector& a, Vector& b);
  // New pivots (or a dashpot's points) for one that is not in the kit
  // world; false, changing nothing, otherwise.
  static bool SetPivots(RagdollConstraintEntry& entry, const Vector& a, const Vector& b);
  static bool SetDashpotPoints(RagdollActionEntry& entry, const Vector& a, const Vector& b);

  // --- Snapshots (RagdollData.h) --------------------------------------------
  void FillRagdollData(RagdollData& data) const;
  // Active, with the data's mass, dampings, group, pins, velocities and
  // places; the constraints and actions are not added to the world.
  void SetFromRagdollData(const RagdollData& data);

  // --- Save records (RagdollRecords.cpp) -------------------------------------
  // A read with RecordPass::kCheck only checks the record (RecordPass.h).
  bool SaveRagdoll(GFile* file) const;
  bool LoadRagdoll(GFile* file, RecordPass pass = RecordPass::kApply);
  bool SaveCollisionGroups(GFile* file) const;
  bool LoadCollisionGroups(GFile* file, RecordPass pass = RecordPass::kApply);

  uint8_t flags = kMovedByExplosions;
  std::vector<RagdollBody> bodies;
  std::vector<uint8_t> jointToBody;
  std::vector<RagdollConstraintEntry> constraints;
  std::vector<RagdollActionEntry> actions;
  float linearDamping = 0.05f;
  float angularDamping = 0.003f;
  float inertiaScale = 1.0f;
  RagdollModel model;

  // The program's counter of the rotating groups (0 to 9).
  static int rotatingGroupCounter;

  struct StateRecord;

 private:
  // The kit body's place as a joint matrix and back.
  void WriteJointMatrix(const RagdollBody& body, const KitTransform& place);
  // The angular damping a body takes when the ragdoll activates.
  float AppliedAngularDamping() const;
  // The body, and its gravity action, into the kit world: it no longer
  // awaits its pose.
  void Enter(RagdollBody& body);
  // A body's group: set, remembered when asked, filtered again.
  void GiveGroup(RagdollBody& body, int group, bool remember);
  // The bodies linked with the start (itself first).
  void LinkedSet(KitBody* start, std::vector<KitBody*>& set, const KitBody* stopAt) const;
  void RemoveReporter(RagdollBody& body);
  void AddReporter(RagdollBody& body, float messageInterval, float minSpeed, float glassBreakMass);
  void PlaceBodies(const RagdollData& data);
  void ApplyStateRecord(const StateRecord& record);
  void RecentreConstraint(RagdollConstraintEntry& entry);
  void RecentreAction(RagdollActionEntry& entry);

  PhysicsWorldImpl* world;
  // The rest test's clock, its count of still looks in a row and the free
  // bodies' centres of mass at the last look.
  float restClock = 0;
  uint8_t stillLooks = 0;
  std::vector<Vector> restPlaces;
};
