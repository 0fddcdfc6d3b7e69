#pragma once
// PhysicsWorldImpl: the object behind a PhysicsWorld. It holds the kit
// world of the level (its extent, gravity and the engine's collision-group
// filter), the level's fixed bodies, the physics objects that the world
// ticks, the bodies that left the world during a step, and the step
// arithmetic; it makes the bodies of objects by kind (ObjectBodies.cpp),
// of movable meshes (MeshBodies.cpp) and of fixed level meshes
// (LevelBodies.cpp); it keeps the ragdoll descriptions it loaded and lists
// the ragdolls built in it (RagdollLoad.cpp, RagdollBuild.cpp and
// RagdollShapedBody.cpp under physics/ragdoll/).
//
// Ownership: the world holds a reference on every fixed body it lists and
// on every body waiting for retirement; the kit world holds its own on what
// is in it. Physics objects belong to their entities: the list only names
// them, and an object leaves it when it is deleted. Destroying the
// implementation deletes the objects still listed, takes every body out of
// the kit world and drops the kit world.
//
// Events. Every kit step is followed by a drain of the kit's events, handed
// to the world's listeners after the step (WorldListeners.h: collision
// reports, auto-deletion, broken constraints, the world border, regions):
// a body that left the world's extent is listed once for retirement, which
// takes it out of play after the step (RetireOutOfWorldBodies): its entity
// is hidden (flag 0x40), its group becomes 7 and its object is disabled, or
// a body without an object leaves the kit world.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "physics/events/HardDeactivator.h"
#include "physics/world/ActiveMeshes.h"
#include "platform/physics/PhysicsKit.h"

class CollisionReporter;
class Entity;
class PhysicsEngine;
class PhysicsObject;
class RagdollPhysics;
struct PredictionSnapshots;
struct RagdollDescription;
struct RagdollModel;
struct MeshBodySource;
struct MeshGeometry;
struct PhysicsTweaks;
class RegionPhantom;
namespace collisioncache {
class LevelTrees;
}

class PhysicsWorldImpl {
 public:
  // The extent of every level's kit world: a cube from -1500 to 1500.
  static constexpr float kExtent = 1500.0f;
  // The collision group of bodies taken out of play.
  static constexpr int kRetiredGroup = 7;

  // A kit world of the kit with the engine's filter; gravity is the
  // caller's to set. The two floats are the deactivator's period and
  // threshold.
  PhysicsWorldImpl(PhysicsEngine& engine, PhysicsKit& kit, float period, float threshold);
  ~PhysicsWorldImpl();
  PhysicsWorldImpl(const PhysicsWorldImpl&) = delete;
  PhysicsWorldImpl& operator=(const PhysicsWorldImpl&) = delete;

  PhysicsEngine& Engine() const { return engine; }
  PhysicsKit& Kit() const { return kit; }
  KitWorld& GetKitWorld() const { return *kitWorld; }
  const PhysicsTweaks& Tweaks() const;

  // --- Fixed level bodies ---------------------------------------------------
  // Lists a fixed body and adds it to the kit world; within a reload of the
  // level's bodies it waits for EndLevelBodies, which adds the waiting ones
  // together (KitWorld::AddBodies).
  void AddStaticMesh(KitBody& body);
  // The fixed body of a level mesh (LevelBodies.cpp): a triangle mesh of
  // radius 0.05 over the geometry, its tree from the collision cache
  // (CollisionCache.h) of the level, the given friction, restitution and
  // group (-1 is 1), owned by owner (property 1, which also gets entity
  // flag 0x10); listed and added to the kit world (AddStaticMesh). Null for
  // a mesh without vertices or triangles, or one the kit refuses.
  KitBody* AddMeshBody(const MeshGeometry& geometry, const char* levelName, Entity* owner,
                       float friction, float restitution, int group);
  // Takes every fixed body out of the kit world and forgets it.
  void ReleaseStaticMeshes();
  // A glass pane's fixed body: it carries the glass (property 3) and
  // reports the bodies that strike it (a CollisionReporter with the glass
  // tweaks' least mass and speed, kept here until the fixed bodies go).
  void MakeGlassPane(KitBody& body, uintptr_t glass);
  // Takes the body out of the kit world when it is in it, or keeps it from
  // entering (it stays listed).
  void RemoveStaticMesh(KitBody& body);
  // A reload of the level's bodies (ReloadWorld): each level's collision
  // cache file is read once, when its first mesh asks, and written once, by
  // EndLevelBodies, when a tree was built; the fixed bodies wait to enter
  // the kit world together, at EndLevelBodies (AddWaitingStaticMeshes),
  // after the movable meshes' bodies. Outside one, each mesh's body reads
  // the file and writes it again, and enters the world at once.
  void BeginLevelBodies();
  void EndLevelBodies();
  // Trees of fixed meshes built, and read back from the cache, so far.
  int treesBuilt = 0;
  int treesCached = 0;
  int StaticMeshCount() const { return int(staticMeshes.size()); }
  KitBody& StaticMeshAt(int i) const { return *staticMeshes[size_t(i)]; }
  // The first fixed body owned by the entity (property 1); with
  // inWorldOnly, bodies outside the kit world are skipped.
  KitBody* FindStaticMeshBody(const Entity* entity, bool inWorldOnly) const;
  // Every fixed body of the entity (with the same skipping) gets the group;
  // the first one in the kit world is filtered again and the answer is
  // true. Bodies outside the kit world only take the group; false when none
  // of the entity's bodies is in the kit world.
  bool SetStaticMeshCollisionGroup(const Entity* entity, bool inWorldOnly, int group);
  // Every fixed body of the entity, which is being deleted, leaves the kit
  // world and loses its owner (it stays listed, keeping the owner's flags
  // as BodyPropertyKey::DeletedOwnerFlags for save games).
  void ForgetStaticMeshOwner(const Entity* entity);

  // --- Active meshes (ActiveMeshes.h) -----------------------------------------
  ActiveMeshTable& ActiveMeshes() { return activeMeshes; }
  const ActiveMeshTable& ActiveMeshes() const { return activeMeshes; }

  // --- Objects --------------------------------------------------------------
  void AddObject(PhysicsObject* object);
  void RemoveObject(PhysicsObject* object);
  const DynamicArray<PhysicsObject*>& Objects() const { return objects; }
  // Every object made in this world, enabled or not (the objects add and
  // remove themselves); the world detaches those still here when it goes.
  void AddMember(PhysicsObject* object) { members.push_back(object); }
  void ForgetMember(PhysicsObject* object);
  int MemberCount() const { return int(members.size()); }

  // --- Bodies ---------------------------------------------------------------
  // The body of a plain object or a player by kind (ObjectBodies.cpp): not
  // in the kit world, its centre offset (the entity's position minus the
  // body's) in centreOffset. Null for a size that is not a positive
  // number.
  KitRef<KitBody> CreateObjectBody(Vector& centreOffset, float size, uint32_t kind,
                                   int group) const;
  // The body of a movable mesh by kind (MeshBodies.cpp); null when the mesh
  // cannot make one (reportedMass then unchanged).
  KitRef<KitBody> CreateMeshBody(const MeshBodySource& mesh, float& reportedMass, uint32_t kind,
                                 int group) const;
  // The swept radius of a movable body of a convex hull
  // (KitBodyDesc::sweptRadius; ObjectBodies.cpp): half the hull's depth
  // from its middle to its nearest face, shell included. A step shorter
  // than that leaves the body's middle on its side of what it meets.
  static float SweptRadiusOf(const KitConvexHullShape& hull);

  // --- Ragdolls (physics/ragdoll/) -------------------------------------------
  // The scene whose path contains this (and not kMultiplayerGibScene) is a
  // multiplayer model's: its bytes must have the checksum
  // kMultiplayerSceneCRC (the cksum CRC-32).
  static constexpr const char kMultiplayerScene[] = "mp-model-";
  static constexpr const char kMultiplayerGibScene[] = "gib.hke";
  static constexpr uint32_t kMultiplayerSceneCRC = 0x5A6D0C4Bu;
  static constexpr const char kBadSceneText[] = "Critical error: error in ragdoll hke!!!";
  // The default collision group of ragdoll bodies.
  static constexpr int kRagdollGroup = 6;

  // The cached description of the model's creation name and the scene
  // path, or null.
  const RagdollDescription* FindRagdollDescription(const RagdollModel& model,
                                                   const char* scenePath) const;
  // Loads the model's description from the scene and the model's ".rde"
  // settings and caches it (without looking in the cache first); null, with
  // nothing cached, when the scene cannot describe the model's ragdoll: a
  // model without a mesh, a multiplayer scene that is missing (no message)
  // or has another checksum (the player is told, see RagdollLoad.cpp), a
  // scene that does not open (no message), one ReadRagdollScene refuses (a
  // line in the engine's log).
  const RagdollDescription* LoadRagdollDescription(const RagdollModel& model,
                                                   const char* scenePath);
  // Find, else load.
  const RagdollDescription* PrecacheRagdollDescription(const RagdollModel& model,
                                                       const char* scenePath);
  int RagdollDescriptionCount() const { return int(ragdollDescriptions.size()); }

  // The model's ragdoll from the description of the scene (found or
  // loaded) at the scale, its bodies in the group (-1: kRagdollGroup);
  // null when there is no description or the build fails. With inKitWorld
  // false its bodies await their first pose outside the kit world
  // (RagdollBody::awaitsPose).
  std::unique_ptr<RagdollPhysics> CreateRagdoll(const RagdollModel& model, const char* scenePath,
                                                float scale, int group, bool inKitWorld = true);
  // The ragdoll of the description (RagdollBuild.cpp); null, with a line in
  // the engine's log and nothing left in the kit world, when a body cannot
  // be made (a scale that is not a positive number, a joint the model's
  // skeleton does not have, a body without hull or sphere).
  std::unique_ptr<RagdollPhysics> BuildRagdoll(const RagdollDescription& description,
                                               const RagdollModel& model, float scale, int group,
                                               bool inKitWorld = true);
  // One body shaped like the model's whole ragdoll (RagdollShapedBody.cpp),
  // from the description of "../Data/Models/<mesh name>.hke"; null when
  // there is none, or no body has a hull. totalMass is left alone then.
  KitRef<KitBody> CreateRagdollShapedBody(const RagdollModel& model, float& totalMass,
                                          float scale, int group);
  KitRef<KitBody> BuildRagdollShapedBody(const RagdollDescription& description, float scale,
                                         float& totalMass, int group) const;
  // The ragdolls built in this world (each lists and unlists itself).
  const std::vector<RagdollPhysics*>& Ragdolls() const { return ragdolls; }
  void AddRagdoll(RagdollPhysics* ragdoll) { ragdolls.push_back(ragdoll); }
  void ForgetRagdoll(RagdollPhysics* ragdoll);
  // The joints of the ragdolls that simulate (active, not frozen): written
  // from their bodies after a variable step; around fixed steps, each
  // body's place kept before every step and the joints drawn between the
  // last two places by the carried fraction of a step.
  void WriteSimulatedJoints();
  void StoreRagdollPositions();
  void InterpolateRagdollJoints(float fraction);
  // After a tick: the inactive ragdolls of models at rest (ModelJoints::
  // RagdollRests) go to the parked group until their next Animate; not on
  // a server, whose clients' shots still meet them.
  void ParkRestingRagdolls();
  // After the steps of a tick (seconds simulated): the islands made only of
  // ragdolls that simulate and have lain still for a second (several
  // ragdolls touching each other alike) go to sleep although the kit still
  // finds their limbs trembling (RagdollRest.cpp).
  void SettleLimpRagdolls(float seconds);

  // --- Underwater -----------------------------------------------------------
  // Gravity and every object's damping follow Tweak.Underwater; switching
  // to the mode in force changes nothing.
  void EnableUnderwater(bool on);
  bool IsUnderwater() const { return underwater; }

  // --- Regions ---------------------------------------------------------------
  // The region's volume (a body kept out of the kit world) reports the
  // bodies entering and leaving it after every step; one phantom per
  // region (adding again replaces the volume).
  void AddRegion(Entity* region, KitBody& volume);
  void RemoveRegion(Entity* region);
  RegionPhantom* FindRegion(const Entity* region) const;
  // Whether the body is a region volume or an object's body of this world
  // (compared by address only: a stale pointer is never followed).
  bool OwnsOutsideBody(const void* body) const;

  // --- Stepping -------------------------------------------------------------
  // One kit step of seconds, then the step's events.
  void StepKit(float seconds);
  // The single-player step (see the .cpp).
  void TickVariable(float dt);
  // Takes the bodies that left the world out of play (see the header).
  void RetireOutOfWorldBodies();
  // Forgets them without touching them (a multiplayer client).
  void ForgetOutOfWorldBodies() { outOfWorldBodies.clear(); }
  const std::vector<KitRef<KitBody>>& OutOfWorldBodies() const { return outOfWorldBodies; }
  // Lists a body for retirement, once.
  void AddOutOfWorldBody(KitBody& body);
  // A prediction pass: one kit step of dt, the bodies that left forgotten,
  // every object ticked with dt.
  void UpdatePredictionTick(float dt);
  // Every object places its entity, milliseconds after the last fixed step.
  void UpdateEntities(uint32_t milliseconds);

  // --- Prediction passes (PredictionStore.cpp) -----------------------------------
  // A multiplayer prediction pass may take the awake bodies out of the kit
  // world and put them back later (the batch), and keep the moving ragdoll
  // bodies' places and velocities to restore (the snapshots). The awake
  // bodies are the dynamic bodies of the kit world that are active, by id;
  // sleeping, fixed and keyframed bodies are never touched. Ragdoll bodies
  // are those carrying the RagdollMember property.
  //
  // The batch holds a reference on each body it took out, so a body that
  // only the kit world held stays alive until it is put back or dropped.
  // Empties the batch, then every awake body that is no ragdoll member
  // leaves the kit world and joins the batch.
  void RemoveAllFromWorldForPrediction();
  // A body not in the batch: nothing. Otherwise it leaves the batch (the
  // last entry takes its place) and, with putBack, goes back into the kit
  // world with its object's actions.
  void RemoveFromPredictionBatch(KitBody& body, bool putBack);
  // Every body of the batch goes back (with its object's actions); the
  // batch empties.
  void AddPredictionBatchToWorld();
  const std::vector<KitRef<KitBody>>& PredictionBatch() const { return predictionBatch; }
  // Forgets the last snapshots and keeps those of the awake ragdoll bodies
  // that move (|v|^2 >= 0.0001 or |w|^2 >= 0.01), up to kSnapshotSlots of
  // them: the rest are skipped.
  static constexpr int kSnapshotSlots = 1000;
  void TakeRagdollSnapshots();
  int SnapshotCount() const;
  // Every awake body with a snapshot gets its place and velocities back;
  // the others are left alone. The snapshots stay.
  void RestorePredictionSnapshots();

  // The length of the last variable step (seconds).
  float stepLength = 0.1f;
  // The part of a fixed step carried over between ticks (in steps).
  float tickFraction = 0.0f;
  // Fixed steps taken.
  uint32_t physicsFrame = 0;
  // The deactivator's settings, as the world was made with them.
  const float deactivatorPeriod;
  const float deactivatorThreshold;
  // Puts the registered bodies' islands to sleep; updated by the world's
  // Tick with the frame time.
  HardDeactivator deactivator;
  // The engine clock in seconds, as the collision reports read it.
  double (*clock)() = EngineClock;
  static double EngineClock();

 private:
  // The trees of levelName's meshes in this reload (CollisionCache.h).
  collisioncache::LevelTrees& CacheLevel(const char* levelName);
  void AddWaitingStaticMeshes();
  bool reloadingLevelBodies = false;
  std::vector<std::unique_ptr<collisioncache::LevelTrees>> cacheLevels;
  std::vector<KitBody*> waitingStaticMeshes;
  // A new object or ragdoll-shaped body's dampings: none, or underwater
  // 1 - 1 / the tweaks' raise factors.
  void SetNewBodyDamping(KitBodyDesc& desc) const;

  PhysicsEngine& engine;
  PhysicsKit& kit;
  KitRef<KitWorld> kitWorld;
  bool underwater = false;
  std::vector<KitRef<KitBody>> staticMeshes;
  std::vector<std::unique_ptr<CollisionReporter>> paneReporters;
  std::vector<KitRef<KitBody>> outOfWorldBodies;
  // The enabled objects in the order they were enabled (which orders, say,
  // an explosion's messages), and the same objects sorted by address for
  // membership tests.
  DynamicArray<PhysicsObject*> objects;
  std::vector<const PhysicsObject*> listedObjects;
  // The object into listedObjects or out of it (true when that changed it).
  bool List(const PhysicsObject* object);
  bool Unlist(const PhysicsObject* object);
  std::vector<PhysicsObject*> members;
  std::vector<KitEvent> events;
  std::vector<std::shared_ptr<RegionPhantom>> regions;
  std::vector<std::unique_ptr<RagdollDescription>> ragdollDescriptions;
  std::vector<RagdollPhysics*> ragdolls;
  template <class Apply>
  void ForSimulatedRagdolls(Apply apply) const;
  // Puts a body of the batch back with its object's actions.
  void PutBack(KitBody& body);
  std::vector<KitRef<KitBody>> predictionBatch;
  std::vector<KitBody*> awake;  // scratch for the passes
  std::unique_ptr<PredictionSnapshots> snapshots;
  // Last: it refers to the kit world, and is cleared before the world goes.
  ActiveMeshTable activeMeshes{*this};
};
