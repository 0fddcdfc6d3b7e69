#pragma once
// World: the loaded level. One world exists while the engine is in a state
// with a game (2 to 5); the system object makes and frees it through the
// world link (registry/WorldLink.h) and everybody reaches it through
// EngineWorld(). This header is the frozen contract of the container: it
// only grows.
//
// What it owns: every entity on its entity list and in its kind tables,
// the normal and special zones, portals and anti-portals that the level
// puts in it, its object packages, its physics world and its two
// pathfinders (made and freed through the pathfinding layer's link,
// registry/WorldPathfinderLink.h: both null without that layer). The id
// table, the name map and every list of ids hold references only.
//
// Registration. CreateEntity makes an entity of a kind through the factory
// by kind (EntityMaker; a kind whose class is not built has no maker and
// gives null) and registers it: the next id, and its name in the name map.
// AddEntity places it (entity list, zones, environment); RemoveEntity takes
// it out again (it keeps its id); DeleteEntity frees it. Ids start at 1,
// are never reused within a level and start at 1 again after Release. An
// id from outside (records, scripts, peers) is accepted only when
// 0 < id < kMaxEntityIds; the world never gives an id at or past that cap
// either (CreateEntity then makes nothing).
//
// Names. The name map keeps, for every name ever registered in the level,
// the id of the newest entity that took it: GetEntityByName finds that
// entity, or null once it is deleted (an older entity of the same name is
// not found again). Looking a name up allocates nothing.
//
// Deletion. Code that must not delete during a walk (scripts, physics
// callbacks, time to die, the world's own Tick) queues the entity with
// DeleteEntityDelayed (each entity once); the frame loop empties the queue
// after every game tick. DeleteEntity of a queued entity does nothing, and
// while Tick walks the entity list DeleteEntity queues instead of freeing.
//
// Lists outside the owner keep ids (last exploded, a mesh's specular
// lights, script tables); the world's own pointers to an entity (id table,
// kind table, lists, zones, last picked, delayed queue) are all cleared
// before it is freed, including when the entity is destroyed directly.
//
// Limits: at most Entity::MaxZoneLinks (64) normal zones and
// kMaxObjectPackages (16) object packages; more are refused, never written
// past.
//
// Main thread only; nothing is locked.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/RecordPass.h"
#include "core/math/BoundingBox.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"
#include "core/system/engine/EngineLink.h"
#include "render/device/FogSettings.h"
#include "render/model/AnimatedMeshManager.h"
#include "world/entities/Entity.h"
#include "world/registry/EntityNameMap.h"
#include "world/sky/Sky.h"
#include "world/zones/ZonePack.h"

class AntiPortal;
class Environment;
class GFile;
class Glass;
class Light;
class LineRender;
class ObjectPackage;
class Pathfinder;
class Pathfinder2;
class PhysicsWorld;
class Portal;
class Material;
class Texture;
class WorldMesh;
class WorldPathfinderLink;
class Zone;
struct Viewport;

// What a maker of one entity kind gets from World::CreateEntity.
struct EntityCreateArgs {
  int kind = 0;
  const char* fileName = nullptr;  // may be null
  const char* name = nullptr;      // may be null
  // The texts' lengths as strlen gives them, -1 when not measured (the
  // makers hand them on to Entity::SetFileAndName).
  int fileLength = -1;
  int nameLength = -1;
  float scale = 1.0f;              // within the entities' scale range (0 became 1)
  bool center = false;
  // Set by a maker that gave null because the machine lacks what the kind
  // needs (a graphics device, a sound engine): the loading screen does not
  // count such a failure.
  bool missingDevice = false;
};

// The render targets of the view's effect passes, made by Init on a device
// above hardware class 1 and freed by Release; each a texture record owned
// by the world (the shared cube map belongs to the material system). The
// view target takes the frame's screen copy (bloom, warp entities); the
// world target is the depth texture the effect targets and the view's own
// render target draw with, the water-pass target the one the reflection
// and refraction pictures draw with (effects 0-2 are RT1-RT3, 3 and 4 the
// trails T1 and T2; the reflection and refraction targets are bloom's A
// and B as well). The cube map's faces draw with a depth target of their
// own, of a face's size: the two are made together or not at all.
struct WorldRenderTargets {
  Texture* effects[5] = {};
  Texture* world = nullptr;
  Texture* cubeMap = nullptr;
  Texture* cubeMapDepth = nullptr;
  Texture* sharedCubeMap = nullptr;
  Texture* view = nullptr;
  Texture* reflection = nullptr;
  Texture* refraction = nullptr;
  Texture* further[4] = {};
  Texture* waterPass = nullptr;
  Texture* last = nullptr;
};

// Makes a new, unregistered entity of one kind, or null. The world takes
// it: registration, the kind table, the run-time flag and the scale follow.
// The level's water: thirty 32-bit words numbered from 1 (floats, but word
// 16, which holds the effect bits: 1 reflection, 4 refraction).
struct WaterSettings {
  uint32_t words[30] = {};
  int EffectBits() const { return int(words[15]); }
};

using EntityMaker = Entity* (*)(World& world, EntityCreateArgs& args);

class World {
 public:
  // Ids are 1 .. kMaxEntityIds - 1.
  static constexpr int32_t kMaxEntityIds = 1 << 21;
  static constexpr int kMaxNormalZones = Entity::MaxZoneLinks;
  static constexpr int kMaxObjectPackages = 16;
  // The death-zone test runs 15 times a second.
  static constexpr float kDeathZonePeriod = 1.0f / 15.0f;

  // An empty level: the id table holds its null entry 0. Reads
  // Cfg.DynamicLights from the scripts when a Lua state is open.
  World();
  // Release, then frees what is left.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // True for an id that may name an entity: 0 < id < kMaxEntityIds.
  static bool IsValidId(int64_t id) { return id > 0 && id < kMaxEntityIds; }

  // The factory by kind: the maker of a kind (0 to 11). The engine's
  // wiring (WireEngine) installs one for each kind whose class is built;
  // kind 0 (Entity) has its maker from the start. Returns the maker
  // installed before.
  static EntityMaker SetEntityMaker(int kind, EntityMaker maker);
  static EntityMaker GetEntityMaker(int kind);

  // --- Life cycle ---------------------------------------------------------
  // Unloads the level: every entity, zone, portal, package and the physics
  // world go; the id table starts again at 1. The argument is not used.
  void Release(const char* nextMap = nullptr);
  // Deletes what the scripts made at run time (flag 0x200) and every
  // environment; keeps the level.
  void ReleaseWithoutMap();

  // --- Entities -----------------------------------------------------------
  // Makes and registers an entity of the kind (scale 0 counts as 1, the
  // others are held to the entities' range, core/math/WorldLimits.h); null
  // for a kind nobody makes or that this machine cannot make, and (with a
  // line in the log) for what a save game could not hold: a scale that is
  // not a finite number above 0, a file name or name of
  // kEntityRecordTextCount bytes or more. Not placed: the caller adds it
  // with AddEntity.
  Entity* CreateEntity(int kind, const char* fileName, const char* name, float scale = 1.0f,
                       bool center = false);
  // Places the entity: links it into the entity list (once), registers it
  // when it has no id, and updates its zones.
  void AddEntity(Entity* entity);
  // Takes it out of the entity list and every zone; it keeps its id.
  void RemoveEntity(Entity* entity);
  // Finds the entity's zones and environment again (nothing on a
  // dedicated server or for an entity of another world).
  void UpdateEntity(Entity* entity);
  // Whether UpdateEntity can have anything to do for the entity: without
  // zones, only an entity that a zone lists, a mesh or a model. A move
  // tests it before the call (most entities that scripts move in a level
  // without zones have none).
  bool MayPlace(const Entity& entity) const {
    return zones.Size() != 0 || entity.zoneMask != 0 || entity.kind == kEntityModel ||
           entity.kind == kEntityMesh;
  }
  // Every placed entity recomputes its transform and zones.
  void UpdateAllEntities();
  // Frees the entity (see the header comment for the queue).
  void DeleteEntity(Entity* entity);
  void DeleteEntityDelayed(Entity* entity);
  void DeleteDelayedEntities();
  // Queues every placed entity whose time to die is 0 or more and which is
  // not kept when it expires.
  void DeleteDyingEntities();
  // Registers an entity under an id read from a record (a save game, a
  // demo): false for an id that is not a record's (IsRecordId,
  // EntityRecords.h), and for an id held by an entity saves never hold
  // (IsSavedInGame: a level mesh, region or volume). The table grows
  // with empty entries up to id; a live entity that held the id is deleted
  // first (it never stays in the world without its id). The entity leaves
  // any other id it had.
  bool PlaceEntityAtId(Entity* entity, int32_t newId);
  // Whether PlaceEntityAtId would place the entity there (nothing changes).
  bool CanPlaceEntityAtId(const Entity* entity, int32_t newId) const;

  // The entity of an id; null for 0, negative ids, ids past the table and
  // deleted entities. The second argument is not used.
  Entity* GetEntityByIndex(int entityId, int = 0) const {
    return entityId > 0 && entityId < ids.Size() ? ids[entityId] : nullptr;
  }
  // The newest entity registered under the name, while it lives.
  Entity* GetEntityByName(const char* name) const;
  // One past the highest id given so far.
  int IdTableSize() const { return ids.Size(); }
  // The first placed entity; Entity::NextInWorld walks on.
  Entity* FirstEntity() const { return entityList; }
  // The placed entities packed in one array, the list's order read from the
  // last element down (the newest entity is last), so that a walk reads
  // the next entity's address without touching the entity before it. The
  // array is compacted first when entities left it. A walk that may add or
  // remove entities follows the links instead: removal compacts the array.
  const DynamicArray<Entity*>& PackedEntities();
  // Beside it, slot for slot and compacted with it, the records of what
  // the view's walk reads of each entity (EntityHot.h), kept current by
  // the entity's own fields; an empty slot's record is hidden.
  const DynamicArray<EntityHot>& PackedHot() const { return packedHot; }
  // Whether the packed array holds the list's entities in its order, each
  // entity knows its slot and its record there matches it (tests).
  bool PackedEntitiesAgree() const;
  // The entities waiting for DeleteDelayedEntities, in order.
  const DynamicArray<Entity*>& DelayedDeletions() const { return delayedDeletions; }

  // The entity under pixel (x, y) of the viewport. trace != 0: the physics
  // world's line trace from the camera, 1024 units deep; the entity picked
  // by the last traced pick is not picked twice in a row (null instead).
  // trace == 0: the first placed base entity or model (not "player_box")
  // whose local box the pick ray meets.
  Entity* PickEntity(const Viewport& viewport, int x, int y, int trace);

  // Named environments by ascending name (ignoring case), unnamed ones
  // after them.
  void SortEnvironmentByNames();

  // The level's per-frame work (see the .cpp for its order).
  void Tick(float seconds);

  // --- Lighting environments (lighting/Environment.cpp) ----------------------
  // The level's default environment: its ambient colour (0xFF333333 at
  // first) and directional light light every mesh and model that no placed
  // environment holds. The world's fog block is `fog` below, not the
  // default environment's.
  Environment& DefaultEnvironment() const { return *defaultEnvironment; }

  // --- Dynamic lights (lighting/Light.cpp) --------------------------------
  // The level's one list of dynamic lights: a light with the dynamic flag
  // holds one slot (Light::EnableDynamic); a slot it left is null until
  // another light takes it. Release empties it.
  const DynamicArray<Light*>& DynamicLights() const { return dynamicLights; }
  // A frame's lighting of one entity it draws, by the entity's light mode:
  // 1 the level's lights, 2 the dynamic lights; the entity's lights start
  // over (Entity::ResetLights) and every light of a type whose reach meets
  // the entity's box (Light::Intersect) is offered in list order (spot
  // lights pass over view models). Other modes keep the entity's lights.
  void LightForFrame(Entity& entity) const;

  // --- Kind tables --------------------------------------------------------
  // The table of a kind that has one (meshes 1, lights 2, effects 3, models
  // 4, volumes 7, environments 9); null for the others. A deleted entity
  // leaves a null slot; a new one takes the first null slot.
  const DynamicArray<Entity*>* KindTable(int entityKind) const;
  // Puts an entity of such a kind into its table (a loader's entities);
  // its slot, or -1 for a kind without a table or an entity already in one.
  int AddToKindTable(Entity* entity);

  // --- Zones --------------------------------------------------------------
  // Adds a normal zone; its index (which selects the zone's link slot in
  // every entity), or -1 when the world already has kMaxNormalZones.
  int AddNormalZone(Zone* zone);
  int NormalZoneCount() const { return zones.Size(); }
  const DynamicArray<Zone*>& NormalZones() const { return zones; }
  Zone* NormalZoneAt(int index) const { return zones[index]; }
  // Packs the normal zones' shapes again for FindZone (a zone calls it
  // when its shape changes).
  void RepackZones();

  // The death-zone test: the name of the death zone holding the point,
  // null for none. The world's own death zones (InDeathZone) answer it
  // unless a test puts a query of its own in their place; with none (null)
  // no event fires.
  using DeathZoneQuery = const char* (*)(const World& world, const Vector& point);
  static DeathZoneQuery SetDeathZoneQuery(DeathZoneQuery query);

  // --- Loading a level (level/) -------------------------------------------
  // A map pack (".mpk" and not its roles' classes) or an object package
  // (any other name) into this level. Map packs are read whole before
  // anything joins the level: a missing, damaged or refused pack adds
  // nothing and is logged. Each mesh takes its role by its name (portal,
  // anti-portal, zone and its kinds, level geometry of an activity group);
  // see level/LevelLoading.cpp. 1, or 0 when an object package cannot be
  // taken (the level already holds kMaxObjectPackages).
  int LoadMeshPak(const char* file);
  // A map pack into the level; 1 whatever happened (a failure is logged).
  int LoadMeshPakFile(const char* file);
  // Whether the last LoadMeshPak read its file into the level: false for a
  // missing, damaged or refused map pack (an empty one is read) and for an
  // object package that gave nothing.
  bool LastPackAdded() const { return lastPackAdded; }
  // After the scripts or the engine tried a level file under the level's
  // name: a level that stands on nothing (the file added nothing and no
  // mesh was loaded before) has no file name, so it counts as not loaded.
  void ForgetNameOfAnEmptyLevel();
  // Every mesh record of a map pack as a new mesh, in table order, no roles
  // applied; the caller owns them. Empty for a missing or damaged pack.
  static DynamicArray<WorldMesh*> LoadMeshPakArray(const char* file);
  // Writes a map pack of the meshes; 0 when more than kMaxPackMeshes (or a
  // null mesh) are given or the file cannot be created (nothing is
  // written), or when a mesh or the file cannot be written whole.
  static int SaveMeshPakArray(const char* file, DynamicArray<WorldMesh*> meshes);
  // Entry 0 of the names of the first object package loaded; empty: none.
  String GetFirstPackageName() const;
  // Prepares the loaded level (level/LevelInit.cpp): scales it (a scale of
  // 0 or below counts as 1), links zones, portals and entities, fills the
  // volumes' lists, makes the render targets and the meshes' render state
  // when a graphics device exists (only the meshes' flags without one),
  // builds the level's physics through the physics link and switches the
  // mesh pool on.
  void Init(float scale);
  // Every volume (but a "fast" one) lists the level meshes its box touches.
  void BuildVolumetrics();
  // The vertex buffers of the meshes that waited for them (lateVBs).
  void ProcessLateVBs();
  // Clears each of the five effect targets that exists to 0x00FFFFFF (the
  // render target is left on the last one).
  void ClearRenderTargets();
  // The texture passes over the world's targets (WorldTexturePasses.cpp).
  // Each draws a quad over its whole target from the graphics device's
  // sprite ring with every pass of a material, whose stages take the
  // named inputs through the colour-, light- and normal-map slots (the
  // placeholder texture for inputs not named); nothing without a graphics
  // device, a material or room in the ring.
  // The weighted sum of up to four sources ("compose2" for one or two,
  // "compose4" for more; a count above 4 counts as 4, below 1 draws
  // nothing) into target, cleared to opaque black first; the stages take
  // the sources, the pixel registers 0 to 3 the weights. The back buffer
  // is the render target afterwards.
  void ComposeTextures(Texture* target, Texture* const* sources, const float* weights,
                       int count) const;
  // Blurs texture in place ("blur_color" or "blur"): horizontally into
  // temporary, then vertically back, taps of 0.125, 0.375, 0.375 and 0.125
  // at steps of radius texels (a radius not above 1e-7 counts as 1). The
  // back buffer is the render target afterwards.
  void BlurTexture(Texture* texture, Texture* temporary, float radius, bool colour) const;
  // Draws texture through material into the current render target.
  void DrawTexture(Texture* texture, Material* material) const;

  // A map pack holds at most this many meshes.
  static constexpr int kMaxPackMeshes = 4096;
  static constexpr uint32_t kMeshPakMagic = 0xDEADBEEF;

  // The volume class's part of BuildVolumetrics and of a moving mesh's
  // UpdateVolEntity: appends member to the volume's entity list.
  // Installed by the volume class; without it volumes list nothing.
  using VolumeMemberAdder = void (*)(Entity* volume, Entity* member);
  static VolumeMemberAdder SetVolumeMemberAdder(VolumeMemberAdder adder);
  static VolumeMemberAdder GetVolumeMemberAdder();

  // --- Zone graph (zones/ZoneGraph.cpp) -------------------------------------
  // The index of the plane through a, b and c in the plane table (a normal
  // within 0.0001 of an axis and a distance within 0.01 of a whole number
  // are snapped to them; a plane equal to one there is shared).
  int CreatePlane(const Vector& a, const Vector& b, const Vector& c);
  // Links zones, portals, anti-portals and placed entities (portals that
  // lie in fewer than two zones are deleted).
  void BuildZones();
  // The first normal zone holding the point, -1 for none.
  int FindZone(const Vector& point) const;
  // The name of the first enabled death zone the box touches (the point
  // lies in), null for none.
  const char* InDeathZone(const BoundingBox& box) const;
  const char* InDeathZone(const Vector& point) const;
  bool NearLadder(const BoundingBox& box) const;
  bool NearLadder(const Vector& point) const;
  bool OnIce(const BoundingBox& box) const;
  bool OnIce(const Vector& point) const;
  // Enables the "antypswitch" anti-portals named after the switch zone
  // holding the point, disabling those of the one that held it before.
  void TestSwitchZones(const Vector& point);
  void UseSwitchZones(bool use) { switchZonesDisabled = !use; }
  // By exact name; a name nobody bears changes nothing and is enabled.
  void EnablePortal(const char* portalName, bool enable);
  bool IsPortalEnabled(const char* portalName) const;
  void EnableAntiPortal(const char* antiPortalName, bool enable);
  bool IsAntiPortalEnabled(const char* antiPortalName) const;
  void DeleteAntiPortal(const char* antiPortalName);

  // --- Save-game sections (save/WorldSaveSections.cpp) ---------------------
  // The world's parts of a save game, written into and read from the open
  // stream at its position; true when the section went whole. They restore
  // state into a world that has loaded the same level again, matching
  // panes, portals, anti-portals and death zones by their place in their
  // lists; the level's own geometry is never saved. A read with
  // RecordPass::kCheck only checks the section (RecordPass.h): a save
  // game's load checks every section before it applies any.
  //
  // Glass: int32 pane count, then each pane's record (Glass.h). A count
  // above the level's panes, or a record that cannot be read to its end,
  // is refused before anything changes; a pane that refuses a record read
  // whole stands as the level made it, and the others load.
  bool SaveGlasses(GFile* file);
  bool LoadGlasses(GFile* file, RecordPass pass = RecordPass::kApply);
  // Entities made at run time: uint16 0x5E45, the demon, super-demon and
  // ghost effect bytes, int32 n, then per entity in id order its record
  // (SaveEntity) and uint8 in-world. Saved: sounds, lights, effects,
  // models, billboards, trails, decals neither named nor made as "shadow"
  // (of that definition), meshes made at
  // run time (with their physics objects) that are no glass shards; never
  // base entities, regions, volumes, environments or the level's own
  // meshes. The loader
  // recreates each under its saved id and links the parents only after
  // every record is read (a child may come before its parent).
  //
  // CheckEntities reads and checks every record and places nothing. With
  // madeAfresh (a load) it makes each record's entity as LoadEntities will
  // place it and checks the record against that entity; the entities wait
  // unplaced (no id, in no list but their kind's) for LoadEntities, or go
  // with DropCheckedEntities when the load is refused. Without it (a save
  // read back) record r is checked against the r-th entity the section was
  // written from. LoadEntities places the entities the check made (a
  // section read alone is checked first): refused by the check, nothing
  // changes.
  bool SaveEntities(GFile* file);
  bool CheckEntities(GFile* file, bool madeAfresh);
  void DropCheckedEntities();
  bool LoadEntities(GFile* file);
  // int32 P, a disabled byte per portal, int32 A, a byte per anti-portal.
  // Refused (nothing changed) when P exceeds the level's portals, A differs
  // from its anti-portals or the bytes are not all there.
  bool SavePortalState(GFile* file);
  bool LoadPortalState(GFile* file, RecordPass pass = RecordPass::kApply);
  // int32 D, an enabled byte per death zone; refused (nothing changed)
  // when D exceeds the level's death zones or the bytes are not there.
  bool SaveZoneState(GFile* file);
  bool LoadZoneState(GFile* file, RecordPass pass = RecordPass::kApply);
  // Whether a level is loaded: false once Release unloaded it, until
  // Init prepares one again (a save game is made only of a level).
  bool HoldsLevel() const { return !levelReleased; }
  // How many times Release has unloaded a level of this world: a level
  // played again in the same world is another level.
  uint32_t LevelsReleased() const { return levelsReleased; }
  // Whether SaveEntities writes the entity.
  static bool IsSavedInGame(const Entity& entity);

  // --- Object packages ----------------------------------------------------
  // Takes ownership of a package of the level; false (the caller keeps
  // it) once kMaxObjectPackages are held.
  bool AddObjectPackage(ObjectPackage* package);
  int ObjectPackageCount() const { return objectPackageCount; }
  ObjectPackage* ObjectPackageAt(int index) const { return objectPackages[index]; }

  // --- Breaking items apart (entities/BreakingItems.cpp) ------------------
  // Breaks the item (which must have a physics object) into the world
  // meshes of the object package, each a run-time mesh at the item's place
  // and scale x scaleFactor with a physics object (collision group 26 with
  // collide, else its kind's) that carries on the item's motion with the
  // item's density, friction 1 and the hard deactivator; a piece whose
  // object name holds "pinned" is pinned, the others go after lifetime
  // seconds. The pieces become the last-exploded list and are pushed from
  // the item's centre of mass + offset (force within radius). With
  // lifetime 0, or a piece without a physics object, the pieces are deleted
  // at once. Package objects that are no world mesh make no piece. The id
  // of the piece named keyPiece, else 0. The item itself stays.
  int ExplodeItem(Entity* item, const char* package, float force, float radius, float lifetime,
                  float scaleFactor, bool collide, const char* keyPiece, const Vector& offset);
  // Replaces the mesh (which must have a physics object) by the world mesh
  // name of the package at its place, scale and motion; the old mesh is
  // queued for deletion and its object disabled. Null, with the mesh as it
  // was, when the package makes no such mesh.
  WorldMesh* DamageItem(WorldMesh* mesh, const char* package, const char* name);

  // --- Last exploded ------------------------------------------------------
  // The ids of the pieces of the last item broken apart.
  void AddLastExploded(const Entity* entity);
  const DynamicArray<int32_t>& LastExplodedIds() const { return lastExploded; }
  void ClearLastExploded() { lastExploded.FastClear(); }

  // --- Physics ------------------------------------------------------------
  PhysicsWorld* GetPhysicsWorld() const { return physicsWorld; }
  // Takes ownership (the one held before is released first).
  void SetPhysicsWorld(PhysicsWorld* physics);

  // --- Mesh pool ----------------------------------------------------------
  // While on, deleted level-mesh copies with a file and a name are kept
  // for CreateEntity to reuse.
  // Mesh groups (MeshGroups.cpp): the level meshes of an activity group
  // (compared as one byte) shown or hidden, timed out within time +-
  // spread seconds (hidden and taken out of the world, not deleted),
  // removed at once, or given another collision group. A mesh counts as
  // live for the time-outs when its physics object is in the physics world.
  void MeshesActiveGroupEnableDraw(uint8_t group, bool enable);
  void MeshesActiveGroupSetTimeToRemove(uint8_t group, float time, float spread);
  void MeshesActiveGroupRemove(uint8_t group);
  void MeshesActiveGroupSetCollisionGroup(uint8_t group, int collisionGroup);
  // Level-wide texture choices: each level mesh takes the name and reloads
  // its textures where its own differs (ignoring case); the detail factors
  // are always taken. A class-1 device with the shared cube map replaces
  // that one instead of the meshes' cube maps.
  void MeshesSetDefaultDetailMaps(const String& name, float factor1, float factor2);
  void MeshesSetDefaultCubeMaps(const String& name);
  void MeshesSetDefaultNormalMaps(const String& name);
  // After a change of video settings: shaders and specular again.
  void OnSettingsChanged();
  // A level mesh that turns into a moving one (a piece of a mesh an
  // explosion broke): it leaves the mesh-table slot it holds and takes the
  // first empty slot (or is appended), which may be the one it left.
  // Nothing for null, an entity of another kind, or a mesh another world
  // holds: its slot there is no slot of this table.
  void MeshesTableToSlotAdd(WorldMesh* mesh);
  // The random source of the time-outs (values 0 to 32767; rand() when null).
  using RandomSource = int (*)();
  static RandomSource SetMeshGroupRandom(RandomSource source);

  void SetMeshPool(bool on) { meshPoolOn = on; }
  bool MeshPoolOn() const { return meshPoolOn; }
  int MeshPoolSize() const { return meshPool.Size(); }

  // The skinned meshes of the level's models, one per name and scale, and
  // the pool of their shadow maps. Release empties the cache once the
  // models that drew its meshes are gone.
  AnimatedMeshManager& MeshCache() { return meshCache; }

  // --- Fields -------------------------------------------------------------
  // Incremented by every Tick.
  int32_t frameCounter = 0;
  // Special zone lists (the level's death, ladder, ice and switch zones).
  DynamicArray<Zone*> deathZones;
  DynamicArray<Zone*> ladderZones;
  DynamicArray<Zone*> iceZones;
  DynamicArray<Zone*> switchZones;
  int32_t currentSwitchZone = -1;
  String currentSwitchName = "(none)";
  bool switchZonesDisabled = false;
  DynamicArray<Portal*> portals;
  DynamicArray<Portal*> portals2;
  DynamicArray<AntiPortal*> antiPortals;
  float worldScale = 1.0f;
  float farClip = 4096.0f;
  bool fogOn = false;
  // The level's fog (the scripts' SetupFog); its colour clears the frame
  // while fogOn.
  FogSettings fog;
  // Bloom: threshold, intensity, tint and the fog volumes' colour scale.
  float bloomParams[4] = {0.25f, 0.0f, 0.0f, 0.8f};
  bool lightmapDoubling = false;
  bool sharedCubeMap = false;
  // The dynamic cube map, the surroundings water-lit models reflect: a
  // request for one redraw (such a model asks each time it draws; the
  // view clears it when it has drawn the six faces at the start of the
  // next frame), the world frame of the last redraw (a model draws its
  // water only in a frame the cube map was drawn in), and the height of
  // the horizontal mirror the eye is taken through (0: the eye itself).
  // Fixed-function hardware reads the still shared cube map instead.
  bool cubeMapUpdateRequested = false;
  int32_t cubeMapUpdatedFrame = 0;
  float cubeMapMirrorHeight = 0.0f;
  bool ghostEffect = false;
  bool demonEffect = false;
  bool superDemonEffect = false;
  String mapTitle;
  String mapFileName;
  String levelText;
  uint16_t meshSequence = 0;
  bool inLoadingScreen = false;
  // While set, CreateEntity gives no id (a save game's entities bring
  // their own).
  bool loadingIdsSuspended = false;
  // The entities CheckEntities made for a load, in record order, where
  // each record goes on after its head, and whether they wait for
  // LoadEntities.
  DynamicArray<Entity*> checkedEntities;
  DynamicArray<int64_t> checkedRecordAt;
  // For an entity whose record stays in it (SavedRecordStaysInEntity): the
  // id its record names (0: none) and its in-world byte, the record applied
  // already; -1 for one whose record waits for LoadEntities.
  DynamicArray<int32_t> checkedIds;
  DynamicArray<int8_t> checkedInWorld;
  // While set, Entity::ApplyEntityRecord leaves the entity where it is and
  // puts the record's id here.
  bool placementHeld = false;
  int32_t heldId = 0;
  // Where the checked section ends.
  int64_t checkedSectionEnd = 0;
  bool entitiesChecked = false;
  // Set by Release, cleared by Init (HoldsLevel).
  bool levelReleased = false;
  uint32_t levelsReleased = 0;
  // Cfg.DynamicLights when the world was made (1 without it).
  int32_t dynamicLightsMode = 1;
  bool dynamicShadows = false;
  int32_t waterQuality = 1;
  WaterSettings water;
  // The ambient colour's multiplier in the lit passes (WORLD.AmbientColor).
  float ambientScale = 1.0f;
  // The demon effect's five parameters (WORLD.DemonFXParams, DemonFXWarp).
  float demonParams[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // Red, green, blue (0..1) and the value of the vertex-lit meshes' specular.
  float dynamicSpecular[4] = {0.5f, 0.5f, 0.5f, 20.0f};
  // Seconds gathered toward the next death-zone test.
  float deathZoneTimer = 0.0f;
  // The distinct planes of the level's portals (CreatePlane).
  DynamicArray<Plane> planes;
  // The base names of the map packs loaded (Release keeps them, so a pack
  // loaded again gets its old index).
  DynamicArray<String> packNames;
  // When set, Init builds the level's physics from this scene file instead
  // of from the level meshes.
  String physicsSceneName;
  // While set, meshes made ready for drawing wait in lateMeshes for
  // ProcessLateVBs to make their vertex buffers.
  bool lateVBs = false;
  DynamicArray<WorldMesh*> lateMeshes;
  // The mesh whose name says "water" (the level's water surface).
  Entity* waterMesh = nullptr;
  // The level's sky (sky/Sky.h): ticked by Tick, unloaded by Release.
  Sky sky;
  // The level's breakable panes (glass/Glass.h), one per NTU "glass" mesh
  // in load order: owned, ticked by Tick, deleted first by Release.
  DynamicArray<Glass*> glasses;
  // Cuts every pane into its shards (WORLD.Init, unless the scripts keep
  // the glass whole).
  void BuildGlasses();
  WorldRenderTargets renderTargets;
  // The level's first-generation pathfinder (bound to this world): its
  // per-zone waypoint sets, portal nodes and floors, filled from a ".wpm"
  // walk map and its ".flm" floors and emptied by Release. Made and owned
  // by the world through the pathfinding layer's link; null without it.
  Pathfinder* pathfinder = nullptr;
  // The first pathfinder's walk-map files (Pathfinder::LoadContents,
  // SaveContents, LoadFloors, SaveFloors): 1 on success, 0 on failure
  // (and without a first pathfinder).
  int LoadWaypoints(const char* file, float scale, bool withoutPortalNodes);
  int SaveWaypoints(const char* file, float scale);
  int LoadFloors(const char* file, float scale);
  int SaveFloors(const char* file, float scale);
  // The level's second-generation pathfinder: its waypoint graph, floors
  // and path followers (whose table is the save game's pathfinding
  // section). It lives as long as the world; loading a walk map replaces
  // its graph. Made and owned like the first; null without the layer.
  Pathfinder2* pathfinder2 = nullptr;
  // The second pathfinder is the one in use (set and cleared by the walk
  // map loader of the scripts).
  bool pathfinder2InUse = false;
  // The save game's pathfinding section (Pathfinder2::SavePathfinding and
  // LoadPathfinding): true when it went whole; false without a second
  // pathfinder. With RecordPass::kCheck the section is only checked.
  bool SavePathfinding(GFile* file);
  bool LoadPathfinding(GFile* file, RecordPass pass = RecordPass::kApply);
  // The viewport whose camera the editor's operations on the first
  // pathfinder pick through (null: none).
  void SetPathfinderViewport(const Viewport* viewport);
  // The walk map of the first pathfinder, or of the second, through the
  // line renderer (Pathfinder::Render, Pathfinder2::Render); nothing
  // without that pathfinder.
  void RenderPathfinder(LineRender& lines, bool second, int waypoints, int floors);

 private:
  friend class Entity;
  friend class Light;

  // The light's slot: the first null one, else a new one.
  int AddDynamicLight(Light* light);
  // Empties the slot when it holds the light.
  void RemoveDynamicLight(int slot, const Light* light);
  // Every light still listed forgets its slot; the list empties.
  void DropDynamicLights();
  // A mesh's or model's environment: the first placed one holding its
  // centre, else none; and on its first placement its colours and own
  // directional light taken at once (no fade).
  void PlaceInEnvironment(Entity* entity);

  DynamicArray<Entity*>* MutableKindTable(int entityKind);
  int32_t NextId(Entity* entity);
  void RegisterName(Entity* entity);
  void LinkIntoList(Entity* entity);
  void UnlinkFromList(Entity* entity);
  // Closes the packed array's null slots, keeping its order.
  void CompactPacked();
  // Points the entity's fields at its record in slot (null: at none).
  static void AttachHot(Entity* entity, EntityHot* record);
  // Points every listed entity at its record (after the records moved).
  void AttachAllHot();
  // Room for more entities in the packed arrays, so that a load of many
  // does not move the records (and re-point every entity) as it goes.
  void ReservePacked(int more);
  void UnlinkFromZones(Entity* entity);
  void LeaveKindTable(Entity* entity);
  // Clears every pointer the world holds to the entity (the entity's
  // destructor calls it when the entity was not deleted through the world).
  void Forget(Entity* entity);
  Entity* TakeFromMeshPool(const EntityCreateArgs& args);
  void TestDeathZones();
  // Whether a pick without trace may find the entity (EntityKinds.cpp).
  static bool IsPickable(const Entity& entity);
  Entity* PickByTrace(const Viewport& viewport, const Vector& direction);
  Entity* PickByBoxes(const Viewport& viewport, const Vector& direction) const;
  void ReleaseZonesAndPortals();
  // Puts the entity into the normal zones its box lies in; last is the zone
  // that listed it before (null: none).
  void PlaceInZones(Entity* entity, Zone* last);
  // The loader's part of one mesh read from a map pack (LevelLoading.cpp).
  void TakeMeshByRole(WorldMesh* mesh, int packIndex);
  // A zone of the level, into its list by its name; switch zones only from
  // map packs. False (the caller deletes it) when no list takes it.
  bool AddZoneByName(Zone* zone, bool switchZonesAllowed);
  // Drops the level's own pointers to the entity (water mesh, late
  // meshes, a level mesh's fixed bodies) before it goes.
  void ForgetLevelParts(Entity* entity);
  void LoadingProgress(int units) const;
  void MakeRenderTargets();
  void FreeRenderTargets();

  DynamicArray<Zone*> zones;
  // The shapes of `zones`, packed (kept in step by AddNormalZone,
  // ReleaseZonesAndPortals and the zones themselves).
  ZonePack zonePack;
  DynamicArray<Entity*> meshes;
  DynamicArray<Entity*> volumes;
  DynamicArray<Entity*> environments;
  DynamicArray<Entity*> lights;
  DynamicArray<Light*> dynamicLights;
  Environment* defaultEnvironment = nullptr;
  DynamicArray<Entity*> effects;
  DynamicArray<Entity*> models;
  // Per kind: every table slot below it is taken.
  int freeSlotHint[kEntityKindCount] = {};
  DynamicArray<Entity*> ids;
  EntityNameMap names;
  Entity* entityList = nullptr;
  // The list's entities oldest first, a removed entity's slot null until
  // CompactPacked (see PackedEntities); packedHoles counts those slots.
  DynamicArray<Entity*> packed;
  DynamicArray<EntityHot> packedHot;
  int32_t packedHoles = 0;
  Entity* lastPicked = nullptr;
  PhysicsWorld* physicsWorld = nullptr;
  DynamicArray<int32_t> lastExploded;
  ObjectPackage* objectPackages[kMaxObjectPackages] = {};
  int32_t objectPackageCount = 0;
  DynamicArray<Entity*> delayedDeletions;
  bool meshPoolOn = false;
  DynamicArray<Entity*> meshPool;
  // Tick's entities that expired and leave the world after the walk.
  DynamicArray<Entity*> expired;
  // Tick's walk of the entity list is under way.
  bool walking = false;
  // Release is deleting the whole level, its physics world included.
  bool releasingLevel = false;
  // Whether the last LoadMeshPak added anything to the level: false for a
  // missing, damaged or refused map pack and for an object package that
  // gave nothing.
  bool lastPackAdded = false;
  // The link that made the pathfinders, which frees them.
  WorldPathfinderLink* pathfinderLink = nullptr;
  AnimatedMeshManager meshCache;
};

// The world, for code that is handed none (the scripts' libraries, the
// network game): the one a test or a benchmark put in the engine's place
// (SetEngineWorld), else the running engine's; null before a state with a
// game begins. The one way to the world: every library reaches the same.
extern EngineLink<World> GEngineWorld;
World* EngineWorld();
// Puts a world in the engine's place (not owned; null: the engine's again)
// and returns the one put there before.
World* SetEngineWorld(World* world);
