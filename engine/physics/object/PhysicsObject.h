#pragma once
// PhysicsObject: the engine's handle on one rigid body of the physics kit,
// the body of an entity (a model, a world mesh, a glass pane, a missile), a
// monster or a player. Only a physics world makes one (PhysicsWorld::
// CreatePhysicsObject and its variants, which choose kind, size, shape and
// pivot); the owning entity deletes it (Entity::RemovePhysicsObject).
//
// Around its kit body (held by a HavokBody with the body's actions and
// collision reporter) it keeps mass bookkeeping, the rotational freedom,
// per-object gravity, impulses spread over several steps, a yaw spin from
// hits, monster steering and the link back to its entity.
//
// Frames. Positions given to and answered by an object are engine
// positions: the body origin plus the pivot offset turned by the body's
// rotation. Rotations cross into the kit as (x, y, z, -w) of the engine's
// (w, x, y, z), normalised (ToKitRotation); both forms turn points the same
// way as the entity's own transform.
//
// Without a kit body every operation does nothing and answers a neutral
// value. Values that are not finite (forces, velocities, positions,
// masses, damping) are refused: they change nothing.
//
// Players: kind 100 objects carry the player flag and own a
// PlayerController, the state of their movement between steps. Outside the
// single-player state the controller also owns the character's
// MPPlayerController, which moves the player from commands
// (MultiPlayerActionNonPhysic); the body is then pinned and follows it, and
// the object's velocity, hits, teleports and floor tests are the
// character's.
//
// Main thread only, outside kit steps.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/files/RecordPass.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "platform/physics/KitMath.h"

class Entity;
class GFile;
class HavokBody;
class KitBody;
class MPPlayerController;
class MissileFlight;
class PhysicsWorldImpl;
struct HitData;
struct PlayerController;
struct PlayerInput;

// The kit's form of an engine rotation and back (a zero quaternion stays
// zero on the way in).
KitQuat ToKitRotation(const Quaternion& q);
Quaternion FromKitRotation(const KitQuat& q);

class PhysicsObject {
 public:
  // Bits of Flags().
  static constexpr uint32_t kPlayer = 0x1;
  static constexpr uint32_t kMonster = 0x2;
  static constexpr uint32_t kCollisionCallbacks = 0x8;
  static constexpr uint32_t kSizeFromEntity = 0x10;  // made with a size of 0 or less
  static constexpr uint32_t kGrenade = 0x20;
  static constexpr uint32_t kEntitySteered = 0x400;  // the entity moves the body
  static constexpr uint32_t kFlying = 0x800;
  static constexpr uint32_t kNotMovedByExplosions = 0x1000;
  static constexpr uint32_t kHardDeactivated = 0x2000;
  // Kept awake until it goes (KeepAwake); saved with the flags.
  static constexpr uint32_t kNeverSleeps = 0x4000;
  // Bits of the input actions (set by the scripts, read by movement).
  static constexpr uint32_t kActionForward = 0x02;
  static constexpr uint32_t kActionBackward = 0x04;
  static constexpr uint32_t kActionStrafeLeft = 0x08;
  static constexpr uint32_t kActionStrafeRight = 0x10;
  static constexpr uint32_t kActionJump = 0x20;

  static constexpr int kPlayerKind = 100;
  // A save record's tag.
  static constexpr uint16_t kSaveTag = 0x5E46;
  // A body this far from the world's origin is in the death zone.
  static constexpr float kDeathZoneDistance = 10000.0f;

  virtual ~PhysicsObject();
  PhysicsObject(const PhysicsObject&) = delete;
  PhysicsObject& operator=(const PhysicsObject&) = delete;

  // --- Life -------------------------------------------------------------------
  // Into the kit world (with the body's actions) and the world's list of
  // enabled objects, or out of both. Nothing when already so.
  virtual void Enable(bool on);
  bool IsEnabled() const;
  // The world the object was made in (null once that world is gone).
  PhysicsWorldImpl* World() const;
  // Called by the world it was made in when that world goes first: the
  // body leaves the kit world, the object keeps it but no longer belongs
  // to a world.
  void DetachFromWorld();

  // --- Body -------------------------------------------------------------------
  KitBody* GetHavokBody() const;
  Entity* GetEntity() const;
  HavokBody& Handle() const { return *handle; }
  int GetType() const { return kind; }
  float GetSize() const { return size; }
  uint32_t Flags() const { return flags; }
  bool IsPlayer() const { return (flags & kPlayer) != 0; }
  // A player's movement state (null for other objects) and, outside the
  // single-player state, its command movement (null otherwise).
  PlayerController* Controller() const { return controller.get(); }
  MPPlayerController* CharacterController() const;
  // Radius of the object's largest collision sphere.
  float GetMaxSphereRay() const;
  const Vector& GetPivotOffsetLocal() const { return pivotOffset; }

  // --- Mass, inertia and material --------------------------------------------
  // Ignored for m <= 0. In modes 2 and 3 inertia scales with the mass.
  void SetMass(float m);
  void ScaleMass(float k);
  void ScaleInertiaTensor(float k);
  // The mass recorded at the first change (the current one when none).
  float GetVolumeMass();
  float GetMass() const;
  // Modes: 0 no rotation, 1 about y only, 2 and 3 a solid sphere's inertia
  // (stored as 3), 4 free and uniform (10 x value), 5 about x only, 6 about
  // z only, above 6 an all-zero tensor (refused by the kit: nothing
  // changes but the stored mode).
  void SetFreedomOfRotation(int mode, float value);
  int GetFreedomOfRotation() const { return freedom; }
  float GetInertiaScale() const { return inertiaScale; }
  void MoveCenterOfMass(const Vector& shift);
  void SetFriction(float f);
  float GetFriction() const;
  // Held to 0 .. 1; a value that is not finite changes nothing.
  void SetRestitution(float r);
  float GetRestitution() const;
  // Underwater the kit keeps 1 - (1 - d) / Tweak.Underwater.RaiseLinear
  // (RaiseAngular); the getters undo that.
  void SetLinearDamping(float d);
  float GetLinearDamping() const;
  void SetAngularDamping(float d);
  float GetAngularDamping() const;

  // --- Position, rotation, velocity ------------------------------------------
  Vector GetPosition() const;
  Vector GetCenterOfMass() const;
  void SetPosition(const Vector& p, bool = false);
  void SetPositionAndRotation(const Vector& p, const Quaternion& q);
  // GetPosition and GetRotQuaternion from one reading of the body's
  // transform (each reading converts the kit's rotation afresh).
  void GetPositionAndRotation(Vector& p, Quaternion& q) const;
  Vector GetPawnHeadPos() const;
  Vector GetPawnFloorPos() const;
  void SetPawnHeadPos(const Vector& p);
  void SetRotQuaternion(const Quaternion& q);
  Quaternion GetRotQuaternion() const;
  void SetOrientation(float yaw);
  float GetOrientation() const;
  // An angular impulse.
  void Rotate(const Vector& impulse);
  Vector GetForwardVec() const;
  Vector GetRightVec() const;
  Vector GetVel() const;
  // A pinned body keeps its velocity.
  void SetVel(const Vector& v);
  void ZeroVelocity();
  void ZeroAngularVelocity();
  Vector GetAngularVel() const;
  void SetAngularVel(const Vector& w);
  void Activate(bool on);
  bool IsActive() const;
  bool IsFixed() const;
  bool IsPinned() const;
  // A network client's copy of a body its server moves is pinned to follow
  // the server's frames; it keeps the server's mass for those who read it
  // (GetMass answers the mass it was given, not a pinned body's 0).
  bool followsServer = false;
  // In the world, neither fixed nor pinned.
  bool IsPhys() const;
  void SetPinned(bool on);
  float GetDistanceFromPoint(const Vector& p) const;

  // --- Gravity and actions ----------------------------------------------------
  // The gravity the body falls with; a gravity action corrects the world's.
  void SetGravity(const Vector& g);
  Vector GetGravity() const;
  void EnableGravity(bool on);
  void EnableSpeedDamping(bool on, float maxSpeed, float dampingSpeed, float damping);
  void MaintainLinearMovement(bool on, const Vector& direction, bool soft);
  void MaintainPosition(bool on, const Vector& p, float strength);
  void MaintainVelocity(bool on, const Vector& v, float strength);
  void MaintainAngularVelocity(bool on, const Vector& w, float strength);
  void SetAsTransporter(bool on, const Vector& v, float strength);

  // --- Collision and tracing --------------------------------------------------
  void SetCollisionGroup(int group);
  int GetCollisionGroup() const;
  // Reporting of the body's contacts as "COLLISION_WITH_OTHER_ENTITY"
  // (message interval, least speed, glass-break mass).
  void SetCollisionCallbacks(bool on, float interval, float minSpeed, float glassMass);
  bool GetCollisionCallbacks() const { return (flags & kCollisionCallbacks) != 0; }
  void EnableLineTraceCollision(bool on);
  bool CanLineTraceCollision() const;
  // The segment against this body alone.
  bool LineTrace(const Vector& from, const Vector& to, HitData& hit) const;
  void SetNotPredictionAffected();
  void SetSynchronizedProp();
  // Once: the world's hard deactivator puts the body's island to sleep.
  void SetHardDeactivator();
  // Neither the kit's rest test nor the hard deactivator puts the body to
  // sleep any more (the object leaves the deactivator); false undoes the
  // kit's part.
  void KeepAwake(bool on);
  bool KeptAwake() const { return (flags & kNeverSleeps) != 0; }

  // --- Forces and hits ----------------------------------------------------------
  // An impulse at point (null: the centre of mass), spread over steps when
  // larger than the per-step limit (below).
  void EffectForce(const Vector& force, const Vector* point);
  // One step of the queued impulses.
  void EffectForces();
  void RemoveForces();
  int QueuedForces() const { return int(forces.size()); }
  void Impulse(const Vector& point, const Vector& force) { EffectForce(force, &point); }
  // An impulse whose change of spin is turned round (at most 30 long).
  void Hit(const Vector& point, const Vector& force);
  void AddRotateActor(const Vector& point, const Vector& force);
  void EffectRotateActor();
  float PendingYaw() const { return pendingYaw; }
  // The most impulse applied in one step: mass x 6.25 above 80, else 500.
  float ForceLimit() const;

  // --- Monsters and small state -----------------------------------------------
  void SetMonster(bool on);
  void SetGrenade(bool on);
  void SetMoveVector(const Vector& v) { moveVector = v; }
  const Vector& GetMoveVector() const { return moveVector; }
  void SetMonsterVisionProperties(float distance, float second, float horizontal,
                                  float vertical);
  const float* SightParameters() const { return sight; }
  void SetEntitySteered(bool on);
  bool GetEntitySteered() const { return (flags & kEntitySteered) != 0; }
  void SetFlying(bool on);
  // Drops the missile's flight prediction and, unless the object is a
  // player, asks for a new one (MissileFlight.h: the engine's factory makes
  // an MPMissileController).
  void SetMPMissileController(int kind);
  MissileFlight* Flight() const { return flight.get(); }
  void IsMovedByExplosions(bool on);
  bool IsMovedByExplosions() const { return (flags & kNotMovedByExplosions) == 0; }
  void SetMonsterMovementConst(float k, bool alwaysOnFloor);
  float MonsterMovementConst() const { return monsterMoveConst; }
  bool IsOnFloor() const { return onFloor; }
  bool IsOnLadder() const { return onLadder; }
  const Vector& FloorNormal() const { return floorNormal; }
  uint32_t actions = 0;

  // --- Stepping -----------------------------------------------------------------
  // Before the kit step: queued impulses, waking, monster steering.
  void Tick(float dt);
  // After it: the entity follows the body (or the body the entity), the
  // death zone, a grenade's reflections.
  void UpdateEntity(float);
  // A vertical ray below the body (units of 0.2 x size); the floor's
  // fraction and normal on a hit.
  bool MonsterFloorCheck(float down, float up, float* fraction, bool fixedOnly);
  void FixGrenadeFlight(Entity* entity);
  // A player without a character that went through fixed geometry since
  // the last frame (checked only on consecutive frames) is put back where
  // it was and stopped.
  void FixPlayerMovement(Entity* entity);

  // --- Players (PhysicsObjectPlayer.cpp) ----------------------------------------------
  // The local player's command from the action bits, the view's yaw and
  // pitch (radians) and the frame's seconds, run by the character; the
  // action bits are cleared. Nothing without a character or with values
  // that are not finite.
  void MultiPlayerActionNonPhysic(float yaw, float pitch, float dt);
  // A received command run by the character; keepYaw turns the drawn
  // player to its yaw, stampTime stamps the prediction with the clock.
  void MultiPlayerActionNonPhysic(const PlayerInput* input, bool keepYaw, bool stampTime);
  void MultiPlayerActionSetupPredictionTime(uint32_t ms);
  // The drawn yaw becomes the last command's; counts an influence.
  void MultiPlayerGetOrientFromController();
  // The last command's pitch; 0 without a character.
  int GetPlayerPitch() const;
  // The byte carried with the player's commands; a changed one counts an
  // influence. Nothing (0) without a character.
  void SetMPByte(uint8_t value);
  uint8_t GetMPByte() const;
  void AddMPExternalInfluence();
  // The view's lowering after a step up; 0 without a character.
  float GetCameraFix() const;
  // The character stands on something within factor x its floor distance.
  bool FloorCheckMP(float factor);
  // Restarts the shock (the character's when there is one).
  void SetPlayerShocked();
  // A shock (flight) phase of t seconds for the single-player movement.
  void SetPlayerShocked(float t);
  // A jump began in the last movement step.
  bool JumpedInLastAction() const;
  // The next step that finds a moving body under the player rides it.
  void AttachPlayerToUnderbody();
  void DetachPlayerFromUnderbody();
  // Takes the body out of its world's prediction batch and, with putBack,
  // puts it back into the kit world (PhysicsWorldImpl.h).
  void MPPredRemoveFromBatch(bool putBack);

  // --- Single-player movement (PhysicsObjectMovement.cpp) --------------------------
  // One movement step of a player from its action bits, the view's look
  // and side vectors and what lies around it: one impulse on the body. The
  // action bits are cleared. Nothing moves without a controller or a body
  // in the world, or with vectors that are not finite (the bits are
  // cleared all the same).
  void PlayerAction(const Vector& look, const Vector& side);
  // The same step under Tweak.MultiPlayerMove's values (speed, jump and
  // bunny-hop windows, slope, shock, the multiplayer fall speed that locks
  // the jump), with these differences: a bunny hop needs more than
  // MinimalTimeBetweenBunnyHops since the last one, and its gain,
  // (MaximalBunnyHopSpeed - speed)^1.4 x BunnyHopAcceleration, shrinks by
  // the factor max(0, 1 - held x BunnyHopDifficulty) for a hop on landing
  // with the jump key held that long before it; walking on the ground
  // speeds up by AccelerationWhenWalking and slows down by
  // DecelerationWhenWalking; no ice; a body under the player counts within
  // 0.01 x size; the impulse is per 1/60 s of the step's time, and a walk
  // that crosses its target speed by less than 3 is set to it. quiet: no
  // hard-landing reports. Nothing in the engine runs it (its multiplayer
  // players move by their characters).
  void MultiPlayerAction(const Vector& look, const Vector& side, bool quiet);
  // One swimming step: towards Tweak.PlayerMove.UnderwaterSpeed along the
  // sum of the look and side vectors the movement bits pick (normalised
  // when NormalizeMovementVectorUnderwater is set), or slowing down by
  // SpeedOfDecelerationUnderwater with no bits; the bits are cleared. No
  // state of the engine runs it yet (nothing switches a player to swimming).
  void PlayerActionUnderwater(const Vector& look, const Vector& side);
  // A vertical ray from up to down (units of 0.2 x size from the body's
  // origin); on a hit the floor normal and, when asked, the fraction. With
  // useCharacter a player's character answers its on-ground state instead.
  bool FloorCheck(float down, float up, float* fraction, bool fixedOnly, bool useCharacter);
  // The same ray shifted sideways by up to 0.4 x size on x and z.
  bool FloorCheckRandom(float down, float up);
  // The body right under the player (0.9 x size to 1.4 x size + extra
  // below its origin), or null.
  KitBody* MeshUnder(float extra);
  // What stands in front of the player along direction: 0 nothing, 1 to 3
  // a step (3 the highest), 4 a wall; 0 for a direction without a
  // horizontal part.
  int StepCheck(const Vector& direction, float scale);
  // The kit queries of the movement as they are made, for benchmarks that
  // replay them bare: each ray (cast with the floor collector, the body
  // hidden), each stair-probe volume (centre and half extents in from and
  // to) and each stair probe against one body of it. Null: told nothing.
  struct MovementQuery {
    enum Kind : uint8_t { kRay, kVolume, kProbe };
    Kind kind;
    Vector from, to;
    const KitBody* body;  // the probe's body
    bool fixedOnly;       // a ray that only fixed bodies stop
    bool hit;
  };
  void (*onMovementQuery)(void* context, const MovementQuery& query) = nullptr;
  void* onMovementQueryContext = nullptr;

  // --- Save games -----------------------------------------------------------------
  // The object's record (kind, size, tag and state, then the body's
  // actions); LoadPO reads from the tag on. A record that runs short or
  // holds values the object cannot take gives false with the object as it
  // was; with RecordPass::kCheck the record is only checked (RecordPass.h).
  bool SavePO(GFile* file);
  bool LoadPO(GFile* file, RecordPass pass = RecordPass::kApply);
  // Reads a record from the tag on as LoadPO would and drops it: true when
  // an object whose body has a mass could take it.
  static bool CheckPO(GFile* file);

 protected:
  Vector GetPivotOffset() const;

 private:
  friend class PhysicsWorld;
  PhysicsObject(PhysicsWorldImpl& world, KitBody& body);
  void WakeIfAsleep() const;
  void SetInertia(const float tensor[3][3], float mass);
  void SetTargetAction(int kind, bool on, const Vector& target, float strength);
  void PlayerActionLadder(const Vector& look, const Vector& side);
  void MovePlayerOutOfWall();
  // A floor ray of the player movement with the body hidden.
  bool PlayerRay(const Vector& from, const Vector& to, bool fixedOnly, float* fraction,
                 KitBody** hitBody);
  // The fall speed of a landing that ends now (vertical speed y), else 0.
  float TrackLanding(float y);
  void ReportLanding(float y, float multiplier, bool quiet);
  struct PlayerStepRules;
  void PlayerStep(const Vector& look, const Vector& side, const PlayerStepRules& rules);
  static void SnapToWalkSpeed(KitBody& body, const Vector& before, float target);
  // A player's gravity-cancel action made (in the kit world) or dropped.
  void LoadGravityCancel(bool wanted);

  struct ForceNode {
    float remaining;
    Vector direction;
    Vector point;
    bool hasPoint;
  };

  Vector pivotOffset{0, 0, 0};
  int8_t freedom = 2;
  float inertiaScale = 1.0f;
  int32_t kind = 0;
  float size = 1.0f;
  float sight[4] = {40.0f, 1.0f, 1.5707964f, 3.1415927f};
  Vector moveVector{0, 0, 0};
  float pendingYaw = 0;
  std::vector<ForceNode> forces;
  float volumeMass = -1.0f;
  Vector lastMoveVector{0, 0, 0};
  Vector floorNormal{0, 1, 0};
  float monsterMoveConst = 0.95f;
  bool alwaysOnFloor = false;
  bool onFloor = false;
  bool onLadder = false;
  uint32_t flags = 0;
  std::unique_ptr<PlayerController> controller;
  std::unique_ptr<MissileFlight> flight;
  std::unique_ptr<HavokBody> handle;
  PhysicsWorldImpl* world;
};
