// The world's sections of a save game: glass panes, the entities made at
// run time, the portals' and anti-portals' switches and the death zones'
// switches (see World.h for the layouts).
//
// Everything read here comes from a file the player may have damaged or
// made: every count is checked against what the file still holds and
// against the loaded level before anything changes, so a refused portal or
// zone section changes nothing, and a refused entity record leaves no
// half-read entity behind.
#include <cstdio>
#include <cstring>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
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
  if (count < 0) return in.Fail();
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

bool World::LoadGlasses(GFile* file) {
  if (!file) return false;
  int32_t count = 0;
  {
    BoundedReader in(*file);
    // A save naming panes the level does not have cannot be matched.
    if (!in.Int32(count) || count < 0 || count > glasses.Size()) return false;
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
      GEngineLog.Print("save game: the record of glass pane %d cannot be read", int(i));
      return false;
    }
    checks.Add(check);
    ends.Add(file->Tell());
  }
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

bool World::LoadEntities(GFile* file) {
  if (!file) return false;
  int32_t count = 0;
  uint8_t effects[3] = {};
  {
    BoundedReader in(*file);
    uint16_t tag = 0;
    if (!in.UInt16(tag) || tag != kEntitySectionTag || !in.Bytes(effects, 3) || !in.Int32(count))
      return false;
    if (count < 0 || int64_t(count) * kLeastEntityRecord > in.Remaining()) return false;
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
  // The texts go straight to CreateEntity, which copies them.
  char fileBuffer[kMaxRecordText], nameBuffer[kMaxRecordText];
  bool ok = true;
  for (int32_t r = 0; r < count && ok; ++r) {
    SavedEntityHead head;
    if (!ReadEntityHead(file, memory, fileBuffer, nameBuffer, head)) {
      ok = false;
      break;
    }
    // Only the kinds a save holds are made again: a record of another kind
    // would make the world own something it never saves.
    if (head.kind < 0 || head.kind >= kEntityKindCount || !(head.scale == head.scale)) {
      ok = false;
      break;
    }
    Entity* entity =
        CreateEntity(head.kind, head.fileText, head.nameText, head.scale, head.created != 0);
    if (!entity || !IsSavedInGame(*entity)) {
      if (entity) DeleteEntity(entity);
      ok = false;
      break;
    }
    uint8_t inWorld = 0;
    if (!entity->LoadEntity(file) || !ReadByte(file, memory, inWorld)) {
      // The record's id may already name it.
      DeleteEntity(entity);
      ok = false;
      break;
    }
    if (entity->id > 0)
      RegisterName(entity);
    else
      withoutId.Add(entity);
    if (inWorld) AddEntity(entity);
  }
  // Parents are linked once every record is read: a child may come first.
  // The walk reads one field of every entity, by then out of the cache on
  // a large level: a few entities ahead are fetched meanwhile.
  constexpr int kAhead = 8;
  for (int i = 1; i < ids.Size(); ++i) {
    if (i + kAhead < ids.Size() && ids[i + kAhead])
      __builtin_prefetch(&ids[i + kAhead]->pendingParentId);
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
  return ok;
}

bool World::SavePortalState(GFile* file) {
  if (!file) return false;
  return PutSwitches(file, portals, [](const Portal& p) { return !p.IsEnabled(); }) &&
         PutSwitches(file, antiPortals, [](const AntiPortal& a) { return a.disabled != 0; });
}

bool World::LoadPortalState(GFile* file) {
  if (!file) return false;
  BoundedReader in(*file);
  int32_t portalCount = 0, antiCount = 0;
  DynamicArray<uint8_t> portalBytes, antiBytes;
  if (!GetSwitches(in, portalCount, portalBytes) || portalCount > portals.Size()) return false;
  if (!GetSwitches(in, antiCount, antiBytes) || antiCount != antiPortals.Size()) return false;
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

bool World::LoadZoneState(GFile* file) {
  if (!file) return false;
  BoundedReader in(*file);
  int32_t count = 0;
  DynamicArray<uint8_t> bytes;
  if (!GetSwitches(in, count, bytes) || count > deathZones.Size()) return false;
  for (int i = 0; i < count; ++i) {
    if (bytes[i])
      deathZones[i]->zoneFlags |= Zone::kZoneEnabled;
    else
      deathZones[i]->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
  }
  return true;
}
