#pragma once
// EntitySynchronizer: what a server shares of one entity with its clients.
// It knows the entity's network number, describes the entity to a client
// (a creation record), describes what changed since a snapshot (an update
// record), rebuilds the entity on a client from those records and removes
// it. The device makes one when the scripts switch an entity's
// synchronisation on (server) and when a frame names a new number
// (client); SyncEntityLink.h makes and destroys them for the device.
//
// Records (integers little-endian; "text" through the peer's string table,
// StringHashSystem2.h; physics records SyncRecords.h):
//
//   header  ULongOptimized((number + 1) * 4 + kind), kind 0 mesh, 1 model
//
// Mesh creation:
//
//   field              size     content
//   header             1-5      kind 0
//   active-mesh index  2        int16: the level's movable-mesh slot, -1 none
//   name               text     the mesh's object package (file name)
//   data               text     the mesh's name in the package
//   scale              4        float
//   flags              4        the entity's flags word
//   physics kind       1        0 none, 1 rigid body, 2 character, 3 missile
//   position           8 / 12   UdpMessage's 8-byte position; a missile's
//                               flight position as three floats
//   orientation        6        UdpMessage's 6-byte quaternion
//   sync text          1 [+ t]  byte 1 and the text, or byte 0
//   physics record     ...      rigid body: the full form without place;
//                               character: its movement state in full
//                               (MovementState.h) and its command (int32
//                               action bits, int16 yaw, int16 pitch);
//                               missile: its record without place
//                               (MissileRecords.h)
//
// Model creation: the mesh's fields without the active-mesh index (the
// scale is the one the model's mesh was loaded at, the orientation the
// model's rotation), with one byte after the orientation: 1 when the
// record carries the model's animation block (ModelSyncLink.h), which
// follows the sync text, before the physics record.
//
// Update (a flags byte after the header, then by flags):
//
//   bit  meaning                                data
//   0    the entity now has a physics object    kind byte, full record with place
//   1    its physics object was removed         -
//   4    position (entity without physics)      8 bytes
//   5    orientation (entity without physics)   6 bytes
//   2    another client's character             the other-player delta
//   3    rigid-body state changed, or the       the rigid-body delta, or the
//        receiving client's own character       local-player delta
//
// An update that would carry nothing is not written. A character is
// described every frame (one byte while the receiving client's own
// prediction stands); every frame whose number is a multiple of the
// connection's local-player synchronisation interval counts an influence
// on it first, so the owner's copy is fully checked that often.
//
// The client compares the state a local-player delta gives with the one
// it predicted for the answered action: equal, only the carried byte b4 is
// taken and the snapshot needs no correction; different, the whole state
// is applied and the frame's reader replays the later actions.
//
// Reading is two steps: Decode* turns bytes into plain values (checked:
// a record that runs short, names an unknown kind or holds a value out of
// range fails, and the caller drops the whole frame), Apply* changes the
// world with values already read. So a damaged frame changes nothing.
//
// The synchroniser refers to its entity by id through its world, never by
// pointer: an entity deleted by other code is simply gone (null).
//
// A model is made on the client by kind 4 ("Unable to create model" when
// it cannot be); its animation block is applied only to a model the record
// made. After another player's delta a model predicts from the answered
// action's time (the frame's reader does that).
//
// A missile is described once, by its creation or by the update that gives
// the entity one (its full record); the flight is the same on every side,
// so no update follows.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/base/String.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "netgame/sync/MissileRecords.h"
#include "netgame/sync/ModelSyncLink.h"
#include "netgame/sync/SyncRecords.h"

class Entity;
class NetworkDevice2;
class StringHashSystem2;
class UdpMessage;
class World;

// What a record needs of the connection it travels on.
struct SyncContext {
  StringHashSystem2& strings;
  PhysicsParamTable& params;
  // The connection's local-player synchronisation interval (0: none).
  int32_t interval = 0;
  // Server: the receiving client's player's number and the number of the
  // action frame the frame answers.
  uint32_t player = 0xFFFFFFFF;
  int32_t frameNumber = 0;
  // Server: characters write every field of their state, changed or not
  // (now and then, so that a copy a damaged frame spoilt is mended).
  bool refresh = false;
  // Client: the physics steps (of stepMs) since the answered action, which
  // a missile the frame makes catches up.
  uint32_t catchUpSteps = 0;
  int stepMs = 0;
  // Server: the device's frame pass the record is written in (0: none). An
  // entity's state is read once a pass and shared by every frame of it.
  uint32_t pass = 0;
};

// A creation record's values.
struct MeshCreate {
  uint32_t number = 0;
  bool model = false;  // a model's record (header kind 1)
  int16_t activeMesh = -1;
  String name, data;
  float scale = 1.0f;
  uint32_t flags = 0;
  uint8_t physicsKind = 0;
  Vector position{0, 0, 0};
  Quaternion rotation{1, 0, 0, 0};
  bool hasSyncText = false;
  String syncText;
  RigidBodyState body;
  MovementState movement;   // character
  CharacterInput input;     // character
  MissileRecord missile;    // missile
  bool animated = false;    // model: the animation block came
  ModelAnimation animation;
};

// An update record's values, resolved against the base record.
struct MeshUpdate {
  uint32_t number = 0;
  uint8_t flags = 0;
  uint8_t newKind = 0;   // bit 0
  RigidBodyState body;   // bit 0, kind 1
  CharacterInput input;  // bit 0, kind 2 (its state is record.movement)
  MissileRecord missile;  // bit 0, kind 3
  MovementLocalDelta local;  // bit 3, a character
  int16_t yaw = 0, pitch = 0;  // bit 2
  NetEntityRecord record;  // the state after the update
};

class EntitySynchronizer {
 public:
  enum Kind : uint8_t { kMesh = 0, kModel = 1 };
  enum UpdateFlag : uint8_t {
    kGainedPhysics = 0x01,
    kLostPhysics = 0x02,
    kOtherPlayer = 0x04,
    kStateDelta = 0x08,
    kPosition = 0x10,
    kOrientation = 0x20,
  };

  // Enters nothing: the device registers it (SyncEntityLink).
  EntitySynchronizer(uint32_t number, NetworkDevice2& device, World& world, Entity* entity);
  virtual ~EntitySynchronizer() = default;
  EntitySynchronizer(const EntitySynchronizer&) = delete;
  EntitySynchronizer& operator=(const EntitySynchronizer&) = delete;

  uint32_t Number() const { return number; }
  // Null until known, and once the entity is gone.
  Entity* GetEntity() const;
  void SetEntity(Entity* entity);
  World& GetWorld() const { return world; }
  virtual bool IsModel() const = 0;

  // Server. The creation record and the entity's record into the snapshot;
  // false, with nothing written, when the entity cannot be described (gone,
  // or a physics kind without records yet).
  virtual bool WriteCreate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot) = 0;
  // The update against the base record; false, with nothing written, when
  // nothing changed. The entity's record enters the snapshot either way
  // (unless the entity is gone).
  virtual bool WriteUpdate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot,
                           const NetEntityRecord& base) = 0;

  // The header of a record: false for one that runs short or names no
  // number.
  static void WriteHeader(UdpMessage& m, uint32_t number, Kind kind);
  static bool ReadHeader(UdpMessage& m, uint32_t& number, uint8_t& kind);

  // Client: the entity's removal. "ENTITY_DELETE" ("%e,%s") when it has a
  // synchronisation text; the entity leaves the device's number map and is
  // deleted with the world's delayed deletion.
  void Delete();

  // Starts loading what WriteUpdate reads first (this object and its
  // record: a mesh synchroniser's bytes in whole cache lines), so that a
  // caller walking many synchronisers does not wait on each in turn.
  static constexpr size_t kPrefetchBytes = 192;
  void Prefetch() const {
    const char* at = reinterpret_cast<const char*>(this);
    for (size_t line = 0; line < kPrefetchBytes; line += 64) __builtin_prefetch(at + line);
  }

  // The same for its entity (once this object is at hand).
  void PrefetchEntity() const;

  // Set on every synchroniser before a frame is applied; cleared by the
  // records that reach it.
  bool notUpdated = false;

 protected:
  uint32_t number;
  NetworkDevice2& device;
  World& world;
  int32_t entityId = 0;
};

class MeshSynchronizer : public EntitySynchronizer {
 public:
  using EntitySynchronizer::EntitySynchronizer;
  bool IsModel() const override { return false; }
  bool WriteCreate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot) override;
  bool WriteUpdate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot,
                   const NetEntityRecord& base) override;

  // Decoding, after the header (of the kind it named).
  static bool DecodeCreate(UdpMessage& m, SyncContext& context, uint32_t number, MeshCreate& out,
                           Kind kind = kMesh);
  static bool DecodeUpdate(UdpMessage& m, SyncContext& context, const NetEntityRecord& base,
                           MeshUpdate& out);
  // Applying. A creation finds the level's own mesh by its active-mesh
  // index, or the entity this synchroniser already has, or makes one
  // ("Unable to create mesh" and false when it cannot; a model's record:
  // a model, "Unable to create model"). The record the entity now has
  // enters the snapshot.
  bool ApplyCreate(const MeshCreate& record, NetSnapshot& snapshot);
  // `predicted`: the state the client predicted for its own character at
  // the answered action (null when it has none); a difference leaves the
  // snapshot's correction flag set.
  void ApplyUpdate(const MeshUpdate& update, NetSnapshot& snapshot,
                   const MovementState* predicted = nullptr);
  // The base record's state onto a rigid body a frame did not update.
  void ApplyBase(const NetEntityRecord& base);

  // The physics kind an entity's object is described as.
  static uint8_t PhysicsKindOf(const Entity& entity);

 private:
  // The entity's state as records describe it now, read once per frame
  // pass. A character's is read anew for each frame: the frame's
  // influence step (AddMPExternalInfluence) changes it.
  const NetEntityRecord& Current(const Entity& entity, SyncContext& context,
                                 const NetEntityRecord& base);
  const NetEntityRecord& ReadCurrent(const Entity& entity, SyncContext& context,
                                     const NetEntityRecord& base);
  // A character's delta onto its object; the record takes what the client
  // now holds.
  void ApplyCharacter(const MeshUpdate& update, NetEntityRecord& record, NetSnapshot& snapshot,
                      const MovementState* predicted);

  NetEntityRecord current;
  const PhysicsObject* currentObject = nullptr;
  uint32_t currentPass = 0;
};

// The synchroniser of a model (kind 4): the mesh synchroniser's records
// with the model's scale, rotation and animation block (header kind 1).
class ModelSynchronizer : public MeshSynchronizer {
 public:
  using MeshSynchronizer::MeshSynchronizer;
  bool IsModel() const override { return true; }
};
