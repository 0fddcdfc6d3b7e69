#pragma once
// The records the server's world frames carry for a synchronised entity's
// physics object, and the per-entity state a frame snapshot keeps.
//
// Physics parameters (PhysicsParams), 25 bytes on the wire:
//
//   size  field
//   2     flags (the physics object's flags word, low 16 bits)
//   16    mass, friction, restitution, linear damping (floats)
//   4     size (float)
//   1     kind
//   1     freedom of rotation
//   1     bits 0-5 collision group, bit 6 pinned, bit 7 gravity on
//
// Each distinct set travels once per connection through the parameter
// table (PhysicsParamTable): an entry is its 16-bit index, followed by the
// 25 bytes while the index is at or above the send boundary (always for a
// new entry). The boundaries move with the frames' headers, like the
// string table's.
//
// Rigid body, full form (creation): parameters; with position the 8-byte
// position and the 6-byte quaternion; the linear velocity (4 bytes) and
// the angular velocity (1, 5 or 13 bytes), UdpMessage's codecs.
//
// Rigid body, delta against a snapshot's record: a flags byte, then
//
//   bit  field
//   0    position, 8 bytes, when it differs
//   1    orientation, yaw form (1 or 6 bytes), when the rotation differs
//   2    linear velocity, when it differs
//   3    angular velocity, when it differs
//   4    collision group (byte), when it differs
//   5    gravity switched (no data)
//
// Nothing at all is written when nothing differs.
//
// Untrusted input: every reader decodes into plain values and reports
// failure (false) for a record that runs short or holds a value out of
// range (a parameter index the table does not hold, a collision group
// above 63, a value that is not finite); the caller then drops the whole
// frame. Nothing here touches an entity or a physics object while reading:
// the Apply functions do that with values already checked.

#include <cstdint>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "netgame/sync/MovementState.h"

class Entity;
class PhysicsObject;
class PhysicsWorld;
class UdpMessage;

// One set of a body's parameters.
struct PhysicsParams {
  uint16_t flags = 0;
  uint8_t kind = 0;
  float size = 1.0f;
  uint8_t freedom = 0;
  float mass = 0, friction = 0, restitution = 0, damping = 0;
  uint8_t group = 0;  // 0 to 63
  uint8_t gravity = 1;
  uint8_t pinned = 0;

  static constexpr int kWireBytes = 25;
  // Bitwise equality of every field (a NaN never comes from a reader).
  bool operator==(const PhysicsParams& other) const;
  void Write(UdpMessage& m) const;
  // False for a record that runs short or holds a value that is not finite.
  bool Read(UdpMessage& m);
  // The parameters of a live body.
  static PhysicsParams Of(const PhysicsObject& object);
};

// The per-connection table of parameter sets (one per peer, emptied with
// the string table).
class PhysicsParamTable {
 public:
  // The entry's index, and its record while the index is at or above the
  // send boundary; a set not yet in the table is appended.
  void Write(UdpMessage& m, const PhysicsParams& params);
  // The set an entry names. An index equal to the table's count appends the
  // record that follows; an index beyond the count (an entry made by a frame
  // that was lost) is stored at its place when its record follows; an index
  // whose set the table does not hold and that comes without its record
  // fails.
  bool Read(UdpMessage& m, PhysicsParams& out);
  void Clear();
  uint16_t Count() const { return uint16_t(entries.size()); }
  // Takes back the entries from count on (those of a record left out of
  // its frame).
  void Truncate(uint16_t count) {
    if (count < entries.size()) entries.resize(count);
  }
  uint16_t sendBoundary = 0;
  uint16_t receiveBoundary = 0;

 private:
  struct Entry {
    PhysicsParams params;
    bool known = false;
  };
  std::vector<Entry> entries;
};

// The state of one synchronised entity as a frame described it.
struct NetEntityRecord {
  uint32_t number = 0;
  // 0 none, 1 rigid body, 2 player character, 3 missile.
  uint8_t physicsKind = 0;
  Vector position{0, 0, 0};
  Quaternion rotation{1, 0, 0, 0};
  Vector velocity{0, 0, 0};
  Vector angularVelocity{0, 0, 0};
  uint8_t group = 7;
  uint8_t gravity = 1;
  // A player character's movement state (physics kind 2).
  MovementState movement;
};

// What a frame sent (server) or applied (client): one record per
// synchronised entity it described, ordered by number.
struct NetSnapshot {
  uint32_t player = 0xFFFFFFFF;  // the receiving client's player entity's number
  bool correction = true;
  uint32_t roundTrip = 0;
  uint16_t stringBoundary = 0;
  uint16_t paramBoundary = 0;
  int32_t lastScriptId = 0;
  std::vector<NetEntityRecord> records;

  const NetEntityRecord* Find(uint32_t number) const;
  // Inserts or replaces the record of its number. Records mostly come in
  // order of their numbers: appending is inline, and only a record that
  // goes elsewhere pays for the search.
  void Put(const NetEntityRecord& record) {
    if (records.empty() || records.back().number < record.number)
      records.push_back(record);
    else
      PutAmong(record);
  }

 private:
  void PutAmong(const NetEntityRecord& record);
};

// The rigid body's state as records carry it.
struct RigidBodyState {
  PhysicsParams params;
  bool hasPlace = false;
  Vector position{0, 0, 0};
  Quaternion rotation{1, 0, 0, 0};
  Vector velocity{0, 0, 0};
  Vector angularVelocity{0, 0, 0};
};

namespace syncrecords {

// A body's current state into a record (position, rotation, velocities,
// group, gravity).
void Capture(const PhysicsObject& object, NetEntityRecord& record);
// The full form: the entity's place when withPlace.
void WriteRigidBody(UdpMessage& m, PhysicsParamTable& table, const PhysicsObject& object,
                    const Entity& entity, bool withPlace);
bool ReadRigidBody(UdpMessage& m, PhysicsParamTable& table, bool withPlace, RigidBodyState& out);
// The delta of the body's state (captured into now) against the base
// record, in two steps: its flags byte (0 when nothing differs, and then
// nothing is written), then for flags that are not 0 the delta itself.
uint8_t RigidBodyDeltaFlags(const NetEntityRecord& now, const NetEntityRecord& base);
void WriteRigidBodyDeltaFields(UdpMessage& m, const NetEntityRecord& now, uint8_t flags);
// The delta onto a copy of the base record.
bool ReadRigidBodyDelta(UdpMessage& m, const NetEntityRecord& base, NetEntityRecord& out);
// A rigid body the server sends moves only as the server's frames say: it
// is keyframed, placed by every frame and carried on at the frame's
// velocities until the next. Left to the client's own simulation, the
// client's players (ahead of the server by the link's delay) pushed it
// elsewhere than the server's players did, each frame snapped it back,
// and a copy pinned into it could throw it through the level.
void FollowServer(PhysicsObject& object, const Vector& velocity, const Vector& angularVelocity);
// A record's state onto the body (which follows the server).
void ApplyRigidBodyRecord(PhysicsObject& object, const NetEntityRecord& record);
// A new body of the parameters for the entity (the entity placed first),
// or the entity's own, set to the state and following the server. Null
// when no body can be made.
PhysicsObject* BuildRigidBody(PhysicsWorld& world, Entity& entity, const RigidBodyState& state);
// The same rotation: exactly equal or exactly opposite.
bool SameRotation(const Quaternion& a, const Quaternion& b);

}  // namespace syncrecords
