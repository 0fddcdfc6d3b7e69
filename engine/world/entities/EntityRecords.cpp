// The entity's records: the level and save-game record, the per-frame demo
// record and the demo creation record (EntityRecords.h has their layouts).
// Every reader reads its whole part into locals first and applies it only
// once it is complete, so a cut record changes nothing.
#include "world/entities/EntityRecords.h"

#include <algorithm>
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace {

// Writes fields in order; after the first failed write the rest are not
// tried. Both file forms answer a whole write with a positive count.
class RecordWriter {
 public:
  explicit RecordWriter(GFile* file) : file(file) {}
  template <class T>
  void Put(const T& value) {
    Bytes(&value, int(sizeof(T)));
  }
  void Bytes(const void* data, int n) {
    if (ok && n > 0) ok = file->Write(data, n) > 0;
  }
  bool ok = true;

 private:
  GFile* file;
};

// Reads fields in order; after the first short read every later one gives
// zero and ok stays false.
class RecordReader {
 public:
  explicit RecordReader(GFile* file) : file(file) {}
  template <class T>
  T Get() {
    T value{};
    if (ok) ok = file->Read(&value, int(sizeof(T))) == int(sizeof(T));
    return ok ? value : T{};
  }
  bool Bytes(void* out, int n) {
    if (ok && n > 0) ok = file->Read(out, n) == n;
    return ok;
  }
  bool ok = true;

 private:
  GFile* file;
};

// Reads fields from memory already checked to hold them.
class BlockIn {
 public:
  explicit BlockIn(const unsigned char* bytes) : at(bytes) {}
  template <class T>
  T Get() {
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
  }

 private:
  const unsigned char* at;
};

// The world that registered the entity, else the one that lists it.
World* OwnerOf(const Entity& entity) {
  return entity.GetRegistry() ? entity.GetRegistry() : entity.GetWorld();
}

void PutShortText(RecordWriter& out, const String& text) {
  const int length = std::min(text.Len(), kEntityCreationTextMax);
  out.Put(uint8_t(length));
  out.Bytes(text.AsChar(), length);
}

bool GetShortText(RecordReader& in, String& out) {
  const int length = in.Get<uint8_t>();
  char text[kEntityCreationTextMax + 1];
  if (!in.Bytes(text, length)) return false;
  out = String(text, length);
  return true;
}

}  // namespace

// --- Level and save-game record ----------------------------------------------

bool WriteEntityRecordHead(GFile* file, Entity& entity, float scale, uint8_t creationFlag,
                           uint16_t tag) {
  if (!file || !FitsEntityRecord(entity.fileName) || !FitsEntityRecord(entity.name)) return false;
  const int32_t kind = entity.kind;
  if (file->Write(&kind, 4) != 4 || !SaveString(*file, entity.fileName) ||
      !SaveString(*file, entity.name) || file->Write(&scale, 4) != 4 ||
      file->Write(&creationFlag, 1) != 1 || !file->PutToken(tag))
    return false;
  return entity.Entity::SaveEntity(file);
}

bool Entity::SaveEntity(GFile* file) {
  if (!file) return false;
  RecordWriter out(file);
  out.Put(kEntityRecordTag);
  out.Put(id);
  out.Put(timeToDie);
  out.Put(auxFloat);
  out.Put(uint8_t(deathZoneTest));
  out.Put(gunPass);
  out.Put(uint8_t(demonic));
  out.Put(flags);
  out.Put(aux1);
  out.Put(aux2);
  out.Put(aux3);
  // A loaded entity that waits for its parent to be linked saves that
  // parent's id: saving between loading and linking keeps the family.
  const int32_t parentId = parent ? parent->id : pendingParentId;
  out.Put(uint8_t(parentId != 0));
  if (parentId != 0) {
    out.Put(parentId);
    out.Put(parentJoint);
    out.Put(uint8_t(followParent));
    out.Put(uint8_t(killWithParent));
  }
  return out.ok;
}

namespace {

// The base record from its tag up to and with the parent byte, and what
// follows it with a parent.
constexpr int kRecordFixedPart = 2 + 4 + 4 + 4 + 1 + 4 + 1 + 4 + 4 + 4 + 4 + 1;
constexpr int kRecordParentPart = 4 + 1 + 1 + 1;
static_assert(kRecordFixedPart == kEntityRecordSize &&
              kRecordFixedPart + kRecordParentPart == kEntityRecordSizeWithParent);

// Whether the record that bytes start has a parent part; the bytes hold at
// least the fixed part.
bool RecordHasParent(const unsigned char* bytes) { return bytes[kRecordFixedPart - 1] != 0; }

// The record decoded from bytes holding all of it (the parent part too when
// it has one); false for a wrong tag.
bool DecodeEntityRecord(const unsigned char* bytes, EntityRecord& out) {
  BlockIn in(bytes);
  if (in.Get<uint16_t>() != kEntityRecordTag) return false;
  EntityRecord record;
  record.id = in.Get<int32_t>();
  record.timeToDie = in.Get<float>();
  record.auxFloat = in.Get<float>();
  record.deathZoneTest = in.Get<uint8_t>() != 0;
  record.gunPass = in.Get<int32_t>();
  record.demonic = in.Get<uint8_t>() != 0;
  record.flags = in.Get<uint32_t>();
  record.aux1 = in.Get<int32_t>();
  record.aux2 = in.Get<int32_t>();
  record.aux3 = in.Get<int32_t>();
  record.hasParent = in.Get<uint8_t>() != 0;
  if (record.hasParent) {
    record.parentId = in.Get<int32_t>();
    record.parentJoint = in.Get<int8_t>();
    record.followParent = in.Get<uint8_t>() != 0;
    record.killWithParent = in.Get<uint8_t>() != 0;
  }
  out = record;
  return true;
}

}  // namespace

bool ReadEntityRecord(GFile* file, EntityRecord& out) {
  if (!file) return false;
  // A save game or level holds thousands of records: from memory the
  // record is decoded where it lies, else its fields come in one read (two
  // with a parent).
  if (file->IsMemFile()) {
    GMemFile& memory = *static_cast<GMemFile*>(file);
    const unsigned char* bytes = memory.Unread();
    const int32_t unread = memory.UnreadSize();
    if (unread < kRecordFixedPart) return false;
    const int length =
        RecordHasParent(bytes) ? kRecordFixedPart + kRecordParentPart : kRecordFixedPart;
    return unread >= length && DecodeEntityRecord(bytes, out) && memory.Consume(length);
  }
  unsigned char bytes[kRecordFixedPart + kRecordParentPart];
  if (file->Read(bytes, kRecordFixedPart) != kRecordFixedPart) return false;
  if (RecordHasParent(bytes) &&
      file->Read(bytes + kRecordFixedPart, kRecordParentPart) != kRecordParentPart)
    return false;
  return DecodeEntityRecord(bytes, out);
}

bool Entity::ReadSavedRecord(GFile* file, RecordPass pass) {
  EntityRecord record;
  if (!ReadEntityRecord(file, record)) return false;
  return pass == RecordPass::kCheck ? CanTakeEntityRecord(record) : ApplyEntityRecord(record);
}

bool Entity::CanTakeEntityRecord(const EntityRecord& record) const {
  // An id outside the records' range is refused whole; 0 keeps the id the
  // entity has.
  if (record.id == 0) return true;
  const World* owner = OwnerOf(*this);
  if (owner && owner->CanPlaceEntityAtId(this, record.id)) return true;
  NoteRefusal(IsRecordId(record.id) ? "its id %d is held by an entity saves do not hold"
                                    : "its id %d is out of range",
              int(record.id));
  return false;
}

bool Entity::ApplyEntityRecord(const EntityRecord& record) {
  if (!CanTakeEntityRecord(record)) return false;
  if (record.id != 0) {
    World* owner = OwnerOf(*this);
    if (!owner) return false;
    // A load that applies the record while it checks the file places the
    // entity once every record passed.
    if (owner->placementHeld)
      owner->heldId = record.id;
    else if (!owner->PlaceEntityAtId(this, record.id))
      return false;
  }
  timeToDie = record.timeToDie;
  auxFloat = record.auxFloat;
  deathZoneTest = record.deathZoneTest;
  gunPass = record.gunPass;
  demonic = record.demonic;
  flags = record.flags;
  aux1 = record.aux1;
  aux2 = record.aux2;
  aux3 = record.aux3;
  // A parent id that cannot name an entity, or names the entity itself,
  // leaves the entity without one.
  const int32_t ownId = record.id != 0 ? record.id : id;
  pendingParentId =
      record.hasParent && World::IsValidId(record.parentId) && record.parentId != ownId
          ? record.parentId
          : 0;
  if (record.hasParent) {
    parentJoint = record.parentJoint;
    followParent = record.followParent;
    killWithParent = record.killWithParent;
  }
  return true;
}

// --- Per-frame demo record ---------------------------------------------------

namespace {

// A loaded entity that waits for its parent to be linked writes that
// parent's id: saving between loading and linking keeps the family (and
// the frame's count says so).
int32_t DemoParentId(const Entity& entity) {
  return entity.GetParent() ? entity.GetParent()->id : entity.pendingParentId;
}

// The record is built and taken apart in memory: a demo frame holds one for
// every entity in view, and the file goes through one write or read (two
// with a parent) instead of one a field.
class BlockOut {
 public:
  explicit BlockOut(unsigned char* bytes) : at(bytes) {}
  template <class T>
  void Put(const T& value) {
    std::memcpy(at, &value, sizeof(T));
    at += sizeof(T);
  }

 private:
  unsigned char* at;
};

// The fields up to and with the parent byte, and what follows it with a
// parent.
constexpr int kDemoParentPart = kEntityDemoCountWithParent - kEntityDemoCount;

void PutDemoFields(BlockOut& out, const Entity& entity, int32_t parentId) {
  out.Put(entity.flags);
  out.Put(entity.position);
  out.Put(entity.rotation.x);
  out.Put(entity.rotation.y);
  out.Put(entity.rotation.z);
  out.Put(entity.rotation.w);
  out.Put(entity.scale);
  out.Put(uint8_t(entity.demonic));
  out.Put(entity.timeToDie);
  out.Put(entity.auxFloat);
  out.Put(entity.gunPass);
  out.Put(uint8_t(parentId != 0));
  if (parentId != 0) {
    out.Put(parentId);
    out.Put(entity.parentJoint);
    out.Put(uint8_t(entity.followParent));
  }
}

}  // namespace

int32_t EntityDemoFieldsSize(const Entity& entity) {
  return DemoParentId(entity) != 0 ? kEntityDemoCountWithParent : kEntityDemoCount;
}

bool WriteEntityDemoFields(GFile* file, const Entity& entity) {
  if (!file) return false;
  const int32_t parentId = DemoParentId(entity);
  const int size = parentId != 0 ? kEntityDemoCountWithParent : kEntityDemoCount;
  unsigned char bytes[kEntityDemoCountWithParent];
  BlockOut out(bytes);
  PutDemoFields(out, entity, parentId);
  return file->Write(bytes, size) > 0;
}

bool Entity::DemoWriteEntity(GFile* file) {
  if (!file) return false;
  const int32_t parentId = DemoParentId(*this);
  const int32_t count = parentId != 0 ? kEntityDemoCountWithParent : kEntityDemoCount;
  unsigned char bytes[4 + kEntityDemoCountWithParent];
  BlockOut out(bytes);
  out.Put(count);
  PutDemoFields(out, *this, parentId);
  return file->Write(bytes, 4 + count) > 0;
}

bool Entity::DemoReadEntity(GFile* file) {
  if (!file) return false;
  unsigned char bytes[kEntityDemoCountWithParent];
  if (file->Read(bytes, kEntityDemoCount) != kEntityDemoCount) return false;
  const bool hasParent = bytes[kEntityDemoCount - 1] != 0;
  if (hasParent &&
      file->Read(bytes + kEntityDemoCount, kDemoParentPart) != kDemoParentPart)
    return false;
  return DemoReadFields(bytes, kEntityDemoCountWithParent);
}

bool Entity::DemoReadFields(const unsigned char* bytes, int32_t count) {
  if (!bytes || count < kEntityDemoCount) return false;
  const bool hasParent = bytes[kEntityDemoCount - 1] != 0;
  if (hasParent && count < kEntityDemoCountWithParent) return false;
  BlockIn in(bytes);
  const uint32_t newFlags = in.Get<uint32_t>();
  const Vector newPosition = in.Get<Vector>();
  Quaternion newRotation;
  newRotation.x = in.Get<float>();
  newRotation.y = in.Get<float>();
  newRotation.z = in.Get<float>();
  newRotation.w = in.Get<float>();
  const float newScale = in.Get<float>();
  const uint8_t newDemonic = in.Get<uint8_t>();
  const float newTimeToDie = in.Get<float>();
  const float newAuxFloat = in.Get<float>();
  const int32_t newGunPass = in.Get<int32_t>();
  in.Get<uint8_t>();  // the parent byte, read above
  int32_t parentId = 0;
  int8_t joint = -1;
  uint8_t follow = 1;
  if (hasParent) {
    parentId = in.Get<int32_t>();
    joint = in.Get<int8_t>();
    follow = in.Get<uint8_t>();
  }
  flags = newFlags;
  // The transform is built once, at the end. The class's SetScale is asked
  // only for a scale that changed: trails and decals keep their own factor
  // there, which the entity's recorded scale would overwrite.
  position = newPosition;
  rotation = newRotation;
  if (newScale != scale) SetScale(newScale);
  demonic = newDemonic != 0;
  timeToDie = newTimeToDie;
  auxFloat = newAuxFloat;
  gunPass = newGunPass;
  if (hasParent && !parent) {
    World* owner = OwnerOf(*this);
    if (Entity* newParent = owner ? owner->GetEntityByIndex(parentId) : nullptr)
      newParent->RegisterChild(this, follow != 0, char(joint));
  }
  UpdateTransform(true);
  return true;
}

bool ReadEntityDemoFrame(GFile* file, Entity* entity) {
  if (!file) return false;
  int32_t count = -1;
  if (file->Read(&count, 4) != 4 || count < kEntityDemoCount) return false;
  const int64_t start = file->Tell();
  const int64_t end = start + count;
  if (end > int64_t(file->GetSize())) return false;
  if (entity && entity->DemoReadsFieldsOnly()) {
    // The fields in one read, checked against the count before any is
    // applied; what a newer writer put after them is passed over.
    unsigned char bytes[kEntityDemoCountWithParent];
    const int n = std::min<int>(count, kEntityDemoCountWithParent);
    if (file->Read(bytes, n) != n || !entity->DemoReadFields(bytes, count)) return false;
    return n == count || file->Seek(end, 0) == 0;
  }
  const bool read = !entity || entity->DemoReadEntity(file);
  const bool within = file->Tell() <= end;
  return file->Seek(end, 0) == 0 && read && within;
}

// --- Demo creation record ----------------------------------------------------

bool WriteEntityCreation(GFile* file, const Entity& entity, float scale) {
  if (!file) return false;
  RecordWriter out(file);
  PutShortText(out, entity.fileName);
  PutShortText(out, entity.name);
  out.Put(scale);
  out.Put(entity.flags);
  out.Put(entity.timeToDie);
  out.Put(entity.auxFloat);
  out.Put(entity.gunPass);
  return out.ok;
}

bool Entity::DemoWriteFull(GFile* file) { return WriteEntityCreation(file, *this, scale); }

// The demo player reads the base part itself (ReadEntityCreation) before it
// has the entity; a class's own part follows in its override.
bool Entity::DemoReadFull(GFile*) { return true; }

bool ReadEntityCreation(GFile* file, EntityCreation& out) {
  if (!file) return false;
  RecordReader in(file);
  EntityCreation read;
  if (!GetShortText(in, read.fileName) || !GetShortText(in, read.name)) return false;
  read.scale = in.Get<float>();
  read.flags = in.Get<uint32_t>();
  read.timeToDie = in.Get<float>();
  read.auxFloat = in.Get<float>();
  read.gunPass = in.Get<int32_t>();
  if (!in.ok) return false;
  out = read;
  return true;
}
