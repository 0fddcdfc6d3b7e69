#pragma once
// MovementState: a player character's multiplayer movement state as the
// world frames carry it, and its three wire forms. What each field means is
// the character controller's; the wire carries the values unchanged.
//
// Full form (28 bytes, a character's creation):
//
//   size  field
//   6     s1, s2, s3 (16 bits each)
//   1     b1
//   12    v (three floats)
//   2     s4
//   2     b2, b3
//   2     s5
//   1     flags A: a 5-bit counter (bits 0-4), three controller flags (5-7)
//   1     flags B: a 5-bit counter (bits 0-4), two controller flags (5, 6)
//   1     b4
//
// Local-player delta (the receiving client's own character): the single
// byte 1 while the external-influence counter equals the base's and the
// connection's local-player synchronisation interval is not 0 (the
// client's prediction stands). Otherwise a flags byte (bit 0 the counters
// are equal; bit 1 s2; bit 2 s1 and s3; bit 3 b1; bits 4-6 v's x, y, z;
// bit 7 s4; each field only when changed), then always b2, b3, s5 and A,
// then B with bit 7 set when b4 changed, and b4 in that case.
//
// Other-player delta: a flags byte (bits 0-2 s1, s2, s3; bits 4-6 v's x,
// y, z; bit 7 b4; each when changed), then the controller's yaw and pitch
// (16 bits each).
//
// Readers take what the message holds against a base and fail (false,
// nothing changed) for a record that runs short, a flag no writer sets or
// a position that is not finite or lies outside the kit world (beyond 1500
// on an axis).
//
// The fields are the character controller's (MPPlayerController.h):
//
//   s1, s2, s3  the quantised velocity (x, y up, z)
//   b1          the step offset (cm above the ground reference)
//   v           the box's centre
//   s4          the speed register
//   b2, b3      ms since landing, ms the jump has been held
//   s5          ms since the last shock
//   A           the movement buttons last held (bits 0-4); on the ground
//               (bit 5), in the air (6), the jump locked (7)
//   B           the buttons the air control steers by (bits 0-4); the
//               bunny-hop window open (bit 5), air control on (6)
//   b4          the byte the scripts carry with the player's commands
//   influences  the controller's count of external influences

#include <cstdint>

#include "core/math/Vector.h"

class PhysicsObject;
class UdpMessage;
struct MovementLocalDelta;

struct MovementState {
  uint16_t s1 = 0, s2 = 0, s3 = 0;
  uint8_t b1 = 0;
  Vector v{0, 0, 0};
  uint16_t s4 = 0;
  uint8_t b2 = 0, b3 = 0;
  uint16_t s5 = 0;
  uint8_t a = 0;  // flags A
  uint8_t b = 0;  // flags B (bit 7 never set)
  uint8_t b4 = 0;
  // Never sent.
  int32_t influences = 0;

  static constexpr int kFullBytes = 28;

  // Every field but b4 and the influence counter.
  bool operator==(const MovementState& other) const;

  void Write(UdpMessage& m) const;
  bool Read(UdpMessage& m);

  // Against the base; `interval` is the connection's local-player
  // synchronisation interval. With `all` every field is written whether it
  // changed or not (a reader takes the form as any other): a client whose
  // copy of the base a damaged frame spoilt is mended by it.
  void WriteLocalDelta(UdpMessage& m, const MovementState& base, int32_t interval,
                       bool all = false) const;
  static bool ReadLocalDelta(UdpMessage& m, const MovementState& base, int32_t interval,
                             MovementLocalDelta& out);

  void WriteOtherDelta(UdpMessage& m, const MovementState& base, int16_t yaw, int16_t pitch,
                       bool all = false) const;
  // The state (s1, s2, s3, v, b4 from the delta, the rest from the base)
  // and the yaw and pitch.
  static bool ReadOtherDelta(UdpMessage& m, const MovementState& base, MovementState& out,
                             int16_t& yaw, int16_t& pitch);

  // The character's state now; a default state for an object without a
  // character.
  static MovementState Capture(const PhysicsObject& object);
  // Every field onto the character, which is placed there (the body
  // follows); nothing without a character.
  void Apply(PhysicsObject& object) const;
  // What another player's delta carries (velocity, position, b4).
  void ApplyOtherPlayer(PhysicsObject& object) const;
  // Whether a compared field differs from the character's state now.
  bool DiffersFrom(const PhysicsObject& object) const;
};

// The command a character carries in its creation record: its action bits,
// yaw and pitch (the last command it ran).
struct CharacterInput {
  uint32_t buttons = 0;
  int16_t yaw = 0;
  int16_t pitch = 0;

  static CharacterInput Capture(const PhysicsObject& object);
  // The character's command and the object's stored action bits.
  void Apply(PhysicsObject& object) const;
  void Write(UdpMessage& m) const;
  bool Read(UdpMessage& m);
};

// What a local-player delta said: the client's prediction stands
// (predicted), or the state to compare with it (differs: the server counted
// an influence the client did not).
struct MovementLocalDelta {
  bool predicted = false;
  bool differs = false;
  MovementState state;
};
