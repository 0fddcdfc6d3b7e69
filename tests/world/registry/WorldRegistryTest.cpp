// The world's registry: ids and their cap, names, the factory by kind,
// delayed deletion, time to die, the kind tables, limits, unloading and
// the pointers the world must forget.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/math/WorldLimits.h"
#include "core/objects/ObjectPackage.h"
#include "core/system/diagnostics/EngineLog.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/lighting/Environment.h"
#include "world/registry/EntityNameMap.h"
#include "world/registry/WorldPhysicsLink.h"
#include "world/zones/Zone.h"
#include "tests/support/RecordingPhysicsLink.h"

namespace {

// An entity of another kind, standing in for a class that is not built.
struct KindEntity : Entity {
  explicit KindEntity(int k) : Entity(k) {}
};

// An entity whose Tick deletes another entity, as a script call might.
struct DeletingEntity : Entity {
  // The victim is kept by id, not by pointer: once it is freed the lookup answers null and a later
  // Tick does nothing.
  World* world = nullptr;
  int victim = 0;
  void Tick(float seconds) override {
    Entity::Tick(seconds);
    if (Entity* e = world->GetEntityByIndex(victim)) world->DeleteEntity(e);
  }
};

// CreateEntity registers the entity, giving it an id and a name; AddEntity then puts it in the
// world's list. Tests that need an entity with an id but outside the list call CreateEntity alone.
Entity* Placed(World& world, const char* name = nullptr, int kind = kEntityBase) {
  Entity* entity = world.CreateEntity(kind, nullptr, name);
  world.AddEntity(entity);
  return entity;
}

// The list runs from the newest placed to the oldest, since AddEntity puts an entity at the head.
std::vector<Entity*> ListOf(const World& world) {
  std::vector<Entity*> list;
  for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) list.push_back(e);
  return list;
}

TEST(WorldRegistryTest, IdsStartAtOneAreNeverReusedAndStartAgainAfterRelease) {
  World world;
  // Id 0 is given to no entity, so an empty table has size 1 and the size is also the next id to
  // be given.
  EXPECT_EQ(world.IdTableSize(), 1);
  Entity* first = world.CreateEntity(0, "file", "a");
  EXPECT_EQ(first->id, 1);
  world.DeleteEntity(first);
  // Same file and name as the deleted entity, and still a new id: an id kept from before the
  // deletion cannot come to mean another entity.
  Entity* second = world.CreateEntity(0, "file", "a");
  EXPECT_EQ(second->id, 2);
  EXPECT_EQ(world.GetEntityByIndex(1), nullptr);
  EXPECT_EQ(world.GetEntityByIndex(2), second);
  world.Release();
  EXPECT_EQ(world.IdTableSize(), 1);
  EXPECT_EQ(world.CreateEntity(0, nullptr, nullptr)->id, 1);
}

TEST(WorldRegistryTest, LookupsByIdAnswerNullOutsideTheTable) {
  World world;
  Entity* e = world.CreateEntity(0, nullptr, nullptr);
  // With one entity the table's size is 2, so 2 is the first id past its end. The smallest int is
  // written as a subtraction because its positive literal does not fit an int.
  for (int id : {0, -1, -2147483647 - 1, 2, 1 << 30})
    EXPECT_EQ(world.GetEntityByIndex(id), nullptr) << id;
  EXPECT_EQ(world.GetEntityByIndex(1), e);
  // IsValidId is static and judges only the range, 1 to kMaxEntityIds - 1. It does not say that an
  // entity holds the id.
  EXPECT_FALSE(World::IsValidId(0));
  EXPECT_FALSE(World::IsValidId(-5));
  EXPECT_FALSE(World::IsValidId(World::kMaxEntityIds));
  EXPECT_TRUE(World::IsValidId(World::kMaxEntityIds - 1));
}

TEST(WorldRegistryTest, TheNewestOfTwoEqualNamesIsFoundAndNullAfterItIsDeleted) {
  World world;
  Entity* older = Placed(world, "door");
  Entity* newer = Placed(world, "door");
  EXPECT_EQ(world.GetEntityByName("door"), newer);
  world.DeleteEntity(newer);
  // A name maps to one id, and the second "door" overwrote the first. Deleting the newer does not
  // bring the older back under the name, though its id still finds it.
  EXPECT_EQ(world.GetEntityByName("door"), nullptr) << "not the older one";
  EXPECT_EQ(world.GetEntityByIndex(older->id), older);
  EXPECT_EQ(world.GetEntityByName("Door"), nullptr) << "names are case-sensitive";
  // Nothing is registered under an empty text yet. Once something is, a null name finds it, as
  // AnEmptyNameIsFoundWithoutReadingThePool shows.
  EXPECT_EQ(world.GetEntityByName(nullptr), nullptr);
  Entity* unnamed = world.CreateEntity(0, nullptr, nullptr);
  // An entity made with a null name is not entered in the name map, so an empty text does not find
  // it.
  EXPECT_EQ(world.GetEntityByName(""), nullptr);
  Entity* empty = world.CreateEntity(0, nullptr, "");
  EXPECT_EQ(world.GetEntityByName(""), empty) << "an empty text is a name";
  EXPECT_NE(unnamed, empty);
}

TEST(WorldRegistryTest, KindsWithoutAMakerGiveNull) {
  World world;
  // Regions (5), billboards (8), particle effects (3, without emitters
  // while there is no particle system), models (4, without a mesh when its
  // file is missing) and sounds (11, silent without a sound engine) are
  // made anywhere; lights and environments need a graphics device.
  for (int kind : {-1, 1, 2, 6, 7, 9, 10, 12, 1000})
    EXPECT_EQ(world.CreateEntity(kind, "file", "name"), nullptr) << kind;
  // The refused creations used up no ids.
  EXPECT_EQ(world.IdTableSize(), 1);
  Entity* plain = world.CreateEntity(0, "file", "name", 0.0f);
  EXPECT_EQ(plain->GetScale(), 1.0f) << "scale 0 counts as 1";
  EXPECT_TRUE(plain->fileName == String("file"));
  // The plain kind does not get the run-time flag, while the installed maker's entity further down
  // does. ReleaseWithoutMap decides by this flag what goes.
  EXPECT_FALSE(plain->flags & kEntityMadeAtRunTime);
  EXPECT_EQ(world.CreateEntity(0, nullptr, nullptr, 2.5f)->GetScale(), 2.5f);
}

// A kind's class installs its maker; the world registers, tables and
// flags what it makes.
// What a save's record could not hold is not made (with a line in the log),
// and a scale is held to the entities' range: a save made after any
// creation loads. The record writer refuses a longer text too.
TEST(WorldRegistryTest, CreationRefusesWhatASaveCouldNotHold) {
  World world;
  // One under kEntityRecordTextCount is the longest text accepted; a text of the full count is
  // refused.
  const std::string longest(size_t(kEntityRecordTextCount - 1), 'n');
  const std::string tooLong(size_t(kEntityRecordTextCount), 'n');
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // For a refused case made is false and kept is not read. For the others kept is the scale after
  // clamping, so 1e38 becomes kEntityScaleMax.
  const struct {
    const char* what;
    std::string file, name;
    float scale;
    bool made;
    float kept;
  } cases[] = {
      {"the longest name", "", longest, 1, true, 1},
      {"the longest file name", longest, "x", 1, true, 1},
      {"a name too long", "", tooLong, 1, false, 0},
      {"a file name too long", tooLong, "x", 1, false, 0},
      {"scale 0, which asks for 1", "", "x", 0, true, 1},
      {"a scale of no number", "", "x", nan, false, 0},
      {"an infinite scale", "", "x", inf, false, 0},
      {"a mirroring scale", "", "x", -1, false, 0},
      {"a tiny scale", "", "x", 1e-45f, true, kEntityScaleMin},
      {"a huge scale", "", "x", 1e38f, true, kEntityScaleMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    // Captured only around the creation, so that the count below is exactly its own lines: one for
    // a refusal, none for a success, even when the scale was clamped.
    GEngineLog.SetCapture(&log);
    Entity* made = world.CreateEntity(kEntityBase, c.file.c_str(), c.name.c_str(), c.scale);
    GEngineLog.SetCapture(nullptr);
    EXPECT_EQ(made != nullptr, c.made);
    EXPECT_EQ(log.size(), c.made ? 0u : 1u);
    if (made) {
      EXPECT_FLOAT_EQ(made->scale, c.kept);
    }
  }
  Entity* named = world.CreateEntity(kEntityBase, "", longest.c_str());
  ASSERT_NE(named, nullptr);
  GMemFile out;
  out.OpenGrowable("record", "", nullptr);
  EXPECT_TRUE(WriteEntityRecordHead(&out, *named, 1, 0, 0x5E90));
  // Setting the name directly goes past the check in CreateEntity, so here the record writer
  // itself has to refuse the text.
  named->name = String(tooLong.c_str());
  EXPECT_FALSE(WriteEntityRecordHead(&out, *named, 1, 0, 0x5E90));
}

TEST(WorldRegistryTest, AnInstalledMakerJoinsTheFactory) {
  // SetEntityMaker returns the maker it replaces. It is kept because makers are shared by all
  // worlds and must be put back at the end.
  const EntityMaker previous =
      World::SetEntityMaker(kEntityParticleFx, [](World&, EntityCreateArgs& args) {
        // The maker only allocates. The id, the table slot and the run-time flag checked below
        // come from the world.
        return static_cast<Entity*>(new KindEntity(args.kind));
      });
  {
    World world;
    Entity* made = world.CreateEntity(kEntityParticleFx, "f", "sparks");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->flags & kEntityMadeAtRunTime);
    EXPECT_EQ(made->TableSlot(), 0);
    EXPECT_EQ((*world.KindTable(kEntityParticleFx))[0], made);
    world.DeleteEntity(made);
    // Deleting empties the slot but does not shift the table, so the other entities' slot numbers
    // would stay true. The next creation fills the gap.
    EXPECT_EQ((*world.KindTable(kEntityParticleFx))[0], nullptr);
    Entity* again = world.CreateEntity(kEntityParticleFx, "f", "sparks");
    EXPECT_EQ(again->TableSlot(), 0) << "the first free slot";
  }
  World::SetEntityMaker(kEntityParticleFx, previous);
  EXPECT_EQ(World::GetEntityMaker(kEntityParticleFx), previous);
  // Kind 12 is one that CreateEntity refuses as well; installing a maker for it answers null.
  EXPECT_EQ(World::SetEntityMaker(12, previous), nullptr);
}

TEST(WorldRegistryTest, DelayedDeletionQueuesOnceAndDeleteEntityLeavesAQueuedEntityAlive) {
  World world;
  Entity* e = Placed(world, "queued");
  world.DeleteEntityDelayed(e);
  world.DeleteEntityDelayed(e);
  EXPECT_EQ(world.DelayedDeletions().Size(), 1);
  // An entity already in the queue is left to DeleteDelayedEntities, so the pointer is still good
  // on the next line.
  world.DeleteEntity(e);
  EXPECT_EQ(world.GetEntityByName("queued"), e);
  world.DeleteDelayedEntities();
  EXPECT_EQ(world.GetEntityByName("queued"), nullptr);
  EXPECT_EQ(world.DelayedDeletions().Size(), 0);
  EXPECT_TRUE(ListOf(world).empty());
}

TEST(WorldRegistryTest, TimeToDieDeletesOrHidesByFlag0x10) {
  RecordingPhysicsLink physics;
  WorldPhysicsLink* previous = SetWorldPhysicsLink(&physics);
  {
    World world;
    Entity* dies = Placed(world, "dies");
    Entity* kept = Placed(world, "kept");
    // Both lose 0.25 in each tick: 0.25 is left after the first and 0 after the second, which is
    // when they expire. These values are exact in a float, so no rounding moves the moment.
    dies->timeToDie = 0.5f;
    kept->timeToDie = 0.5f;
    kept->flags |= kEntityKeepWhenExpired;
    kept->SetPhysicsObject(PhysicsToken(1));

    world.Tick(0.25f);
    EXPECT_TRUE(world.DelayedDeletions().Size() == 0);
    world.Tick(0.25f);
    ASSERT_EQ(world.DelayedDeletions().Size(), 1);
    // Only the unflagged entity is queued, and it lives until the queue is emptied.
    EXPECT_EQ(world.DelayedDeletions()[0], dies);
    world.DeleteDelayedEntities();
    EXPECT_EQ(world.GetEntityByName("dies"), nullptr);

    EXPECT_EQ(world.GetEntityByName("kept"), kept) << "still allocated and registered";
    EXPECT_TRUE(kept->flags & kEntityHidden);
    // The one kept ends at -1, not at the 0 it had counted down to.
    EXPECT_EQ(kept->timeToDie, -1.0f);
    EXPECT_EQ(kept->GetPhysicsObject(), nullptr);
    // It has left the world's list and lost its body, but its id and name still find it.
    EXPECT_EQ(kept->GetWorld(), nullptr);
    EXPECT_TRUE(ListOf(world).empty());
    EXPECT_EQ(physics.destroyed, (std::vector<PhysicsObject*>{PhysicsToken(1)}));
  }
  // The link is put back after the inner scope has destroyed the world, so the world's own
  // clean-up still reaches the recording link.
  SetWorldPhysicsLink(previous);
}

TEST(WorldRegistryTest, DeleteDyingEntitiesQueuesThoseWithATimeToDie) {
  World world;
  Entity* a = Placed(world);
  Entity* b = Placed(world);
  Entity* c = Placed(world);
  // Zero counts as a time to die. The remaining time does not matter here: a with 0 and c with 9
  // are both queued at once, and b is spared only by its flag.
  a->timeToDie = 0.0f;
  b->timeToDie = 5.0f;
  b->flags |= kEntityKeepWhenExpired;
  c->timeToDie = 9.0f;
  world.DeleteDyingEntities();
  EXPECT_EQ(world.DelayedDeletions().Size(), 2);
  world.DeleteDelayedEntities();
  EXPECT_EQ(ListOf(world), std::vector<Entity*>{b});
}

// A child following a joint of a parent without body moves with it on
// every tick (the parent's animation), not only when the parent moves.
TEST(WorldRegistryTest, TickCarriesAChildAlongItsParentsJoint) {
  struct Animated : Entity {
    float height = 0;
    // Every joint answers the same matrix, a translation by height along y, so changing height
    // animates the joint without moving the parent itself.
    bool GetJointWorldMatrix(int, Matrix& out) override {
      out = GIdentityMatrix;
      out.SetRow(3, Vector(0, height, 0), 1.0f);
      return true;
    }
  };
  World world;
  auto* parent = new Animated;
  world.AddEntity(parent);
  Entity* child = Placed(world);
  parent->RegisterChild(child, true, 1);
  // The parent is not moved, so no move of its own passes the new joint position on. Only the tick
  // can bring the child to (0, 2, 0).
  parent->height = 2.0f;
  world.Tick(0.1f);
  EXPECT_EQ(child->GetWorldPosition(), Vector(0, 2, 0));
  // From here the parent counts as having a body, and the tick leaves the child alone: it stays at
  // height 2 though the joint is at 7.
  parent->SetPhysicsObject(PhysicsToken(2));
  RecordingPhysicsLink physics;
  WorldPhysicsLink* previous = SetWorldPhysicsLink(&physics);
  parent->height = 7.0f;
  world.Tick(0.1f);
  EXPECT_EQ(child->GetWorldPosition(), Vector(0, 2, 0)) << "a parent with a body moves it itself";
  // Released while the recording link is installed, because the parent's body is only a token. The
  // link object is also declared after the world, so it would be gone before the world's
  // destructor ran.
  world.Release();
  SetWorldPhysicsLink(previous);
}

TEST(WorldRegistryTest, AnEntityDeletedDuringTheWalkIsDeletedAfterIt) {
  World world;
  Entity* last = Placed(world, "last");
  Entity* next = Placed(world, "next");
  auto* deleter = new DeletingEntity;
  deleter->world = &world;
  deleter->victim = next->id;  // the entity the walk goes to next
  world.AddEntity(deleter);
  // Placed last, the deleter is at the head and ticks first, so its victim is still ahead in the
  // walk.
  ASSERT_EQ(ListOf(world), (std::vector<Entity*>{deleter, next, last}));
  world.Tick(0.1f);
  // DeleteEntity, called from inside a tick, only queues: the victim stays registered until the
  // queue is emptied.
  EXPECT_EQ(world.DelayedDeletions().Size(), 1);
  EXPECT_EQ(world.GetEntityByName("next"), next);
  world.DeleteDelayedEntities();
  EXPECT_EQ(ListOf(world), (std::vector<Entity*>{deleter, last}));
}

TEST(WorldRegistryTest, DirectDestructionLeavesNoPointerBehind) {
  World world;
  Entity* e = Placed(world, "gone");
  Entity* other = Placed(world, "other");
  world.DeleteEntityDelayed(e);
  // This list keeps ids, not pointers. After the delete the id is still there but finds nothing.
  world.AddLastExploded(e);
  // Goes round the world's own calls, so the destructor has to take the entity out of the list,
  // the names, the id table and the deletion queue.
  delete e;
  EXPECT_EQ(world.GetEntityByName("gone"), nullptr);
  EXPECT_EQ(ListOf(world), std::vector<Entity*>{other});
  // Would touch freed memory if the queue still held the entity.
  world.DeleteDelayedEntities();
  ASSERT_EQ(world.LastExplodedIds().Size(), 1);
  EXPECT_EQ(world.GetEntityByIndex(world.LastExplodedIds()[0]), nullptr);
}

// An entity placed in one world and registered in another, deleted through
// the world that places it: the other forgets it too.
TEST(WorldRegistryTest, DeletionThroughAnotherWorldLeavesNoIdBehind) {
  World registry, placing;
  Entity* e = Placed(registry, "moved");
  // Takes the entity into the second world's list, while its id and name stay with the first.
  placing.AddEntity(e);
  // Copied now because the entity is gone after the deletion.
  const int32_t id = e->id;
  placing.DeleteEntity(e);
  EXPECT_EQ(registry.GetEntityByIndex(id), nullptr);
  EXPECT_EQ(registry.GetEntityByName("moved"), nullptr);
  EXPECT_TRUE(ListOf(placing).empty());
}

TEST(WorldRegistryTest, PlaceEntityAtIdChecksTheCapAndReplacesTheHolder) {
  World world;
  Entity* e = world.CreateEntity(0, nullptr, "e");
  // Besides ids outside the table, those in the top kRecordIdHeadroom are refused, so a record
  // cannot use up the ids kept for later creations. A refusal leaves the entity at its old id.
  for (int bad : {0, -1, World::kMaxEntityIds, World::kMaxEntityIds + 7,
                  World::kMaxEntityIds - 1, World::kMaxEntityIds - kRecordIdHeadroom})
    EXPECT_FALSE(world.PlaceEntityAtId(e, bad)) << bad;
  EXPECT_EQ(e->id, 1);

  ASSERT_TRUE(world.PlaceEntityAtId(e, 40));
  // The table grows to the id plus one, 41. The slots jumped over stay empty, and the next
  // creation takes 41.
  EXPECT_EQ(world.IdTableSize(), 41);
  EXPECT_EQ(world.GetEntityByIndex(1), nullptr);
  EXPECT_EQ(world.GetEntityByIndex(39), nullptr);
  EXPECT_EQ(world.GetEntityByIndex(40), e);
  EXPECT_EQ(world.GetEntityByName("e"), e) << "its name moves with it";

  // Records replace only what saves hold (a billboard here).
  SavedEntityMakers makers{kEntityBillboard};
  Entity* holder = Placed(world, "holder", kEntityBillboard);
  EXPECT_EQ(holder->id, 41);
  // Gets id 42 first and is then moved down onto the holder's 41.
  Entity* incoming = world.CreateEntity(0, nullptr, nullptr);
  ASSERT_TRUE(world.PlaceEntityAtId(incoming, 41));
  EXPECT_EQ(world.GetEntityByIndex(41), incoming);
  // Neither e nor the incoming entity was ever added to the list, so the holder was its only
  // member.
  EXPECT_EQ(ListOf(world), std::vector<Entity*>{}) << "the holder was deleted, not orphaned";

  // A name left pointing at an id that another entity took finds nothing.
  Entity* named = world.CreateEntity(0, nullptr, "named");
  const int namedId = named->id;
  ASSERT_TRUE(world.PlaceEntityAtId(world.CreateEntity(0, nullptr, nullptr), 100));
  world.DeleteEntity(named);
  // The entity that sat at 100 takes the id freed by the named one. It has no name, so a lookup
  // that trusted the id alone would wrongly return it.
  ASSERT_TRUE(world.PlaceEntityAtId(world.GetEntityByIndex(100), namedId));
  EXPECT_EQ(world.GetEntityByName("named"), nullptr);
}

// A record may give a child the id of the ancestor it would die with.
TEST(WorldRegistryTest, AnEntityTakingItsAncestorsIdOutlivesIt) {
  SavedEntityMakers makers{kEntityBillboard};
  World world;
  // Only an entity of a kind that saves hold can be replaced by a record, so the ancestor is a
  // billboard.
  Entity* grandparent = Placed(world, "grandparent", kEntityBillboard);
  Entity* parent = Placed(world, "parent");
  Entity* child = Placed(world, "child");
  grandparent->RegisterChild(parent, true, 0);
  parent->RegisterChild(child, true, 0);
  ASSERT_TRUE(parent->killWithParent && child->killWithParent);

  // Taking the id deletes its holder, the grandparent, which takes the parent along, which would
  // take the child. The child has to be cut from its family first, or it would be freed while it
  // is being placed.
  ASSERT_TRUE(world.PlaceEntityAtId(child, grandparent->id));
  EXPECT_EQ(world.GetEntityByIndex(child->id), child);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(world.GetEntityByName("parent"), nullptr) << "the rest of the family went";
  EXPECT_EQ(ListOf(world), std::vector<Entity*>{child});
}

TEST(WorldRegistryTest, AnEmptyNameIsFoundWithoutReadingThePool) {
  World world;
  Entity* unnamed = world.CreateEntity(0, nullptr, "");
  EXPECT_EQ(world.GetEntityByName(""), unnamed);
  // A null name is looked up as an empty one.
  EXPECT_EQ(world.GetEntityByName(nullptr), unnamed);
  EXPECT_EQ(world.GetEntityByName("a"), nullptr);
}

// Room made ahead (a save game's count of records) keeps the names already
// there and takes the new ones; sizes that make no room change nothing.
TEST(WorldRegistryTest, TheNameMapReservedAheadKeepsAndTakesNames) {
  EntityNameMap map;
  const auto Name = [](int i) { return "thing_" + std::to_string(i); };
  // Set takes the text, its length and the id to store under it.
  for (int i = 1; i <= 40; ++i) map.Set(Name(i).c_str(), Name(i).size(), i);
  for (const int more : {0, -5, 1 << 30, 3000}) map.Reserve(more);
  EXPECT_EQ(map.Count(), 40);
  // Runs to 3040, the 40 names already there and the 3000 reserved for. The first 40 are only
  // looked up, to show that they survived the move.
  for (int i = 1; i <= 3040; ++i) {
    if (i > 40) map.Set(Name(i).c_str(), Name(i).size(), i);
    ASSERT_EQ(map.Find(Name(i).c_str()), i) << i;
  }
  map.Set("thing_7", 7, 9000);  // the newest entity of a name replaces it
  EXPECT_EQ(map.Find("thing_7"), 9000);
  // A prefix of stored names finds nothing; Find answers 0, which is no entity's id.
  EXPECT_EQ(map.Find("thing_"), 0);
  map.Clear();
  // Reserving after a Clear must not bring the old names back.
  map.Reserve(10);
  EXPECT_EQ(map.Find("thing_7"), 0);
  map.Set("thing_7", 7, 3);
  EXPECT_EQ(map.Find("thing_7"), 3);
  EXPECT_EQ(map.Count(), 1);
}

// Names that differ only in their length or in a byte of their last,
// partial block of eight, or past the first block, are told apart; the
// table grows from empty through many doublings without losing any.
TEST(WorldRegistryTest, TheNameMapTellsNamesApartByEveryByteAndLength) {
  EntityNameMap map;
  // The empty text and the single zero byte differ only in length. "abcdefgh" fills a block
  // exactly, "abcdefghi" runs one byte past it, "bbcdefghi" differs from that in the first block,
  // and the last name ends in a byte above 127.
  const std::string names[] = {"",         std::string(1, '\0'), "a",         "b",
                               "abcdefg",  "abcdefgh",           "abcdefgi",  "abcdefghi",
                               "abcdefgj", "abcdefghabcdefgh",   "bbcdefghi", "abcdefgh\x80"};
  // The second round sets the same names to new ids, 101 to 112 in place of 1 to 12. The count
  // must stay at twelve, since replacing adds nothing.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < int(std::size(names)); ++i)
      map.Set(names[i].data(), names[i].size(), 100 * round + i + 1);
    for (int i = 0; i < int(std::size(names)); ++i)
      EXPECT_EQ(map.Find(names[i].data(), names[i].size()), 100 * round + i + 1) << i;
  }
  EXPECT_EQ(map.Count(), int(std::size(names)));
  // Mixed in with the names above and without reserving, so the table has to grow by itself.
  for (int i = 0; i < 20000; ++i) map.Set(std::to_string(i).c_str(), std::to_string(i).size(), i);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(map.Find(std::to_string(i).c_str()), i) << i;
  EXPECT_EQ(map.Find("20000"), 0);
  EXPECT_EQ(map.Find("abcdefgk"), 0);
}

TEST(WorldRegistryTest, ZonesAndObjectPackagesAreRefusedPastTheirLimits) {
  World world;
  // AddNormalZone answers the index the zone got, so a full row counts 0, 1, 2 and so on; past the
  // limit it answers -1.
  for (int i = 0; i < World::kMaxNormalZones; ++i) EXPECT_EQ(world.AddNormalZone(new Zone), i);
  Zone* extraZone = new Zone;
  EXPECT_EQ(world.AddNormalZone(extraZone), -1);
  // A refused zone stays with the caller, which has to delete it. The same holds for the refused
  // package below.
  delete extraZone;
  EXPECT_EQ(world.NormalZoneCount(), 64);

  for (int i = 0; i < World::kMaxObjectPackages; ++i)
    EXPECT_TRUE(world.AddObjectPackage(new ObjectPackage("p.dat")));
  auto* extra = new ObjectPackage("extra.dat");
  EXPECT_FALSE(world.AddObjectPackage(extra));
  delete extra;
  EXPECT_EQ(world.ObjectPackageCount(), 16);
  // The accepted zones and packages belong to the world, and Release frees them.
  world.Release();
  EXPECT_EQ(world.ObjectPackageCount(), 0);
  EXPECT_EQ(world.NormalZoneCount(), 0);
}

// Placing and removing: the list, the zone links, the id kept.
TEST(WorldRegistryTest, AddAndRemoveKeepTheIdAndLeaveEveryZone) {
  World world;
  Entity* e = world.CreateEntity(0, nullptr, "e");
  Entity* head = nullptr;
  world.AddEntity(e);
  // Adding an entity that is already placed changes nothing; a second link would show as a repeat
  // in the list.
  world.AddEntity(e);
  EXPECT_EQ(ListOf(world), std::vector<Entity*>{e});
  // Only the address of head serves as the zone, as no Zone is made. The entity becomes the head
  // of that zone's list, so removal has to clear it or it would point at an entity no longer
  // placed.
  e->LinkIntoZone(3, reinterpret_cast<Zone*>(&head), &head);
  world.RemoveEntity(e);
  EXPECT_EQ(head, nullptr);
  EXPECT_TRUE(ListOf(world).empty());
  EXPECT_EQ(world.GetEntityByIndex(e->id), e);
  Entity* unregistered = new Entity;
  world.AddEntity(unregistered);
  // An entity made with new has no id of its own; AddEntity registers it under the next free one.
  EXPECT_EQ(unregistered->id, 2);
  EXPECT_EQ(unregistered->GetRegistry(), &world);
}

TEST(WorldRegistryTest, ReleaseWithoutMapDeletesWhatWasMadeAtRunTime) {
  World world;
  Entity* level = Placed(world, "level");
  Entity* runTime = Placed(world, "runtime");
  // Set by hand because the factory does not flag the plain kind.
  runTime->flags |= kEntityMadeAtRunTime;
  auto* environment = new Environment;
  // Made with new, as the factory needs a graphics device for this kind, so it has to be put in
  // its kind table here.
  world.AddToKindTable(environment);
  world.AddEntity(environment);
  world.AddLastExploded(level);
  world.ReleaseWithoutMap();
  EXPECT_EQ(ListOf(world), std::vector<Entity*>{level});
  EXPECT_EQ(world.GetEntityByName("runtime"), nullptr);
  EXPECT_EQ(world.KindTable(kEntityEnvironment)->Size(), 0);
  EXPECT_EQ(world.LastExplodedIds().Size(), 0);
}

TEST(WorldRegistryTest, EnvironmentsSortByNameWithTheUnnamedLast) {
  World world;
  const char* names[] = {"b", nullptr, "A", "c"};
  std::vector<Entity*> made;
  for (const char* n : names) {
    auto* environment = new Environment;
    environment->name = n;
    world.AddToKindTable(environment);
    made.push_back(environment);
  }
  world.SortEnvironmentByNames();
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityEnvironment);
  // Expected order: A, b, c, then the one without a name, which are made[2], made[0], made[3] and
  // made[1].
  const Entity* expected[] = {made[2], made[0], made[3], made[1]};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(table[i], expected[i]) << i;
    // Each entity knows its own index in the table, so sorting has to renew the slots along with
    // the order.
    EXPECT_EQ(table[i]->TableSlot(), i);
  }
}

// Release frees every entity the world holds: placed, registered only,
// pooled, queued, children; ASan reports what it would miss.
TEST(WorldRegistryTest, ReleaseFreesEveryEntityTheWorldHolds) {
  World world;
  Entity* parent = Placed(world, "parent");
  parent->RegisterChild(Placed(world, "child"), true, -1);
  world.CreateEntity(0, nullptr, "registered only");
  world.DeleteEntityDelayed(Placed(world, "queued"));
  // Not an entity, but Release has to set this world state back too.
  world.ghostEffect = true;
  world.Release();
  EXPECT_TRUE(ListOf(world).empty());
  EXPECT_EQ(world.GetEntityByName("parent"), nullptr);
  EXPECT_EQ(world.DelayedDeletions().Size(), 0);
  EXPECT_FALSE(world.ghostEffect);
  EXPECT_EQ(world.CreateEntity(0, nullptr, "parent")->id, 1);
}

// The id cap holds for the ids the world gives as well. A record takes
// ids only below the headroom, so what is left after the highest one is
// still there to create with; past the cap a creation says so.
TEST(WorldRegistryTest, CreationStopsAtTheIdCap) {
  World world;
  Entity* highest = world.CreateEntity(0, nullptr, nullptr);
  EXPECT_FALSE(world.PlaceEntityAtId(highest, World::kMaxEntityIds - 1));
  EXPECT_FALSE(world.PlaceEntityAtId(highest, World::kMaxEntityIds - kRecordIdHeadroom));
  // The highest id a record may take. The table then has kMaxEntityIds - kRecordIdHeadroom slots,
  // and the loop's kRecordIdHeadroom creations fill it exactly to the cap.
  ASSERT_TRUE(
      world.PlaceEntityAtId(highest, World::kMaxEntityIds - kRecordIdHeadroom - 1));
  for (int i = 0; i < kRecordIdHeadroom; ++i)
    ASSERT_NE(world.CreateEntity(0, nullptr, nullptr), nullptr) << i;
  EXPECT_EQ(world.IdTableSize(), World::kMaxEntityIds);
  std::vector<std::string> log;
  GEngineLog.SetCapture(&log);
  EXPECT_EQ(world.CreateEntity(0, nullptr, "one too many"), nullptr);
  GEngineLog.SetCapture(nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("every entity id is taken"), std::string::npos) << log[0];
  Entity* unregistered = new Entity;
  // At the cap AddEntity still places the entity in the list, so Release can free it.
  world.AddEntity(unregistered);
  EXPECT_EQ(unregistered->id, 0) << "placed, but given no id";
  world.Release();
  EXPECT_EQ(world.CreateEntity(0, nullptr, nullptr)->id, 1);
}

// Two worlds, the entities a case made, and the cases of changes to them.
struct PackedWorlds {
  World one, other;
  // In the order of placing, so made[9] is the head of the list and made[0] its tail.
  std::vector<Entity*> made;
};
struct PackedCase {
  const char* what;
  // A plain function pointer, so the cases' lambdas can capture nothing and reach the worlds only
  // through their argument.
  void (*change)(PackedWorlds&);
};

}  // namespace

// The packed entity array holds the list's entities in its order (from its
// last element down) through everything that changes the list.
TEST(WorldRegistryTest, ThePackedEntitiesFollowTheListThroughEveryChange) {
  const PackedCase cases[] = {
      {"adds only", [](PackedWorlds&) {}},
      {"removes at the head, middle and tail",
       [](PackedWorlds& w) {
         w.one.RemoveEntity(w.made[9]);
         w.one.RemoveEntity(w.made[4]);
         w.one.RemoveEntity(w.made[0]);
       }},
      {"removed and added again goes to the head",
       [](PackedWorlds& w) {
         w.one.RemoveEntity(w.made[3]);
         w.one.AddEntity(w.made[3]);
         w.one.AddEntity(w.made[5]);  // already placed: stays where it is
       }},
      {"moved to another world and back",
       [](PackedWorlds& w) {
         // Adding to the other world takes the entity out of the first. made[7] stays there, so
         // both worlds have a list to compare.
         w.other.AddEntity(w.made[2]);
         w.other.AddEntity(w.made[7]);
         w.one.AddEntity(w.made[2]);
       }},
      {"hidden, shown and always visible",
       [](PackedWorlds& w) {
         w.made[1]->EnableDraw(false);
         w.made[6]->flags |= kEntityAlwaysVisible;
         w.one.UpdateEntity(w.made[1]);
         w.made[1]->EnableDraw(true);
       }},
      {"in and out of zones",
       [](PackedWorlds& w) {
         Entity* head = nullptr;
         w.made[8]->LinkIntoZone(2, reinterpret_cast<Zone*>(&head), &head);
         w.made[4]->LinkIntoZone(2, reinterpret_cast<Zone*>(&head), &head);
         w.one.UpdateEntity(w.made[8]);
         w.made[4]->UnlinkFromAllZones();
       }},
      {"deleted now, delayed and by its destructor",
       [](PackedWorlds& w) {
         w.one.DeleteEntity(w.made[6]);
         w.one.DeleteEntityDelayed(w.made[2]);
         w.one.DeleteDelayedEntities();
         delete w.made[5];
       }},
      {"deleted by an entity during the tick's walk",
       [](PackedWorlds& w) {
         auto* deleter = new DeletingEntity;
         deleter->world = &w.one;
         deleter->victim = w.made[8]->id;  // the entity the walk goes to next
         w.one.AddEntity(deleter);
         w.one.Tick(0.1f);
         w.one.DeleteDelayedEntities();
       }},
      {"most removed (the array closes its gaps) and more added",
       [](PackedWorlds& w) {
         for (int i = 0; i < 200; ++i) w.made.push_back(Placed(w.one));
         // The step 1 + i % 3 visits the indices 0, 1, 3, 4, 6, 7 and so on, leaving those of the
         // form 3k + 2, and index 1 is spared as well.
         for (size_t i = 0; i < w.made.size(); i += 1 + i % 3)
           if (i != 1) w.one.RemoveEntity(w.made[i]);
         // Covers made[10] to made[159], many of them already removed, for which RemoveEntity does
         // nothing. Of 210 entities 21 are left: 1, 2, 5, 8 and seventeen from 161 to 209. The
         // five added next make 26.
         for (int i = 0; i < 150; ++i) w.one.RemoveEntity(w.made[10 + size_t(i)]);
         for (int i = 0; i < 5; ++i) Placed(w.one);
       }},
      {"released", [](PackedWorlds& w) { w.one.Release(); }},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.what);
    PackedWorlds w;
    for (int i = 0; i < 10; ++i) w.made.push_back(Placed(w.one));
    c.change(w);
    for (World* world : {&w.one, &w.other}) {
      // Asked before PackedEntities as well, because that call closes the gaps: the array has to
      // be right with its holes and without them.
      EXPECT_TRUE(world->PackedEntitiesAgree());
      std::vector<Entity*> packed;
      const DynamicArray<Entity*>& entities = world->PackedEntities();
      // New entities go to the end of the array but to the head of the list, hence the walk from
      // the last element down.
      for (int i = entities.Size() - 1; i >= 0; --i) packed.push_back(entities[i]);
      EXPECT_EQ(packed, ListOf(*world));
      EXPECT_TRUE(world->PackedEntitiesAgree()) << "after closing its gaps";
    }
  }
}

namespace {

// What the writer wrote, ready to be read from its start.
template <class Write>
std::unique_ptr<GMemFile> WrittenBy(Write write) {
  // The writer gets the growable file and answers whether it succeeded; the caller owns the
  // result.
  auto file = std::make_unique<GMemFile>();
  file->OpenGrowable("record", "", nullptr);
  EXPECT_TRUE(write(file.get()));
  file->Seek(0, 0);
  return file;
}

}  // namespace

// Beside the packed array, each entity's record of what the view's walk
// reads (flags, world box, draw distance) matches the entity after every
// kind of writer, and an emptied slot's record is hidden.
TEST(WorldRegistryTest, ThePackedRecordsMatchTheirEntitiesAfterEveryWriter) {
  SavedEntityMakers makers{kEntityBillboard};
  const PackedCase cases[] = {
      {"flags set, or-ed, and-ed, toggled and by EnableDraw",
       [](PackedWorlds& w) {
         // Each way of writing flags is its own path to the packed record. The entities start with
         // kEntityCentred and kEntityNotTicked set, so the and-ing and the toggling below really
         // clear a bit.
         w.made[0]->flags = 0x1234u;
         w.made[1]->flags |= kEntityAlwaysVisible;
         w.made[2]->flags &= ~uint32_t(kEntityCentred);
         w.made[3]->flags ^= kEntityNotTicked;
         w.made[4]->EnableDraw(false);
       }},
      {"moved, turned and scaled",
       [](PackedWorlds& w) {
         w.made[5]->SetPosition(Vector(3, -2, 7));
         w.made[6]->SetRotation(Quaternion::FromEuler(0.3f, 0.2f, 0.1f));
         w.made[7]->SetScale(4.0f);
       }},
      {"boxes assigned, reset and grown",
       [](PackedWorlds& w) {
         w.made[1]->worldBox = BoundingBox(Vector(-9, -9, -9), Vector(-8, -8, -8));
         // Reset and AddPoint change the box in place, without an assignment, and the record has
         // to follow them too.
         w.made[2]->worldBox.Reset();
         w.made[2]->worldBox.AddPoint(Vector(5, 6, 7));
         w.made[3]->worldBox = w.made[1]->worldBox;
       }},
      {"draw distances", [](PackedWorlds& w) { w.made[8]->drawDistance = 25.0f; }},
      {"an entity copied onto a placed one, a copy placed elsewhere",
       [](PackedWorlds& w) {
         w.made[1]->flags = 0x40u | 0x8000u;
         w.made[1]->drawDistance = 9.0f;
         *w.made[0] = *w.made[1];
         // A copy must not share its original's packed slot. Its flags and box are written before
         // it is placed, when a shared slot would spoil the record of made[2].
         auto* copy = new Entity(*w.made[2]);
         copy->flags |= 0x10000u;  // its original's record stays as it was
         copy->worldBox = BoundingBox(Vector(1, 1, 1), Vector(2, 2, 2));
         w.other.AddEntity(copy);
       }},
      {"read from the object stream and from a record under another id",
       [](PackedWorlds& w) {
         w.made[1]->flags = 0x8000u;
         w.made[1]->SetPosition(Vector(4, 4, 4));
         std::unique_ptr<GMemFile> stream = WrittenBy([&](GFile* f) { return w.made[1]->Save(f); });
         EXPECT_TRUE(w.made[0]->Load(stream.get()));
         auto* thing = SavedEntityMakers::Place(w.other, kEntityBillboard, "thing", 1.0f);
         EXPECT_TRUE(w.other.PlaceEntityAtId(thing, 60));
         thing->flags = 0x20000u;
         thing->SetPosition(Vector(-6, 0, 6));
         // Entity's own version is called by name, to pair with Entity::ReadSavedRecord below,
         // whatever the billboard's class overrides.
         std::unique_ptr<GMemFile> record =
             WrittenBy([&](GFile* f) { return thing->Entity::SaveEntity(f); });
         auto* target = SavedEntityMakers::Place(w.one, kEntityBillboard, "target", 0.0f);
         w.other.DeleteEntity(thing);
         EXPECT_TRUE(target->Entity::ReadSavedRecord(record.get(), RecordPass::kApply));
         // Reading the record moved the target to the id it was saved under, so its packed record
         // had to survive a change of id as well.
         EXPECT_EQ(target->id, 60);
       }},
      {"a saved world loaded beside placed entities",
       [](PackedWorlds& w) {
         World saved;
         // These take ids 1 to 20 and push the billboards to 21 to 28, clear of the ids 1 to 10
         // that w.one already uses.
         for (int i = 0; i < 20; ++i) saved.CreateEntity(kEntityBase, nullptr, nullptr);
         // More than the packed array has room for: it moves once, before.
         for (int i = 0; i < 8; ++i) {
           auto* thing = SavedEntityMakers::Place(saved, kEntityBillboard, "saved", float(i));
           // A different flag bit for neighbours, so a record written to the wrong slot does not
           // match by chance.
           thing->flags |= 0x100000u << (i % 4);
           thing->SetPosition(Vector(float(i), 2, 3));
         }
         GMemFile file;
         file.OpenGrowable("section", "", nullptr);
         EXPECT_TRUE(saved.SaveEntities(&file));
         file.Seek(0, 0);
         EXPECT_TRUE(w.one.LoadEntities(&file));
         // The last billboard's id, 20 + 8.
         EXPECT_NE(w.one.GetEntityByIndex(28), nullptr);
       }},
      {"moved to another id, and a demo frame read into an entity placed at its id",
       [](PackedWorlds& w) {
         EXPECT_TRUE(w.one.PlaceEntityAtId(w.made[3], 40));
         w.made[1]->SetPosition(Vector(-1, -5, 2));
         w.made[1]->flags |= 0x400000u;
         std::unique_ptr<GMemFile> frame =
             WrittenBy([&](GFile* f) { return w.made[1]->DemoWriteEntity(f); });
         // The frame was written by made[1] and is read into another entity, whose record must
         // then match what was read.
         EXPECT_TRUE(w.one.PlaceEntityAtId(w.made[2], 50));
         EXPECT_TRUE(ReadEntityDemoFrame(frame.get(), w.made[2]));
       }},
      {"the array grown past its room and most of it emptied",
       [](PackedWorlds& w) {
         // Each gets its own flags value, so records mixed up while the array grows would be
         // noticed.
         for (int i = 0; i < 300; ++i) Placed(w.one)->flags = uint32_t(i) << 12;
         w.made[0]->flags = 0x800000u;
         w.made[9]->SetPosition(Vector(0, 8, 0));
         for (int i = 0; i < 9; ++i) w.one.RemoveEntity(w.made[size_t(i)]);
         for (Entity* e = w.one.FirstEntity(); e;) {
           // Taken before the deletion, which frees e and its link to the next.
           Entity* next = e->NextInWorld();
           if (e != w.made[9]) w.one.DeleteEntity(e);
           e = next;
         }
         // Written after nearly all the array has been emptied: the write still has to reach the
         // slot made[9] holds at that time.
         w.made[9]->flags |= 0x1000000u;
       }},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.what);
    PackedWorlds w;
    for (int i = 0; i < 10; ++i) {
      w.made.push_back(Placed(w.one));
      // The box is set before the position, so that moving gives each entity its own world box:
      // the one at x = 3 spans 2 to 4.
      w.made.back()->localBox = BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1));
      w.made.back()->flags = kEntityCentred | kEntityNotTicked;
      w.made.back()->SetPosition(Vector(float(i), 0, 0));
    }
    c.change(w);
    for (World* world : {&w.one, &w.other}) {
      EXPECT_TRUE(world->PackedEntitiesAgree());
      // Called only for its effect of closing the gaps, which moves records along with their
      // entities.
      world->PackedEntities();
      EXPECT_TRUE(world->PackedEntitiesAgree()) << "after closing its gaps";
    }
  }
}
