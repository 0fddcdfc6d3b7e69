/*
 * Keeps the level's breakable meshes as records and sets them off by explosion, by group or by
 * touch. Level set-up adds records, slots and pending pieces, then AttachPendingPieces joins
 * pieces to records and fixes the ids. Explode and GroupActivate pass the records they choose to
 * ExplodeRecord, then Spread carries on to touching neighbours; the script messages gather in one
 * shared list for SendMessages. Taking a record moves the last one into its row, so rows are not
 * lasting names and loops examine a row again after a removal. DropDeleted has to run before code
 * that follows a record's mesh pointer.
 */
#include "physics/world/ActiveMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/EngineRand.h"
#include "core/script/Script.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

namespace {

// Pi / 2, which makes sin(k * kHalfTurn) rise from 0 to 1 as k does.
constexpr float kHalfTurn = 1.57079633f;
// Boxes closer than this touch.
constexpr float kTouchTolerance = 0.005f;
// The radius and strength of a group's own activation: no push, no damage.
constexpr float kGroupActivationRadius = 6.0f;

bool Has(const WorldMesh& mesh, const char* tag) {
  const char* name = mesh.name.AsChar();
  return name && std::strstr(name, tag);
}

// Settings are keyed by eight bits, so the mesh's group is cut to that width before it is compared
// or looked up.
uint8_t GroupOf(const WorldMesh& mesh) { return uint8_t(mesh.meshGroup); }

// A box inverted on one axis, or holding a NaN, fails; a flat box passes.
bool ValidBox(const BoundingBox& box) {
  return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

// Reaches direct children only, not their own children.
void HideChildren(Entity& entity) {
  for (int i = 0; i < entity.ChildCount(); ++i)
    if (Entity* child = entity.ChildAt(i)) child->flags |= kEntityHidden;
}

// The nearer of the mesh's nearest vertex and the given distance, with the
// point and the target the push aims at.
void NearestOf(const WorldMesh& mesh, const Vector& centre, float& d, Vector& point,
               Vector& target) {
  float nearest = 0;
  Vector closest;
  if (mesh.GetClosestPoint(centre, nearest, closest) && nearest < d) {
    d = nearest;
    point = closest;
    target = closest;
  }
}

}  // namespace

ActiveMeshTable::ActiveMeshTable(PhysicsWorldImpl& physicsWorld) : world(physicsWorld) {}

ActiveMeshTable::~ActiveMeshTable() = default;

// Bodies are taken out while the records still hold references to them. The slots' objects are not
// deleted here, only forgotten.
void ActiveMeshTable::Clear() {
  KitWorld& kitWorld = world.GetKitWorld();
  for (const ActiveMesh& record : records)
    if (record.body && record.body->GetWorld() == &kitWorld) kitWorld.RemoveBody(*record.body);
  records.clear();
  pendingPieces.clear();
  slots.clear();
  settings.clear();
  messages.clear();
  idCount = 0;
  gathered = 0;
}

// --- Level set-up ------------------------------------------------------------------

void ActiveMeshTable::AddRecord(WorldMesh& mesh, KitBody* body, PhysicsObject* object) {
  ActiveMesh record;
  // Provisional: AttachPendingPieces numbers the rows again once all are in.
  record.id = int32_t(records.size());
  record.object = object;
  record.mesh = &mesh;
  record.meshId = mesh.id;
  record.body = KitRef<KitBody>(body);
  record.autoDelete = Has(mesh, "autodelete");
  // The bounding radius is half the box's diagonal: a 6 x 8 x 0 box gives 5. Without a valid box
  // the mesh's own position has to serve as the centre.
  if (ValidBox(mesh.worldBox)) {
    record.centre = (mesh.worldBox.Min() + mesh.worldBox.Max()) * 0.5f;
    record.boundingRadius = (mesh.worldBox.Max() - mesh.worldBox.Min()).Length() * 0.5f;
  } else {
    record.centre = mesh.GetWorldPosition();
  }
  records.push_back(std::move(record));
}

// The index stays good until Clear, because Forget empties a slot instead of erasing it; the save
// record relies on this, as it stores slots by position.
int ActiveMeshTable::AddSlot(PhysicsObject* object) {
  slots.push_back(object);
  return int(slots.size()) - 1;
}

// Turns a mesh's name into the text its pieces' names must contain: "wall_statdest_03Shape" is cut
// to "statdest_03Shape", becomes "physdest_03Shape" and ends as "physdest_03". A name without
// "statdest" gives an empty prefix, which the caller must not search for, since it would match
// every piece.
std::string ActiveMeshTable::PiecePrefix(std::string_view meshName) {
  const size_t at = meshName.find("statdest");
  if (at == std::string_view::npos) return {};
  std::string prefix(meshName.substr(at));
  prefix.replace(0, 4, "phys");
  size_t shape = prefix.find("Shape");
  if (shape == std::string::npos) shape = prefix.find("shape");
  if (shape != std::string::npos) prefix.erase(shape, 5);
  return prefix;
}

void ActiveMeshTable::AttachPendingPieces() {
  std::vector<std::pair<std::string, int>> prefixes;
  for (int i = 0; i < Count(); ++i) {
    ActiveMesh& record = records[size_t(i)];
    record.id = i;
    // A record with an object of its own is pushed whole when set off, so it takes no pieces.
    if (record.object || !record.mesh) continue;
    const char* name = record.mesh->name.AsChar();
    std::string prefix = PiecePrefix(name ? name : "");
    if (!prefix.empty()) prefixes.emplace_back(std::move(prefix), i);
  }
  while (!pendingPieces.empty()) {
    WorldMesh* piece = pendingPieces.front();
    const char* name = piece->name.AsChar();
    const std::string_view pieceName = name ? name : "";
    // The first matching row takes the piece, so a piece belongs to at most one record. A piece
    // that matches none is simply dropped from the pending list.
    for (const auto& [prefix, row] : prefixes)
      if (pieceName.find(prefix) != std::string_view::npos) {
        records[size_t(row)].pieces.push_back({piece, piece->id});
        break;
      }
    pendingPieces.front() = pendingPieces.back();
    pendingPieces.pop_back();
  }
  // Stays at this count while rows leave the table, so that a save can mark the missing ids and a
  // load can check that the level is the same.
  idCount = Count();
}

// --- Records -------------------------------------------------------------------------

bool ActiveMeshTable::Alive(const WorldMesh* mesh, int32_t entityId) const {
  // With a level and a positive id, the entity the level holds under that id must be this very
  // mesh; the pointer is compared, not followed, so it may be stale. Otherwise a non-null pointer
  // is all there is to go by.
  return mesh && (!level || entityId <= 0 || level->GetEntityByIndex(entityId) == mesh);
}

void ActiveMeshTable::DropDeleted() {
  KitWorld& kitWorld = world.GetKitWorld();
  for (int row = 0; row < Count();) {
    const ActiveMesh& record = records[size_t(row)];
    if (Alive(record.mesh, record.meshId)) {
      ++row;
      continue;
    }
    // A mesh that went took its placeholder out with it; one whose object
    // went (Forget) still stands behind it.
    if (record.mesh && record.body && record.body->GetWorld() == &kitWorld)
      kitWorld.RemoveBody(*record.body);
    TakeRow(row);
  }
}

// Constant time, at the price of row order. References into the table must not be used as the same
// record afterwards; the test avoids moving the last record onto itself.
void ActiveMeshTable::TakeRow(int row) {
  if (size_t(row) + 1 != records.size()) records[size_t(row)] = std::move(records.back());
  records.pop_back();
}

// In seconds. Without settings a draw of 37 gives 17; with spread 4 and time 6, a draw of half
// EngineRandMax gives 8.
float ActiveMeshTable::RemovalTime(const ActivationSettings* group) const {
  if (!group) return float(EngineRand() % 10 + 10);
  return float(EngineRand()) * group->autoDeleteSpread / float(EngineRandMax) +
         group->autoDeleteTime;
}

void ActiveMeshTable::MaybeReportCollisions(PhysicsObject& object,
                                            const ActivationSettings* group) const {
  if (!group || !group->callbacks) return;
  const float m = object.GetMass();
  if (!(group->minMass < m && m < group->maxMass)) return;
  // Heavier objects report more often: mass 50 of a maximum 100 with chance 20 gives 1.5 * 20 =
  // 30, so draws 0 to 29 pass.
  if (!(float(EngineRand() % 100) < (m / group->maxMass + 1) * group->chance)) return;
  object.SetCollisionCallbacks(true, group->messageInterval, group->minSpeed, 0);
}

// The centre comes by value because GroupActivate passes the record's own centre, and that record
// is moved out of its row here. A record with an object is pushed as one body; one without is
// replaced in the level by its pieces.
void ActiveMeshTable::ExplodeRecord(int row, Vector centre, float radius, float strength, int a,
                                    int b, float damage, int number) {
  if (row < 0 || row >= Count()) return;
  // The record leaves the table before anything else happens to it.
  ActiveMesh record = std::move(records[size_t(row)]);
  TakeRow(row);
  if (!Alive(record.mesh, record.meshId)) return;
  WorldMesh& mesh = *record.mesh;
  const uint8_t group = GroupOf(mesh);
  const ActivationSettings* groupSettings = Settings(group);
  KitWorld& kitWorld = world.GetKitWorld();
  // The placeholder has to leave before the object or pieces are enabled in the same place, or
  // they would collide with it.
  if (record.body && record.body->GetWorld() == &kitWorld) kitWorld.RemoveBody(*record.body);
  const float d0 = (centre - record.centre).Length();
  const bool reaches = radius > 0;

  if (PhysicsObject* object = record.object) {
    object->Enable(true);
    object->Activate(true);
    MaybeReportCollisions(*object, groupSettings);
    if (record.autoDelete) {
      const float t = RemovalTime(groupSettings);
      // -1 stands for no time set; an earlier expiry that is already there is kept.
      if (mesh.timeToDie == -1.0f || mesh.timeToDie > t) {
        // Awake until it goes: neither the kit's rest test nor the hard
        // deactivator puts it to sleep.
        object->KeepAwake(true);
        mesh.timeToDie = t;
      }
    }
    mesh.flags |= kEntityKeepWhenExpired;
    float d = d0;
    Vector point = object->GetHavokBody() ? object->GetHavokBody()->GetPosition() : record.centre;
    Vector target = record.centre;
    NearestOf(mesh, centre, d, point, target);
    // Strength falls off linearly: radius 10 and distance 2.5 give k = 0.75, so strength 200
    // pushes with 150. A radius of 0 must not reach the division.
    const float k = reaches ? std::max(0.0f, 1 - d / radius) : 0.0f;
    // At nearly no distance there is no direction to normalize, so the push is left out.
    if (d > 0.0001f && k > 0)
      object->EffectForce((target - centre).GetNormalized() * (k * strength), &point);
    // Queued even when k is 0, then with damage 0. With k = 0.5, damage 100 becomes about 70.7.
    messages.push_back({&mesh, mesh.id, centre, number, a, b, 0, std::sin(k * kHalfTurn) * damage});
    return;
  }

  // One message for each broken record, not one for the group; the null entity tells SendMessages
  // to name the group instead.
  if (groupSettings && groupSettings->callbacks)
    messages.push_back({nullptr, 0, centre, number, a, b, group, 0});
  HideChildren(mesh);
  if (level) level->RemoveEntity(&mesh);
  for (const ActiveMesh::Part& part : record.pieces) {
    if (!Alive(part.mesh, part.entityId)) continue;
    WorldMesh* piece = part.mesh;
    if (level) {
      level->AddEntity(piece);
      level->MeshesTableToSlotAdd(piece);
    }
    // Set before the object test, so that a piece without physics expires too.
    piece->timeToDie = RemovalTime(groupSettings);
    PhysicsObject* object = piece->GetPhysicsObject();
    if (!object) continue;
    object->ZeroVelocity();
    object->Enable(true);
    object->Activate(true);
    MaybeReportCollisions(*object, groupSettings);
    const Vector pieceCentre = piece->GetCenter();
    float d = (centre - pieceCentre).Length();
    Vector point = object->GetHavokBody() ? object->GetHavokBody()->GetPosition() : pieceCentre;
    Vector target = pieceCentre;
    NearestOf(*piece, centre, d, point, target);
    // A piece out of reach has been released all the same; it just gets no push.
    if (!(reaches && d < radius) || !(d > 0.0001f)) continue;
    // Pieces take a tenth of the push: strength 200, radius 10 and distance 5 give 10.
    const float force = strength * std::max(0.0f, 1 - d / radius) * 0.1f;
    object->EffectForce((target - centre).GetNormalized() * force, &point);
  }
}

// Takes a record away without setting it off: no message is queued and its pieces are not released
// but deleted or hidden.
void ActiveMeshTable::Remove(int row) {
  if (row < 0 || row >= Count()) return;
  ActiveMesh record = std::move(records[size_t(row)]);
  // Out of the table first, so that Forget, called as the object goes, finds no row naming it.
  TakeRow(row);
  KitWorld& kitWorld = world.GetKitWorld();
  if (record.body && record.body->GetWorld() == &kitWorld) kitWorld.RemoveBody(*record.body);
  if (!Alive(record.mesh, record.meshId)) return;
  WorldMesh& mesh = *record.mesh;
  if (record.object) {
    // The object leaves its slot as it goes (Forget).
    if (mesh.GetPhysicsObject() == record.object)
      mesh.RemovePhysicsObject();
    else
      delete record.object;
  }
  for (const ActiveMesh::Part& part : record.pieces) {
    if (!Alive(part.mesh, part.entityId)) continue;
    if (level)
      level->DeleteEntity(part.mesh);
    else
      part.mesh->flags |= kEntityHidden;
  }
  mesh.flags |= kEntityHidden;
  HideChildren(mesh);
}

// --- Groups ----------------------------------------------------------------------------

int ActiveMeshTable::GroupOfBody(const KitBody* body) const {
  // Either the placeholder or the object's body identifies the record; -1 means that the body
  // belongs to none.
  if (!body) return -1;
  for (const ActiveMesh& record : records)
    if (record.body.Get() == body || (record.object && record.object->GetHavokBody() == body))
      return GroupOf(*record.mesh);
  return -1;
}

void ActiveMeshTable::SetGroupFlag(uint8_t group, uint8_t flag, bool set) {
  DropDeleted();
  for (ActiveMesh& record : records)
    if (GroupOf(*record.mesh) == group)
      record.flags = set ? uint8_t(record.flags | flag) : uint8_t(record.flags & ~flag);
}

void ActiveMeshTable::GroupEnable(uint8_t group, bool enable) {
  SetGroupFlag(group, ActiveMesh::kDisabled, !enable);
}

void ActiveMeshTable::GroupStaticMeshEnable(uint8_t group, bool enable) {
  DropDeleted();
  KitWorld& kitWorld = world.GetKitWorld();
  for (ActiveMesh& record : records) {
    if (GroupOf(*record.mesh) != group || !record.body) continue;
    const bool in = record.body->GetWorld() == &kitWorld;
    // A body that is in some other world is left there.
    if (enable && !in && !record.body->GetWorld()) kitWorld.AddBody(*record.body);
    if (!enable && in) kitWorld.RemoveBody(*record.body);
  }
}

// Such records can still be set off, but their boxes are not added to the spread, so the chain
// stops at them.
void ActiveMeshTable::GroupRecurrentActivationEnable(uint8_t group, bool enable) {
  SetGroupFlag(group, ActiveMesh::kNoRecurrentActivation, !enable);
}

void ActiveMeshTable::GroupSetCollisionGroup(uint8_t group, int collisionGroup) {
  DropDeleted();
  for (ActiveMesh& record : records) {
    if (GroupOf(*record.mesh) != group || !record.body) continue;
    if (record.body->GetWorld())
      SetCollisionWord(*record.body, uint32_t(collisionGroup));
    else
      record.body->SetFilterWord(uint32_t(collisionGroup));
  }
}

void ActiveMeshTable::GroupActivate(uint8_t group) {
  messages.clear();
  // Also drops deleted records, which the loop below needs before it follows their meshes.
  GroupEnable(group, true);
  {
    // Gone before the scripts hear of it (see SendMessages).
    std::vector<BoundingBox> boxes;
    for (int row = 0; row < Count();) {
      const ActiveMesh& record = records[size_t(row)];
      if (GroupOf(*record.mesh) != group) {
        ++row;
        continue;
      }
      if (!(record.flags & ActiveMesh::kNoRecurrentActivation))
        boxes.push_back(record.mesh->worldBox);
      // The row now holds the record moved into it: examined again.
      ExplodeRecord(row, record.centre, kGroupActivationRadius, 0, 0, 0, 0, 0);
    }
    // Neighbours of other groups go too unless disabled, at whatever distance, each from its own
    // centre.
    Spread(boxes, Vector(0, 0, 0), false, kGroupActivationRadius, 0, 0, 0, 0, 0, true);
  }
  SendMessages();
}

void ActiveMeshTable::GroupSetTimeToRemove(uint8_t group, float time, float spread) {
  DropDeleted();
  if (time == 0) {
    // Backwards, the record moved into a freed row comes from the end and has been examined
    // already.
    for (int row = Count() - 1; row >= 0; --row)
      if (row < Count() && GroupOf(*records[size_t(row)].mesh) == group) Remove(row);
    return;
  }
  for (int row = 0; row < Count();) {
    ActiveMesh& record = records[size_t(row)];
    if (GroupOf(*record.mesh) != group) {
      ++row;
      continue;
    }
    // Time 10 and spread 4 give something between 6 and 14.
    const float offset = float(EngineRand()) * spread / float(EngineRandMax);
    const float t = EngineRand() % 2 == 0 ? time - offset : time + offset;
    if (t == 0) {
      Remove(row);
      continue;
    }
    // A negative time means no timer to TickRemoval, so a draw below zero becomes a tiny positive
    // one that runs out at the next pass.
    record.timeToRemove = t < 0 ? 1e-8f : t;
    ++row;
  }
}

void ActiveMeshTable::SetActivationSettings(uint8_t group, const ActivationSettings& values) {
  settings[group] = values;
}

// Null means no settings: no collision reports, no group message and a default removal time.
const ActivationSettings* ActiveMeshTable::Settings(uint8_t group) const {
  const auto found = settings.find(group);
  return found != settings.end() ? &found->second : nullptr;
}

void ActiveMeshTable::SetMaxRecursiveActivationDistance(float distance) {
  if (std::isnan(distance)) return;
  maxRecursiveActivationDistance = std::max(distance, 0.0f);
}

// --- Explosions --------------------------------------------------------------------------

void ActiveMeshTable::MarkTouching(const BoundingBox& box) {
  for (ActiveMesh& record : records) {
    const BoundingBox& other = record.box;
    // Overlap on all three axes: a box ending at x = 1 touches one starting at 1.004 but not one
    // at 1.006. Marks are only ever set here; Spread clears them.
    if (!record.touchesSetOff && box.min.x <= other.max.x + kTouchTolerance &&
        other.min.x <= box.max.x + kTouchTolerance && box.min.y <= other.max.y + kTouchTolerance &&
        other.min.y <= box.max.y + kTouchTolerance && box.min.z <= other.max.z + kTouchTolerance &&
        other.min.z <= box.max.z + kTouchTolerance)
      record.touchesSetOff = true;
  }
}

// A record touches the boxes once one of them touches it: each box marks
// the records it touches as it comes, instead of every round testing every
// record against every box.
void ActiveMeshTable::Spread(std::vector<BoundingBox>& boxes, const Vector& centre,
                             bool horizontalReach, float radius, float strength, int a, int b,
                             float damage, int number, bool ownCentres) {
  const float reach = maxRecursiveActivationDistance;
  for (ActiveMesh& record : records) {
    // Marks of an earlier spread must not count, and the box is copied once for MarkTouching to
    // compare.
    record.touchesSetOff = false;
    record.box = record.mesh->worldBox;
  }
  for (const BoundingBox& box : boxes) MarkTouching(box);
  size_t before = 0;
  // A box added late in a pass may touch a record in a row already passed, so passes repeat until
  // one adds no box.
  while (boxes.size() > before) {
    before = boxes.size();
    for (int row = 0; row < Count();) {
      const ActiveMesh& record = records[size_t(row)];
      bool chosen = record.touchesSetOff && !(record.flags & ActiveMesh::kDisabled);
      // Height is left out: dx 3 and dz 4 count as 5. A touched record beyond the reach stays
      // whole and passes nothing on.
      if (chosen && horizontalReach) {
        const float dx = record.centre.x - centre.x, dz = record.centre.z - centre.z;
        chosen = std::sqrt(dx * dx + dz * dz) <= reach;
      }
      if (!chosen) {
        ++row;
        continue;
      }
      // The box has to be stored before ExplodeRecord, which takes the record out of its row.
      if (!(record.flags & ActiveMesh::kNoRecurrentActivation)) {
        boxes.push_back(record.mesh->worldBox);
        MarkTouching(boxes.back());
      }
      const Vector from = ownCentres ? record.centre : centre;
      ExplodeRecord(row, from, radius, strength, a, b, damage, number);
    }
  }
}

void ActiveMeshTable::Explode(const Vector& centre, float radius, float strength, int a, int b,
                              float damage, int number) {
  messages.clear();
  DropDeleted();
  std::vector<BoundingBox> boxes;
  for (int row = 0; row < Count();) {
    const ActiveMesh& record = records[size_t(row)];
    // Sphere against bounding sphere: radius 5 reaches a record of bounding radius 2 when the
    // centres are less than 7 apart.
    if ((record.flags & ActiveMesh::kDisabled) ||
        !((record.centre - centre).Length() < radius + record.boundingRadius)) {
      ++row;
      continue;
    }
    if (!(record.flags & ActiveMesh::kNoRecurrentActivation))
      boxes.push_back(record.mesh->worldBox);
    ExplodeRecord(row, centre, radius, strength, a, b, damage, number);
  }
  // Touching records beyond the radius still break, but without a push. The messages stay in the
  // list; this method does not send them.
  Spread(boxes, centre, true, radius, strength, a, b, damage, number, false);
}

void ActiveMeshTable::SendMessages() {
  // By index from the member list, nothing on the stack to free: a script's
  // error in Game_GetMsg unwinds through here without running destructors,
  // and a script that sets off active meshes while it hears of these starts
  // a list of its own, which ends this one.
  const int call = ++sendCalls;
  for (size_t i = 0; i < messages.size() && call == sendCalls; ++i) {
    // Copied, since a script's nested activation may clear or refill the list while this message
    // is handled.
    const Message m = messages[i];
    if (!m.entity) {
      // script message EXPLODEMESH(group, x, y, z): A level's active mesh group was set off, at its
      //   centre.
      GScript.QueueMessage("EXPLODEMESH", "%d,%f,%f,%f", m.group, m.centre.x, m.centre.y,
                           m.centre.z);
      continue;
    }
    // An entity that a script deleted meanwhile is not named.
    if (level && (m.entityId <= 0 || level->GetEntityByIndex(m.entityId) != m.entity)) continue;
    // script message EXPLOSION(entity, x, y, z, number, a, b, damage): An explosion
    //   (WORLD.Explosion ...) reached the entity.
    GScript.QueueMessage("EXPLOSION", "%e,%f,%f,%f,%d,%d,%d,%f", m.entity, m.centre.x, m.centre.y,
                         m.centre.z, m.number, m.a, m.b, m.damage);
  }
  // After a nested call the list is no longer this call's to clear.
  if (call == sendCalls) messages.clear();
}

// --- Removal timers -------------------------------------------------------------------------

void ActiveMeshTable::TickRemoval(float seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  gathered += seconds;
  // Timers move in steps of more than a second: ticks of 0.4 add up to 1.2 on the third, and all
  // 1.2 is taken off at once.
  if (!(gathered > 1.0f)) return;
  const float passed = gathered;
  gathered = 0;
  DropDeleted();
  for (int row = 0; row < Count();) {
    ActiveMesh& record = records[size_t(row)];
    // Below zero means no timer.
    if (record.timeToRemove >= 0) {
      record.timeToRemove -= passed;
      if (record.timeToRemove <= 0) {
        Remove(row);
        continue;
      }
    }
    ++row;
  }
}

// --- Slots -----------------------------------------------------------------------------------

int ActiveMeshTable::SlotOf(const PhysicsObject* object) const {
  // Asking for null finds the first slot that Forget emptied.
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == object) return int(i);
  return -1;
}

// Clears pointers but moves no rows or slots, so an index held by a caller still names the same
// entry.
void ActiveMeshTable::Forget(const PhysicsObject* object) {
  if (!object) return;
  for (PhysicsObject*& slot : slots)
    if (slot == object) slot = nullptr;
  // A pinned record without its object has nothing left to set off: it
  // names no mesh from here on, and the table's next operation drops it.
  for (ActiveMesh& record : records)
    if (record.object == object) {
      record.object = nullptr;
      record.mesh = nullptr;
    }
}
