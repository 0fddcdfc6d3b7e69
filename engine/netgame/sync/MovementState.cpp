/*
 * Moves a character's movement state between its controller and the network messages. Capture
 * packs the controller's fields into a MovementState, the write methods send it whole or as a
 * delta against a base, and the read methods rebuild it for Apply or ApplyOtherPlayer to put back.
 * A delta makes sense only when both ends hold the same base, and for the local player the same
 * interval as well. The readers decode into a temporary and assign the result at the end, so a
 * failed read leaves the caller's values alone.
 */
#include "netgame/sync/MovementState.h"

#include <cmath>

#include "core/math/Finite.h"
#include "net/UdpMessage.h"
#include "physics/character/MPPlayerController.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/KitBody.h"

namespace {

// The flags B field leaves bit 7 to the local delta's b4 marker.
constexpr uint8_t kB4Follows = 0x80;

// A character's box lies inside the kit world (a body that leaves it is
// retired): a position outside it is damage (a flipped bit of a float's
// exponent), which the kit could not place.
bool InsideWorld(const Vector& v) {
  constexpr float e = PhysicsWorldImpl::kExtent;
  // The limit itself still counts as inside.
  return Finite(v) && std::fabs(v.x) <= e && std::fabs(v.y) <= e && std::fabs(v.z) <= e;
}

}  // namespace

// Leaves out b4 and influences, so two states that compare equal can still produce a delta that
// carries b4. Floats are compared exactly, with no tolerance.
bool MovementState::operator==(const MovementState& o) const {
  return s1 == o.s1 && s2 == o.s2 && s3 == o.s3 && b1 == o.b1 && v.x == o.v.x && v.y == o.v.y &&
         v.z == o.v.z && s4 == o.s4 && b2 == o.b2 && b3 == o.b3 && s5 == o.s5 && a == o.a &&
         b == o.b;
}

void MovementState::Write(UdpMessage& m) const {
  m.WriteUShort(s1);
  m.WriteUShort(s2);
  m.WriteUShort(s3);
  m.WriteByte(b1);
  m.WriteVector(v);
  m.WriteUShort(s4);
  m.WriteByte(b2);
  m.WriteByte(b3);
  m.WriteUShort(s5);
  m.WriteByte(a);
  m.WriteByte(b);
  m.WriteByte(b4);
}

bool MovementState::Read(UdpMessage& m) {
  MovementState s;
  s.s1 = m.ReadUShort();
  s.s2 = m.ReadUShort();
  s.s3 = m.ReadUShort();
  s.b1 = m.ReadByte();
  s.v = m.ReadVector();
  s.s4 = m.ReadUShort();
  s.b2 = m.ReadByte();
  s.b3 = m.ReadByte();
  s.s5 = m.ReadUShort();
  s.a = m.ReadByte();
  s.b = m.ReadByte();
  s.b4 = m.ReadByte();
  // In the full form bit 7 of b has no meaning and Capture never sets it, so finding it set means
  // damage.
  if (m.Overrun() || (s.b & kB4Follows) || !InsideWorld(s.v)) return false;
  // The influence count does not travel; the one this object already held is kept through the
  // assignment.
  s.influences = influences;
  *this = s;
  return true;
}

void MovementState::WriteLocalDelta(UdpMessage& m, const MovementState& base, int32_t interval,
                                    bool all) const {
  const bool sameInfluences = influences == base.influences;
  // A differing influence count, an interval of 0 or a forced write each rule out the short form.
  if (sameInfluences && interval != 0 && !all) {
    m.WriteByte(1);
    return;
  }
  // With differing counts and only s2 and v.y changed, the flags are 0x02 | 0x20 = 0x22 and the
  // record takes 13 bytes: flags 1, s2 2, v.y 4, then 6 for b2, b3, s5, a and b. A changed b4 adds
  // one more.
  uint8_t flags = sameInfluences ? 0x01 : 0;
  if (all || s2 != base.s2) flags |= 0x02;
  // s1 and s3 share one bit, so a change in either sends both.
  if (all || s1 != base.s1 || s3 != base.s3) flags |= 0x04;
  if (all || b1 != base.b1) flags |= 0x08;
  if (all || v.x != base.v.x) flags |= 0x10;
  if (all || v.y != base.v.y) flags |= 0x20;
  if (all || v.z != base.v.z) flags |= 0x40;
  if (all || s4 != base.s4) flags |= 0x80;
  m.WriteByte(flags);
  if (flags & 0x02) m.WriteUShort(s2);
  if (flags & 0x04) {
    m.WriteUShort(s1);
    m.WriteUShort(s3);
  }
  if (flags & 0x08) m.WriteByte(b1);
  if (flags & 0x10) m.WriteFloat(v.x);
  if (flags & 0x20) m.WriteFloat(v.y);
  if (flags & 0x40) m.WriteFloat(v.z);
  if (flags & 0x80) m.WriteUShort(s4);
  m.WriteByte(b2);
  m.WriteByte(b3);
  m.WriteUShort(s5);
  m.WriteByte(a);
  const bool b4Changed = all || b4 != base.b4;
  // The flags byte has no bit left for b4, so its marker travels in the top bit of b.
  m.WriteByte(uint8_t((b & ~kB4Follows) | (b4Changed ? kB4Follows : 0)));
  if (b4Changed) m.WriteByte(b4);
}

bool MovementState::ReadLocalDelta(UdpMessage& m, const MovementState& base, int32_t interval,
                                   MovementLocalDelta& out) {
  const uint8_t flags = m.ReadByte();
  if (m.Overrun()) return false;
  MovementLocalDelta d;
  // Starting from the base gives every field the delta omits its value, the influence count
  // included.
  d.state = base;
  // The byte 0x01 has two meanings. With an interval other than 0 it is the whole record; with 0
  // it says that no flagged field changed, and b2 and the rest still follow. A forced write has
  // 0xFE or 0xFF here, so it is never taken for the short form.
  if (interval != 0 && flags == 0x01) {
    d.predicted = true;
    out = d;
    return true;
  }
  MovementState& s = d.state;
  if (flags & 0x02) s.s2 = m.ReadUShort();
  if (flags & 0x04) {
    s.s1 = m.ReadUShort();
    s.s3 = m.ReadUShort();
  }
  if (flags & 0x08) s.b1 = m.ReadByte();
  if (flags & 0x10) s.v.x = m.ReadFloat();
  if (flags & 0x20) s.v.y = m.ReadFloat();
  if (flags & 0x40) s.v.z = m.ReadFloat();
  if (flags & 0x80) s.s4 = m.ReadUShort();
  s.b2 = m.ReadByte();
  s.b3 = m.ReadByte();
  s.s5 = m.ReadUShort();
  s.a = m.ReadByte();
  const uint8_t b = m.ReadByte();
  // The marker is stripped so that b holds controller bits only and compares equal to a captured
  // one.
  s.b = b & ~kB4Follows;
  if (b & kB4Follows) s.b4 = m.ReadByte();
  // The check covers the merged position, including any axis taken from the base.
  if (m.Overrun() || !InsideWorld(s.v)) return false;
  d.differs = (flags & 0x01) == 0;
  out = d;
  return true;
}

void MovementState::WriteOtherDelta(UdpMessage& m, const MovementState& base, int16_t yaw,
                                    int16_t pitch, bool all) const {
  uint8_t flags = 0;
  if (all || s1 != base.s1) flags |= 0x01;
  if (all || s2 != base.s2) flags |= 0x02;
  if (all || s3 != base.s3) flags |= 0x04;
  if (all || v.x != base.v.x) flags |= 0x10;
  if (all || v.y != base.v.y) flags |= 0x20;
  if (all || v.z != base.v.z) flags |= 0x40;
  // b4 has its own flag bit in this form, unlike the local delta. Changes in b1, s4, b2, b3, s5, a
  // and b are not sent.
  if (all || b4 != base.b4) flags |= 0x80;
  m.WriteByte(flags);
  if (flags & 0x01) m.WriteUShort(s1);
  if (flags & 0x02) m.WriteUShort(s2);
  if (flags & 0x04) m.WriteUShort(s3);
  if (flags & 0x10) m.WriteFloat(v.x);
  if (flags & 0x20) m.WriteFloat(v.y);
  if (flags & 0x40) m.WriteFloat(v.z);
  if (flags & 0x80) m.WriteByte(b4);
  m.WriteShort(yaw);
  m.WriteShort(pitch);
}

bool MovementState::ReadOtherDelta(UdpMessage& m, const MovementState& base, MovementState& out,
                                   int16_t& yaw, int16_t& pitch) {
  MovementState s = base;
  const uint8_t flags = m.ReadByte();
  // Bit 3 is the one bit WriteOtherDelta never sets.
  if (flags & 0x08) return false;
  if (flags & 0x01) s.s1 = m.ReadUShort();
  if (flags & 0x02) s.s2 = m.ReadUShort();
  if (flags & 0x04) s.s3 = m.ReadUShort();
  if (flags & 0x10) s.v.x = m.ReadFloat();
  if (flags & 0x20) s.v.y = m.ReadFloat();
  if (flags & 0x40) s.v.z = m.ReadFloat();
  if (flags & 0x80) s.b4 = m.ReadByte();
  // Yaw and pitch wait in locals until the checks pass, since the caller's variables must not
  // change on failure.
  const int16_t y = m.ReadShort();
  const int16_t p = m.ReadShort();
  if (m.Overrun() || !InsideWorld(s.v)) return false;
  out = s;
  yaw = y;
  pitch = p;
  return true;
}

// ---------------------------------------------------------------------------
// The character's side

namespace {

constexpr uint8_t kButtonBits = 0x1F;

// Any nonzero value gives exactly one bit, so a flag stored as 2 cannot spill into its neighbour.
uint8_t Bit(uint8_t on, int bit) { return on ? uint8_t(1u << bit) : 0; }

}  // namespace

MovementState MovementState::Capture(const PhysicsObject& object) {
  MovementState s;
  const MPPlayerController* c = object.CharacterController();
  if (!c) return s;
  s.s1 = uint16_t(c->quantVelocity[0]);
  s.s2 = uint16_t(c->quantVelocity[1]);
  s.s3 = uint16_t(c->quantVelocity[2]);
  s.b1 = c->state.stepOffset;
  s.v = c->state.position.Xyz();
  s.s4 = c->speedLimit;
  s.b2 = c->landedMs;
  s.b3 = c->jumpHeldMs;
  s.s5 = c->shockTimeMs;
  // Buttons 0x03 on the ground with the jump locked pack to 0x03 | 0x20 | 0x80 = 0xA3; Apply
  // shifts the same bits out again.
  s.a = uint8_t((c->moveButtons & kButtonBits) | Bit(c->onGround, 5) | Bit(c->inAir, 6) |
                Bit(c->jumpLocked, 7));
  s.b = uint8_t((c->airButtons & kButtonBits) | Bit(c->hopWindow, 5) | Bit(c->airControl, 6));
  s.b4 = c->mpByte;
  s.influences = c->influenceCount;
  return s;
}

namespace {

// The character's place, velocity and byte; the body follows.
void ApplyMotion(PhysicsObject& object, MPPlayerController& c, const MovementState& s) {
  // The casts keep the bit pattern: -1 travels as 0xFFFF and comes back as -1.
  c.quantVelocity[0] = int16_t(s.s1);
  c.quantVelocity[1] = int16_t(s.s2);
  c.quantVelocity[2] = int16_t(s.s3);
  // The velocity is derived from the quantised units, so the two representations in the controller
  // agree.
  c.state.velocity = Vec4(VelocityOfUnits(c.quantVelocity[0]), VelocityOfUnits(c.quantVelocity[1]),
                          VelocityOfUnits(c.quantVelocity[2]), 0);
  // The w component is not part of the state and keeps its present value.
  c.state.position = Vec4(s.v, c.state.position.w);
  c.commandStartPosition = c.state.position;
  c.mpByte = s.b4;
  if (KitBody* body = object.GetHavokBody()) {
    c.SetBody(body);
    c.PinBody();
    body->SetPosition(s.v);
  }
}

}  // namespace

// The influence count is not put onto the controller, so a Capture after this still reports the
// controller's own count.
void MovementState::Apply(PhysicsObject& object) const {
  MPPlayerController* c = object.CharacterController();
  if (!c || !Finite(v)) return;
  ApplyMotion(object, *c, *this);
  c->state.stepOffset = b1;
  c->speedLimit = s4;
  c->landedMs = b2;
  c->jumpHeldMs = b3;
  c->shockTimeMs = s5;
  c->moveButtons = a & kButtonBits;
  c->onGround = (a >> 5) & 1;
  c->inAir = (a >> 6) & 1;
  c->jumpLocked = (a >> 7) & 1;
  c->airButtons = b & kButtonBits;
  c->hopWindow = (b >> 5) & 1;
  c->airControl = (b >> 6) & 1;
}

// The remaining controller fields, such as ground flags and timers, keep their values because
// another player's delta does not carry them.
void MovementState::ApplyOtherPlayer(PhysicsObject& object) const {
  MPPlayerController* c = object.CharacterController();
  if (!c || !Finite(v)) return;
  ApplyMotion(object, *c, *this);
}

bool MovementState::DiffersFrom(const PhysicsObject& object) const {
  // Capture gives a default state when there is no character, which could compare equal to this
  // one, so that case is answered first.
  if (!object.CharacterController()) return true;
  return !(*this == Capture(object));
}

CharacterInput CharacterInput::Capture(const PhysicsObject& object) {
  CharacterInput input;
  if (const MPPlayerController* c = object.CharacterController()) {
    input.buttons = c->lastInput.buttons;
    input.yaw = c->lastInput.yaw;
    input.pitch = c->lastInput.pitch;
  }
  return input;
}

void CharacterInput::Apply(PhysicsObject& object) const {
  // The action bits are stored even when the object has no character controller.
  object.actions = buttons;
  MPPlayerController* c = object.CharacterController();
  if (!c) return;
  // Both commands are set: Capture reads lastInput, so a capture right after this returns the same
  // command.
  for (PlayerInput* command : {&c->input, &c->lastInput}) {
    command->buttons = buttons;
    command->yaw = yaw;
    command->pitch = pitch;
  }
  c->targetYaw = yaw;
}

void CharacterInput::Write(UdpMessage& m) const {
  m.WriteULong(buttons);
  m.WriteShort(yaw);
  m.WriteShort(pitch);
}

bool CharacterInput::Read(UdpMessage& m) {
  CharacterInput input;
  input.buttons = m.ReadULong();
  input.yaw = m.ReadShort();
  input.pitch = m.ReadShort();
  if (m.Overrun()) return false;
  *this = input;
  return true;
}
