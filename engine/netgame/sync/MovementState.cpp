#include "netgame/sync/MovementState.h"

#include <cmath>

#include "net/UdpMessage.h"

namespace {

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The flags B field leaves bit 7 to the local delta's b4 marker.
constexpr uint8_t kB4Follows = 0x80;

}  // namespace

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
  if (m.Overrun() || (s.b & kB4Follows) || !Finite(s.v)) return false;
  s.influences = influences;
  *this = s;
  return true;
}

void MovementState::WriteLocalDelta(UdpMessage& m, const MovementState& base,
                                    int32_t interval) const {
  const bool sameInfluences = influences == base.influences;
  if (sameInfluences && interval != 0) {
    m.WriteByte(1);
    return;
  }
  uint8_t flags = sameInfluences ? 0x01 : 0;
  if (s2 != base.s2) flags |= 0x02;
  if (s1 != base.s1 || s3 != base.s3) flags |= 0x04;
  if (b1 != base.b1) flags |= 0x08;
  if (v.x != base.v.x) flags |= 0x10;
  if (v.y != base.v.y) flags |= 0x20;
  if (v.z != base.v.z) flags |= 0x40;
  if (s4 != base.s4) flags |= 0x80;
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
  const bool b4Changed = b4 != base.b4;
  m.WriteByte(uint8_t((b & ~kB4Follows) | (b4Changed ? kB4Follows : 0)));
  if (b4Changed) m.WriteByte(b4);
}

bool MovementState::ReadLocalDelta(UdpMessage& m, const MovementState& base, int32_t interval,
                                   MovementLocalDelta& out) {
  const uint8_t flags = m.ReadByte();
  if (m.Overrun()) return false;
  MovementLocalDelta d;
  d.state = base;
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
  s.b = b & ~kB4Follows;
  if (b & kB4Follows) s.b4 = m.ReadByte();
  if (m.Overrun() || !Finite(s.v)) return false;
  d.differs = (flags & 0x01) == 0;
  out = d;
  return true;
}

void MovementState::WriteOtherDelta(UdpMessage& m, const MovementState& base, int16_t yaw,
                                    int16_t pitch) const {
  uint8_t flags = 0;
  if (s1 != base.s1) flags |= 0x01;
  if (s2 != base.s2) flags |= 0x02;
  if (s3 != base.s3) flags |= 0x04;
  if (v.x != base.v.x) flags |= 0x10;
  if (v.y != base.v.y) flags |= 0x20;
  if (v.z != base.v.z) flags |= 0x40;
  if (b4 != base.b4) flags |= 0x80;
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
  if (flags & 0x08) return false;
  if (flags & 0x01) s.s1 = m.ReadUShort();
  if (flags & 0x02) s.s2 = m.ReadUShort();
  if (flags & 0x04) s.s3 = m.ReadUShort();
  if (flags & 0x10) s.v.x = m.ReadFloat();
  if (flags & 0x20) s.v.y = m.ReadFloat();
  if (flags & 0x40) s.v.z = m.ReadFloat();
  if (flags & 0x80) s.b4 = m.ReadByte();
  const int16_t y = m.ReadShort();
  const int16_t p = m.ReadShort();
  if (m.Overrun() || !Finite(s.v)) return false;
  out = s;
  yaw = y;
  pitch = p;
  return true;
}
