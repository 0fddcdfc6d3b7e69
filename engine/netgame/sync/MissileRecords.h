#pragma once
// A missile's record in the world frames: a physics object flown by a
// multiplayer missile controller (MPMissileController.h), which a server
// and its clients advance alike, so the record is sent once, when the
// entity is created or gains its missile, and never updated.
//
//   size      field
//   2 [+ 25]  parameters through the parameter table (SyncRecords.h); the
//             friction place carries the controller's bounce friction, the
//             damping place its linear damping, gravity its gravity flag
//   6         orientation (full form only)
//   12        position, three floats (full form only: a creation record's
//             header carries it)
//   6         velocity, the controller's three quantised components
//   1         flags: the controller's flags (bits 0-6; bit 5 a bounciness
//             of 1.5, bit 6 of 0, else 1), bit 7 an angular velocity follows
//   1/5/13    angular velocity (bit 7), UdpMessage's form
//   2         the flight's age in ms (flags bit 2: it turns to face its
//             flight and falls once 200 ms old)
//
// A client that builds the missile advances it by the physics steps that
// passed since the action the frame answers (the time the frame took to
// come), at most kMostCatchUpSteps of them: a late frame or a hostile
// count never makes a client simulate for long.
//
// Untrusted input: the reader decodes into plain values and fails (false)
// for a record that runs short or holds a value that is not finite.

#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "netgame/sync/SyncRecords.h"

class Entity;
class PhysicsObject;
class PhysicsWorld;
class UdpMessage;

struct MissileRecord {
  PhysicsParams params;
  bool full = false;
  Quaternion rotation{1, 0, 0, 0};  // full form
  Vector position{0, 0, 0};         // full form
  int16_t velocity[3] = {0, 0, 0};
  uint8_t flags = 0;
  Vector angularVelocity{0, 0, 0};
  uint16_t age = 0;
  // Client: the catch-up the frame asks for (SyncContext).
  uint32_t catchUpSteps = 0;
  int stepMs = 0;
};

namespace syncrecords {

constexpr uint32_t kMostCatchUpSteps = 64;

// Whether the object flies as a multiplayer missile.
bool IsMissile(const PhysicsObject& object);
void WriteMissile(UdpMessage& m, PhysicsParamTable& table, const PhysicsObject& object,
                  const Entity& entity, bool full);
bool ReadMissile(UdpMessage& m, PhysicsParamTable& table, bool full, MissileRecord& out);
// The flight's position (the body's origin) the records carry.
Vector MissilePosition(const PhysicsObject& object);
// The entity placed at position and rotation, given a missile of the
// record (its own body replaced), advanced by the record's catch-up (at
// most kMostCatchUpSteps steps). Null when no body can be made.
PhysicsObject* BuildMissile(PhysicsWorld& world, Entity& entity, const MissileRecord& record,
                            const Vector& position, const Quaternion& rotation);

}  // namespace syncrecords
