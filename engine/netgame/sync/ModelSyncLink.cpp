/*
 * Encodes a model's clip slots and playing layers into a message, decodes them again, and holds
 * the one link through which the engine reaches its models. Write and Read mirror each other field
 * by field, so a change to one needs the same change in the other. The link pointer starts at a
 * built-in default object and falls back to it, which lets callers use it without a null test.
 */
#include "netgame/sync/ModelSyncLink.h"

#include <cmath>

#include "core/math/Finite.h"
#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"
#include "world/entities/Entity.h"

namespace {

// A byte that must be 0 or 1.
bool ReadFlag(UdpMessage& m, bool& out) {
  // Any value above 1 fails, which catches a reader that has lost its place in the message.
  const uint8_t b = m.ReadByte();
  out = b == 1;
  return b <= 1;
}

ModelSyncLink gNoModels;
ModelSyncLink* gLink = &gNoModels;

}  // namespace

void ModelAnimation::Write(UdpMessage& m, StringHashSystem2& strings) const {
  m.WriteByte(slotCount);
  for (int i = 1; i < slotCount; ++i) {
    const Slot none;
    // A slot missing from the vector is written as an empty name, so the reader still finds
    // slotCount - 1 entries.
    const Slot& slot = size_t(i - 1) < slots.size() ? slots[size_t(i - 1)] : none;
    strings.WriteString(&m, slot.name);
    if (slot.name.Len() == 0) continue;
    m.WriteByte(slot.loop ? 1 : 0);
    m.WriteByte(slot.curve ? 1 : 0);
  }
  // The count has to fit one byte; channels past the first 255 are left out.
  const size_t count = channels.size() < 255 ? channels.size() : 255;
  m.WriteByte(uint8_t(count));
  for (size_t k = 0; k < count; ++k) {
    const Channel& c = channels[k];
    m.WriteByte(c.slot);
    m.WriteFloat(c.time);
    m.WriteFloat(c.weight);
    m.WriteByte(uint8_t((c.loop ? 1 : 0) | (c.waitForFullWeight ? 2 : 0)));
    m.WriteFloat(c.speed);
    m.WriteFloat(c.fadeLength);
  }
}

bool ModelAnimation::Read(UdpMessage& m, StringHashSystem2& strings) {
  ModelAnimation a;
  a.slotCount = m.ReadByte();
  for (int i = 1; i < a.slotCount && !m.Overrun(); ++i) {
    Slot slot;
    slot.name = strings.ReadString(&m);
    if (slot.name.Len() > 0 && (!ReadFlag(m, slot.loop) || !ReadFlag(m, slot.curve)))
      return false;
    a.slots.push_back(slot);
  }
  const int count = m.ReadByte();
  // The bytes left are checked before any channel is stored: a count of 10 needs 180 bytes, and
  // with 179 left the read fails here.
  if (m.Overrun() || count * kChannelBytes > m.GetSize() - m.GetPos()) return false;
  for (int k = 0; k < count; ++k) {
    Channel c;
    c.slot = m.ReadByte();
    c.time = m.ReadFloat();
    c.weight = m.ReadFloat();
    const uint8_t flags = m.ReadByte();
    c.speed = m.ReadFloat();
    c.fadeLength = m.ReadFloat();
    // Only bits 0 and 1 are ever written, so any higher bit marks a damaged block.
    if ((flags & ~3) || !Finite(c.time) || !Finite(c.weight) || !Finite(c.speed) ||
        !Finite(c.fadeLength))
      return false;
    c.loop = (flags & 1) != 0;
    c.waitForFullWeight = (flags & 2) != 0;
    a.channels.push_back(c);
  }
  if (m.Overrun()) return false;
  *this = std::move(a);
  return true;
}

float ModelSyncLink::MeshScale(const Entity& entity) { return entity.scale; }

ModelSyncLink& GetModelSyncLink() { return *gLink; }

// The link is stored as a bare pointer and not owned, so it must outlive its installation. The
// returned pointer can be passed back later to restore the earlier link, the default one included.
ModelSyncLink* SetModelSyncLink(ModelSyncLink* link) {
  ModelSyncLink* previous = gLink;
  gLink = link ? link : &gNoModels;
  return previous;
}
