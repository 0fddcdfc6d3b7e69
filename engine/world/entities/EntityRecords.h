#pragma once
// The entity's binary records and their framing (all little-endian, floats
// IEEE single precision; Entity::SaveEntity and the others write and read
// the base parts):
//
// Level and save-game record. A saveable class writes int32 kind, its
// creation file name and its name as strings (int32 count with the
// terminator, then the bytes), float scale, uint8 creation flag, its own
// uint16 tag, the base record below and then its own data. The world's
// loader reads up to the creation flag, makes the entity and calls its
// LoadEntity, which reads from the class's tag on. The base record:
//   uint16 tag 0x5E53, int32 id, float timeToDie, float auxFloat,
//   uint8 deathZoneTest, int32 gunPass, uint8 demonic, uint32 flags,
//   int32 aux1, aux2, aux3, uint8 has parent, and with a parent: int32 the
//   parent's id, int8 parentJoint, uint8 followParent, uint8 killWithParent
// (37 bytes, 44 with a parent). LoadEntity reads the whole record before it
// changes anything: a short or damaged record leaves the entity and its
// world as they were. A record's id must be 0 (the entity keeps its id) or
// a record's id (IsRecordId); the entity takes that id in its world, and
// a live entity that held it is deleted first (World::PlaceEntityAtId). The
// parent is not linked here: its id waits in pendingParentId until the
// world's loader has read every record (SaveEntity writes that id while no
// parent is attached, so a save in between keeps it).
//
// Per-frame demo record: int32 count of the bytes that follow (50, or 56
// with a parent), uint32 flags, position (3 floats), rotation x, y, z, w,
// float scale, uint8 demonic, float timeToDie, float auxFloat, int32
// gunPass, uint8 has parent, and with a parent: int32 its id, int8 joint,
// uint8 followParent. A class that writes more writes the whole record with
// its own count. DemoReadEntity reads from the flags on; ReadEntityDemoFrame
// below is the reader's frame around it.
//
// Demo creation record, written the first frame an entity is recorded:
// uint8 length and the bytes of fileName (no terminator; at most 255, a
// longer text is cut), the same for name, float scale, uint32 flags, float
// timeToDie, float auxFloat, int32 gunPass, then the class's own part.
// The demo player reads the base part (ReadEntityCreation), finds or makes
// the entity and then calls its DemoReadFull for the rest.

#include <cstdint>

#include "core/base/String.h"

class Entity;
class GFile;

// The base record's tag.
constexpr uint16_t kEntityRecordTag = 0x5E53;
// The base record's length without and with a parent.
constexpr int kEntityRecordSize = 37;
constexpr int kEntityRecordSizeWithParent = 44;
// The per-frame demo record's count field without and with a parent (the
// record is four bytes longer with the count itself).
constexpr int32_t kEntityDemoCount = 50;
constexpr int32_t kEntityDemoCountWithParent = 56;
// The longest text a creation record holds.
constexpr int kEntityCreationTextMax = 255;
// The longest file name or entity name a level and save-game record holds,
// as its count (the terminating zero included): the world's loader refuses
// a longer one, its writer writes none (the save fails), and so nothing
// can set one: World::CreateEntity makes nothing of it and a sound entity
// (whose name is its list of sounds) is not set up with it.
constexpr int32_t kEntityRecordTextCount = 4096;
inline bool FitsEntityRecord(const String& text) { return text.Size() <= kEntityRecordTextCount; }
// A world gives each id once until it is released, so one record naming an
// id near the cap (World::kMaxEntityIds) would fill the table and stop
// every later creation: records place ids only below the cap less this
// headroom, which stays free for creating.
constexpr int32_t kRecordIdHeadroom = 1 << 16;
constexpr int32_t kRecordIdLimit = (1 << 21) - kRecordIdHeadroom;
inline bool IsRecordId(int64_t id) { return id > 0 && id < kRecordIdLimit; }

// The base part of the demo creation record.
struct EntityCreation {
  String fileName;
  String name;
  float scale = 1.0f;
  uint32_t flags = 0;
  float timeToDie = -1.0f;
  float auxFloat = 0.5f;
  int32_t gunPass = 1;
};

// The base part of the level and save-game record, read but not yet
// applied: a class whose record goes on after it reads and checks its own
// part too before it changes anything.
struct EntityRecord {
  int32_t id = 0;
  float timeToDie = 0;
  float auxFloat = 0;
  bool deathZoneTest = false;
  int32_t gunPass = 0;
  bool demonic = false;
  uint32_t flags = 0;
  int32_t aux1 = 0, aux2 = 0, aux3 = 0;
  bool hasParent = false;
  int32_t parentId = 0;
  int8_t parentJoint = -1;
  bool followParent = true;
  bool killWithParent = true;
};

// Reads the base record from its tag on; false for a wrong tag or a short
// record. Nothing but the file's position changes.
bool ReadEntityRecord(GFile* file, EntityRecord& out);

// Reads the base creation part; false for a short record (out is then left
// as it was).
bool ReadEntityCreation(GFile* file, EntityCreation& out);

// The head of a saveable class's level and save-game record, what the
// world's loader reads (kind, creation file name, name, scale, creation
// flag), then the class's tag and the base record (Entity::SaveEntity).
// False when anything could not be written.
bool WriteEntityRecordHead(GFile* file, Entity& entity, float scale, uint8_t creationFlag,
                           uint16_t tag);

// The per-frame demo record's fields after its count (from the flags on),
// the part a class that writes more embeds after its own count; and how
// many bytes they take (kEntityDemoCount or kEntityDemoCountWithParent).
bool WriteEntityDemoFields(GFile* file, const Entity& entity);
int32_t EntityDemoFieldsSize(const Entity& entity);

// The base part of the demo creation record with the given scale (a class
// whose scale lives elsewhere, a model's in its mesh, writes that one).
bool WriteEntityCreation(GFile* file, const Entity& entity, float scale);

// Reads one per-frame demo record: its count, then, for an entity, the
// entity's DemoReadEntity; without one (an entity the player does not have)
// the record is skipped. Either way the file ends up right after the
// record, as its count says, whatever the entity read of it. False, with
// the entity unchanged, for a count below the base record's (a negative
// one included), a count that runs past the end of the file, a record the
// entity could not read, or an entity that read past the count.
bool ReadEntityDemoFrame(GFile* file, Entity* entity);
