#pragma once
// ActiveMeshTable: the level meshes that play can set off. Two kinds:
//   - a destructible fixed mesh (name with "statdest"): a fixed placeholder
//     body stands for it; set off, the mesh leaves the World and releases
//     its pieces, movable "physdest" meshes prepared at level set-up,
//     which fly off as ordinary physics objects;
//   - a "pinned" movable mesh: its object waits, out of the kit world,
//     behind a fixed placeholder body; set off, the object is enabled and
//     pushed.
// Records are grouped by the mesh's group number; scripts enable, set off,
// time out and re-filter whole groups, and give a group activation
// settings (collision reporting of what is released, "EXPLODEMESH"
// messages, removal times). Explosions set records off by distance, then
// through the bounding boxes that touch those already set off
// (Explode).
//
// The table also keeps the physics objects of the level's movable meshes
// by their slot (the active-mesh index the network and save games use).
//
// Ownership: the table holds a reference on each placeholder body; the
// meshes, pieces and objects belong to the level (the World and the
// meshes' entities). Removing a record moves the last one into its place,
// so rows are not stable; ids are (a record's row at set-up).
//
// Messages: what setting off tells the scripts ("EXPLOSION" for a pinned
// mesh, "EXPLODEMESH" for a destructible mesh of a group with callbacks)
// is kept and sent after the whole explosion has run (SendMessages), each
// for an entity that still exists: a script that removes meshes while it
// hears of one cannot pull records from under the explosion.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/RecordPass.h"
#include "core/math/BoundingBox.h"
#include "core/math/Vector.h"
#include "platform/physics/PhysicsKit.h"

class Entity;
class GFile;
class PhysicsObject;
class PhysicsWorldImpl;
class World;
class WorldMesh;

// A group's settings, in the order the scripts give them.
struct ActivationSettings {
  // Released objects may report their collisions; "EXPLODEMESH" is sent.
  bool callbacks = false;
  float messageInterval = 0;
  float minSpeed = 0;
  // Collision reporting only for masses strictly between these.
  float minMass = 0;
  float maxMass = 0;
  // Percent base of the chance of reporting.
  float chance = 0;
  // Removal time of released pieces: autoDeleteTime + up to autoDeleteSpread.
  float autoDeleteTime = 0;
  float autoDeleteSpread = 0;
};

struct ActiveMesh {
  static constexpr uint8_t kDisabled = 0x01;
  static constexpr uint8_t kNoRecurrentActivation = 0x02;

  // A level mesh with the entity id it had when it was listed: a mesh whose
  // id no longer names it was deleted (by a script, say) and is never
  // followed.
  struct Part {
    WorldMesh* mesh;
    int32_t entityId;
  };

  int32_t id = 0;
  // A pinned mesh's object; null for a destructible mesh.
  PhysicsObject* object = nullptr;
  WorldMesh* mesh = nullptr;
  int32_t meshId = 0;
  // The fixed placeholder; null for a mesh without triangles.
  KitRef<KitBody> body;
  Vector centre;
  // Half the diagonal of the mesh's box.
  float boundingRadius = 0;
  // Seconds until removal; -1: none.
  float timeToRemove = -1.0f;
  uint8_t flags = 0;
  // The mesh's name says "autodelete": once set off it goes in time.
  bool autoDelete = false;
  // Scratch of the spreading after an explosion: the mesh's box touches a
  // box of one set off; the mesh's box as the spreading began (each box set
  // off is tested against every record's: a copy here, not one read through
  // the mesh each time).
  bool touchesSetOff = false;
  BoundingBox box{Vector(0, 0, 0), Vector(0, 0, 0)};
  std::vector<Part> pieces;
};

class ActiveMeshTable {
 public:
  explicit ActiveMeshTable(PhysicsWorldImpl& world);
  ~ActiveMeshTable();
  ActiveMeshTable(const ActiveMeshTable&) = delete;
  ActiveMeshTable& operator=(const ActiveMeshTable&) = delete;

  // The level whose meshes the records name (null: none, as in tests of
  // the bare table; meshes then leave and join no World).
  World* level = nullptr;

  // --- Level set-up ------------------------------------------------------------
  // Forgets every record, slot, waiting piece and group setting.
  void Clear();
  // A record of the mesh (its box's centre and radius), with its
  // placeholder (may be null) and, for a pinned mesh, its object.
  void AddRecord(WorldMesh& mesh, KitBody* body, PhysicsObject* object);
  // A "physdest" mesh waiting for AttachPendingPieces.
  void AddPendingPiece(WorldMesh& piece) { pendingPieces.push_back(&piece); }
  // The movable mesh's object takes the next slot; its index.
  int AddSlot(PhysicsObject* object);
  // Ids become rows; each destructible record takes the waiting pieces
  // whose names hold its prefix (PiecePrefix), the first record in table
  // order winning. The pieces are examined first, last, second to last...
  // (the first is taken and the last moved into its place); one that
  // matches no record is dropped.
  void AttachPendingPieces();
  // The prefix of the pieces of a destructible mesh: its name from the
  // first "statdest" on, that word turned into "physdest", the first
  // "Shape" (else "shape") cut out. Empty when the name has no "statdest".
  static std::string PiecePrefix(std::string_view meshName);

  // --- Records ---------------------------------------------------------------
  int Count() const { return int(records.size()); }
  const ActiveMesh& At(int row) const { return records[size_t(row)]; }
  int IdCount() const { return idCount; }
  int PendingCount() const { return int(pendingPieces.size()); }
  // Sets the record off (see the .cpp); the record leaves the table (the
  // centre is taken by value: it may be a record's own, which moves). The
  // table's operations first drop the records whose mesh was deleted.
  void ExplodeRecord(int row, Vector centre, float radius, float strength, int a, int b,
                     float damage, int number);
  // Takes the record out of play for good: its placeholder leaves the kit
  // world, its object or its pieces are deleted, its mesh and the mesh's
  // children are hidden; the record leaves the table.
  void Remove(int row);

  // --- Groups ----------------------------------------------------------------------
  void GroupEnable(uint8_t group, bool enable);
  // The placeholders of the group join or leave the kit world.
  void GroupStaticMeshEnable(uint8_t group, bool enable);
  void GroupRecurrentActivationEnable(uint8_t group, bool enable);
  void GroupSetCollisionGroup(uint8_t group, int collisionGroup);
  // Enables the group and sets it off, spreading through touching boxes.
  void GroupActivate(uint8_t group);
  // Time 0 removes the group now; otherwise each record's removal timer
  // becomes time -+ a random share of spread (1e-8 when below 0: removed
  // at the next check; exactly 0: removed now).
  void GroupSetTimeToRemove(uint8_t group, float time, float spread);
  // Replaces the group's settings.
  void SetActivationSettings(uint8_t group, const ActivationSettings& settings);
  const ActivationSettings* Settings(uint8_t group) const;
  const std::map<uint8_t, ActivationSettings>& AllSettings() const { return settings; }
  // Horizontal reach of the spreading after an explosion (metres, >= 0).
  float maxRecursiveActivationDistance = 3000.0f;
  void SetMaxRecursiveActivationDistance(float distance);

  // --- Explosions ------------------------------------------------------------------
  // An explosion's active-mesh steps: every record not disabled whose
  // centre is nearer than radius + its radius is set off, then the
  // records touching the boxes of those set off (within the horizontal
  // reach), round after round while new boxes come.
  void Explode(const Vector& centre, float radius, float strength, int a, int b, float damage,
               int number);
  // Sends the messages of the last explosion or activation (see the
  // header); each of those starts a new list.
  void SendMessages();

  // --- Removal timers ----------------------------------------------------------------
  // Gathers frame time; once more than a second has gathered, every
  // running removal timer loses the whole gathered time and the records
  // whose time is up are removed.
  void TickRemoval(float seconds);

  // --- Slots of movable meshes ------------------------------------------------------
  int SlotCount() const { return int(slots.size()); }
  PhysicsObject* SlotAt(int index) const {
    return index >= 0 && index < SlotCount() ? slots[size_t(index)] : nullptr;
  }
  // The slot of the object, or -1.
  int SlotOf(const PhysicsObject* object) const;
  // The group of the record whose placeholder or pinned object the body
  // is, or -1 when no record has it.
  int GroupOfBody(const KitBody* body) const;
  // An object being deleted leaves its slot (the slot stays, empty) and
  // any record that names it.
  void Forget(const PhysicsObject* object);

  // --- Save games ------------------------------------------------------------------
  // The settings, the slots and the waiting records of the physics world's
  // save record (PhysicsWorld.h has the layout). Loading reads each part
  // whole and checks it against this level before anything is applied.
  bool SaveSettings(GFile* file) const;
  // The settings part is read whole first (nothing applied) and taken once
  // the rest of the record's head has been checked against the level.
  static bool ReadSettings(GFile* file, std::map<uint8_t, ActivationSettings>& read);
  void TakeSettings(std::map<uint8_t, ActivationSettings>& read) { settings.swap(read); }
  // With RecordPass::kCheck a part is only checked (RecordPass.h): the
  // meshes the record's head is yet to delete (going) count as gone.
  bool SaveSlots(GFile* file) const;
  bool LoadSlots(GFile* file, RecordPass pass = RecordPass::kApply,
                 const std::vector<const Entity*>& going = {});
  bool SaveRecords(GFile* file) const;
  bool LoadRecords(GFile* file, RecordPass pass = RecordPass::kApply,
                   const std::vector<const Entity*>& going = {});

 private:
  struct Message {
    Entity* entity;  // "EXPLOSION" for it; null: "EXPLODEMESH"
    int32_t entityId;
    Vector centre;
    int number, a, b, group;
    float damage;
  };
  // Whether the mesh is still the level's (see ActiveMesh::Part); without a
  // level, or for a mesh the level never numbered, it is trusted.
  bool Alive(const WorldMesh* mesh, int32_t entityId) const;
  // Drops the records whose mesh was deleted.
  void DropDeleted();
  // Sets or clears the flag on every record of the group.
  void SetGroupFlag(uint8_t group, uint8_t flag, bool set);
  // Marks the records whose mesh box touches the box (0.005 of slack).
  void MarkTouching(const BoundingBox& box);
  // Sets off every record not disabled (with horizontalReach: within the
  // reach of centre) whose box touches the boxes, round after round while
  // boxes come; from centre, or with ownCentres from each record's own.
  void Spread(std::vector<BoundingBox>& boxes, const Vector& centre, bool horizontalReach,
              float radius, float strength, int a, int b, float damage, int number,
              bool ownCentres);
  void TakeRow(int row);
  float RemovalTime(const ActivationSettings* settings) const;
  void MaybeReportCollisions(PhysicsObject& object, const ActivationSettings* settings) const;

  PhysicsWorldImpl& world;
  std::vector<ActiveMesh> records;
  std::vector<WorldMesh*> pendingPieces;
  int idCount = 0;
  std::map<uint8_t, ActivationSettings> settings;
  std::vector<PhysicsObject*> slots;
  std::vector<Message> messages;
  int sendCalls = 0;
  float gathered = 0;
};
