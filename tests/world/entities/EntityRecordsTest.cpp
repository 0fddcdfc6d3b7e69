// The entity's records written and read back: the save-game record (with
// and without a parent, its id taken in the world, a live holder of that id
// replaced, every cut prefix refused with nothing changed; from memory and
// from a file on disk alike), the per-frame
// demo record with its count (a reader skips what it does not know) and the
// creation record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "tests/support/SavedEntity.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Volume.h"

namespace {

using Bytes = std::vector<unsigned char>;

template <class Write>
Bytes Written(Write write) {
  GMemFile out;
  EXPECT_TRUE(out.OpenGrowable("record", "", nullptr));
  EXPECT_TRUE(write(&out));
  return Bytes(out.GetPtr(), out.GetPtr() + out.Tell());
}

// A memory file over the first n bytes (not owned).
struct Reading {
  Reading(Bytes& bytes, size_t n) { EXPECT_TRUE(file.Open(bytes.data(), long(n), false)); }
  GMemFile file;
};

// The first n bytes as a file of either form: in memory (a record is
// decoded where it lies) or on disk (its fields are read into a block).
class RecordFile {
 public:
  RecordFile(const Bytes& bytes, size_t n, bool onDisk) {
    if (!onDisk) {
      EXPECT_TRUE(memory.Open(const_cast<unsigned char*>(bytes.data()), long(n), false));
      return;
    }
    const std::string path =
        folder.Write("record", std::string(bytes.begin(), bytes.begin() + long(n)));
    EXPECT_TRUE(disk.Open(path.c_str(), "rb"));
    file = &disk;
  }
  GFile* file = &memory;

 private:
  TempFolder folder;
  GMemFile memory;
  GFile disk;
};

template <class T>
void Append(Bytes& bytes, T value) {
  const auto* raw = reinterpret_cast<const unsigned char*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// An entity with every field of the base record set apart from the
// defaults.
Entity* Saved(World& world, const char* name) {
  Entity* e = world.CreateEntity(0, "crate.dat", name);
  world.AddEntity(e);
  e->timeToDie = 12.5f;
  e->auxFloat = 0.25f;
  e->deathZoneTest = true;
  e->gunPass = 7;
  e->demonic = true;
  e->flags = 0x1208;
  e->aux1 = -1;
  e->aux2 = 2;
  e->aux3 = 0x7FFFFFFF;
  return e;
}

// A fresh entity as the world's loader makes one: no id of its own.
Entity* Unloaded(World& world) {
  world.loadingIdsSuspended = true;
  Entity* e = world.CreateEntity(0, "crate.dat", "loaded");
  world.loadingIdsSuspended = false;
  return e;
}

TEST(EntityRecordsTest, TheBaseRecordRoundTripsWithAndWithoutParent) {
  World source;
  Entity* parent = Saved(source, "parent");
  Entity* child = Saved(source, "child");
  parent->RegisterChild(child, false, 3);
  child->killWithParent = false;

  const Bytes alone = Written([&](GFile* f) { return parent->SaveEntity(f); });
  const Bytes withParent = Written([&](GFile* f) { return child->SaveEntity(f); });
  EXPECT_EQ(alone.size(), size_t(kEntityRecordSize));
  EXPECT_EQ(withParent.size(), size_t(kEntityRecordSizeWithParent));
  EXPECT_EQ(alone[0] | alone[1] << 8, kEntityRecordTag);

  for (const bool onDisk : {false, true})
    for (const Bytes* record : {&alone, &withParent}) {
      World target;
      Entity* loaded = Unloaded(target);
      RecordFile in(*record, record->size(), onDisk);
      ASSERT_TRUE(loaded->LoadEntity(in.file)) << onDisk;
      EXPECT_EQ(in.file->Tell(), int64_t(record->size()));
      const Entity* original = record == &alone ? parent : child;
      EXPECT_EQ(loaded->id, original->id);
      EXPECT_EQ(target.GetEntityByIndex(original->id), loaded);
      EXPECT_EQ(loaded->timeToDie, 12.5f);
      EXPECT_EQ(loaded->auxFloat, 0.25f);
      EXPECT_TRUE(loaded->deathZoneTest);
      EXPECT_EQ(loaded->gunPass, 7);
      EXPECT_TRUE(loaded->demonic);
      EXPECT_EQ(loaded->flags, 0x1208u);
      EXPECT_EQ(loaded->aux1, -1);
      EXPECT_EQ(loaded->aux2, 2);
      EXPECT_EQ(loaded->aux3, 0x7FFFFFFF);
      // The parent waits for the loader to link it.
      EXPECT_EQ(loaded->GetParent(), nullptr);
      if (original == child) {
        EXPECT_EQ(loaded->pendingParentId, parent->id);
        EXPECT_EQ(loaded->parentJoint, 3);
        EXPECT_FALSE(loaded->followParent);
        EXPECT_FALSE(loaded->killWithParent);
      } else {
        EXPECT_EQ(loaded->pendingParentId, 0);
      }
    }
}

// Every prefix of a record fails: the entity keeps what it had, takes no id
// and the entity that holds the record's id stays.
TEST(EntityRecordsTest, ACutRecordChangesNothingInTheEntityOrTheWorld) {
  World source;
  Entity* parent = Saved(source, "parent");
  Entity* child = Saved(source, "child");
  parent->RegisterChild(child, true, -1);
  for (Entity* saved : {parent, child}) {
    Bytes bytes = Written([&](GFile* f) { return saved->SaveEntity(f); });
    for (const bool onDisk : {false, true})
      for (size_t cut = 0; cut < bytes.size(); ++cut) {
        World target;
        Entity* first = target.CreateEntity(0, nullptr, "first");
        Entity* second = target.CreateEntity(0, nullptr, "second");
        target.AddEntity(first);
        target.AddEntity(second);
        ASSERT_EQ(target.GetEntityByIndex(saved->id)->GetWorld(), &target);
        Entity* loaded = Unloaded(target);
        const int tableSize = target.IdTableSize();
        RecordFile in(bytes, cut, onDisk);
        EXPECT_FALSE(loaded->LoadEntity(in.file)) << cut << (onDisk ? " on disk" : " in memory");
        EXPECT_EQ(loaded->id, 0) << cut;
        EXPECT_EQ(loaded->timeToDie, -1.0f) << cut;
        EXPECT_EQ(loaded->flags, 0u) << cut;
        EXPECT_EQ(loaded->pendingParentId, 0) << cut;
        EXPECT_EQ(target.GetEntityByIndex(first->id), first) << cut;
        EXPECT_EQ(target.GetEntityByIndex(second->id), second) << cut;
        EXPECT_EQ(target.FirstEntity(), second) << cut;
        EXPECT_EQ(second->NextInWorld(), first) << cut;
        EXPECT_EQ(target.IdTableSize(), tableSize) << cut;
        delete loaded;  // nobody holds an entity its record refused
      }
  }
}

// The record's id takes the place of the live entity that held it: that
// entity is deleted with the children that die with it, and leaves every
// list; the others keep theirs.
TEST(EntityRecordsTest, ARecordsIdReplacesTheLiveEntityThatHeldIt) {
  SavedEntityMakers makers{kEntityBillboard};
  World world;
  Entity* holder = world.CreateEntity(kEntityBillboard, nullptr, "holder");
  Entity* dies = world.CreateEntity(0, nullptr, "dies");
  Entity* stays = world.CreateEntity(0, nullptr, "stays");
  for (Entity* e : {holder, dies, stays}) world.AddEntity(e);
  holder->RegisterChild(dies, true, -1);
  holder->RegisterChild(stays, true, -1);
  stays->killWithParent = false;
  const int32_t heldId = holder->id;
  const int32_t diesId = dies->id;

  Entity source;
  source.id = heldId;  // as another world's entity of that id
  Bytes bytes = Written([&](GFile* f) { return source.SaveEntity(f); });

  Entity* loaded = Unloaded(world);
  Reading in(bytes, bytes.size());
  ASSERT_TRUE(loaded->LoadEntity(&in.file));
  EXPECT_EQ(world.GetEntityByIndex(heldId), loaded);
  EXPECT_EQ(world.GetEntityByIndex(diesId), nullptr);
  EXPECT_EQ(world.GetEntityByName("holder"), nullptr);
  EXPECT_EQ(stays->GetParent(), nullptr);
  int listed = 0;
  for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) {
    EXPECT_EQ(e, stays);
    ++listed;
  }
  EXPECT_EQ(listed, 1);
}

// A record takes only the id of what a save holds: the level's own meshes,
// volumes and base entities come back with the level, so a record on one
// of their ids is refused and the holder stays (deleting a level mesh here
// freed what its fixed body still named).
TEST(EntityRecordsTest, ARecordNeverTakesTheIdOfAnEntitySavesNeverHold) {
  SavedEntityMakers makers{kEntityBillboard};
  const struct {
    const char* holder;
    int kind;
    int packIndex;  // meshes: -1 made at run time, 0 the level's own
    bool replaced;
  } cases[] = {{"level mesh", kEntityMesh, 0, false},
               {"volume", kEntityVolume, 0, false},
               {"base entity", kEntityBase, -1, false},
               {"run-time mesh", kEntityMesh, -1, true},
               {"billboard", kEntityBillboard, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    World world;
    Entity* holder = c.kind == kEntityMesh     ? new WorldMesh
                     : c.kind == kEntityVolume ? new Volume(WorldMesh(), Volume::kFogVolume)
                                               : world.CreateEntity(c.kind, nullptr, "holder");
    ASSERT_NE(holder, nullptr);
    holder->name = "holder";
    if (WorldMesh* mesh = holder->AsMesh()) mesh->packIndex = c.packIndex;
    world.AddEntity(holder);
    const int32_t heldId = holder->id;

    Entity source;
    source.id = heldId;
    Bytes bytes = Written([&](GFile* f) { return source.SaveEntity(f); });
    Entity* loaded = Unloaded(world);
    Reading in(bytes, bytes.size());
    EXPECT_EQ(loaded->LoadEntity(&in.file), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(world.GetEntityByIndex(heldId), loaded);
      EXPECT_EQ(world.GetEntityByName("holder"), nullptr);
    } else {
      EXPECT_EQ(world.GetEntityByIndex(heldId), holder);
      EXPECT_EQ(world.FirstEntity(), holder);
      EXPECT_EQ(loaded->id, 0);
      delete loaded;
    }
  }
}

TEST(EntityRecordsTest, IdsOutsideTheRecordsRangeAreRefusedAndALargeIdGrowsIt) {
  World source;
  Entity* saved = Saved(source, "saved");
  Bytes bytes = Written([&](GFile* f) { return saved->SaveEntity(f); });
  const struct {
    int32_t id;
    bool accepted;
  } cases[] = {{-1, false},
               {INT32_MIN, false},
               {World::kMaxEntityIds, false},
               // Near the cap: the table would fill and creation stop.
               {World::kMaxEntityIds - 1, false},
               {World::kMaxEntityIds - kRecordIdHeadroom, false},
               {World::kMaxEntityIds - kRecordIdHeadroom - 1, true},
               {5000, true},
               {0, true}};
  for (const auto& c : cases) {
    World target;
    Entity* loaded = Unloaded(target);
    std::memcpy(&bytes[2], &c.id, 4);
    Reading in(bytes, bytes.size());
    EXPECT_EQ(loaded->LoadEntity(&in.file), c.accepted) << c.id;
    if (!c.accepted) {
      EXPECT_EQ(loaded->id, 0) << c.id;
      EXPECT_EQ(loaded->timeToDie, -1.0f) << c.id;
      EXPECT_EQ(target.IdTableSize(), 1) << c.id;
      delete loaded;
    } else if (c.id > 0) {
      EXPECT_EQ(target.IdTableSize(), c.id + 1) << c.id;
      EXPECT_EQ(target.GetEntityByIndex(c.id), loaded) << c.id;
      EXPECT_EQ(target.GetEntityByIndex(c.id - 1), nullptr) << c.id;
    } else {
      EXPECT_EQ(loaded->id, 0);  // 0 keeps the entity's own (none)
      EXPECT_EQ(loaded->timeToDie, 12.5f);
      delete loaded;  // no id, so the world does not hold it
    }
  }
}

TEST(EntityRecordsTest, AWrongTagIsRefused) {
  World world;
  Entity* e = world.CreateEntity(0, nullptr, "e");
  Bytes bytes = Written([&](GFile* f) { return e->SaveEntity(f); });
  bytes[0] ^= 1;
  Entity* loaded = Unloaded(world);
  Reading tagged(bytes, bytes.size());
  EXPECT_FALSE(loaded->LoadEntity(&tagged.file));
  EXPECT_EQ(loaded->id, 0);
  delete loaded;
}

// A record that moves a child onto its own parent's id replaces the parent:
// the child leaves the family first instead of dying with it, and a parent
// id that now names the child itself is dropped.
TEST(EntityRecordsTest, ARecordOnItsParentsIdTakesTheChildOutOfTheFamilyFirst) {
  SavedEntityMakers makers{kEntityBillboard};
  World world;
  Entity* parent = world.CreateEntity(kEntityBillboard, nullptr, "parent");
  Entity* child = world.CreateEntity(0, nullptr, "child");
  world.AddEntity(parent);
  world.AddEntity(child);
  parent->RegisterChild(child, true, -1);
  const int32_t parentId = parent->id;
  const int32_t childId = child->id;
  Bytes bytes = Written([&](GFile* f) { return child->SaveEntity(f); });
  std::memcpy(&bytes[2], &parentId, 4);
  Reading in(bytes, bytes.size());
  ASSERT_TRUE(child->LoadEntity(&in.file));
  EXPECT_EQ(world.GetEntityByIndex(parentId), child);
  EXPECT_EQ(world.GetEntityByIndex(childId), nullptr);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->pendingParentId, 0);
  EXPECT_EQ(world.FirstEntity(), child);
  EXPECT_EQ(child->NextInWorld(), nullptr);
}

// A loaded entity whose parent is not linked yet saves the parent it waits
// for, with its joint and switches; once it is given a parent (or none is
// waiting) the attached one counts.
TEST(EntityRecordsTest, AnEntitySavedBeforeItsParentIsLinkedKeepsItsParent) {
  World source;
  Entity* parent = Saved(source, "parent");
  Entity* child = Saved(source, "child");
  parent->RegisterChild(child, false, 3);
  child->killWithParent = false;
  Bytes bytes = Written([&](GFile* f) { return child->SaveEntity(f); });

  World target;
  Entity* loaded = Unloaded(target);
  Reading in(bytes, bytes.size());
  ASSERT_TRUE(loaded->LoadEntity(&in.file));
  ASSERT_EQ(loaded->GetParent(), nullptr);
  const Bytes again = Written([&](GFile* f) { return loaded->SaveEntity(f); });
  EXPECT_EQ(again, bytes);

  // Given another parent, the waiting one is forgotten.
  Entity* other = Saved(target, "other");
  other->RegisterChild(loaded, true, -1);
  EXPECT_EQ(loaded->pendingParentId, 0);
  Bytes attached = Written([&](GFile* f) { return loaded->SaveEntity(f); });
  ASSERT_EQ(attached.size(), size_t(kEntityRecordSizeWithParent));
  int32_t savedParent = 0;
  std::memcpy(&savedParent, &attached[kEntityRecordSize], 4);
  EXPECT_EQ(savedParent, other->id);
  other->UnregisterChild(loaded);
  EXPECT_EQ(Written([&](GFile* f) { return loaded->SaveEntity(f); }).size(),
            size_t(kEntityRecordSize));
}

// Both records and the object stream form write to disk files as to memory.
TEST(EntityRecordsTest, RecordsWriteToDiskFiles) {
  TempFolder folder;
  World world;
  Entity* e = Saved(world, "disk");
  GFile out;
  ASSERT_TRUE(out.Open((folder / "records").c_str(), "wb"));
  EXPECT_TRUE(e->SaveEntity(&out));
  EXPECT_TRUE(e->DemoWriteEntity(&out));
  EXPECT_TRUE(e->DemoWriteFull(&out));
  EXPECT_TRUE(e->Save(&out));
  ASSERT_TRUE(out.Close());

  GFile in;
  ASSERT_TRUE(in.Open((folder / "records").c_str(), "rb"));
  // Read into another world: the record's id is the saved entity's own,
  // which a base entity never gives up to a record.
  World target;
  Entity* loaded = Unloaded(target);
  EXPECT_TRUE(loaded->LoadEntity(&in));
  EXPECT_TRUE(ReadEntityDemoFrame(&in, loaded));
  EntityCreation creation;
  EXPECT_TRUE(ReadEntityCreation(&in, creation));
  Entity streamed;
  EXPECT_TRUE(streamed.Load(&in));
  EXPECT_TRUE(streamed.name == String("disk"));
  EXPECT_EQ(in.Tell(), int64_t(in.GetSize()));
}

// --- Demo records --------------------------------------------------------------------

TEST(EntityRecordsTest, TheDemoFrameRecordCarriesItsCountAndRoundTrips) {
  World source;
  Entity* parent = Saved(source, "parent");
  Entity* child = Saved(source, "child");
  child->SetPosition(Vector(1, 2, 3));
  child->SetRotation(Quaternion::FromEuler(0.1f, 0.2f, 0.3f));
  child->SetScale(2.0f);
  const Bytes alone = Written([&](GFile* f) { return child->DemoWriteEntity(f); });
  parent->RegisterChild(child, false, 2);
  const Bytes withParent = Written([&](GFile* f) { return child->DemoWriteEntity(f); });
  ASSERT_EQ(alone.size(), 54u);
  ASSERT_EQ(withParent.size(), 60u);
  int32_t count;
  std::memcpy(&count, alone.data(), 4);
  EXPECT_EQ(count, kEntityDemoCount);
  std::memcpy(&count, withParent.data(), 4);
  EXPECT_EQ(count, kEntityDemoCountWithParent);

  // Played into a world that has the parent under the same id.
  World target;
  Entity* playedParent = target.CreateEntity(0, nullptr, "parent");
  ASSERT_EQ(playedParent->id, parent->id);
  Entity* played = target.CreateEntity(0, nullptr, "child");
  target.AddEntity(played);
  Bytes bytes = withParent;
  Reading in(bytes, bytes.size());
  ASSERT_TRUE(ReadEntityDemoFrame(&in.file, played));
  EXPECT_EQ(in.file.Tell(), 60);
  EXPECT_EQ(played->GetParent(), playedParent);
  EXPECT_EQ(played->parentJoint, 2);
  EXPECT_FALSE(played->followParent);
  EXPECT_EQ(played->GetPosition(), Vector(1, 2, 3));
  EXPECT_TRUE(played->GetRotation().SameRotation(child->GetRotation()));
  EXPECT_EQ(played->GetScale(), 2.0f);
  EXPECT_EQ(played->flags, child->flags);
  EXPECT_EQ(played->gunPass, 7);
  EXPECT_EQ(played->timeToDie, 12.5f);
  EXPECT_TRUE(played->demonic);
  EXPECT_EQ(std::memcmp(&played->worldMatrix, &child->worldMatrix, sizeof(Matrix)), 0);

  // Every cut fails and leaves the entity as it was.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Entity* fresh = target.CreateEntity(0, nullptr, "fresh");
    Reading part(bytes, cut);
    EXPECT_FALSE(ReadEntityDemoFrame(&part.file, fresh)) << cut;
    EXPECT_EQ(fresh->GetParent(), nullptr) << cut;
    EXPECT_EQ(fresh->GetPosition(), Vector(0, 0, 0)) << cut;
    EXPECT_EQ(fresh->gunPass, 1) << cut;
  }
}

// The record's bytes, field by field as EntityRecords.h lays them out, with
// and without a parent; the fields alone (what a class embeds after its own
// count) are the same bytes after the count. Read straight by the entity,
// every cut of the fields fails and changes nothing.
TEST(EntityRecordsTest, TheDemoFrameRecordLiesFieldByField) {
  World world;
  Entity* parent = Saved(world, "parent");
  Entity* e = Saved(world, "e");
  e->SetPosition(Vector(1.5f, -2, 3));
  e->SetRotation(Quaternion::FromEuler(0.1f, 0.2f, 0.3f));
  e->SetScale(2.0f);
  const auto expected = [&](bool withParent) {
    Bytes bytes;
    Append<int32_t>(bytes, withParent ? kEntityDemoCountWithParent : kEntityDemoCount);
    Append<uint32_t>(bytes, e->flags);
    for (float v : {1.5f, -2.0f, 3.0f}) Append(bytes, v);
    const Quaternion& q = e->GetRotation();
    for (float v : {q.x, q.y, q.z, q.w}) Append(bytes, v);
    Append(bytes, 2.0f);
    Append<uint8_t>(bytes, 1);  // demonic
    Append(bytes, 12.5f);
    Append(bytes, 0.25f);
    Append<int32_t>(bytes, 7);
    Append<uint8_t>(bytes, withParent);
    if (withParent) {
      Append<int32_t>(bytes, parent->id);
      Append<int8_t>(bytes, 3);
      Append<uint8_t>(bytes, 0);
    }
    return bytes;
  };
  for (bool withParent : {false, true}) {
    if (withParent) parent->RegisterChild(e, false, 3);
    const Bytes want = expected(withParent);
    EXPECT_EQ(Written([&](GFile* f) { return e->DemoWriteEntity(f); }), want) << withParent;
    EXPECT_EQ(Written([&](GFile* f) { return WriteEntityDemoFields(f, *e); }),
              Bytes(want.begin() + 4, want.end()))
        << withParent;

    Bytes fields(want.begin() + 4, want.end());
    for (size_t cut = 0; cut < fields.size(); ++cut) {
      Entity* fresh = world.CreateEntity(0, nullptr, "fresh");
      const uint32_t flagsBefore = fresh->flags;
      Reading part(fields, cut);
      EXPECT_FALSE(fresh->DemoReadEntity(&part.file)) << withParent << " " << cut;
      EXPECT_EQ(fresh->GetParent(), nullptr) << cut;
      EXPECT_EQ(fresh->GetPosition(), Vector(0, 0, 0)) << cut;
      EXPECT_EQ(fresh->flags, flagsBefore) << cut;
      world.DeleteEntity(fresh);
    }
    Entity* whole = world.CreateEntity(0, nullptr, "whole");
    world.AddEntity(whole);
    Reading all(fields, fields.size());
    ASSERT_TRUE(whole->DemoReadEntity(&all.file)) << withParent;
    EXPECT_EQ(all.file.Tell(), int64_t(fields.size()));
    EXPECT_EQ(whole->GetPosition(), Vector(1.5f, -2, 3));
    EXPECT_EQ(whole->GetParent(), withParent ? parent : nullptr);
  }
}

// A loaded entity still waiting for its parent writes that parent's id, and
// the frame's count covers it.
TEST(EntityRecordsTest, AFrameWithAPendingParentCountsTheParentPart) {
  World world;
  Entity* e = Saved(world, "waiting");
  e->pendingParentId = 42;
  const Bytes frame = Written([&](GFile* f) { return e->DemoWriteEntity(f); });
  ASSERT_EQ(frame.size(), 60u);
  int32_t count;
  std::memcpy(&count, frame.data(), 4);
  EXPECT_EQ(count, kEntityDemoCountWithParent);
  Bytes bytes = frame;
  Reading in(bytes, bytes.size());
  EXPECT_TRUE(ReadEntityDemoFrame(&in.file, nullptr));
  EXPECT_EQ(in.file.Tell(), 60);
}

// A player steps over the record of an entity it does not have, and over
// the part of a longer record its entity does not read, by the count; a
// count past the file's end or below the base record's is refused.
TEST(EntityRecordsTest, AReaderSkipsByTheRecordsCountBoundedByTheFile) {
  World world;
  Entity* e = Saved(world, "e");
  Bytes frame = Written([&](GFile* f) { return e->DemoWriteEntity(f); });
  // A longer record of a class with its own data: the count says so.
  Bytes longer = frame;
  const int32_t longCount = kEntityDemoCount + 7;
  std::memcpy(longer.data(), &longCount, 4);
  longer.insert(longer.end(), 7, 0xEE);
  Bytes file = longer;
  file.insert(file.end(), frame.begin(), frame.end());

  Reading in(file, file.size());
  EXPECT_TRUE(ReadEntityDemoFrame(&in.file, nullptr));  // skipped
  EXPECT_EQ(in.file.Tell(), int64_t(longer.size()));
  EXPECT_TRUE(ReadEntityDemoFrame(&in.file, e));
  EXPECT_EQ(in.file.Tell(), int64_t(file.size()));
  Reading again(file, file.size());
  EXPECT_TRUE(ReadEntityDemoFrame(&again.file, e));  // read, the rest skipped
  EXPECT_EQ(again.file.Tell(), int64_t(longer.size()));

  for (int32_t badCount : {-1, 0, kEntityDemoCount - 1, kEntityDemoCount + 8, INT32_MAX}) {
    Bytes bad = longer;
    std::memcpy(bad.data(), &badCount, 4);
    for (Entity* reader : {static_cast<Entity*>(nullptr), e}) {
      Reading part(bad, bad.size());
      EXPECT_FALSE(ReadEntityDemoFrame(&part.file, reader)) << badCount;
    }
  }
}

TEST(EntityRecordsTest, TheCreationRecordHoldsShortTextsAndRoundTrips) {
  World world;
  Entity* unnamed = world.CreateEntity(0, nullptr, nullptr);
  const Bytes empty = Written([&](GFile* f) { return unnamed->DemoWriteFull(f); });
  ASSERT_EQ(empty.size(), 1u + 1u + 20u);
  EXPECT_EQ(empty[0], 0);  // no file name: a zero length and no text
  EXPECT_EQ(empty[1], 0);

  Entity* e = Saved(world, "named");
  e->SetScale(1.5f);
  const std::string longName(300, 'n');
  e->name = longName.c_str();
  Bytes bytes = Written([&](GFile* f) { return e->DemoWriteFull(f); });
  ASSERT_EQ(bytes.size(), 1u + 9u + 1u + 255u + 20u);
  Reading in(bytes, bytes.size());
  EntityCreation read;
  ASSERT_TRUE(ReadEntityCreation(&in.file, read));
  EXPECT_TRUE(read.fileName == String("crate.dat"));
  EXPECT_EQ(read.name.Len(), 255);  // cut to what a byte counts
  EXPECT_EQ(read.scale, 1.5f);
  EXPECT_EQ(read.flags, e->flags);
  EXPECT_EQ(read.timeToDie, 12.5f);
  EXPECT_EQ(read.auxFloat, 0.25f);
  EXPECT_EQ(read.gunPass, 7);
  EXPECT_TRUE(e->DemoReadFull(&in.file));  // the base part has nothing more

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Reading part(bytes, cut);
    EntityCreation partial;
    partial.gunPass = 99;
    EXPECT_FALSE(ReadEntityCreation(&part.file, partial)) << cut;
    EXPECT_EQ(partial.gunPass, 99) << cut;
  }
}

}  // namespace
