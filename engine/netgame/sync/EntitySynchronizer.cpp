#include "netgame/sync/EntitySynchronizer.h"

#include <cmath>

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ActiveMeshes.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace {

constexpr uint8_t kPhysicsNone = 0, kPhysicsRigid = 1, kPhysicsCharacter = 2,
                  kPhysicsMissile = 3;
// The flag of a mesh's creation flags that centres its geometry.
constexpr uint32_t kCentredFlag = 0x80;

bool HasText(const char* text) { return text && text[0]; }

bool Differ(const Vector& a, const Vector& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

int16_t ActiveMeshIndexOf(const Entity& entity) {
  const PhysicsObject* object = entity.GetPhysicsObject();
  World* world = entity.GetWorld() ? entity.GetWorld() : entity.GetRegistry();
  PhysicsWorld* physics = world ? world->GetPhysicsWorld() : nullptr;
  if (!object || !physics) return -1;
  const ActiveMeshTable& table = physics->Impl().ActiveMeshes();
  const int count = table.SlotCount() < 0x7FFF ? table.SlotCount() : 0x7FFF;
  for (int i = 0; i < count; ++i)
    if (table.SlotAt(i) == object) return int16_t(i);
  return -1;
}

// The entity's state as a snapshot keeps it.
NetEntityRecord RecordOf(const Entity& entity, uint32_t number) {
  NetEntityRecord r;
  r.number = number;
  r.physicsKind = MeshSynchronizer::PhysicsKindOf(entity);
  if (const PhysicsObject* o = entity.GetPhysicsObject()) {
    syncrecords::Capture(*o, r);
  } else {
    r.position = entity.GetPosition();
    r.rotation = entity.GetRotation();
  }
  return r;
}

void QueueWithText(const char* message, Entity* entity) {
  GScript.QueueMessage(message, "%e,%s", entity, entity->GetSynchroString());
}

}  // namespace

EntitySynchronizer::EntitySynchronizer(uint32_t number, NetworkDevice2& device, World& world,
                                       Entity* entity)
    : number(number), device(device), world(world) {
  SetEntity(entity);
}

Entity* EntitySynchronizer::GetEntity() const { return world.GetEntityByIndex(entityId); }

void EntitySynchronizer::SetEntity(Entity* entity) { entityId = entity ? entity->id : 0; }

void EntitySynchronizer::WriteHeader(UdpMessage& m, uint32_t number, Kind kind) {
  m.WriteULongOptimized((number + 1) * 4 + kind);
}

bool EntitySynchronizer::ReadHeader(UdpMessage& m, uint32_t& number, uint8_t& kind) {
  const uint32_t header = m.ReadULongOptimized();
  if (m.Overrun() || header < 4) return false;
  number = header / 4 - 1;
  kind = uint8_t(header & 3);
  return true;
}

void EntitySynchronizer::Delete() {
  Entity* entity = GetEntity();
  entityId = 0;
  if (!entity) return;
  if (HasText(entity->GetSynchroString())) QueueWithText("ENTITY_DELETE", entity);
  device.UnmapEntity(entity);
  world.DeleteEntityDelayed(entity);
}

uint8_t MeshSynchronizer::PhysicsKindOf(const Entity& entity) {
  const PhysicsObject* o = entity.GetPhysicsObject();
  if (!o) return kPhysicsNone;
  if (o->Flight()) return kPhysicsMissile;
  if (o->IsPlayer()) return kPhysicsCharacter;
  return kPhysicsRigid;
}

bool MeshSynchronizer::WriteCreate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot) {
  Entity* entity = GetEntity();
  if (!entity) return false;
  const uint8_t kind = PhysicsKindOf(*entity);
  if (kind == kPhysicsCharacter || kind == kPhysicsMissile) return false;
  WriteHeader(m, number, kMesh);
  m.WriteShort(ActiveMeshIndexOf(*entity));
  context.strings.WriteString(&m, entity->fileName);
  context.strings.WriteString(&m, entity->name);
  m.WriteFloat(entity->scale);
  m.WriteULong(entity->flags);
  m.WriteByte(kind);
  m.WritePositionOptimized(entity->GetPosition());
  Quaternion q = entity->GetRotation();
  m.WriteQuaternionOptimized(q);
  if (HasText(entity->GetSynchroString())) {
    m.WriteByte(1);
    context.strings.WriteString(&m, String(entity->GetSynchroString()));
  } else {
    m.WriteByte(0);
  }
  if (kind == kPhysicsRigid)
    syncrecords::WriteRigidBody(m, context.params, *entity->GetPhysicsObject(), *entity, false);
  snapshot.Put(RecordOf(*entity, number));
  return true;
}

bool MeshSynchronizer::WriteUpdate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot,
                                   const NetEntityRecord& base) {
  Entity* entity = GetEntity();
  if (!entity) return false;
  const uint8_t kind = PhysicsKindOf(*entity);
  // A character or missile gained since the creation: the entity stays as
  // its clients know it until those records exist.
  if (kind == kPhysicsCharacter || kind == kPhysicsMissile) {
    snapshot.Put(base);
    return false;
  }
  const int start = m.GetPos();
  WriteHeader(m, number, kMesh);
  const int flagsAt = m.GetPos();
  m.WriteByte(0);
  uint8_t flags = 0;
  const NetEntityRecord now = RecordOf(*entity, number);
  if (kind == kPhysicsNone) {
    const bool removed = base.physicsKind != kPhysicsNone;
    if (removed) flags |= kLostPhysics;
    if (removed || Differ(now.position, base.position)) {
      flags |= kPosition;
      m.WritePositionOptimized(now.position);
    }
    if (removed || !syncrecords::SameRotation(now.rotation, base.rotation)) {
      flags |= kOrientation;
      Quaternion q = now.rotation;
      m.WriteQuaternionOptimized(q);
    }
  } else if (base.physicsKind != kind) {
    flags |= kGainedPhysics;
    m.WriteByte(kind);
    syncrecords::WriteRigidBody(m, context.params, *entity->GetPhysicsObject(), *entity, true);
  } else if (syncrecords::WriteRigidBodyDelta(m, *entity->GetPhysicsObject(), base)) {
    flags |= kStateDelta;
  }
  snapshot.Put(now);
  if (!flags) {
    m.Seek(start);
    return false;
  }
  const int end = m.GetPos();
  m.Seek(flagsAt);
  m.WriteByte(flags);
  m.Seek(end);
  return true;
}

bool MeshSynchronizer::DecodeCreate(UdpMessage& m, SyncContext& context, uint32_t number,
                                    MeshCreate& out) {
  MeshCreate r;
  r.number = number;
  r.activeMesh = m.ReadShort();
  r.name = context.strings.ReadString(&m);
  r.data = context.strings.ReadString(&m);
  r.scale = m.ReadFloat();
  r.flags = m.ReadULong();
  r.physicsKind = m.ReadByte();
  r.position = m.ReadPositionOptimized();
  r.rotation = m.ReadQuaternionOptimized();
  const uint8_t hasText = m.ReadByte();
  if (m.Overrun() || hasText > 1) return false;
  r.hasSyncText = hasText == 1;
  if (r.hasSyncText) r.syncText = context.strings.ReadString(&m);
  if (r.physicsKind == kPhysicsRigid) {
    if (!syncrecords::ReadRigidBody(m, context.params, false, r.body)) return false;
  } else if (r.physicsKind != kPhysicsNone) {
    return false;
  }
  if (m.Overrun() || !std::isfinite(r.scale) || !syncrecords::Finite(r.rotation)) return false;
  out = r;
  return true;
}

bool MeshSynchronizer::DecodeUpdate(UdpMessage& m, SyncContext& context,
                                    const NetEntityRecord& base, MeshUpdate& out) {
  MeshUpdate u;
  u.number = base.number;
  u.record = base;
  u.flags = m.ReadByte();
  if (m.Overrun() || (u.flags & (kOtherPlayer | 0xC0))) return false;
  if (u.flags & kGainedPhysics) {
    u.newKind = m.ReadByte();
    if (u.newKind != kPhysicsRigid) return false;
    if (!syncrecords::ReadRigidBody(m, context.params, true, u.body)) return false;
    u.record.physicsKind = kPhysicsRigid;
    u.record.position = u.body.position;
    u.record.rotation = u.body.rotation;
    u.record.velocity = u.body.velocity;
    u.record.angularVelocity = u.body.angularVelocity;
    u.record.group = u.body.params.group;
    u.record.gravity = u.body.params.gravity;
  }
  if (u.flags & kLostPhysics) u.record.physicsKind = kPhysicsNone;
  if (u.record.physicsKind == kPhysicsNone) {
    if (u.flags & kStateDelta) return false;
    if (u.flags & kPosition) u.record.position = m.ReadPositionOptimized();
    if (u.flags & kOrientation) u.record.rotation = m.ReadQuaternionOptimized();
  } else {
    if (u.flags & (kPosition | kOrientation)) return false;
    if ((u.flags & kStateDelta) && !syncrecords::ReadRigidBodyDelta(m, u.record, u.record))
      return false;
  }
  if (m.Overrun() || !syncrecords::Finite(u.record.position) ||
      !syncrecords::Finite(u.record.rotation))
    return false;
  out = u;
  return true;
}

bool MeshSynchronizer::ApplyCreate(const MeshCreate& r, NetSnapshot& snapshot) {
  Entity* entity = GetEntity();
  bool known = entity != nullptr;
  if (!entity && r.activeMesh != -1) {
    if (PhysicsWorld* physics = world.GetPhysicsWorld())
      entity = physics->GetEntityByActiveMeshIndex(r.activeMesh);
  }
  bool made = false;
  if (!entity) {
    entity = world.CreateEntity(1, r.name.AsChar() ? r.name.AsChar() : "",
                                r.data.AsChar() ? r.data.AsChar() : "", r.scale,
                                (r.flags & kCentredFlag) != 0);
    if (!entity) {
      GEngineLog.Print("Unable to create mesh");
      return false;
    }
    world.AddEntity(entity);
    entity->flags = r.flags;
    made = true;
  }
  const bool newlyKnown = !known;
  SetEntity(entity);
  device.MapEntityNumber(entity, number);
  if (r.physicsKind == kPhysicsNone) {
    entity->RemovePhysicsObject();
    entity->SetPositionAndRotation(r.position, r.rotation);
  } else if (made || !entity->GetPhysicsObject()) {
    RigidBodyState body = r.body;
    body.hasPlace = true;
    body.position = r.position;
    body.rotation = r.rotation;
    PhysicsWorld* physics = world.GetPhysicsWorld();
    if (physics) syncrecords::BuildRigidBody(*physics, *entity, body);
  } else {
    // An entity that existed keeps its body where it is: the body is moved
    // with it, not rebuilt.
    PhysicsObject* o = entity->GetPhysicsObject();
    entity->SetPositionAndRotation(r.position, r.rotation);
    o->SetPositionAndRotation(r.position, r.rotation);
    o->SetVel(r.body.velocity);
    o->SetAngularVel(r.body.angularVelocity);
  }
  if (newlyKnown && r.hasSyncText) {
    entity->SetSynchroString(r.syncText.AsChar());
    QueueWithText("ENTITY_CREATE", entity);
  }
  if (r.physicsKind != kPhysicsNone && entity->GetPhysicsObject() && newlyKnown &&
      HasText(entity->GetSynchroString()))
    GScript.QueueMessage("PO_CREATE", "%e,%p,%s", entity, entity->GetPhysicsObject(),
                         entity->GetSynchroString());
  snapshot.Put(RecordOf(*entity, number));
  return true;
}

void MeshSynchronizer::ApplyUpdate(const MeshUpdate& u, NetSnapshot& snapshot) {
  snapshot.Put(u.record);
  Entity* entity = GetEntity();
  if (!entity) return;
  if (u.flags & kLostPhysics) entity->RemovePhysicsObject();
  if (u.flags & kGainedPhysics) {
    if (PhysicsWorld* physics = world.GetPhysicsWorld())
      if (syncrecords::BuildRigidBody(*physics, *entity, u.body) &&
          HasText(entity->GetSynchroString()))
        GScript.QueueMessage("PO_CREATE", "%e,%p,%s", entity, entity->GetPhysicsObject(),
                             entity->GetSynchroString());
    return;
  }
  if (u.record.physicsKind == kPhysicsNone) {
    const bool p = (u.flags & kPosition) != 0, o = (u.flags & kOrientation) != 0;
    if (p && o)
      entity->SetPositionAndRotation(u.record.position, u.record.rotation);
    else if (p)
      entity->SetPosition(u.record.position);
    else if (o)
      entity->SetRotation(u.record.rotation);
    return;
  }
  if (PhysicsObject* body = entity->GetPhysicsObject())
    syncrecords::ApplyRigidBodyRecord(*body, u.record);
}

void MeshSynchronizer::ApplyBase(const NetEntityRecord& base) {
  Entity* entity = GetEntity();
  if (!entity || base.physicsKind != kPhysicsRigid) return;
  if (PhysicsObject* body = entity->GetPhysicsObject()) syncrecords::ApplyRigidBodyRecord(*body, base);
}
