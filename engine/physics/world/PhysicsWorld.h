#pragma once
// PhysicsWorld: the physics of one loaded level. It turns the level's world
// meshes into fixed kit bodies (with their collision trees cached on disk,
// CollisionCache.h), steps the kit world (a smoothed step per frame in
// single player, fixed steps of 1 / PhysicsFPS elsewhere), and writes and
// reads its part of a save game. The kit world and every list of bodies
// live in its implementation (PhysicsWorldImpl), which it owns.
//
// Life: PhysicsEngine::MakePhysicsWorld makes it paused with
// deactivate-at-start set; the level's Init builds its bodies
// (ReloadWorld, paused again); Start ends the pause; the engine's Tick
// steps it; the level (World::SetPhysicsWorld, Release) or the engine
// deletes it, and it takes itself out of the engine's list.
//
// Step arithmetic in multiplayer (servers and clients): with frame time t,
// x = PhysicsFPS x t + remainder, steps = floor(x), remainder = x - steps.
// No step (x below 1) or more than 15 (a stall) take none and answer false;
// a stall keeps only the fraction. A frame time of 0, or one that is not a
// positive number, changes nothing.
//
// Save record (inside the engine's physics section; little-endian):
//
//   size       content
//   2          token 0x5E50 (24144)
//   4          int32 G: groups with activation settings
//   G x 33     int32 group, byte flag, seven floats (settings 4 1 3 2 5 7 6)
//   4          int32 S: fixed bodies
//   S x 11     byte group; int32 owner's flags; byte in the kit world;
//              byte owner in the World (2: play deleted the mesh; the
//              flags are the ones it had); float owner's life time
//   4          int32 A: slots of the active-mesh table
//   A x ...    byte 1 and the object's place, rotation (x y z w) and own
//              record, then its entity's flags and life time; or byte 0
//   4          int32 R: active-mesh record ids
//   R x ...    byte 1, int32 id, two flag bytes, float removal timer; or 0
//
// Loading checks the counts against this world (S its fixed bodies, A its
// active-mesh slots, R its active-mesh ids, each present id naming a record
// it still has) and reads each part whole before applying it (a slot's
// object reads its own record whole); a record that runs short or does not
// fit this level gives false, with the parts before it applied. A level
// mesh play deleted is deleted again, with its object and its active-mesh
// record, before the slots and the records are read. A movable
// level mesh released from a destructible mesh before the save rejoins the
// level when its object is in play again (ActiveMeshRecords.cpp). The kit
// then takes 49 steps of 0.00001 s so that contacts settle.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/files/RecordPass.h"
#include "core/math/Quaternion.h"
#include "physics/collide/RayCollectors.h"

class Entity;
class GFile;
struct BoundingBox;
class KitBody;
class PhysicsEngine;
class PhysicsKit;
class PhysicsObject;
class PhysicsWorldImpl;
struct RagdollModel;
class World;
class WorldMesh;

class PhysicsWorld {
 public:
  static constexpr uint16_t kSaveToken = 0x5E50;
  // A multiplayer frame of more steps than this takes none.
  static constexpr int kMaxStepsPerTick = 15;

  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  PhysicsEngine& Engine() const { return engine; }
  PhysicsWorldImpl& Impl() const { return *impl; }

  // --- Life -----------------------------------------------------------------
  // Ends the pause; without keepAwake, while deactivate-at-start is set,
  // every object's body is put to sleep first. Deactivate-at-start is
  // cleared either way. Nothing unless paused.
  void Start(bool keepAwake);
  void Pause() { paused = true; }
  bool IsPaused() const { return paused; }

  // --- Fixed level bodies -----------------------------------------------------
  // Builds the level's bodies from its meshes (LevelBodies.cpp): released
  // first, each mesh of the World's table in order (one with entity flag
  // 0x400000 and not 0x8000000 skipped; a "decal" mesh skipped while a
  // network device exists) added by AddMesh; paused and
  // deactivate-at-start afterwards.
  void ReloadWorld();
  // Takes every fixed body out of the kit world and forgets it.
  void ReleaseStaticMeshes();
  // The fixed body whose owner is the entity, counting only bodies in the
  // kit world; null for none.
  KitBody* GetStaticMesh(Entity* entity) const;
  // Adds the entity's fixed body to the kit world (true) or takes it out;
  // nothing when it has none or it is there already.
  void StaticMeshEnable(Entity* entity, bool enable);
  // Takes the body out of the kit world when it is in it.
  void RemoveStaticMesh(KitBody* body);
  // The fixed bodies of the level meshes of the mesh group join the kit
  // world and their meshes are shown (entity flag 0x40 cleared), or leave
  // it and are hidden.
  void StaticMeshesEnableByGroup(uint8_t group, bool enable);
  // The group of the entity's fixed body, filtered again (see
  // PhysicsWorldImpl::SetStaticMeshCollisionGroup).
  bool SetEntityCollisionGroup(Entity* entity, bool inWorldOnly, int group);

  // --- Active meshes (ActiveMeshes.h) -----------------------------------------
  // The records of the group: enabled or not (a disabled record is passed
  // over by explosions and spreading), their placeholders in the kit world
  // or not, spreading from them or not, their placeholders' collision
  // group; set off with the spreading; removed within time -+ spread
  // seconds (0: now); the group's activation settings (replacing any).
  void ActiveMeshGroupEnable(uint8_t group, bool enable);
  void ActiveMeshGroupStaticMeshEnable(uint8_t group, bool enable);
  void ActiveMeshGroupRecurrentActivationEnable(uint8_t group, bool enable);
  void ActiveMeshGroupActivate(uint8_t group);
  void ActiveMeshGroupSetTimeToRemove(uint8_t group, float time, float spread);
  void ActiveMeshGroupSetCollisionGroup(uint8_t group, int collisionGroup);
  void ActiveMeshGroupSetActivationSettings(uint8_t group, bool callbacks, float messageInterval,
                                            float minSpeed, float minMass, float maxMass,
                                            float chance, float autoDeleteTime,
                                            float autoDeleteSpread);
  // Negative distances are 0.
  void SetActiveMeshMaxRecursiveActivationDistance(float distance);
  // The entity of the movable level mesh of that active-mesh index; null
  // for an empty or unknown slot.
  Entity* GetEntityByActiveMeshIndex(int index) const;

  // --- Physics objects (ObjectCreation.cpp) ---------------------------------
  // The object of an entity (or of none) at position and rotation:
  //  - a world mesh of kind 4 to 8 or 11 to 13: CreatePhysicsObjectFromMesh;
  //  - kind 15 (a model's ragdoll scene body): null (that body is made only
  //    by CreatePhysicsObjectFromRagdoll, from a model's ragdoll);
  //  - otherwise a body by kind (ObjectBodies.cpp): with size <= 0 and an
  //    entity that is not a plain one, the size comes from the entity's
  //    local box, (centre y - bottom) / 1.1, the centre's x and z from a
  //    joint "ROOOT" when the entity has one, and the pivot offset is minus
  //    that centre; else the kind's own offset. Kind 100 is a player (flag
  //    0x1); other kinds get friction 0.1 and restitution 0.001. A size of
  //    0 or less sets flag 0x10.
  // The body's owner (property 1) is the entity; its origin is position
  // minus the pivot offset. Unless keepOut, the object is enabled. Every
  // object turns about y only (freedom mode 1); a player in an underwater
  // world falls without gravity. Group -1 lets the kind choose. Null, with
  // nothing changed, when no body can be made.
  PhysicsObject* CreatePhysicsObject(const Vector& position, const Quaternion& rotation,
                                     uint32_t kind, Entity* entity, float size, int group,
                                     bool keepOut);
  // A movable mesh's object: pivot zero for kinds 6, 7, 8, 12 and 13, else
  // minus the centre of the mesh's local box; size 1; friction 0.5,
  // restitution 0.1; kinds 7, 8 and 12 hard-deactivated. It replaces (and
  // deletes) the mesh's object.
  PhysicsObject* CreatePhysicsObjectFromMesh(const Vector& position, const Quaternion& rotation,
                                             uint32_t kind, WorldMesh* mesh, int group,
                                             bool keepOut);

  // The object of a model's ragdoll kind (15): one body shaped like the
  // model's whole ragdoll (PhysicsWorldImpl::CreateRagdollShapedBody at
  // scale 0.1 x size), owned by the model (property 1), friction 0.5,
  // restitution 0.1, at position and rotation; its volume mass is the
  // ragdoll's total. Null when the model has no ragdoll description or no
  // body of it has a hull.
  PhysicsObject* CreatePhysicsObjectFromRagdoll(const Vector& position,
                                                const Quaternion& rotation,
                                                const RagdollModel& model, float size, int group,
                                                bool keepOut);
  // Loads the model's ragdoll description of the scene ahead of its first
  // use, unless it is cached.
  void PrecacheRagdoll(const RagdollModel& model, const char* scenePath);

  // --- Regions ------------------------------------------------------------------
  // The volume of a world region: the convex hull of the points (more than
  // three, not flat), a pinned body of group 2 hidden from line traces,
  // friction 0, restitution 0.001, owned by owner (property 1), reporting
  // bodies entering and leaving to the world's listener. The caller holds
  // the one reference answered and gives it back with DestroyRegion. Null
  // for no owner, too few or flat points, or a mass that is not positive.
  KitBody* CreateRegionFromPoints(const DynamicArray<Vector>& points, Entity* owner, float mass);
  void DestroyRegion(KitBody* region);
  void SetRegionPos(KitBody* region, const Vector& position);
  static Vector GetRegionPos(const KitBody* region);

  // --- Raw bodies (each accepts null) ---------------------------------------------
  static Vector GetHavokBodyPosition(const KitBody* body);
  static void SetHavokBodyPosition(KitBody* body, const Vector& position);
  static Quaternion GetHavokBodyRotation(const KitBody* body);
  static void SetHavokBodyRotation(KitBody* body, const Quaternion& rotation);
  static Vector GetHavokBodyVelocity(const KitBody* body);
  static void SetHavokBodyVelocity(KitBody* body, const Vector& velocity);
  static void PinHavokBody(KitBody* body, bool pin);
  static bool IsHavokBodyPinned(const KitBody* body);
  static bool IsHavokBodyInWorld(const KitBody* body);
  static void RemoveHavokBodyFromIS(KitBody* body, bool remove);
  // The active-mesh group of the mesh the body stands for; 0 for any other.
  uint8_t GetHavokBodyActiveGroup(const KitBody* body) const;
  Vector GetGravity() const;
  // Whether the body is one of this world's (in its kit world, or a region
  // volume or an object's body of it): the test every body that comes from
  // the scripts passes before it is used.
  bool OwnsBody(const void* body) const;

  // --- Stepping ---------------------------------------------------------------
  // Steps the world for a frame of seconds (nothing while paused): the
  // single-player step in engine state 2, fixed steps otherwise (see the
  // header). True when it stepped.
  bool Tick(float seconds);
  // Whether a multiplayer Tick of seconds would take at least one step.
  bool TickWillMovePhysics(float seconds) const;
  // The part of a step not yet taken, in seconds.
  float GetTickPart() const;
  uint32_t GetPhysicsFrame() const;
  void SetPhysicsFrame(uint32_t frame);
  void AdvancePhysicsFrame();
  // Every object places its entity, milliseconds after the last step.
  void UpdateEntities(uint32_t milliseconds);
  void UpdatePredictionTick(float seconds);
  // Multiplayer prediction passes (PhysicsWorldImpl.h; the engine itself
  // calls none of them): the awake bodies but ragdoll bodies leave the kit
  // world, the rest come back; the moving ragdoll bodies are kept and put
  // back.
  void MPPredRemoveAllFromWorld();
  void MPPredAddRestToWorld();
  void MPPredSaveRagdolls();
  void MPPredRestore();
  // 1/60 s steps for every whole number below seconds x 60, then the
  // bodies that left the world are forgotten. At most kMaxWarmUpSeconds
  // are stepped (a script's huge or endless number would hang the level's
  // start); seconds that are not a number step nothing.
  static constexpr float kMaxWarmUpSeconds = 60.0f;
  void WarmUp(float seconds);

  // --- Line traces -----------------------------------------------------------
  // The nearest body on the segment that the collector of the kind admits
  // (RayCollectors.h); false, hit unchanged, when there is none.
  bool Trace(RayCollectorKind kind, const Vector& from, const Vector& to, HitData& hit) const;
  bool LineTrace(const Vector& from, const Vector& to, HitData& hit) const {
    return Trace(RayCollectorKind::LineTrace, from, to, hit);
  }
  bool LineTraceHitPlayer(const Vector& from, const Vector& to, HitData& hit) const {
    return Trace(RayCollectorKind::HitPlayer, from, to, hit);
  }
  // Any admitted hit, not necessarily the nearest, at distance 0.
  bool LineTraceFirstHit(const Vector& from, const Vector& to, HitData& hit) const {
    return Trace(RayCollectorKind::FirstHit, from, to, hit);
  }
  bool LineTraceFixedGeom(const Vector& from, const Vector& to, HitData& hit) const {
    return Trace(RayCollectorKind::FixedGeometry, from, to, hit);
  }

  // A trace against the entity's fixed body alone; false when it has none.
  bool LineTraceStaticMesh(Entity* mesh, const Vector& from, const Vector& to,
                           HitData& hit) const;

  // --- Sight tests (WorldQueries.cpp) ------------------------------------------
  // Whether the pawn sees the point: within its view distance, within 60
  // degrees of its facing seen from its head, the point's zone reached
  // from the head's through portals the line crosses, and nothing on the
  // line (ends pulled in by 0.22 x size) but bodies hidden from traces and
  // glass. A point nearer than 0.44 x size needs no line test.
  bool CalculatePawnToPointVisibility(const PhysicsObject& pawn, const Vector& point) const;
  // Whether the pawn sees the other pawn's head: view distance, the
  // vertical limit, the view cone beyond the near distance, the portals
  // and the line.
  bool CalculatePawnToEntityVisibility(const PhysicsObject& pawn,
                                       const PhysicsObject& other) const;

  // --- Explosions ------------------------------------------------------------------
  // Pushes the listed objects away from the centre with strength x (1 - d /
  // radius) at their centres of mass (d: their distance from the centre).
  void SelfExplosion(const Vector& centre, float radius, float strength,
                     const DynamicArray<PhysicsObject*>& objects);
  // Throws resting objects (vertical speed within 0.5, not players, moved
  // by explosions) within the radius upwards, at most maximum fast, the
  // speed spread by a random share.
  void ExplosionUp(const Vector& centre, float strength, float radius, float maximum,
                   float spread);
  // Throws resting objects within the radius so that they reach target
  // after time seconds (horizontally a quarter further).
  void ExplosionParabolic(const Vector& centre, float time, float radius, const Vector& target);
  // Pushes every enabled object within the radius away from the centre by
  // strength x (1 - d / radius) and queues "EXPLOSION" for its entity
  // (entity, centre, the explosion's serial number, a, b, value x sin((1 -
  // d / radius) x pi / 2)); d is measured to a level mesh's nearest vertex
  // when that is nearer than its centre, and the push is applied there. A
  // player is shocked for Tweak.PlayerMove.ExplosionShockedTime, pushed
  // harder while it rises in the air, and a pinned character gets the push
  // as velocity. Then the level's glass panes within the range are hit,
  // and the active meshes within the radius (and those touching them) are
  // set off (ActiveMeshTable::Explode). A radius that is not positive
  // pushes nothing.
  void Explosion(const Vector& centre, float strength, float radius, int a, int b, float value);
  // The multiplayer explosion (its own serial numbers): every object within
  // the radius is pushed by strength x (1 - (1 -
  // Tweak.MultiPlayerMove.MinimalExplosionImpulse) x d / radius) and told
  // the value times the same share; a push's upward part is multiplied by
  // upwardFactor. A player whose model shows the blast none of its joints
  // is passed over; a missile takes the push as velocity; with the
  // alternate rocket jump a character's push does not brake its running
  // (only the shooter's character, the player of index shooter, when the
  // tweak says so). Shocks follow Tweak.MultiPlayerMove.
  void MultiplayerExplosion(const Vector& centre, float strength, float radius, int shooter,
                            int b, float value, float upwardFactor);
  // A line trace struck the body at point: when the body carries a glass
  // pane (its fixed body or a shard), the pane is hit there within the
  // radius along direction, and a struck shard falls at once. False when
  // the body carries no glass.
  bool CheckStartGlass(const KitBody* body, const Vector& point, float radius,
                       const Vector& direction);
  // An impulse at a point of a movable body in a world: the point held to
  // the world's range, the impulse to one that changes the body's speed by
  // at most kMaxHitSpeed.
  static void HitEntity(KitBody* body, const Vector& point, const Vector& impulse);
  static constexpr float kMaxHitSpeed = 10000.0f;

  // --- Collision reporting switches ------------------------------------------------
  // Every enabled object of the group (-1: all; objects whose entity is no
  // world mesh take part whatever the group) whose mass lies strictly
  // between minimum and maximum reports its collisions (on) or stops, with
  // a chance in 100 of chance x (mass / maximum + 1). The count switched.
  int SetCollisionToAll(bool on, float interval, float minSpeed, float minimum, float maximum,
                        float chance, int group);
  // The first enabled object whose entity has the name exactly.
  bool EnableCollisionToMesh(bool on, const char* name, float interval, float minSpeed);
  // The owners of the bodies whose bounds meet the box (group -1: any).
  void GetIntersectingEntities(const BoundingBox& box, DynamicArray<Entity*>& out,
                               int group) const;

  // --- Underwater ---------------------------------------------------------------
  void EnableUnderwaterWorld(bool on);
  bool IsUnderwaterWorld() const;

  // --- Save games -----------------------------------------------------------------
  bool SavePhysicsWorld(GFile* file);
  // With RecordPass::kCheck the record is only checked (RecordPass.h).
  bool LoadPhysicsWorld(GFile* file, RecordPass pass = RecordPass::kApply);

  // --- Values -----------------------------------------------------------------------
  // Mass factor of the level's movable meshes when the scripts give none
  // (MeshMassFactor).
  float massScale = 1.0f;
  // Friction and restitution of the level's fixed bodies.
  float friction = 0.5f;
  float restitution = 0.5f;
  // The level; set by PhysicsEngine::MakePhysicsWorld.
  World* level = nullptr;

 private:
  // One level mesh (LevelBodies.cpp). A fixed mesh becomes a fixed body
  // of group 1, or by its name's tags 27 ("barrier" and "monster"), 22
  // ("barrier"), 7 ("water"), 24 ("groundmesh"); a barrier or a "notrace"
  // mesh is hidden from line traces. A movable mesh ("phys") gets its
  // physics object through the physics-object link (none without one);
  // an "autodelete" one schedules its entity's removal when it wakes up.
  void AddMesh(WorldMesh* mesh, float meshFriction, float meshRestitution);
  // The factor a movable mesh's mass is scaled by: the number the scripts'
  // Level_GetActiveMeshesData(mesh name) answers, on a server or without a
  // network device. Its answer 1, an answer that is no positive number (or
  // none: no such function, an error), and every client take massScale.
  float MeshMassFactor(const char* meshName) const;
  friend class PhysicsEngine;
  // Paused, gravity (0, -Tweak.GlobalData.Gravity, 0); the two floats go to
  // the deactivator.
  PhysicsWorld(PhysicsEngine& engine, PhysicsKit& kit, float period, float threshold);

  PhysicsEngine& engine;
  std::unique_ptr<PhysicsWorldImpl> impl;
  bool paused = true;
  bool deactivateAtStart = true;
  // The serial numbers of the two kinds of explosion, and the calls of
  // either kind (an explosion set off by a script while it is told of
  // another ends the other's messages).
  int explosionSerial = 0;
  int multiplayerExplosionSerial = 0;
  int explosionCalls = 0;
  struct Blast {
    Vector centre;
    float strength, radius;
    int a, b;
    float value;
    bool multiplayer;
    float upwardFactor;
  };
  void Explode(const Blast& blast);
  // Whether a multiplayer blast sees one of a player model's joints; other
  // objects and entities that are no model are always seen.
  bool BlastSeesPlayer(PhysicsObject& object, Entity* entity, const Vector& centre) const;
  // The "EXPLOSION" messages of the explosion being sent: kept here, not on
  // the stack, because a script's error in Game_GetMsg unwinds through
  // Explosion without running destructors.
  struct ExplosionMessage {
    Entity* entity;
    float value;
  };
  std::vector<ExplosionMessage> explosionMessages;
};
