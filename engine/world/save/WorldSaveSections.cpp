// The world's sections of a save game: glass panes, the entities made at
// run time, the portals' and anti-portals' switches and the death zones'
// switches (see World.h for the layouts).
//
// Everything read here comes from a file the player may have damaged or
// made: every count is checked against what the file still holds and
// against the loaded level before anything changes. A save game's load
// reads each section twice (RecordPass.h): the check changes nothing (the
// entities a load makes are made then, kept aside unplaced until the apply
// places them, or deleted when the load is refused), the apply changes
// the level.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/system/diagnostics/EngineLog.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/entities/EntityRecords.h"
#include "world/glass/Glass.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

constexpr uint16_t kEntitySectionTag = 0x5E45;
// The longest creation text (file or entity name) a record may carry.
constexpr int32_t kMaxRecordText = kEntityRecordTextCount;
// The least bytes one entity record takes: kind, two empty texts, scale,
// creation flag, class tag, base record, in-world byte.
constexpr int64_t kLeastEntityRecord = 4 + 4 + 4 + 4 + 1 + 2 + 37 + 1;

// The bytes of a file held in memory from its position on, read like a
// BoundedReader but without a call into the file for each field: a save
// game holds thousands of records. Consumed() is how far the file must be
// moved on once the fields are read.
class SavedBytesIn {
 public:
  SavedBytesIn(const unsigned char* bytes, int64_t size)
      : start(bytes), at(bytes), end(bytes + size) {}
  bool Bytes(void* out, int64_t n) {
    if (n < 0 || n > end - at) return false;
    std::memcpy(out, at, size_t(n));
    at += n;
    return true;
  }
  bool Int32(int32_t& value) { return Bytes(&value, 4); }
  bool Float(float& value) { return Bytes(&value, 4); }
  // The next count bytes (count above 0) as a text where they lie, when
  // they are all there and the last is the zero.
  bool TextInPlace(int32_t count, const char*& text) {
    if (count > end - at || at[count - 1] != 0) return false;
    text = reinterpret_cast<const char*>(at);
    at += count;
    return true;
  }
  int64_t Consumed() const { return at - start; }

 private:
  const unsigned char* start;
  const unsigned char* at;
  const unsigned char* end;
};

// count bytes (above 0) ending a text, copied into buffer and terminated
// at the last byte; from memory, where they lie when they end in the zero.
template <class Source>
bool CopiedText(Source& in, char* buffer, int32_t count, const char*& text) {
  if (!in.Bytes(buffer, count)) return false;
  buffer[count - 1] = 0;
  text = buffer;
  return true;
}
bool TextBytes(BoundedReader& in, char* buffer, int32_t count, const char*& text) {
  return CopiedText(in, buffer, count, text);
}
bool TextBytes(SavedBytesIn& in, char* buffer, int32_t count, const char*& text) {
  return in.TextInPlace(count, text) || CopiedText(in, buffer, count, text);
}

// A counted text (int32 n, the zero included, then n bytes; n above cap or
// past the end fails) read into buffer, which holds cap bytes and is reused
// from record to record: text is the text, terminated, or null when the
// record holds none (n below 2). A source that holds the bytes in memory
// hands out the text where it lies when its last byte is the zero.
template <class Source>
bool ReadCountedText(Source& in, char* buffer, int32_t cap, const char*& text) {
  text = nullptr;
  int32_t count = 0;
  if (!in.Int32(count)) return false;
  if (count <= 0) return true;
  if (count > cap || !TextBytes(in, buffer, count, text)) return false;
  if (count < 2) text = nullptr;
  return true;
}

// What an entity record holds before its class's own part: the kind, the
// file and entity names it is made from (in the buffers, each holding
// kMaxRecordText bytes), its scale and whether it was centred.
struct SavedEntityHead {
  int32_t kind = 0;
  const char* fileText = nullptr;
  const char* nameText = nullptr;
  float scale = 1.0f;
  uint8_t created = 0;
};

template <class Source>
bool ReadEntityHead(Source& in, char* fileBuffer, char* nameBuffer, SavedEntityHead& head) {
  return in.Int32(head.kind) && ReadCountedText(in, fileBuffer, kMaxRecordText, head.fileText) &&
         ReadCountedText(in, nameBuffer, kMaxRecordText, head.nameText) && in.Float(head.scale) &&
         in.Bytes(&head.created, 1);
}

// The head read from the file's memory when it has it, else field by field;
// either way the file ends up past the head.
bool ReadEntityHead(GFile* file, GMemFile* memory, char* fileBuffer, char* nameBuffer,
                    SavedEntityHead& head) {
  if (memory && memory->Unread()) {
    SavedBytesIn in(memory->Unread(), memory->UnreadSize());
    return ReadEntityHead(in, fileBuffer, nameBuffer, head) && memory->Consume(in.Consumed());
  }
  BoundedReader in(*file);
  return ReadEntityHead(in, fileBuffer, nameBuffer, head);
}

// What the log calls an entity of a kind.
std::string SavedKindName(int32_t kind) {
  static const char* const names[kEntityKindCount] = {
      "an entity", "a mesh",  "a light",     "a particle effect", "a model", "a region",
      "a decal",   "a volume", "a billboard", "an environment",    "a trail", "a sound"};
  return kind >= 0 && kind < kEntityKindCount ? names[kind] : "of kind " + std::to_string(kind);
}

// The id the base record of the entity record at `at` (just past its head)
// names, or 0 when it cannot be read; the file's position is kept.
int32_t RecordIdAt(GFile* file, int64_t at) {
  const int64_t position = file->Tell();
  int32_t id = 0;
  // The class's tag and the base record's tag come first.
  if (file->Seek(at + 4, SEEK_SET) != 0 || file->Read(&id, 4) != 4) id = 0;
  file->Seek(position, SEEK_SET);
  return id;
}

// The section's head: its tag, the three effect bytes and a count no
// larger than the bytes left can hold.
bool ReadEntitySectionHead(GFile* file, uint8_t effects[3], int32_t& count) {
  BoundedReader in(*file);
  uint16_t tag = 0;
  if (!in.UInt16(tag) || !in.Bytes(effects, 3) || !in.Int32(count)) return false;
  if (tag != kEntitySectionTag) {
    NoteRefusal("its tag is 0x%04X, not 0x%04X", unsigned(tag), unsigned(kEntitySectionTag));
    return false;
  }
  if (count < 0 || int64_t(count) * kLeastEntityRecord > in.Remaining()) {
    NoteRefusal("it holds %d records in %lld bytes", int(count),
                static_cast<long long>(in.Remaining()));
    return false;
  }
  return true;
}

// Room for n more elements, the array's count kept.
template <class T>
void ReserveRoom(DynamicArray<T>& array, int n) {
  const int had = array.Size();
  array.Grow(n);
  array.Shrink(had);
}

// One byte, from the file's memory when it has it.
bool ReadByte(GFile* file, GMemFile* memory, uint8_t& value) {
  if (memory && memory->Unread()) {
    if (memory->UnreadSize() < 1) return false;
    value = *memory->Unread();
    return memory->Consume(1);
  }
  return file->Read(&value, 1) == 1;
}

bool Put(GFile* file, const void* data, int n) { return n == 0 || file->Write(data, n) > 0; }

template <class T>
bool PutValue(GFile* file, T value) {
  return Put(file, &value, int(sizeof(T)));
}

// Writes count then one byte per element, as the element says.
template <class T, class Flag>
bool PutSwitches(GFile* file, const DynamicArray<T*>& list, Flag flag) {
  if (!PutValue(file, int32_t(list.Size()))) return false;
  for (int i = 0; i < list.Size(); ++i)
    if (!PutValue(file, uint8_t(flag(*list[i]) ? 1 : 0))) return false;
  return true;
}

// Reads a count and that many bytes; false when the count is negative or
// the bytes are not all there. Nothing is applied here.
bool GetSwitches(BoundedReader& in, int32_t& count, DynamicArray<uint8_t>& bytes) {
  if (!in.Int32(count)) return false;
  if (count < 0) {
    NoteRefusal("a count of %d", int(count));
    return in.Fail();
  }
  bytes.Clear();
  return in.Array(bytes, count);
}

}  // namespace

bool World::IsSavedInGame(const Entity& entity) {
  switch (entity.kind) {
    case kEntityLight:
    case kEntityParticleFx:
    case kEntityModel:
    case kEntityBillboard:
    case kEntityTrail:
    case kEntitySound:
      return true;
    case kEntityDecal:
      // The shadow decal a model makes for itself (of the definition
      // "shadow", unnamed) comes back with its model, not from the save.
      return !(entity.name == String("shadow")) && !(entity.fileName == String("shadow"));
    case kEntityMesh: {
      // Meshes made at run time; a level's own come back with the level,
      // and glass shards with their pane's record.
      const WorldMesh* mesh = entity.AsMesh();
      return mesh && mesh->packIndex == -1 && !mesh->glass;
    }
    default:
      // Regions, volumes, environments and base entities never go.
      return false;
  }
}

bool World::SaveGlasses(GFile* file) {
  if (!file || !PutValue(file, int32_t(glasses.Size()))) return false;
  for (int i = 0; i < glasses.Size(); ++i)
    if (!glasses[i]->Save(file)) return false;
  return true;
}

bool World::LoadGlasses(GFile* file, RecordPass pass) {
  if (!file) return false;
  int32_t count = 0;
  {
    BoundedReader in(*file);
    // A save naming panes the level does not have cannot be matched.
    if (!in.Int32(count)) return false;
    if (count < 0 || count > glasses.Size()) {
      NoteRefusal("it holds %d panes, the level %d", int(count), glasses.Size());
      return false;
    }
  }
  // Every pane's record is read whole before any pane changes: a section
  // that cannot be read to its end changes nothing. A record read whole
  // that a pane refuses (its values, or what the live level cannot take)
  // costs that pane, which stands as the level made it; the others load.
  const int64_t start = file->Tell();
  DynamicArray<int64_t> ends;
  DynamicArray<Glass::Check> checks;
  for (int32_t i = 0; i < count; ++i) {
    const Glass::Check check = glasses[i]->CheckRecord(file);
    if (check == Glass::Check::kUnreadable) {
      NoteRefusedRecord("pane %d", int(i));
      return false;
    }
    checks.Add(check);
    ends.Add(file->Tell());
  }
  if (pass == RecordPass::kCheck) return true;
  if (file->Seek(start, SEEK_SET) != 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    Glass& glass = *glasses[i];
    if (checks[i] == Glass::Check::kDamaged || !glass.Load(file)) {
      const WorldMesh* pane = glass.Pane();
      GEngineLog.Print(
          "save game: glass pane %d (%s) refused its saved record and stands as the level made it",
          int(i), pane && pane->name.AsChar() ? PrintableText(pane->name.AsChar()).c_str() : "");
    }
    if (file->Seek(ends[i], SEEK_SET) != 0) return false;
  }
  return true;
}

bool World::SaveEntities(GFile* file) {
  if (!file || !PutValue(file, kEntitySectionTag)) return false;
  const uint8_t effects[3] = {uint8_t(demonEffect), uint8_t(superDemonEffect),
                              uint8_t(ghostEffect)};
  if (!Put(file, effects, 3)) return false;
  int32_t count = 0;
  for (int i = 1; i < ids.Size(); ++i)
    if (ids[i] && IsSavedInGame(*ids[i])) ++count;
  if (!PutValue(file, count)) return false;
  for (int i = 1; i < ids.Size(); ++i) {
    Entity* entity = ids[i];
    if (!entity || !IsSavedInGame(*entity)) continue;
    if (!entity->SaveEntity(file)) return false;
    if (!PutValue(file, uint8_t(entity->GetWorld() ? 1 : 0))) return false;
  }
  return true;
}

bool World::CheckEntities(GFile* file, bool madeAfresh) {
  DropCheckedEntities();
  if (!file) return false;
  int32_t count = 0;
  uint8_t effects[3] = {};
  if (!ReadEntitySectionHead(file, effects, count)) return false;
  // Read back, record r is the r-th entity the section was written from.
  DynamicArray<Entity*> saved;
  if (!madeAfresh) {
    for (int i = 1; i < ids.Size(); ++i)
      if (ids[i] && IsSavedInGame(*ids[i])) saved.Add(ids[i]);
    if (saved.Size() != count) {
      NoteRefusal("it holds %d records, the level %d entities saves hold", int(count),
                  saved.Size());
      return false;
    }
  }
  const bool suspended = loadingIdsSuspended;
  loadingIdsSuspended = true;
  if (madeAfresh) {
    // Room for every record's entries (the count is bounded by the file's
    // size, checked above).
    ReserveRoom(checkedEntities, count);
    ReserveRoom(checkedRecordAt, count);
    ReserveRoom(checkedIds, count);
    ReserveRoom(checkedInWorld, count);
  }
  GMemFile* memory = file->IsMemFile() ? static_cast<GMemFile*>(file) : nullptr;
  char fileBuffer[kMaxRecordText], nameBuffer[kMaxRecordText];
  bool ok = true;
  for (int32_t r = 0; r < count && ok; ++r) {
    SavedEntityHead head;
    ok = ReadEntityHead(file, memory, fileBuffer, nameBuffer, head);
    const bool headRead = ok;
    const int64_t at = file->Tell();
    // Only the kinds a save holds are made again: a record of another kind
    // would make the world own something it never saves.
    if (ok && (head.kind < 0 || head.kind >= kEntityKindCount || !(head.scale == head.scale))) {
      NoteRefusal(head.kind < 0 || head.kind >= kEntityKindCount ? "its kind %d"
                                                                 : "its scale is not a number",
                  int(head.kind));
      ok = false;
    }
    if (madeAfresh) checkedRecordAt.Add(at);
    Entity* entity = nullptr;
    if (ok && madeAfresh) {
      entity =
          CreateEntity(head.kind, head.fileText, head.nameText, head.scale, head.created != 0);
      if (entity && !IsSavedInGame(*entity)) {
        DeleteEntity(entity);
        entity = nullptr;
      }
      if (entity)
        checkedEntities.Add(entity);
      else
        NoteRefusal("%s of this file and name cannot be made here", SavedKindName(head.kind).c_str());
    } else if (ok) {
      entity = saved[r];
      if (entity->kind != head.kind) {
        NoteRefusal("its kind %d", int(head.kind));
        entity = nullptr;
      }
    }
    uint8_t inWorld = 0;
    // A record that stays in the entity made for it is applied to it now
    // (its id held back), so that the apply only places it.
    const bool applied = ok && madeAfresh && entity && entity->SavedRecordStaysInEntity();
    placementHeld = applied;
    heldId = 0;
    ok = entity && entity->ReadSavedRecord(file, applied ? RecordPass::kApply : RecordPass::kCheck) &&
         ReadByte(file, memory, inWorld);
    placementHeld = false;
    if (ok && madeAfresh) {
      checkedIds.Add(applied ? heldId : -1);
      checkedInWorld.Add(int8_t(inWorld != 0));
    }
    if (!ok) {
      const int32_t id = headRead ? RecordIdAt(file, at) : 0;
      if (id > 0)
        NoteRefusedRecord("record %d (entity %d, %s)", int(r), int(id), SavedKindName(head.kind).c_str());
      else if (headRead)
        NoteRefusedRecord("record %d (%s)", int(r), SavedKindName(head.kind).c_str());
      else
        NoteRefusedRecord("record %d", int(r));
    }
  }
  loadingIdsSuspended = suspended;
  if (!ok) {
    DropCheckedEntities();
    return false;
  }
  entitiesChecked = madeAfresh;
  checkedSectionEnd = file->Tell();
  return true;
}

void World::DropCheckedEntities() {
  entitiesChecked = false;
  for (int i = 0; i < checkedEntities.Size(); ++i) DeleteEntity(checkedEntities[i]);
  checkedEntities.FastClear();
  checkedRecordAt.FastClear();
  checkedIds.FastClear();
  checkedInWorld.FastClear();
}

bool World::LoadEntities(GFile* file) {
  if (!file) return false;
  // A section read alone is checked here; a save game's load has checked
  // it with every other section first.
  if (!entitiesChecked) {
    const int64_t start = file->Tell();
    if (!CheckEntities(file, true) || file->Seek(start, SEEK_SET) != 0) return false;
  }
  entitiesChecked = false;
  const DynamicArray<Entity*>& made = checkedEntities;
  const DynamicArray<int64_t>& recordAt = checkedRecordAt;
  const DynamicArray<int32_t>& heldIds = checkedIds;
  const DynamicArray<int8_t>& inWorlds = checkedInWorld;
  int32_t count = 0;
  uint8_t effects[3] = {};
  if (!ReadEntitySectionHead(file, effects, count) || count != made.Size() ||
      count != recordAt.Size() || count != heldIds.Size()) {
    DropCheckedEntities();
    return false;
  }
  demonEffect = effects[0] != 0;
  superDemonEffect = effects[1] != 0;
  ghostEffect = effects[2] != 0;

  loadingIdsSuspended = true;
  // Each record names its entity: the names go in without the map growing
  // on the way (the count is bounded by the file's size, checked above).
  names.Reserve(count < kMaxEntityIds ? count : kMaxEntityIds);
  ReservePacked(count < kMaxEntityIds ? count : kMaxEntityIds);
  DynamicArray<Entity*> withoutId;
  GMemFile* memory = file->IsMemFile() ? static_cast<GMemFile*>(file) : nullptr;
  bool ok = true;
  int32_t r = 0;
  // Each record's entity and its name's slot lie out of the cache on a
  // large level: those a few records ahead are fetched meanwhile (the
  // entity first, its name a step later, once the entity is in).
  constexpr int kAhead = 8;
  const auto fetchAhead = [&](int32_t at) {
    if (at + 2 * kAhead < count) PrefetchTransform(made[at + 2 * kAhead]);
    if (at + kAhead < count) {
      const String& name = made[at + kAhead]->name;
      if (name.AsChar()) names.Prefetch(name.AsChar(), size_t(name.Len()));
    }
  };
  for (; r < count && ok; ++r) {
    fetchAhead(r);
    Entity* entity = made[r];
    uint8_t inWorld = uint8_t(inWorlds[r]);
    // The check read the same bytes, their heads included: nothing here
    // refuses them. A record applied then only places its entity.
    if (heldIds[r] >= 0)
      ok = heldIds[r] == 0 || PlaceEntityAtId(entity, heldIds[r]);
    else
      ok = file->Seek(recordAt[r], SEEK_SET) == 0 &&
           entity->ReadSavedRecord(file, RecordPass::kApply) && ReadByte(file, memory, inWorld);
    if (!ok) break;
    if (entity->id > 0)
      RegisterName(entity);
    else
      withoutId.Add(entity);
    if (inWorld) AddEntity(entity);
  }
  // What was made for records not applied goes (the lists keep their room
  // for the next load); the file goes on after the section (its last
  // records may not have been read again).
  for (int32_t i = r; i < count; ++i) DeleteEntity(made[i]);
  checkedEntities.FastClear();
  checkedRecordAt.FastClear();
  checkedIds.FastClear();
  checkedInWorld.FastClear();
  if (ok && file->Seek(checkedSectionEnd, SEEK_SET) != 0) ok = false;
  // Parents are linked once every record is read: a child may come first.
  // The walk reads one field of every entity, by then out of the cache on
  // a large level: a few entities ahead are fetched meanwhile, and where
  // one has a parent waiting, a step later, the lines its transform update
  // reads and writes.
  for (int i = 1; i < ids.Size(); ++i) {
    if (i + 2 * kAhead < ids.Size() && ids[i + 2 * kAhead])
      __builtin_prefetch(&ids[i + 2 * kAhead]->pendingParentId);
    if (i + kAhead < ids.Size() && ids[i + kAhead] && ids[i + kAhead]->pendingParentId != 0)
      PrefetchTransform(ids[i + kAhead]);
    Entity* entity = ids[i];
    if (!entity || entity->pendingParentId == 0) continue;
    Entity* parent = GetEntityByIndex(entity->pendingParentId);
    if (parent) parent->RegisterChild(entity, entity->followParent, char(entity->parentJoint));
    entity->pendingParentId = 0;
    entity->UpdateTransform(true);
  }
  loadingIdsSuspended = false;
  // Records that kept no id take fresh ones after every saved id is in
  // place, so that none of them takes an id a later record holds.
  for (int i = 0; i < withoutId.Size(); ++i) {
    Entity* entity = withoutId[i];
    if (entity->id == 0 && NextId(entity)) RegisterName(entity);
  }
  // So do the entities the records' entities made of their own meanwhile
  // and placed (a model's shadow decal): an entity in the world without an
  // id is one no script can name.
  for (Entity* entity = entityList; entity; entity = entity->NextInWorld())
    if (entity->id == 0 && NextId(entity)) RegisterName(entity);
  return ok;
}

bool World::SavePortalState(GFile* file) {
  if (!file) return false;
  return PutSwitches(file, portals, [](const Portal& p) { return !p.IsEnabled(); }) &&
         PutSwitches(file, antiPortals, [](const AntiPortal& a) { return a.disabled != 0; });
}

bool World::LoadPortalState(GFile* file, RecordPass pass) {
  if (!file) return false;
  BoundedReader in(*file);
  int32_t portalCount = 0, antiCount = 0;
  DynamicArray<uint8_t> portalBytes, antiBytes;
  if (!GetSwitches(in, portalCount, portalBytes)) return false;
  if (portalCount > portals.Size()) {
    NoteRefusal("it holds %d portals, the level %d", int(portalCount), portals.Size());
    return false;
  }
  if (!GetSwitches(in, antiCount, antiBytes)) return false;
  if (antiCount != antiPortals.Size()) {
    NoteRefusal("it holds %d anti-portals, the level %d", int(antiCount), antiPortals.Size());
    return false;
  }
  if (pass == RecordPass::kCheck) return true;
  for (int i = 0; i < portalCount; ++i) {
    if (portalBytes[i])
      portals[i]->portalFlags |= Portal::kPortalDisabled;
    else
      portals[i]->portalFlags &= uint8_t(~Portal::kPortalDisabled);
  }
  for (int i = 0; i < antiCount; ++i) antiPortals[i]->disabled = antiBytes[i] ? 1 : 0;
  return true;
}

bool World::SaveZoneState(GFile* file) {
  if (!file) return false;
  return PutSwitches(file, deathZones,
                     [](const Zone& z) { return (z.zoneFlags & Zone::kZoneEnabled) != 0; });
}

bool World::LoadZoneState(GFile* file, RecordPass pass) {
  if (!file) return false;
  BoundedReader in(*file);
  int32_t count = 0;
  DynamicArray<uint8_t> bytes;
  if (!GetSwitches(in, count, bytes)) return false;
  if (count > deathZones.Size()) {
    NoteRefusal("it holds %d death zones, the level %d", int(count), deathZones.Size());
    return false;
  }
  if (pass == RecordPass::kCheck) return true;
  for (int i = 0; i < count; ++i) {
    if (bytes[i])
      deathZones[i]->zoneFlags |= Zone::kZoneEnabled;
    else
      deathZones[i]->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
  }
  return true;
}
