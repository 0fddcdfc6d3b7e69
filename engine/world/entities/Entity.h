#pragma once
// Entity: the base of every object placed in a level and driven by the
// scripts (level meshes, lights, particle effects, models, regions, decals,
// volumes, billboards, environments, trails, sounds). This header is the
// frozen contract the entity classes and the world build on: it only grows.
//
// Kinds. Every entity has a kind (EntityKind), fixed by its class when it
// is made: kind k is made only by the class of kind k (the public
// constructor makes kind 0; subclasses pass their own kind to the
// protected one). The As... casts compare the kind and return the same
// object typed as its class, or null; no run-time type information is
// used. A cast to a class that is not built yet always answers null (no
// entity of that kind can exist).
//
// Identity. The world that registers an entity (World::CreateEntity, a
// loader) gives it an id: its index in the world's id table, 0 = none.
// Ids are never reused within a level and start at 1 again after
// World::Release. Anything outside the entity's world (scripts, the
// network, demos, save games, lists kept by other entities) refers to an
// entity by its id, never by pointer: a pointer does not tell that the
// entity is gone, an id resolves to null. Ids read from outside (records,
// scripts, peers) are accepted only in 0 < id < World::kMaxEntityIds.
//
// Ownership. An entity owns its physics object, its own copy of the
// directional light, its synchronisation string and (for deletion) its
// children whose killWithParent is set; it does not own its parent, its
// environment, its world, the lights in its four slots or the zones that
// list it. The world owns the entity (World::DeleteEntity frees it).
// Destroying an entity directly is safe: it leaves its world's tables,
// lists and zones first, so nothing in the world points at freed memory.
//
// Copies. Copy construction and assignment copy the entity's values: name,
// file name, flags, kind (construction only; assignment keeps the
// target's), pass, auxiliary values, boxes, matrix, transform, time to
// die, fade and lighting state, the light slots, the hierarchy switches
// (parentJoint, followParent, killWithParent) and the synchronisation
// state. What a copy would otherwise share with its original is never
// shared: a copy made by construction starts with no id, outside every
// world, list, zone, environment and hierarchy (no parent, no children),
// with no physics object and no own directional light, and holds its own
// duplicate of the synchronisation string. Assignment keeps everything of
// that kind that the target already has (its id, world, links, zones,
// environment, parent, children, physics object and directional light)
// and takes a duplicate of the source's synchronisation string. So every
// owned pointer has exactly one owner and is freed once. Template copies
// (a level mesh made from a package's template, the subclasses that copy
// their Entity part) rely on this.
//
// Transform. position, rotation and a uniform scale are local to the
// parent while followParent is set; UpdateTransform builds worldMatrix
// (row vectors: scale, then rotation, then translation, then the parent's
// matrix or one joint of a parent model) and worldBox from localBox, tells
// the world (zones, environment) and carries the children along, however
// deep the hierarchy (the walk keeps its own stack). The setters skip the
// update when nothing changes (SetScale always updates). They keep what a
// save game can hold: a place, rotation or scale that is not a finite
// number (or a scale of 0 or less) changes nothing, places are held to
// +-kWorldCoordinateLimit and scales to kEntityScaleMin..kEntityScaleMax
// (core/math/WorldLimits.h).
//
// Main thread only; nothing here allocates per frame except the first
// GetEnvironmentDirLight, the children array's growth and the growth of
// the walk's stack to the deepest hierarchy moved.

#include <cstddef>
#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/RecordPass.h"
#include "core/math/BoundingBox.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/objects/Object.h"
#include "world/entities/EntityHot.h"

class Billboard;
class Entity;
class Decal;
class Environment;
struct EntityRecord;
class GFile;
class Light;
class PackedLights;
class MaterialSystem;
class Model;
class ParticleEffect;
class PhysicsObject;
class RenderDevice;
class Sound;
class Trail;
class Volume;
class World;
class WorldMesh;
class WorldRegion;
class Zone;

// The entity kinds; each is made by exactly one class.
enum EntityKind : int32_t {
  kEntityBase = 0,         // Entity itself
  kEntityMesh = 1,         // WorldMesh
  kEntityLight = 2,        // Light
  kEntityParticleFx = 3,   // ParticleEffect
  kEntityModel = 4,        // Model
  kEntityRegion = 5,       // WorldRegion
  kEntityDecal = 6,        // Decal
  kEntityVolume = 7,       // Volume (a WorldMesh)
  kEntityBillboard = 8,    // Billboard
  kEntityEnvironment = 9,  // Environment
  kEntityTrail = 10,       // Trail
  kEntitySound = 11,       // Sound
  kEntityKindCount = 12,
};

// Bits of Entity::flags with a meaning for every entity; the other bits
// belong to the subclasses (level meshes, lights).
enum EntityFlag : uint32_t {
  kEntityNotTicked = 0x08,        // the world's Tick skips the entity's own Tick
  kEntityKeepWhenExpired = 0x10,  // time to die hides it and takes it out of the world instead
  kEntityAlwaysVisible = 0x20,    // the scene renderer skips the visibility test
  kEntityHidden = 0x40,           // not drawn, and kept out of the zones
  kEntityCentred = 0x80,          // geometry centred on the entity's origin
  kEntityMadeAtRunTime = 0x200,   // World::ReleaseWithoutMap deletes it
};

// The synchronisation states (syncState).
enum EntitySyncState : uint8_t {
  kSyncOff = 0,
  kSyncOn = 1,
  kSyncEnded = 2,     // ended by the entity's destruction or reset
  kSyncExtended = 8,  // bit: the synchronisers also send the extended state
};

// One of the entity's 64 zone list links: the zone that lists the entity
// in that slot (the zone's index in the world's normal-zone list), the next
// entity of that zone's list and the link that points at this entity.
struct EntityZoneLink {
  Zone* zone = nullptr;
  Entity* next = nullptr;
  Entity** prevLink = nullptr;
};

// The vertex-shader constants of one light slot: colour, direction and half
// vector, four floats each.
struct EntityShaderLight {
  float colour[4];
  float direction[4];
  float halfVector[4];
};

class alignas(64) Entity : public Object {
 public:
  static constexpr int MaxLights = 4;
  static constexpr int MaxInfluences = 4;
  static constexpr int MaxZoneLinks = 64;

  // A plain entity of kind 0 at the origin, identity rotation, scale 1.
  Entity();
  ~Entity() override;
  Entity(const Entity& other);
  Entity& operator=(const Entity& other);

  // Every entity, of whatever class, lives in the shared entity pool
  // (EntityPool.h): a level's entities lie side by side in memory. Builds
  // with a sanitizer give each its own heap block instead.
  static void* operator new(size_t bytes);
  static void operator delete(void* slot, size_t bytes);

  // --- Casts by kind (null for another kind) -----------------------------
  WorldMesh* AsMesh();
  Light* AsLight();
  ParticleEffect* AsParticleFx();
  Model* AsModel();
  WorldRegion* AsRegion();
  Decal* AsDecal();
  Volume* AsVolume();
  Billboard* AsBillboard();
  Environment* AsEnvironment();
  Trail* AsTrail();
  const WorldMesh* AsMesh() const { return const_cast<Entity*>(this)->AsMesh(); }
  const Light* AsLight() const { return const_cast<Entity*>(this)->AsLight(); }
  const ParticleEffect* AsParticleFx() const { return const_cast<Entity*>(this)->AsParticleFx(); }
  const Model* AsModel() const { return const_cast<Entity*>(this)->AsModel(); }
  const WorldRegion* AsRegion() const { return const_cast<Entity*>(this)->AsRegion(); }
  const Decal* AsDecal() const { return const_cast<Entity*>(this)->AsDecal(); }
  const Volume* AsVolume() const { return const_cast<Entity*>(this)->AsVolume(); }
  const Billboard* AsBillboard() const { return const_cast<Entity*>(this)->AsBillboard(); }
  const Environment* AsEnvironment() const { return const_cast<Entity*>(this)->AsEnvironment(); }
  const Trail* AsTrail() const { return const_cast<Entity*>(this)->AsTrail(); }

  // True for a level mesh that belongs to the loaded level (it has a
  // sequence number in its map pack); false for meshes made at run time and
  // every other kind (EntityKinds.cpp).
  bool IsLevelMesh() const;

  // --- Virtual operations ------------------------------------------------
  // Object stream form: int32 name length n (terminator included; 0 for an
  // empty name) and n bytes, uint32 flags, worldBox (6 floats), worldMatrix
  // (16 floats). Load refuses a short or oversized record, leaving the
  // entity as it was.
  bool Load(GFile* file) override;
  bool Save(GFile* file) override;
  virtual void RenderInitialize(RenderDevice*, MaterialSystem*, const char* /*folder*/) {}
  virtual void RenderCleanup(RenderDevice*, MaterialSystem*) {}
  virtual void Draw(RenderDevice*, int /*pass*/) {}
  // Asks the cache for the lines of this record a frame's listing and draw
  // read past the first: the flags and pass, the world matrix, the
  // shader-light records and the light slots. The view does so a few
  // entities ahead, so that the misses of many entities overlap.
  void PrefetchFrameLines() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&flags);
    __builtin_prefetch(&worldMatrix);
    const char* from = reinterpret_cast<const char*>(&shaderLights[0]);
    const char* to = reinterpret_cast<const char*>(&lightCount);
    for (const char* line = from; line <= to; line += 64) __builtin_prefetch(line);
    __builtin_prefetch(to);
  }
  // The same for what a kind's draw reads past the entity's part of the
  // record (a level mesh's materials and texture slots), and with outside
  // true, once that has come in, what it reads outside the record (the
  // mesh's material groups).
  virtual void PrefetchDrawData(bool /*outside*/) const {}
  // Advances the ambient fade.
  virtual void Tick(float seconds);
  // Back to the constructed state for reuse (see the .cpp); the caller has
  // taken the entity out of its world and zones.
  virtual void Reset();
  // true clears kEntityHidden, false sets it.
  virtual void EnableDraw(bool enable);
  // Asked when the entity leaves its parent; true: it may be deleted with
  // its parent.
  virtual bool OnUnregister() { return true; }
  virtual void UpdateVolEntity() {}
  // The entity's records (level and save games, demo frames, demo
  // creation): the base parts every subclass embeds.
  //
  // LoadEntity reads the class's save-game record from its tag on and
  // applies it. ReadSavedRecord is each class's reader behind it: the whole
  // record is read and checked before anything changes, and with
  // RecordPass::kCheck nothing changes at all, the record is only checked
  // against the entity as it is (RecordPass.h: a load checks every record
  // before it applies any, a save is read back before it replaces the last).
  bool LoadEntity(GFile* file) { return ReadSavedRecord(file, RecordPass::kApply); }
  virtual bool ReadSavedRecord(GFile* file, RecordPass pass);
  // Whether the class's record, applied, changes the entity alone (taking
  // its id in the world aside): a load then applies it to the entity it
  // makes while it checks the file, the id held back until every record
  // passed (World::CheckEntities). A class whose record reaches further
  // (a body in the physics world, a sound in the sound engine, a light in
  // the world's list) has it checked then and applied after.
  virtual bool SavedRecordStaysInEntity() const { return false; }
  virtual bool SaveEntity(GFile* file);
  // The second half of the base record's reading: takes the record's id in
  // the entity's world (false, nothing changed, when it cannot) and its
  // fields. CanTakeEntityRecord is its check: whether the id could be taken.
  bool ApplyEntityRecord(const EntityRecord& record);
  bool CanTakeEntityRecord(const EntityRecord& record) const;
  virtual bool DemoReadEntity(GFile* file);
  // The per-frame demo record's fields (from the flags on) decoded from
  // memory holding count bytes of them, what DemoReadEntity does for a
  // class that reads nothing more: false, nothing changed, when count is
  // shorter than the fields. A class whose DemoReadEntity does more
  // answers false to DemoReadsFieldsOnly, and its records are read through
  // the file.
  bool DemoReadFields(const unsigned char* bytes, int32_t count);
  virtual bool DemoReadsFieldsOnly() const { return true; }
  virtual bool DemoWriteEntity(GFile* file);
  virtual bool DemoReadFull(GFile* file);
  virtual bool DemoWriteFull(GFile* file);
  // Stores and updates only when a component differs (exact compare).
  virtual void SetPosition(const Vector& newPosition);
  // A rotation about the y axis by yaw radians.
  virtual void SetOrientation(float yaw);
  // Unless the same rotation (q or -q): stores and updates.
  virtual void SetRotation(const Quaternion& newRotation);
  virtual void SetPositionAndRotation(const Vector& newPosition, const Quaternion& newRotation);
  // Always stores and updates.
  virtual void SetScale(float newScale);
  // Position from row 3, scale from the length of row 0, rotation from the
  // rows divided by that scale (a matrix without extent keeps the scale and
  // rotation); nothing when any of them is refused.
  virtual void SetObjectTransform(const Matrix& m);
  virtual void UpdateTransform(bool updateWorld);
  // scale, times the parent's world scale while following it.
  virtual float GetWorldScale() const;
  // The centre of worldBox.
  virtual Vector GetCenter() const;
  // The world matrix of one of this entity's joints, for children that
  // follow it (a model's skeleton). False: no such joint, and the child
  // follows the entity's world matrix instead.
  virtual bool GetJointWorldMatrix(int /*joint*/, Matrix& /*out*/) { return false; }
  // The index of the joint of that name in this entity's skeleton (a
  // model's), -1 when there is none: the joint a child attached by the
  // joint's name follows.
  virtual int GetJointIndex(const char* /*jointName*/) const { return -1; }

  // --- Transform ----------------------------------------------------------
  const Vector& GetPosition() const { return position; }
  const Quaternion& GetRotation() const { return rotation; }
  float GetScale() const { return scale; }
  Vector GetWorldPosition() const { return worldMatrix.GetRow(3); }
  Vector GetForwardVector() const { return worldMatrix.GetRow(2); }
  Quaternion GetWorldRotation() const;
  // The yaw that SetOrientation gave, in (-pi, pi].
  float GetOrientation() const;
  // Scale 1, no rotation, at the origin, identity matrix; the world places
  // it again. The children are not moved.
  void SetIdentity();

  // --- Hierarchy ----------------------------------------------------------
  // Makes child follow this entity (follow: its transform is relative to
  // this one; joint: one of this entity's joints, -1 none). Refused
  // silently when child is this entity or one of its ancestors; a child
  // with another parent leaves it first. The transform is not recomputed.
  void RegisterChild(Entity* child, bool follow, char joint);
  // Nothing when child is not a child of this entity.
  void UnregisterChild(Entity* child);
  // kind -1: every kind. The last child moves into a removed child's place.
  void UnregisterAllChildren(int kind);
  // As UnregisterAllChildren, deleting each child whose killWithParent is
  // set and whose OnUnregister allows it.
  void KillAllChildren(int kind);
  // Children whose name (else file name) equals name ignoring case; true
  // when any matched.
  bool KillAllChildrenByName(const char* name);
  // The first child whose name (else file name) equals name exactly.
  Entity* GetChildByName(const char* name) const;
  Entity* GetParent() const { return parent; }
  int ChildCount() const { return children.Size(); }
  Entity* ChildAt(int i) const { return children[i]; }

  // --- Lights -------------------------------------------------------------
  // Puts a light of the given intensity into the four slots, which stay
  // sorted strongest first: it takes the first slot whose intensity is
  // below it, the later ones move down and the fourth drops out; nothing
  // when no slot is weaker (an equal one is not inserted) or intensity <= 0.
  // True when inserted. The light filters (lit-parent lights, the light
  // mode, environments) are the lights' part before this.
  bool InsertLight(Light* light, float intensity);
  // No light in any slot.
  void ClearLights();
  // No light in any slot, then the environment's directional light offered
  // (GetEnvironmentDirLight).
  void ResetLights();
  // Offers a light to the slots: the light's own filters (lit-parent lights,
  // the light mode, the environments that hold it) decide, then InsertLight
  // with its intensity at this entity. They read the light's flags and
  // intensity, so they belong to the light class (EntityKinds.cpp).
  void AddLight(Light* light);
  // AddLight for each of count lights in order, the entity's centre taken
  // once: the form a frame's lighting pass uses.
  void AddLights(Light* const* list, int count);
  // The same for a packed list (PackedLights.h): an entity of the plain
  // light mode takes only the plain point lights in reach further, four
  // lights' reach tested at a time; the others are offered as above.
  void AddLights(const PackedLights& pack);
  // Fills the shader-light records of the four slots from their lights
  // (Light::GetDirAndAttCol; the half vector toward the active camera) and
  // fades the last of the first n lights toward the next so that it does
  // not pop when the next takes over. Returns min(n, LightCount()).
  int ComputeVSLights(int n);
  int LightCount() const { return lightCount; }
  Light* LightAt(int slot) const { return lights[slot]; }
  float LightIntensityAt(int slot) const { return lightIntensity[slot]; }

  // --- Ambient colour -----------------------------------------------------
  // own: the entity is lit by its own ambient colour (the bytes 0 to 255 of
  // red, green and blue, kept as 0 to 1) instead of its environment's.
  void SetEnvironmentAmbient(bool own, uint8_t red, uint8_t green, uint8_t blue);
  // The ambient colour to light the entity with (red, green, blue, alpha in
  // 0..1): its own, else its environment's when that has one, else the
  // world's default, else opaque black; while a change of environment fades
  // (Tick), the colour moves toward that target by the step of the last
  // Tick. The renderer asks once per drawn entity and frame.
  void GetEnvironmentAmbient(float rgba[4]);
  // The directional light that lights the entity: its environment's when
  // that has one on, else the world's default; null without a world. While
  // fading, the entity's own copy (dirLight) moving toward it.
  Light* GetEnvironmentDirLight();

  // --- Particle effects ---------------------------------------------------
  // The particle effects among the children scatter their particles anew
  // from where they are after their next move (EntityKinds.cpp).
  void ReseedChildEffects();

  // --- Zones --------------------------------------------------------------
  // The zone lists are intrusive: the zone keeps the head, the entity its
  // links, one slot per zone index (0 to MaxZoneLinks - 1). Linking puts
  // the entity at the head of *head for that slot; false (nothing changes)
  // for an index outside the slots or a slot already in use. Unlinking an
  // unused slot does nothing. The entity keeps links only for the slots in
  // use, in slot order: the first InlineZoneLinks in the entity itself, so
  // an entity in that many zones allocates nothing; past them a block of
  // its own, grown by doubling and kept until the entity is deleted.
  // Linking and unlinking move the links of the higher slots in use.
  static constexpr int InlineZoneLinks = 4;
  bool LinkIntoZone(int index, Zone* zone, Entity** head);
  void UnlinkFromZone(int index);
  // Every slot in use unlinked.
  void UnlinkFromAllZones();
  Zone* ZoneAt(int index) const;
  // The next entity of the zone list of that slot.
  Entity* NextInZone(int index) const;

  // --- Physics ------------------------------------------------------------
  // Through the physics link (WorldPhysicsLink.h); nothing without one.
  void CreatePhysicsObject(uint32_t physicsKind, float size, int option, bool flag);
  void RemovePhysicsObject();
  PhysicsObject* GetPhysicsObject() const { return physicsObject; }
  // Takes ownership of body (deleting the one held before).
  void SetPhysicsObject(PhysicsObject* body);
  bool SeesPoint(const Vector& point);
  bool SeesEntity(Entity& other);

  // --- Synchronisation ----------------------------------------------------
  uint8_t SynchroState() const { return syncState; }
  // Only the first argument is used. While a network device runs it
  // changes only on a server, which hears of it first.
  void SetSynchroState(uint8_t state, uint8_t = 0, uint16_t = 0, uint8_t = 0);
  // A heap copy of text (null: none); the entity owns it.
  void SetSynchroString(const char* text);
  const char* GetSynchroString() const { return syncString; }

  // --- World --------------------------------------------------------------
  // The world whose entity list holds the entity (null: not placed).
  World* GetWorld() const { return world; }
  // The next entity of that list.
  Entity* NextInWorld() const { return worldNext; }
  // The world whose id table holds the entity (null: not registered).
  World* GetRegistry() const { return registry; }
  // Slot in its world's table of its kind, -1 none.
  int32_t TableSlot() const { return tableSlot; }

  // --- Fields (the world's and the subclasses' working state) -------------
  // The fields a transform update reads and writes come first and lie
  // together, then the world's links; the larger, colder records last.
  // The physics object, the kind, scale and rotation share the cache line
  // of the object's vtable pointer; the position, the flags, the world box
  // and what the view reads and writes of a listed entity every frame (the
  // visibility stamp, the pass, the reflection kind, the draw distance, the
  // camera depth, the light mode) share the next, so that listing an
  // entity reads that line alone (the visibility test itself reads the
  // copies of the flags, box and draw distance beside the world's packed
  // array). With the class aligned to a cache line, everything a transform
  // update reads and writes (the world's and the parent's links and the
  // zone mask included) lies in the first four lines but the children
  // array's count, in the fifth.
 private:
  PhysicsObject* physicsObject = nullptr;

 public:
  const int32_t kind;
  float scale = 1.0f;
  Quaternion rotation{1, 0, 0, 0};
  // Local to the parent while followParent is set.
  Vector position{0, 0, 0};
  // The flags, the world box and the draw distance are copied into the
  // entity's record beside its world's packed array as they are written
  // (EntityHot.h).
  EntityFlags flags;
  EntityBox worldBox;
  // The scene renderer's visibility counter at the last frame it was seen.
  int32_t visibleStamp = 0;
  // The render pass kind: 1 opaque, 2 decal mesh, 3 decal, 4 translucent,
  // 6 corona, 7 the gun pass, 8 warped glass.
  int32_t gunPass = 1;
  int32_t aux3 = 0;
  // Positive: the visibility pass leaves the entity out when its squared
  // distance from the eye exceeds this value.
  EntityDrawDistance drawDistance;
  float cameraDepth = 0.0f;
  // 0 every light, 1 restricted, 2 dynamic lights only.
  int32_t lightMode = 0;
  Matrix worldMatrix;
  BoundingBox localBox;
  int8_t parentJoint = -1;
  bool followParent = true;
  bool killWithParent = true;
  bool deathZoneTest = false;
  bool ambientReady = false;
  bool ownAmbient = false;
  bool demonic = false;

 private:
  World* world = nullptr;
  Entity* parent = nullptr;
  // Bit i: zone link slot i is in use.
  uint64_t zoneMask = 0;
  DynamicArray<Entity*> children;
  Entity* worldNext = nullptr;
  Entity** worldPrevLink = nullptr;
  World* registry = nullptr;
  int32_t tableSlot = -1;
  // Its slot in its world's packed entity array, -1 none, and its record
  // beside that array (null: none).
  int32_t packedSlot = -1;
  EntityHot* hot = nullptr;
  // On the world's delayed-deletion list; kept in its mesh pool; waiting
  // to be deleted with the parent being torn down (TearDown).
  bool deletionQueued = false;
  bool inMeshPool = false;
  bool dyingWithParent = false;

 public:
  int32_t id = 0;
  int32_t aux1 = 0, aux2 = 0;
  // Seconds; negative: never.
  float timeToDie = -1.0f;
  // The fade length in seconds.
  float auxFloat = 0.5f;
  String fileName;
  Environment* environment = nullptr;
  float ambientFadeTime = 0.0f;
  float ambientFadeProgress = 1.0f;
  float ambientFadeStep = 0.0f;
  // A loaded entity's parent id until the world links it (0: none);
  // RegisterChild clears it, SaveEntity writes it while no parent is
  // attached.
  int32_t pendingParentId = 0;
  // The entity's own copy of its environment's directional light (a
  // Light, kind 2), made on first use; owned.
  Entity* dirLight = nullptr;
  float ambientColour[3] = {0, 0, 0};
  float dirLightColour[3] = {0, 0, 0};
  // Sets fileName and name as assigning the texts would (null: the empty,
  // bufferless String), keeping each in the entity's own text room while
  // they fit in it, so that the thousands of entities a level or save game
  // makes take no heap block for their texts (the makers call it).
  void SetFileAndName(const char* file, const char* entityName);
  // The same with the texts' lengths (as strlen gives them) known; a length
  // below 0 is measured here.
  void SetFileAndName(const char* file, int fileLength, const char* entityName, int nameLength);
  EntityShaderLight shaderLights[MaxLights];

 protected:
  explicit Entity(int entityKind);
  // The model class (on a floor above the world) answers itself here, so
  // that AsModel can hand out the entity typed as its class.
  virtual Model* ModelSelf() { return nullptr; }
  // The same for the particle effect class, and its request to scatter its
  // particles anew from where it is after its next move.
  virtual ParticleEffect* ParticleFxSelf() { return nullptr; }
  virtual void RequestReseed() {}

 private:
  friend class World;
  template <class T, T EntityHot::*Field>
  friend class EntityHotValue;
  friend class EntityBox;
  // The record of the entity whose field this is (EntityHot.h).
  static EntityHot* HotOf(const EntityFlags* field);
  static EntityHot* HotOf(const EntityDrawDistance* field);
  static EntityHot* HotOf(const EntityBox* field);

  // Leaves parent, children, environment, physics object, directional
  // light and synchronisation (destruction and Reset).
  void TearDown();
  // Deletes an entity through the world that holds it.
  static void DeleteThroughWorld(Entity* entity);
  void CopyValuesFrom(const Entity& other);
  // What depends on the classes of the kinds (EntityKinds.cpp): leaving
  // the environment, and a kind's own work after Reset.
  void LeaveEnvironment();
  void AfterReset();
  // AddLight's filters and insertion with the entity's centre given.
  void OfferLight(Light* light, const Vector& centre);
  // UpdateTransform of every descendant that follows its parent, parents
  // first, without recursion.
  void CarryChildren();

  Light* lights[MaxLights] = {};
  float lightIntensity[MaxLights] = {-1, -1, -1, -1};
  int32_t lightCount = 0;
  uint8_t syncState = kSyncOff;
  char* syncString = nullptr;
  // The link of slot i is zoneLinks[the count of slots in use below i].
  // zoneLinks is inlineZoneLinks until more are needed (a copy starts on
  // its own).
  EntityZoneLink* zoneLinks = inlineZoneLinks;
  int32_t zoneLinkCapacity = InlineZoneLinks;
  EntityZoneLink inlineZoneLinks[InlineZoneLinks];
  // Where SetFileAndName keeps the texts that fit (fileName's first);
  // nothing else reads it, so it is left unset until then.
  static constexpr int kTextRoom = 64;
  char textRoom[kTextRoom];

  // Where slot index's link lies (the slot in use or not).
  int ZoneLinkRank(int index) const {
    return __builtin_popcountll(zoneMask & ((uint64_t(1) << index) - 1));
  }
  // The next entities' back links after the links from rank first on moved.
  void RelinkZoneLinksFrom(int first);
};

// Fetches into the cache the lines of an entity that a transform update
// (and its placing in a world's list) touches: its leading fields, up to
// and with its world links and zone mask. For walks over many entities,
// a few ahead of the one at work.
inline void PrefetchTransform(const Entity* entity) {
  const char* bytes = reinterpret_cast<const char*>(entity);
  for (int line = 0; line < 5; ++line) __builtin_prefetch(bytes + 64 * line);
}

// The wrappers reach their entity from where they lie in it: a field of
// the class at a fixed offset (Entity has no virtual base).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline EntityHot* Entity::HotOf(const EntityFlags* field) {
  return reinterpret_cast<const Entity*>(reinterpret_cast<const char*>(field) -
                                         offsetof(Entity, flags))->hot;
}
inline EntityHot* Entity::HotOf(const EntityDrawDistance* field) {
  return reinterpret_cast<const Entity*>(reinterpret_cast<const char*>(field) -
                                         offsetof(Entity, drawDistance))->hot;
}
inline EntityHot* Entity::HotOf(const EntityBox* field) {
  return reinterpret_cast<const Entity*>(reinterpret_cast<const char*>(field) -
                                         offsetof(Entity, worldBox))->hot;
}
#pragma GCC diagnostic pop

template <class T, T EntityHot::*Field>
void EntityHotValue<T, Field>::Mirror() {
  if (EntityHot* record = Entity::HotOf(this)) record->*Field = value;
}

inline void EntityBox::Mirror() {
  if (EntityHot* record = Entity::HotOf(this)) record->box = box;
}

// What "%e" arguments of the engine's Lua calls pass: the entity's id (SetScriptEntityIdFn). The
// engine's wiring installs it (system/wiring/EngineWiring.cpp).
int EntityIdForScripts(const Entity* entity);
