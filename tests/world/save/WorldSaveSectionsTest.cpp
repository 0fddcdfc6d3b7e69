// The world's save-game sections: run-time entities recreated under their
// ids with their parents (a child saved before its parent included), which
// kinds are saved, the portals' and death zones' switches, and sections
// that are cut, damaged or do not fit the level refused without changing
// it; entity records read alike from memory and from a file on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/files/GFile.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

// A level of three portals, two anti-portals and three death zones, with
// the makers of the test's kinds installed while it lives.
class WorldSaveTest : public testing::Test {
 protected:

  static void BuildLevel(World& world, int portals = 3, int antiPortals = 2, int deathZones = 3) {
    for (int i = 0; i < portals; ++i) world.portals.Add(new Portal);
    for (int i = 0; i < antiPortals; ++i) world.antiPortals.Add(new AntiPortal);
    for (int i = 0; i < deathZones; ++i) world.deathZones.Add(new Zone);
  }

  static SavedEntity* Thing(World& world, int kind, const char* name, float own,
                            bool place = true) {
    return SavedEntityMakers::Place(world, kind, name, own, place);
  }

  // The bytes a writer left in a memory file.
  static std::vector<unsigned char> Written(bool (World::*write)(GFile*), World& world) {
    GMemFile file;
    file.OpenGrowable("section", "", nullptr);
    EXPECT_TRUE((world.*write)(&file));
    return std::vector<unsigned char>(file.GetPtr(), file.GetPtr() + file.GetSize());
  }

  static bool Read(bool (World::*read)(GFile*), World& world, std::vector<unsigned char> bytes) {
    GMemFile file;
    void* block = std::malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    file.Open(block, long(bytes.size()), true);
    return (world.*read)(&file);
  }
  // A section whose reader also checks without applying, applied.
  static bool Read(bool (World::*read)(GFile*, RecordPass), World& world,
                   std::vector<unsigned char> bytes, RecordPass pass = RecordPass::kApply) {
    GMemFile file;
    void* block = std::malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    file.Open(block, long(bytes.size()), true);
    return (world.*read)(&file, pass);
  }

  // The same from a file on disk, which the reader reads field by field
  // instead of from memory.
  static bool ReadFromDisk(bool (World::*read)(GFile*), World& world,
                           std::vector<unsigned char> bytes) {
    char path[] = "/tmp/vex_world_save_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const bool written =
        bytes.empty() || write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    GFile file;
    const bool ok = written && file.Open(path, "rb") && (world.*read)(&file);
    file.Close();
    unlink(path);
    return ok;
  }
  using Reader = bool (*)(bool (World::*)(GFile*), World&, std::vector<unsigned char>);

  SavedEntityMakers makers{kEntityBillboard, kEntityDecal, kEntityBase, kEntityRegion};
};

TEST_F(WorldSaveTest, AWorldWithoutRunTimeEntitiesWritesNineBytes) {
  World world;
  world.CreateEntity(kEntityBase, nullptr, "plain");
  const std::vector<unsigned char> bytes = Written(&World::SaveEntities, world);
  const std::vector<unsigned char> expected = {0x45, 0x5E, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
}

TEST_F(WorldSaveTest, RunTimeEntitiesComeBackUnderTheirIdsWithTheirParents) {
  World saved;
  saved.demonEffect = true;
  saved.ghostEffect = true;
  Thing(saved, kEntityBase, "never", 0);              // id 1: base entities are not saved
  SavedEntity* child = Thing(saved, kEntityBillboard, "child", 1.5f);   // 2
  Thing(saved, kEntityDecal, "shadow", 2);            // 3: not saved
  SavedEntity* offList = Thing(saved, kEntityDecal, "mark", 3, false);  // 4
  SavedEntity* parent = Thing(saved, kEntityBillboard, "parent", 4.5f);  // 5
  // 6: a model's own shadow decal (of the definition "shadow", no name)
  // is not saved either.
  Thing(saved, kEntityDecal, "", 5)->fileName = "shadow";
  parent->RegisterChild(child, true, -1);
  child->SetPosition(Vector(1, 2, 3));
  parent->SetPosition(Vector(10, 0, 0));
  (void)offList;
  const std::vector<unsigned char> bytes = Written(&World::SaveEntities, saved);

  World fromDisk;
  fromDisk.CreateEntity(kEntityBase, nullptr, "level thing");
  ASSERT_TRUE(ReadFromDisk(&World::LoadEntities, fromDisk, bytes));
  EXPECT_EQ(Written(&World::SaveEntities, fromDisk), bytes);

  World loaded;
  loaded.CreateEntity(kEntityBase, nullptr, "level thing");  // id 1 of the level
  ASSERT_TRUE(Read(&World::LoadEntities, loaded, bytes));
  EXPECT_TRUE(loaded.demonEffect);
  EXPECT_FALSE(loaded.superDemonEffect);
  EXPECT_TRUE(loaded.ghostEffect);
  EXPECT_EQ(loaded.GetEntityByIndex(3), nullptr);
  EXPECT_EQ(loaded.GetEntityByIndex(6), nullptr);
  auto* newChild = static_cast<SavedEntity*>(loaded.GetEntityByIndex(2));
  auto* newParent = static_cast<SavedEntity*>(loaded.GetEntityByIndex(5));
  auto* newMark = static_cast<SavedEntity*>(loaded.GetEntityByIndex(4));
  ASSERT_TRUE(newChild && newParent && newMark);
  EXPECT_EQ(newChild->own, 1.5f);
  EXPECT_EQ(newParent->own, 4.5f);
  EXPECT_EQ(newChild->GetParent(), newParent) << "the child came first in id order";
  EXPECT_EQ(newChild->pendingParentId, 0);
  EXPECT_EQ(newChild->GetWorld(), &loaded);
  EXPECT_EQ(newMark->GetWorld(), nullptr) << "saved off the entity list, loaded off it";
  EXPECT_EQ(newMark->GetRegistry(), &loaded);
  EXPECT_EQ(loaded.GetEntityByName("parent"), newParent);
  EXPECT_EQ(loaded.IdTableSize(), 6);
  // Written again, the loaded world gives the same bytes.
  EXPECT_EQ(Written(&World::SaveEntities, loaded), bytes);
}

// A hierarchy far deeper than the stack could hold frames for: moving its
// root carries every descendant along, and a save of it loads with its
// parents linked, the loaded root carrying the chain again. (The test's
// records keep no positions: each loaded link sits on its parent.)
TEST_F(WorldSaveTest, AChainFiftyThousandDeepMovesSavesAndLoads) {
  constexpr int kDepth = 50000;
  World saved;
  std::vector<SavedEntity*> chain;
  for (int i = 0; i < kDepth; ++i) {
    chain.push_back(Thing(saved, kEntityBillboard, "link", float(i)));
    if (i > 0) chain[size_t(i) - 1]->RegisterChild(chain.back(), true, -1);
    chain.back()->SetPosition(Vector(0, 1, 0));
  }
  chain[0]->SetPosition(Vector(5, 0, 0));
  EXPECT_EQ(chain.back()->worldMatrix.GetRow(3), Vector(5, kDepth - 1, 0));
  EXPECT_EQ(chain[kDepth / 2]->worldMatrix.GetRow(3), Vector(5, kDepth / 2, 0));
  const std::vector<unsigned char> bytes = Written(&World::SaveEntities, saved);

  World loaded;
  ASSERT_TRUE(Read(&World::LoadEntities, loaded, bytes));
  Entity* root = loaded.GetEntityByIndex(chain[0]->id);
  Entity* leaf = loaded.GetEntityByIndex(chain.back()->id);
  ASSERT_TRUE(root && leaf);
  int depth = 1;
  for (const Entity* e = leaf; e->GetParent(); e = e->GetParent()) ++depth;
  EXPECT_EQ(depth, kDepth);
  root->SetPosition(Vector(-2, 0, 0));
  EXPECT_EQ(leaf->worldMatrix.GetRow(3), Vector(-2, 0, 0));
}

TEST_F(WorldSaveTest, ARecordWithoutAnIdOutlivesALaterRecordsId) {
  // A record that kept no id, then one holding id 1: the first must not
  // take id 1 on entering the world, or the second would replace it while
  // the loader still holds it.
  World saved;
  SavedEntity* first = Thing(saved, kEntityBillboard, "first", 1);   // ids[1]
  SavedEntity* second = Thing(saved, kEntityBillboard, "second", 2);  // ids[2]
  first->id = 0;
  second->id = 1;
  const std::vector<unsigned char> bytes = Written(&World::SaveEntities, saved);
  first->id = 1;
  second->id = 2;

  World loaded;
  ASSERT_TRUE(Read(&World::LoadEntities, loaded, bytes));
  auto* newSecond = static_cast<SavedEntity*>(loaded.GetEntityByIndex(1));
  auto* newFirst = static_cast<SavedEntity*>(loaded.GetEntityByName("first"));
  ASSERT_TRUE(newSecond && newFirst);
  EXPECT_EQ(newSecond->own, 2.0f);
  EXPECT_EQ(newFirst->own, 1.0f);
  EXPECT_GT(newFirst->id, 1);
  EXPECT_EQ(loaded.GetEntityByIndex(newFirst->id), newFirst);
}

TEST_F(WorldSaveTest, APendingParentThatNamesNoEntityLeavesTheChildAlone) {
  World saved;
  SavedEntity* parent = Thing(saved, kEntityBase, "not saved", 0);  // 1
  SavedEntity* child = Thing(saved, kEntityBillboard, "child", 0);  // 2
  parent->RegisterChild(child, true, -1);
  World loaded;
  ASSERT_TRUE(Read(&World::LoadEntities, loaded, Written(&World::SaveEntities, saved)));
  ASSERT_NE(loaded.GetEntityByIndex(2), nullptr);
  EXPECT_EQ(loaded.GetEntityByIndex(1), nullptr);
  EXPECT_EQ(loaded.GetEntityByIndex(2)->GetParent(), nullptr);
  EXPECT_EQ(loaded.GetEntityByIndex(2)->pendingParentId, 0);
}

TEST_F(WorldSaveTest, ACutOrDamagedEntitySectionIsRefusedWithoutAHalfReadEntity) {
  World saved;
  Thing(saved, kEntityBillboard, "a", 1);
  Thing(saved, kEntityBillboard, "b", 2);
  const std::vector<unsigned char> bytes = Written(&World::SaveEntities, saved);
  for (const Reader reader : {Reader(Read), Reader(ReadFromDisk)}) {
    SCOPED_TRACE(reader == Reader(Read) ? "from memory" : "from disk");
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      World loaded;
      std::vector<unsigned char> part(bytes.begin(), bytes.begin() + long(cut));
      EXPECT_FALSE(reader(&World::LoadEntities, loaded, part)) << cut;
      for (int id = 1; id < loaded.IdTableSize(); ++id) {
        if (Entity* e = loaded.GetEntityByIndex(id)) {
          EXPECT_EQ(static_cast<SavedEntity*>(e)->own, float(id)) << "cut " << cut;
        }
      }
    }
  }
  // A record of a kind a save never holds, and a wrong section tag.
  std::vector<unsigned char> otherKind = bytes;
  otherKind[9] = kEntityRegion;
  World loaded;
  EXPECT_FALSE(Read(&World::LoadEntities, loaded, otherKind));
  EXPECT_EQ(loaded.IdTableSize(), 1);
  std::vector<unsigned char> otherTag = bytes;
  otherTag[0] ^= 1;
  EXPECT_FALSE(Read(&World::LoadEntities, loaded, otherTag));
  // A count larger than the bytes could hold is refused before anything.
  std::vector<unsigned char> huge = bytes;
  huge[8] = 0x7F;
  EXPECT_FALSE(Read(&World::LoadEntities, loaded, huge));
  EXPECT_EQ(loaded.IdTableSize(), 1);
}

// A record's file name and name are their bytes up to the first zero, the
// last byte counting as one whatever it holds: alike from memory, where a
// text ending in its zero is taken where it lies, and from disk.
TEST_F(WorldSaveTest, ARecordsTextsEndAtTheirFirstZeroOrTheirLastByte) {
  World saved;
  Thing(saved, kEntityBillboard, "abc", 1);
  const std::vector<unsigned char> bytes = Written(&World::SaveEntities, saved);
  // The record: kind at 9, the file name's count at 13 and its 8 bytes
  // ("file.bb") at 17, the name's count at 25 and its 4 bytes at 29.
  ASSERT_EQ(bytes[13], 8);
  ASSERT_EQ(bytes[25], 4);
  struct Case {
    std::vector<std::pair<size_t, unsigned char>> changes;
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {{}, "file.bb", "abc"},
      {{{32, 'X'}}, "file.bb", "abc"},
      {{{24, 'Y'}, {32, 'X'}}, "file.bb", "abc"},
      {{{30, 0}}, "file.bb", "a"},
      {{{30, 0}, {32, 'X'}}, "file.bb", "a"},
      {{{17, 0}}, "", "abc"},
      {{{29, 0}, {32, 'X'}}, "file.bb", ""},
  };
  for (const Reader reader : {Reader(Read), Reader(ReadFromDisk)}) {
    SCOPED_TRACE(reader == Reader(Read) ? "from memory" : "from disk");
    for (const Case& c : cases) {
      std::vector<unsigned char> changed = bytes;
      for (const auto& [at, value] : c.changes) changed[at] = value;
      World loaded;
      ASSERT_TRUE(reader(&World::LoadEntities, loaded, changed));
      const Entity* entity = loaded.GetEntityByIndex(1);
      ASSERT_NE(entity, nullptr);
      EXPECT_STREQ(entity->fileName.AsChar(), c.file);
      EXPECT_STREQ(entity->name.AsChar(), c.name);
    }
  }
}

// A record whose parent id names the entity itself (a damaged save) comes
// back without a parent, as the entity's own record loaded alone does:
// the load places the entity only after every record passed its check.
TEST_F(WorldSaveTest, ARecordNamingItselfItsParentComesBackWithoutOne) {
  World saved;
  SavedEntity* child = Thing(saved, kEntityBillboard, "child", 1);
  SavedEntity* parent = Thing(saved, kEntityBillboard, "parent", 2);
  parent->RegisterChild(child, true, -1);
  std::vector<unsigned char> bytes = Written(&World::SaveEntities, saved);
  // The section's head, then the child's record: kind, two counted texts,
  // scale, creation flag, two tags, then the base record up to its parent.
  size_t at = 9 + 4;
  for (int text = 0; text < 2; ++text) {
    int32_t count = 0;
    std::memcpy(&count, &bytes[at], 4);
    at += 4 + size_t(count);
  }
  at += 4 + 1 + 2 + 2;
  int32_t id = 0;
  std::memcpy(&id, &bytes[at], 4);
  ASSERT_EQ(id, child->id);
  const size_t parentAt = at + 4 + 4 + 4 + 1 + 4 + 1 + 4 + 12 + 1;
  int32_t parentId = 0;
  std::memcpy(&parentId, &bytes[parentAt], 4);
  ASSERT_EQ(parentId, parent->id);
  std::memcpy(&bytes[parentAt], &id, 4);

  World loaded;
  ASSERT_TRUE(Read(&World::LoadEntities, loaded, bytes));
  Entity* back = loaded.GetEntityByIndex(id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetParent(), nullptr);
  EXPECT_EQ(back->pendingParentId, 0);
  EXPECT_EQ(back->ChildCount(), 0);
  EXPECT_EQ(loaded.GetEntityByName("parent")->ChildCount(), 0);
}

TEST_F(WorldSaveTest, PortalAndZoneSwitchesComeBackByTheirPlaceInTheLists) {
  World saved;
  BuildLevel(saved);
  saved.portals[1]->portalFlags |= Portal::kPortalDisabled;
  saved.antiPortals[0]->disabled = 1;
  saved.deathZones[2]->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
  const std::vector<unsigned char> portals = Written(&World::SavePortalState, saved);
  const std::vector<unsigned char> expected = {3, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1, 0};
  EXPECT_EQ(portals, expected);
  const std::vector<unsigned char> zones = Written(&World::SaveZoneState, saved);
  EXPECT_EQ(zones, (std::vector<unsigned char>{3, 0, 0, 0, 1, 1, 0}));

  World loaded;
  BuildLevel(loaded, 3, 2, 4);
  loaded.deathZones[3]->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
  ASSERT_TRUE(Read(&World::LoadPortalState, loaded, portals));
  ASSERT_TRUE(Read(&World::LoadZoneState, loaded, zones));
  EXPECT_TRUE(loaded.portals[0]->IsEnabled());
  EXPECT_FALSE(loaded.portals[1]->IsEnabled());
  EXPECT_EQ(loaded.antiPortals[0]->disabled, 1);
  EXPECT_EQ(loaded.antiPortals[1]->disabled, 0);
  EXPECT_EQ(loaded.deathZones[2]->zoneFlags & Zone::kZoneEnabled, 0);
  EXPECT_EQ(loaded.deathZones[3]->zoneFlags & Zone::kZoneEnabled, 0) << "the fourth keeps its state";
  EXPECT_EQ(Written(&World::SavePortalState, loaded), portals);
}

TEST_F(WorldSaveTest, SwitchSectionsThatDoNotFitTheLevelChangeNothing) {
  struct Case {
    const char* what;
    bool (World::*read)(GFile*, RecordPass);
    std::vector<unsigned char> bytes;
  };
  const std::vector<Case> cases = {
      {"more portals than the level", &World::LoadPortalState,
       {4, 0, 0, 0, 1, 1, 1, 1, 2, 0, 0, 0, 1, 1}},
      {"another anti-portal count", &World::LoadPortalState, {1, 0, 0, 0, 1, 1, 0, 0, 0, 1}},
      {"a negative portal count", &World::LoadPortalState, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"anti-portal bytes cut", &World::LoadPortalState, {1, 0, 0, 0, 1, 2, 0, 0, 0, 1}},
      {"more death zones", &World::LoadZoneState, {3, 0, 0, 0, 0, 0, 0}},
      {"zone bytes cut", &World::LoadZoneState, {2, 0, 0, 0, 0}},
      {"nothing at all", &World::LoadZoneState, {}},
  };
  for (const Case& c : cases) {
    World world;
    BuildLevel(world, 3, 2, 2);
    EXPECT_FALSE(Read(c.read, world, c.bytes)) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(world.portals[i]->IsEnabled()) << c.what;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(world.antiPortals[i]->disabled, 0) << c.what;
    for (int i = 0; i < 2; ++i)
      EXPECT_NE(world.deathZones[i]->zoneFlags & Zone::kZoneEnabled, 0) << c.what;
  }
  // No portals saved and the level's anti-portal count: nothing changes.
  World world;
  BuildLevel(world, 3, 2, 2);
  EXPECT_TRUE(Read(&World::LoadPortalState, world, {0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(world.portals[i]->IsEnabled());
}

TEST_F(WorldSaveTest, TheGlassSectionHoldsNoPanesAndRefusesOnesTheLevelLacks) {
  World world;
  const std::vector<unsigned char> bytes = Written(&World::SaveGlasses, world);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
  EXPECT_TRUE(Read(&World::LoadGlasses, world, bytes));
  EXPECT_FALSE(Read(&World::LoadGlasses, world, {1, 0, 0, 0}));
  EXPECT_FALSE(Read(&World::LoadGlasses, world, {0, 0}));
}

}  // namespace
