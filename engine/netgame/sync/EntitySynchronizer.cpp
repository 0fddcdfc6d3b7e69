/*
 * Turns an entity into creation and update records on the server, and turns those records back
 * into an entity, its body and script messages on the client. The writers and the Decode functions
 * mirror each other field by field, so a change of order or width on one side needs the same
 * change on the other. Both sides put the entity's state into a snapshot, and an update is the
 * difference from such an earlier record. Meshes and models share all of this and part only where
 * IsModel is asked.
 */
#include "netgame/sync/EntitySynchronizer.h"

#include <cmath>

#include "core/math/Finite.h"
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

// These values travel as the kind byte of a record, so renumbering them breaks the exchange with a
// peer that keeps the old ones.
constexpr uint8_t kPhysicsNone = 0, kPhysicsRigid = 1, kPhysicsCharacter = 2,
                  kPhysicsMissile = 3;
// The flag of a mesh's creation flags that centres its geometry.
constexpr uint32_t kCentredFlag = 0x80;
// The physics object kind of a player (a character's body).
constexpr uint32_t kPlayerObjectKind = 100;

bool HasText(const char* text) { return text && text[0]; }

// The comparison is exact, without tolerance: the smallest change of one component counts, and a
// NaN differs even from itself.
bool VectorsDiffer(const Vector& a, const Vector& b) {
  return a.x != b.x || a.y != b.y || a.z != b.z;
}

// Searches the slots one by one for the entity's body. The index must fit an int16 with -1 kept
// for "none", so the search ends at slot 32766 even when the table has, say, 40000 slots.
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

// The entity's state as a snapshot keeps it (its physics kind as
// MeshSynchronizer::PhysicsKindOf gives it).
NetEntityRecord RecordOf(const Entity& entity, uint32_t number, uint8_t kind) {
  NetEntityRecord r;
  r.number = number;
  r.physicsKind = kind;
  if (const PhysicsObject* o = entity.GetPhysicsObject()) {
    syncrecords::Capture(*o, r);
    if (r.physicsKind == kPhysicsCharacter) r.movement = MovementState::Capture(*o);
  } else {
    // Without a body only the place is recorded; velocities, movement and the rest keep the
    // record's defaults.
    r.position = entity.GetPosition();
    r.rotation = entity.GetRotation();
  }
  return r;
}

// The caller checks first that the entity has a text, since the string is passed on here as it is.
void QueueWithText(const char* message, Entity* entity) {
  GScript.QueueMessage(message, "%e,%s", entity, entity->GetSynchroString());
}

void QueueBodyMade(Entity* entity) {
  if (HasText(entity->GetSynchroString()) && entity->GetPhysicsObject())
    // script message PO_CREATE(entity, body, text): On a client, an entity that the server
    //   synchronises got its physics body, with its synchronisation text.
    GScript.QueueMessage("PO_CREATE", "%e,%p,%s", entity, entity->GetPhysicsObject(),
                         entity->GetSynchroString());
}

// A character's full record: its movement state and its command.
void WriteCharacter(UdpMessage& m, const PhysicsObject& object) {
  // ReadCharacter takes the two parts in this same order.
  MovementState::Capture(object).Write(m);
  CharacterInput::Capture(object).Write(m);
}

bool ReadCharacter(UdpMessage& m, MovementState& movement, CharacterInput& input) {
  return movement.Read(m) && input.Read(m);
}

// Gives the entity a player's physics object (kind 100, size 1) when it
// has none that carries a character, then the state and the command. True
// when one was made.
bool GiveCharacter(World& world, Entity& entity, const MovementState& movement,
                   const CharacterInput& input) {
  // The result tells only whether a body was made: false also covers a character that was already
  // there, which still receives the state and the command below, and a body that could not be
  // created, where nothing is applied.
  PhysicsObject* o = entity.GetPhysicsObject();
  bool made = false;
  if (!o || !o->CharacterController()) {
    PhysicsWorld* physics = world.GetPhysicsWorld();
    if (!physics) return false;
    o = physics->CreatePhysicsObject(movement.v, entity.GetRotation(), kPlayerObjectKind, &entity,
                                     1.0f, -1, false);
    if (!o) return false;
    entity.SetPhysicsObject(o);
    made = true;
  }
  movement.Apply(*o);
  input.Apply(*o);
  return made;
}

}  // namespace

// Prefetch walks 192 bytes, three steps of 64. A member that pushes the class past that needs a
// larger kPrefetchBytes, or its tail would be left out of the prefetch.
static_assert(sizeof(ModelSynchronizer) <= EntitySynchronizer::kPrefetchBytes,
              "Prefetch covers a whole synchroniser");

EntitySynchronizer::EntitySynchronizer(uint32_t number, NetworkDevice2& device, World& world,
                                       Entity* entity)
    : number(number), device(device), world(world) {
  SetEntity(entity);
}

Entity* EntitySynchronizer::GetEntity() const { return world.GetEntityByIndex(entityId); }

void EntitySynchronizer::PrefetchEntity() const {
  if (const Entity* entity = GetEntity()) __builtin_prefetch(entity);
}

// Id 0 stands for no entity, both before one is known and after Delete.
void EntitySynchronizer::SetEntity(Entity* entity) { entityId = entity ? entity->id : 0; }

void EntitySynchronizer::WriteHeader(UdpMessage& m, uint32_t number, Kind kind) {
  // The 1 added to the number keeps the values 0 to 3 free, so the reader can refuse them. Number
  // 5 of a model gives (5 + 1) * 4 + 1 = 25, and ReadHeader gets back 25 / 4 - 1 = 5 and 25 & 3 =
  // 1. The number must stay below 0x3FFFFFFF, where the 32-bit product wraps to 0.
  m.WriteULongOptimized((number + 1) * 4 + kind);
}

bool EntitySynchronizer::ReadHeader(UdpMessage& m, uint32_t& number, uint8_t& kind) {
  const uint32_t header = m.ReadULongOptimized();
  if (m.Overrun() || header < 4) return false;
  number = header / 4 - 1;
  // The low two bits come back as read, 0 to 3, although Kind names only 0 and 1.
  kind = uint8_t(header & 3);
  return true;
}

void EntitySynchronizer::Delete() {
  Entity* entity = GetEntity();
  // Forgotten before anything else, so a second call finds no entity and does nothing. The script
  // message is queued while the entity still has its text and its number.
  entityId = 0;
  if (!entity) return;
  if (HasText(entity->GetSynchroString())) QueueWithText("ENTITY_DELETE", entity);
  device.UnmapEntity(entity);
  world.DeleteEntityDelayed(entity);
}

uint8_t MeshSynchronizer::PhysicsKindOf(const Entity& entity) {
  const PhysicsObject* o = entity.GetPhysicsObject();
  if (!o) return kPhysicsNone;
  // The missile test comes before the player test, and a body that is neither counts as rigid.
  if (syncrecords::IsMissile(*o)) return kPhysicsMissile;
  if (o->IsPlayer()) return kPhysicsCharacter;
  return kPhysicsRigid;
}

// The order of the fields is the one DecodeCreate reads. The only refusal comes before the first
// byte, so false leaves the message untouched.
bool MeshSynchronizer::WriteCreate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot) {
  Entity* entity = GetEntity();
  if (!entity) return false;
  const uint8_t kind = PhysicsKindOf(*entity);
  const bool model = IsModel();
  ModelSyncLink& models = GetModelSyncLink();
  WriteHeader(m, number, model ? kModel : kMesh);
  if (!model) m.WriteShort(ActiveMeshIndexOf(*entity));
  context.strings.WriteString(&m, entity->fileName);
  context.strings.WriteString(&m, entity->name);
  m.WriteFloat(model ? models.MeshScale(*entity) : entity->scale);
  m.WriteULong(entity->flags);
  m.WriteByte(kind);
  // The kind byte has to go out first, because it tells the reader which of the two position
  // formats follows.
  if (kind == kPhysicsMissile)
    m.WriteVector(syncrecords::MissilePosition(*entity->GetPhysicsObject()));
  else
    m.WritePositionOptimized(entity->GetPosition());
  Quaternion q = entity->GetRotation();
  m.WriteQuaternionOptimized(q);
  ModelAnimation animation;
  // The capture is tried before the flag byte is written, because that byte must already say
  // whether a block comes. The block itself waits until after the synchronisation text.
  const bool animated = model && (entity->SynchroState() & kSyncExtended) &&
                        models.CaptureAnimation(*entity, animation);
  if (model) m.WriteByte(animated ? 1 : 0);
  if (HasText(entity->GetSynchroString())) {
    m.WriteByte(1);
    context.strings.WriteString(&m, String(entity->GetSynchroString()));
  } else {
    m.WriteByte(0);
  }
  if (animated) animation.Write(m, context.strings);
  // Place and orientation are already written above, so the body records leave them out (the false
  // argument); DecodeCreate passes false as well.
  if (kind == kPhysicsRigid)
    syncrecords::WriteRigidBody(m, context.params, *entity->GetPhysicsObject(), *entity, false);
  else if (kind == kPhysicsCharacter)
    WriteCharacter(m, *entity->GetPhysicsObject());
  else if (kind == kPhysicsMissile)
    syncrecords::WriteMissile(m, context.params, *entity->GetPhysicsObject(), *entity, false);
  snapshot.Put(RecordOf(*entity, number, kind));
  return true;
}

// The reference returned is to the member that the next ReadCurrent overwrites, so it is to be
// used up before another frame's update is written. Pass 0 never matches and always reads anew.
inline const NetEntityRecord& MeshSynchronizer::Current(const Entity& entity,
                                                        SyncContext& context,
                                                        const NetEntityRecord& base) {
  // A record of this pass stands while the entity keeps the body it
  // described (a script that gave it another or took it away between two
  // frames of the pass would leave a kind that no longer fits).
  if (context.pass && context.pass == currentPass && entity.GetPhysicsObject() == currentObject)
    return current;
  return ReadCurrent(entity, context, base);
}

const NetEntityRecord& MeshSynchronizer::ReadCurrent(const Entity& entity, SyncContext& context,
                                                     const NetEntityRecord& base) {
  PhysicsObject* object = entity.GetPhysicsObject();
  const uint8_t kind = PhysicsKindOf(entity);
  // The influence is added before RecordOf, so the captured movement already contains it. A base
  // of the same kind is required, so a character new to this client is passed over. With interval
  // 10, frames 30 and 40 add one and frame 31 does not; the test for an interval above 0 also
  // guards the modulo against division by zero.
  if (kind == kPhysicsCharacter && base.physicsKind == kind && context.interval > 0 &&
      context.frameNumber % context.interval == 0)
    object->AddMPExternalInfluence();
  current = RecordOf(entity, number, kind);
  currentObject = object;
  // A rigid body read in pass 7 is reused by the other frames of pass 7. A character stores 0
  // instead, which Current never accepts, so each frame reads it again after its own influence
  // step.
  currentPass = kind == kPhysicsCharacter ? 0 : context.pass;
  return current;
}

// An unchanged rigid body is settled before a byte is written. The other kinds write a header and
// an empty flags byte first, add their data while collecting flags, then either fill the byte in
// or take the record back.
bool MeshSynchronizer::WriteUpdate(UdpMessage& m, SyncContext& context, NetSnapshot& snapshot,
                                   const NetEntityRecord& base) {
  Entity* entity = GetEntity();
  if (!entity) return false;
  const NetEntityRecord& now = Current(*entity, context, base);
  const uint8_t kind = now.physicsKind;
  if (kind == kPhysicsRigid && base.physicsKind == kind) {
    // Most records of a frame: a body's delta, or nothing at all. What
    // differs is known before anything is written, so an unchanged body
    // costs the message nothing.
    snapshot.Put(now);
    const uint8_t delta = syncrecords::RigidBodyDeltaFlags(now, base);
    if (!delta) return false;
    WriteHeader(m, number, IsModel() ? kModel : kMesh);
    m.WriteByte(kStateDelta);
    syncrecords::WriteRigidBodyDeltaFields(m, now, delta);
    return true;
  }
  const int start = m.GetPos();
  WriteHeader(m, number, IsModel() ? kModel : kMesh);
  // The place of the flags byte is kept because its value is known only after the data has been
  // written.
  const int flagsAt = m.GetPos();
  m.WriteByte(0);
  uint8_t flags = 0;
  PhysicsObject* object = entity->GetPhysicsObject();
  if (kind == kPhysicsNone) {
    // A client that had a body for this entity needs the whole place once the body is gone,
    // changed or not. From a rigid base to none, the flags become 0x02 | 0x10 | 0x20 = 0x32.
    const bool removed = base.physicsKind != kPhysicsNone;
    if (removed) flags |= kLostPhysics;
    if (removed || VectorsDiffer(now.position, base.position)) {
      flags |= kPosition;
      m.WritePositionOptimized(now.position);
    }
    if (removed || !syncrecords::SameRotation(now.rotation, base.rotation)) {
      flags |= kOrientation;
      Quaternion q = now.rotation;
      m.WriteQuaternionOptimized(q);
    }
  } else if (base.physicsKind != kind) {
    // Taken for any change of kind, so also when a rigid body has become a missile; no separate
    // removal is flagged, since ApplyUpdate removes the old body itself. The record includes the
    // place (the true argument), as no position field goes with it.
    flags |= kGainedPhysics;
    m.WriteByte(kind);
    if (kind == kPhysicsCharacter)
      WriteCharacter(m, *object);
    else if (kind == kPhysicsMissile)
      syncrecords::WriteMissile(m, context.params, *object, *entity, true);
    else
      syncrecords::WriteRigidBody(m, context.params, *object, *entity, true);
  } else if (kind == kPhysicsMissile) {
    // The flight is the same on every side: nothing to say.
  } else if (kind == kPhysicsCharacter) {
    // The receiving client predicts its own character, so it gets a delta meant for checking that
    // prediction. Anyone else's comes with the view angles. Either way a flag is set, so a
    // character's record is never taken back below.
    if (number == context.player) {
      flags |= kStateDelta;
      now.movement.WriteLocalDelta(m, base.movement, context.interval, context.refresh);
    } else {
      flags |= kOtherPlayer;
      const CharacterInput view = CharacterInput::Capture(*object);
      now.movement.WriteOtherDelta(m, base.movement, view.yaw, view.pitch, context.refresh);
    }
  }
  snapshot.Put(now);
  if (!flags) {
    // Going back to the start lets the next record overwrite the header and the empty flags byte.
    m.Seek(start);
    return false;
  }
  const int end = m.GetPos();
  m.Seek(flagsAt);
  m.WriteByte(flags);
  // Without this return to the end, the next record would be written over this one's data.
  m.Seek(end);
  return true;
}

// All values gather in a local record that is copied out only at the end, so a failure leaves the
// caller's record as it was.
bool MeshSynchronizer::DecodeCreate(UdpMessage& m, SyncContext& context, uint32_t number,
                                    MeshCreate& out, Kind kind) {
  MeshCreate r;
  r.number = number;
  r.model = kind == kModel;
  if (!r.model) r.activeMesh = m.ReadShort();
  // The first text is the writer's fileName and the second its name, whatever the fields here are
  // called.
  r.name = context.strings.ReadString(&m);
  r.data = context.strings.ReadString(&m);
  r.scale = m.ReadFloat();
  r.flags = m.ReadULong();
  r.physicsKind = m.ReadByte();
  r.position = r.physicsKind == kPhysicsMissile ? m.ReadVector() : m.ReadPositionOptimized();
  r.rotation = m.ReadQuaternionOptimized();
  const uint8_t animated = r.model ? m.ReadByte() : 0;
  const uint8_t hasText = m.ReadByte();
  // These bytes decide what is read next, so they are checked before they are used; a value other
  // than 0 or 1 ends the record.
  if (m.Overrun() || hasText > 1 || animated > 1) return false;
  r.hasSyncText = hasText == 1;
  if (r.hasSyncText) r.syncText = context.strings.ReadString(&m);
  r.animated = animated == 1;
  if (r.animated && !r.animation.Read(m, context.strings)) return false;
  if (r.physicsKind == kPhysicsRigid) {
    if (!syncrecords::ReadRigidBody(m, context.params, false, r.body)) return false;
  } else if (r.physicsKind == kPhysicsCharacter) {
    if (!ReadCharacter(m, r.movement, r.input)) return false;
  } else if (r.physicsKind == kPhysicsMissile) {
    if (!syncrecords::ReadMissile(m, context.params, false, r.missile)) return false;
    // The catch-up is not in the message: it comes from the client's own context and is used when
    // the missile is built.
    r.missile.catchUpSteps = context.catchUpSteps;
    r.missile.stepMs = context.stepMs;
  } else if (r.physicsKind != kPhysicsNone) {
    return false;
  }
  // Covers what was read since the earlier check, and refuses a NaN or infinite scale, orientation
  // or position before it can reach the world.
  if (m.Overrun() || !std::isfinite(r.scale) || !Finite(r.rotation) || !Finite(r.position))
    return false;
  out = r;
  return true;
}

bool MeshSynchronizer::DecodeUpdate(UdpMessage& m, SyncContext& context,
                                    const NetEntityRecord& base, MeshUpdate& out) {
  MeshUpdate u;
  u.number = base.number;
  // Starting from the base means that a field the update does not mention keeps its old value, and
  // the result can serve as the base of a later update.
  u.record = base;
  u.flags = m.ReadByte();
  // The known flags fill bits 0 to 5; a byte with bit 6 or 7 set cannot come from WriteUpdate.
  if (m.Overrun() || (u.flags & 0xC0)) return false;
  const bool gained = (u.flags & kGainedPhysics) != 0;
  if (gained) {
    u.newKind = m.ReadByte();
    if (u.newKind == kPhysicsRigid) {
      if (!syncrecords::ReadRigidBody(m, context.params, true, u.body)) return false;
      u.record.position = u.body.position;
      u.record.rotation = u.body.rotation;
      u.record.velocity = u.body.velocity;
      u.record.angularVelocity = u.body.angularVelocity;
      u.record.group = u.body.params.group;
      u.record.gravity = u.body.params.gravity;
    } else if (u.newKind == kPhysicsCharacter) {
      if (!ReadCharacter(m, u.record.movement, u.input)) return false;
      u.record.position = u.record.movement.v;
    } else if (u.newKind == kPhysicsMissile) {
      if (!syncrecords::ReadMissile(m, context.params, true, u.missile)) return false;
      u.missile.catchUpSteps = context.catchUpSteps;
      u.missile.stepMs = context.stepMs;
      u.record.position = u.missile.position;
      u.record.rotation = u.missile.rotation;
      u.record.angularVelocity = Vector(0, 0, 0);
    } else {
      return false;
    }
    u.record.physicsKind = u.newKind;
  }
  if (u.flags & kLostPhysics) u.record.physicsKind = kPhysicsNone;
  // From here the kind is the one after the update, and the remaining flags must suit it: place
  // bits only without a body, delta bits only for a body that was there before.
  const uint8_t kind = u.record.physicsKind;
  if (kind == kPhysicsNone) {
    if (u.flags & (kStateDelta | kOtherPlayer)) return false;
    if (u.flags & kPosition) u.record.position = m.ReadPositionOptimized();
    if (u.flags & kOrientation) u.record.rotation = m.ReadQuaternionOptimized();
  } else if (u.flags & (kPosition | kOrientation)) {
    return false;
  } else if (gained) {
    // The full record said it all.
    if (u.flags & (kStateDelta | kOtherPlayer)) return false;
  } else if (kind == kPhysicsCharacter) {
    if ((u.flags & kOtherPlayer) && (u.flags & kStateDelta)) return false;
    if (u.flags & kOtherPlayer) {
      // The same movement state is base and result, so the delta is worked into the record in
      // place.
      if (!MovementState::ReadOtherDelta(m, u.record.movement, u.record.movement, u.yaw, u.pitch))
        return false;
    } else if (u.flags & kStateDelta) {
      if (!MovementState::ReadLocalDelta(m, u.record.movement, context.interval, u.local))
        return false;
      u.record.movement = u.local.state;
    }
    u.record.position = u.record.movement.v;
  } else if (kind == kPhysicsRigid) {
    if (u.flags & kOtherPlayer) return false;
    // Here too the record is both base and result; with no delta flag it stays as the base had it.
    if ((u.flags & kStateDelta) && !syncrecords::ReadRigidBodyDelta(m, u.record, u.record))
      return false;
  } else if (u.flags & (kStateDelta | kOtherPlayer)) {
    return false;  // missiles have no updates
  }
  if (m.Overrun() || !Finite(u.record.position) || !Finite(u.record.rotation)) return false;
  out = u;
  return true;
}

// Settles which entity the number means (the one already held, the level's mesh in that slot, or a
// new one), then fits its body to the record, tells the scripts and stores the outcome.
bool MeshSynchronizer::ApplyCreate(const MeshCreate& r, NetSnapshot& snapshot) {
  Entity* entity = GetEntity();
  // Remembered before the search, so that a creation repeated for an entity already held puts it
  // in place again without a second ENTITY_CREATE.
  bool known = entity != nullptr;
  // A record of the other kind (a damaged frame) makes nothing.
  if (r.model != IsModel()) return false;
  if (!entity && r.activeMesh != -1 && !r.model) {
    if (PhysicsWorld* physics = world.GetPhysicsWorld())
      entity = physics->GetEntityByActiveMeshIndex(r.activeMesh);
  }
  bool made = false;
  if (!entity) {
    const char* name = r.name.AsChar() ? r.name.AsChar() : "";
    const char* data = r.data.AsChar() ? r.data.AsChar() : "";
    entity = r.model ? world.CreateEntity(kEntityModel, name, data, r.scale, false)
                     : world.CreateEntity(kEntityMesh, name, data, r.scale,
                                          (r.flags & kCentredFlag) != 0);
    if (!entity) {
      GEngineLog.Print(r.model ? "Unable to create model" : "Unable to create mesh");
      return false;
    }
    world.AddEntity(entity);
    // Only an entity made here takes the flags and the animation from the record; one that was
    // found keeps its own.
    entity->flags = r.flags;
    made = true;
    if (r.animated) GetModelSyncLink().ApplyAnimation(*entity, r.animation);
  }
  const bool newlyKnown = !known;
  SetEntity(entity);
  // Later messages that carry the number depend on this entry, so a found entity is entered just
  // like a new one. Delete takes it out again.
  device.MapEntityNumber(entity, number);
  bool bodyMade = false;
  if (r.physicsKind == kPhysicsNone) {
    entity->RemovePhysicsObject();
    entity->SetPositionAndRotation(r.position, r.rotation);
  } else if (r.physicsKind == kPhysicsCharacter) {
    if (PhysicsObject* o = entity->GetPhysicsObject(); o && !o->CharacterController())
      entity->RemovePhysicsObject();
    // The place is set first because GiveCharacter takes a new body's rotation from the entity.
    entity->SetPositionAndRotation(r.position, r.rotation);
    bodyMade = GiveCharacter(world, *entity, r.movement, r.input);
  } else if (r.physicsKind == kPhysicsMissile) {
    if (made || !entity->GetPhysicsObject()) {
      if (PhysicsWorld* physics = world.GetPhysicsWorld())
        syncrecords::BuildMissile(*physics, *entity, r.missile, r.position, r.rotation);
    } else {
      entity->SetPositionAndRotation(r.position, r.rotation);
    }
  } else if (made || !entity->GetPhysicsObject()) {
    RigidBodyState body = r.body;
    // The creation record carried the body without its place, so the record's own position and
    // orientation are filled in before building.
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
    syncrecords::FollowServer(*o, r.body.velocity, r.body.angularVelocity);
  }
  if (newlyKnown && r.hasSyncText) {
    // The text must be on the entity before either message is queued, because both read it from
    // there. ENTITY_CREATE therefore goes ahead of PO_CREATE.
    entity->SetSynchroString(r.syncText.AsChar());
    QueueWithText("ENTITY_CREATE", entity);
  }
  if (r.physicsKind != kPhysicsNone && (newlyKnown || bodyMade)) QueueBodyMade(entity);
  snapshot.Put(RecordOf(*entity, number, PhysicsKindOf(*entity)));
  return true;
}

void MeshSynchronizer::ApplyUpdate(const MeshUpdate& u, NetSnapshot& snapshot,
                                   const MovementState* predicted) {
  NetEntityRecord record = u.record;
  Entity* entity = GetEntity();
  if (!entity) {
    // The state is kept even without an entity, so that the snapshot still holds a base for this
    // number.
    snapshot.Put(record);
    return;
  }
  // After a loss the record's kind is none, so flags 0x32 remove the body here and go on to the
  // branch below that sets position and rotation together.
  if (u.flags & kLostPhysics) entity->RemovePhysicsObject();
  if (u.flags & kGainedPhysics) {
    snapshot.Put(record);
    if (u.newKind == kPhysicsCharacter) {
      // With the old body gone, GiveCharacter finds none to reuse and makes a fresh one when the
      // world has physics.
      entity->RemovePhysicsObject();
      if (GiveCharacter(world, *entity, record.movement, u.input)) QueueBodyMade(entity);
      return;
    }
    entity->RemovePhysicsObject();
    PhysicsWorld* physics = world.GetPhysicsWorld();
    if (!physics) return;
    const bool built =
        u.newKind == kPhysicsMissile
            ? syncrecords::BuildMissile(*physics, *entity, u.missile, record.position,
                                        record.rotation) != nullptr
            : syncrecords::BuildRigidBody(*physics, *entity, u.body) != nullptr;
    if (built) QueueBodyMade(entity);
    return;
  }
  if (record.physicsKind == kPhysicsCharacter) {
    // Runs before the record is stored, because it may replace the decoded movement with the
    // predicted one.
    ApplyCharacter(u, record, snapshot, predicted);
    snapshot.Put(record);
    return;
  }
  snapshot.Put(record);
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
  if (u.record.physicsKind != kPhysicsRigid) return;  // a missile flies on its own
  if (PhysicsObject* body = entity->GetPhysicsObject())
    syncrecords::ApplyRigidBodyRecord(*body, u.record);
}

// The caller has already made sure that the entity exists. Where no character body is there to
// receive the state, the decoded record stands unchanged.
void MeshSynchronizer::ApplyCharacter(const MeshUpdate& u, NetEntityRecord& record,
                                      NetSnapshot& snapshot, const MovementState* predicted) {
  PhysicsObject* o = GetEntity()->GetPhysicsObject();
  if (!o || !o->CharacterController()) return;
  if (u.flags & kOtherPlayer) {
    record.movement.ApplyOtherPlayer(*o);
    CharacterInput view;
    view.yaw = u.yaw;
    view.pitch = u.pitch;
    view.Apply(*o);  // no action bits: the copy only looks where its owner does
    return;
  }
  if (!(u.flags & kStateDelta)) return;
  // The server confirmed the prediction instead of sending a state, so the record takes the
  // predicted one: the next delta has to start from what this client really holds. Without a
  // prediction the correction flag stays as it was.
  if (u.local.predicted) {
    // The client's own prediction stands.
    if (!predicted) return;
    record.movement = *predicted;
    record.position = predicted->v;
    snapshot.correction = false;
    return;
  }
  if (predicted && record.movement == *predicted) {
    snapshot.correction = false;
    o->SetMPByte(record.movement.b4);
    return;
  }
  // Reached when the states differ or nothing was predicted. The correction flag is left alone,
  // which is how the caller learns that the later actions need replaying.
  record.movement.Apply(*o);
}

// Counterpart of the silent case in WriteUpdate: no record for a rigid body means it still equals
// the base, while the client's own simulation may have moved it since, so it is set back. Other
// kinds are left alone.
void MeshSynchronizer::ApplyBase(const NetEntityRecord& base) {
  Entity* entity = GetEntity();
  if (!entity || base.physicsKind != kPhysicsRigid) return;
  if (PhysicsObject* body = entity->GetPhysicsObject()) syncrecords::ApplyRigidBodyRecord(*body, base);
}
