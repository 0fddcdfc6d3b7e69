// The active meshes' parts of the physics world's save record (the layout
// is in PhysicsWorld.h):
//
//   settings   int32 g; g x {int32 group, byte callbacks, float maxMass,
//              messageInterval, minMass, minSpeed, chance, autoDeleteSpread,
//              autoDeleteTime}, in group order
//   slots      int32 a; a x {byte present; when 1: 3 floats place, 4 floats
//              rotation x y z w, the object's own record (int32 kind, float
//              size, then from its tag on), int32 entity flags, float the
//              entity's time to die}
//   records    int32 n (ids handed out at set-up); n x {byte present; when
//              1: int32 id, byte disabled, byte no recurrent activation,
//              float removal timer}
//
// A record is read into a freshly loaded level of the same map: its counts
// must be this level's (slots, ids) and its ids must name records the
// table still has; settings and records are read whole and checked before
// anything changes. A slot's object reads its own record whole (LoadPO);
// slots before a refused one stay applied.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/ActiveMeshes.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

namespace {

template <class T>
bool Put(GFile* file, const T& value) {
  return file->Write(&value, int(sizeof value)) == int(sizeof value);
}

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool ReadByte(BoundedReader& in, uint8_t& value, uint8_t most) {
  return in.Bytes(&value, 1) && (value <= most || in.Fail());
}

bool HeadDeletes(const std::vector<const Entity*>& going, const Entity* entity) {
  return entity && std::find(going.begin(), going.end(), entity) != going.end();
}

}  // namespace

// --- Settings ----------------------------------------------------------------------

bool ActiveMeshTable::SaveSettings(GFile* file) const {
  bool ok = Put(file, int32_t(settings.size()));
  for (const auto& [group, s] : settings)
    ok = ok && Put(file, int32_t(group)) && Put(file, uint8_t(s.callbacks ? 1 : 0)) &&
         Put(file, s.maxMass) && Put(file, s.messageInterval) && Put(file, s.minMass) &&
         Put(file, s.minSpeed) && Put(file, s.chance) && Put(file, s.autoDeleteSpread) &&
         Put(file, s.autoDeleteTime);
  return ok;
}

bool ActiveMeshTable::ReadSettings(GFile* file, std::map<uint8_t, ActivationSettings>& read) {
  BoundedReader in(*file);
  int32_t count = 0;
  if (!in.Int32(count) || count < 0 || count > 256 || int64_t(count) * 33 > in.Remaining())
    return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t group = 0;
    uint8_t callbacks = 0;
    ActivationSettings s;
    if (!in.Int32(group) || !ReadByte(in, callbacks, 1) || !in.Float(s.maxMass) ||
        !in.Float(s.messageInterval) || !in.Float(s.minMass) || !in.Float(s.minSpeed) ||
        !in.Float(s.chance) || !in.Float(s.autoDeleteSpread) || !in.Float(s.autoDeleteTime))
      return false;
    s.callbacks = callbacks != 0;
    // Each group once, in group order, with numbers only.
    if (group < 0 || group > 255 || (!read.empty() && read.rbegin()->first >= group) ||
        !Finite({s.maxMass, s.messageInterval, s.minMass, s.minSpeed, s.chance, s.autoDeleteSpread,
                 s.autoDeleteTime}))
      return false;
    read[uint8_t(group)] = s;
  }
  return true;
}

// --- Slots ------------------------------------------------------------------------------

bool ActiveMeshTable::SaveSlots(GFile* file) const {
  bool ok = Put(file, int32_t(slots.size()));
  for (PhysicsObject* object : slots) {
    Entity* entity = object ? object->GetEntity() : nullptr;
    ok = ok && Put(file, uint8_t(object ? 1 : 0));
    if (!ok || !object) continue;
    const Vector place = object->GetPosition();
    const Quaternion rotation = object->GetRotQuaternion();
    ok = Put(file, place.x) && Put(file, place.y) && Put(file, place.z) && Put(file, rotation.x) &&
         Put(file, rotation.y) && Put(file, rotation.z) && Put(file, rotation.w) &&
         object->SavePO(file) && Put(file, int32_t(entity ? entity->flags : 0)) &&
         Put(file, entity ? entity->timeToDie : -1.0f);
  }
  return ok;
}

bool ActiveMeshTable::LoadSlots(GFile* file, RecordPass pass,
                                const std::vector<const Entity*>& going) {
  int32_t count = 0;
  {
    BoundedReader in(*file);
    if (!in.Int32(count) || count != SlotCount() || count > in.Remaining()) return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    PhysicsObject* object = slots[size_t(i)];
    Entity* entity = object ? object->GetEntity() : nullptr;
    // A mesh the head deletes takes its object with it.
    if (HeadDeletes(going, entity)) object = nullptr, entity = nullptr;
    BoundedReader in(*file);
    uint8_t present = 0;
    if (!ReadByte(in, present, 1)) return false;
    if (pass == RecordPass::kCheck && !present) continue;
    if (!present) {
      // Gone before the save: it goes now.
      if (entity) entity->timeToDie = 0;
      continue;
    }
    Vector place;
    Quaternion rotation;
    int32_t kind = 0;
    float size = 0;
    if (!in.Float(place.x) || !in.Float(place.y) || !in.Float(place.z) || !in.Float(rotation.x) ||
        !in.Float(rotation.y) || !in.Float(rotation.z) || !in.Float(rotation.w) ||
        !in.Int32(kind) || !in.Float(size))
      return false;
    // A slot this level no longer has, or holds another kind of body.
    if (!object || kind != object->GetType()) {
      NoteRefusal("active mesh slot %d holds a body of kind %d, the level %s", int(i), int(kind),
                  object ? "another kind" : "none there");
      return false;
    }
    if (!Finite({place.x, place.y, place.z, rotation.x, rotation.y, rotation.z, rotation.w}))
      return false;
    if (!object->LoadPO(file, pass)) return false;
    BoundedReader tail(*file);
    int32_t flags = 0;
    float timeToDie = 0;
    if (!tail.Int32(flags) || !tail.Float(timeToDie) || !FiniteOrNoted(timeToDie)) return false;
    if (pass == RecordPass::kCheck) continue;
    object->SetPositionAndRotation(place, rotation);
    object->Activate(true);
    if (!entity) continue;
    entity->flags = uint32_t(flags);
    entity->timeToDie = timeToDie;
    // A piece released before the save is in play again: back in the level
    // it left at set-up.
    WorldMesh* mesh = entity->AsMesh();
    if (mesh && level && object->IsEnabled() && !mesh->GetWorld()) {
      level->AddEntity(mesh);
      level->MeshesTableToSlotAdd(mesh);
    }
  }
  return true;
}

// --- Records ------------------------------------------------------------------------------

bool ActiveMeshTable::SaveRecords(GFile* file) const {
  // A record whose mesh went is saved as gone, as the table's next
  // operation would have dropped it.
  std::vector<const ActiveMesh*> byId(size_t(idCount), nullptr);
  for (const ActiveMesh& record : records)
    if (record.id >= 0 && record.id < idCount && Alive(record.mesh, record.meshId))
      byId[size_t(record.id)] = &record;
  bool ok = Put(file, int32_t(idCount));
  for (int32_t id = 0; ok && id < idCount; ++id) {
    const ActiveMesh* record = byId[size_t(id)];
    ok = Put(file, uint8_t(record ? 1 : 0));
    if (!ok || !record) continue;
    ok = Put(file, id) && Put(file, uint8_t(record->flags & ActiveMesh::kDisabled ? 1 : 0)) &&
         Put(file, uint8_t(record->flags & ActiveMesh::kNoRecurrentActivation ? 1 : 0)) &&
         Put(file, record->timeToRemove);
  }
  return ok;
}

bool ActiveMeshTable::LoadRecords(GFile* file, RecordPass pass,
                                  const std::vector<const Entity*>& going) {
  // Records of meshes the save's fixed-body entries deleted went with them.
  if (pass == RecordPass::kApply) DropDeleted();
  BoundedReader in(*file);
  int32_t count = 0;
  if (!in.Int32(count) || count != idCount || count > in.Remaining()) return false;
  // The record of each id in the table now, or -1 (the check passes over
  // the records the apply's DropDeleted would drop).
  std::vector<int> rowOf(size_t(count), -1);
  for (int row = 0; row < Count(); ++row) {
    const ActiveMesh& record = records[size_t(row)];
    if (!Alive(record.mesh, record.meshId) || HeadDeletes(going, record.mesh)) continue;
    if (record.id >= 0 && record.id < count) rowOf[size_t(record.id)] = row;
  }
  struct Entry {
    bool present;
    uint8_t flags;
    float timeToRemove;
  };
  std::vector<Entry> entries(size_t(count), Entry{false, 0, -1.0f});
  for (int32_t i = 0; i < count; ++i) {
    uint8_t present = 0;
    if (!ReadByte(in, present, 1)) return false;
    if (!present) continue;
    int32_t id = 0;
    uint8_t disabled = 0, noRecurrent = 0;
    float time = 0;
    if (!in.Int32(id) || !ReadByte(in, disabled, 1) || !ReadByte(in, noRecurrent, 1) ||
        !in.Float(time))
      return false;
    // Ids in order, each naming a record the level still has.
    if (id != i || rowOf[size_t(id)] < 0) {
      NoteRefusal("active mesh record %d names id %d, which the level %s", int(i), int(id),
                  id != i ? "holds elsewhere" : "no longer has");
      return false;
    }
    if (!FiniteOrNoted(time)) return false;
    entries[size_t(i)] = {true,
                          uint8_t((disabled ? ActiveMesh::kDisabled : 0) |
                                  (noRecurrent ? ActiveMesh::kNoRecurrentActivation : 0)),
                          time};
  }
  if (pass == RecordPass::kCheck) return true;
  for (int32_t id = 0; id < count; ++id) {
    if (!entries[size_t(id)].present || rowOf[size_t(id)] < 0) continue;
    ActiveMesh& record = records[size_t(rowOf[size_t(id)])];
    record.flags = entries[size_t(id)].flags;
    record.timeToRemove = entries[size_t(id)].timeToRemove;
  }
  // Records set off before the save leave the table, highest id first; their
  // meshes, pieces and objects came back with the other parts.
  for (int32_t id = count - 1; id >= 0; --id) {
    if (entries[size_t(id)].present) continue;
    for (int row = 0; row < Count(); ++row)
      if (records[size_t(row)].id == id) {
        TakeRow(row);
        break;
      }
  }
  return true;
}
