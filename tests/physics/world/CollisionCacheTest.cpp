#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/CollisionCache.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "platform/files/DiskFiles.h"
#include "platform/physics/BulletKit.h"
#include "tests/support/LevelGround.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/entities/Entity.h"

namespace {

using Ground = LevelGround;

TEST(CollisionCacheNames, PathsStayInTheCacheFolder) {
  struct Case {
    const char* level;
    const char* path;
  };
  for (const Case& c : {
           Case{"p", "../Data/Maps/MOPPCode/p/level.vxc"},
           Case{"", "../Data/Maps/MOPPCode/(no level).vxc"},
           Case{nullptr, "../Data/Maps/MOPPCode/(no level).vxc"},
           Case{"..", "../Data/Maps/MOPPCode/_/level.vxc"},
           Case{"../../../etc", "../Data/Maps/MOPPCode/.._.._.._etc/level.vxc"},
           Case{"a/b\\c", "../Data/Maps/MOPPCode/a_b_c/level.vxc"},
           Case{"lvl.pak", "../Data/Maps/MOPPCode/lvl.pak/level.vxc"},
           // A level named as the file of no level gets a folder of its own.
           Case{"(no level).vxc", "../Data/Maps/MOPPCode/_no_level_.vxc/level.vxc"},
       }) {
    EXPECT_EQ(std::string(collisioncache::FilePath(c.level).AsChar()), c.path);
  }
}

// Three meshes of one level (a level's pieces side by side), the cache of
// a game tree of its own.
class CollisionCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    temp.MakeFolders("bin");
    temp.Write("data/maps/level.pak", "pack");
    here = std::make_unique<ScopedDirectory>(temp / "bin");
    ASSERT_TRUE(here->entered);
  }

  struct Counts {
    int built = 0;
    int cached = 0;
    bool operator==(const Counts&) const = default;
  };
  // One load of the meshes' trees through the level's cache.
  Counts Load(const std::vector<const Ground*>& meshes, const char* level = "level.pak",
              std::vector<KitRef<KitMeshShape>>* shapes = nullptr) {
    collisioncache::LevelTrees trees(level);
    Counts counts;
    for (const Ground* ground : meshes) {
      bool rebuilt = false;
      KitRef<KitMeshShape> shape = trees.MeshShape(GetBulletKit(), ground->Geometry(), &rebuilt);
      EXPECT_TRUE(shape);
      if (!shape) continue;
      EXPECT_FLOAT_EQ(shape->GetRadius(), 0.05f);
      ++(rebuilt ? counts.built : counts.cached);
      if (shapes) shapes->push_back(shape);
    }
    trees.Finish();
    return counts;
  }
  std::vector<const Ground*> Level() const { return {&floor, &wall, &roof}; }

  // The cache's files as the engine made them: the file manager keeps the
  // case it is given for folders it makes, in the tree's lower-case data
  // folder.
  std::string OnDisk(const std::string& relative) const {
    return temp / ("data/maps/MOPPCode/" + relative);
  }
  std::string Read(const std::string& relative = "level.pak/level.vxc") const {
    return TempFolder::Read(OnDisk(relative));
  }
  void Write(const std::string& bytes, const std::string& relative = "level.pak/level.vxc") const {
    temp.Write("data/maps/MOPPCode/" + relative, bytes);
  }
  void Touch(const std::string& full, time_t when) const {
    utimbuf times{when, when};
    ASSERT_EQ(utime(full.c_str(), &times), 0) << full;
  }
  std::vector<std::string> FilesIn(const std::string& relative) const {
    std::vector<disk::Entry> entries;
    std::vector<std::string> names;
    if (disk::List(OnDisk(relative).c_str(), entries))
      for (const disk::Entry& e : entries)
        if (!e.isDirectory) names.push_back(e.name);
    return names;
  }

  TempFolder temp;
  std::unique_ptr<ScopedDirectory> here;
  const Ground floor{8, 0.2f, 0, 0};
  const Ground wall{4, 0.5f, 8, 0};
  const Ground roof{6, 0.3f, 0, 8};
};

using Names = std::vector<std::string>;

// The first load builds every tree and writes one file for the level; the
// next takes every tree from it, and the trees answer alike.
TEST_F(CollisionCacheTest, ALevelsTreesAreWrittenToOneFileAndReadBack) {
  std::vector<KitRef<KitMeshShape>> built, cached;
  EXPECT_EQ(Load(Level(), "level.pak", &built), (Counts{3, 0}));
  const std::string file = Read();
  ASSERT_GT(file.size(), collisioncache::kHeaderSize + 3 * collisioncache::kRecordSize);
  EXPECT_EQ(file.substr(0, 4), "VXL1");
  EXPECT_EQ(FilesIn("level.pak"), Names{"level.vxc"});

  EXPECT_EQ(Load(Level(), "level.pak", &cached), (Counts{0, 3}));
  EXPECT_EQ(Read(), file) << "nothing built, nothing written";
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(i);
    for (int ray = 0; ray < 16; ++ray) {
      const Vector from(float(ray % 4) * 2.3f + 0.4f, 5, float(ray / 4) * 2.3f + 0.3f);
      const Vector to = from + Vector(0.7f, -10, -0.4f);
      KitRayHit a, b;
      KitBodyDesc desc;
      desc.motion = KitMotion::Fixed;
      desc.shape = built[i].Get();
      KitRef<KitBody> first = GetBulletKit().CreateBody(desc);
      desc.shape = cached[i].Get();
      KitRef<KitBody> second = GetBulletKit().CreateBody(desc);
      const bool hitA = first->CastRay(from, to, a), hitB = second->CastRay(from, to, b);
      ASSERT_EQ(hitA, hitB) << ray;
      if (hitA) {
        EXPECT_EQ(a.fraction, b.fraction) << ray;
        EXPECT_EQ(a.normal, b.normal) << ray;
      }
    }
  }
}

// The reader takes nothing it cannot check: a damaged, cut or foreign file
// costs the trees it no longer holds whole, never a crash, and the file is
// written whole again. Files with a table that passes its checksum but
// lies are made with the table checksum refitted.
TEST_F(CollisionCacheTest, ADamagedOrCutFileIsRebuiltAndWrittenAgain) {
  ASSERT_EQ(Load(Level()), (Counts{3, 0}));
  const std::string good = Read();
  const size_t tableEnd = collisioncache::kHeaderSize + 3 * collisioncache::kRecordSize;
  ASSERT_GT(good.size(), tableEnd + 60);
  const auto put32 = [](std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
  };
  const auto refit = [](std::string bytes, size_t end) {
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    const uint64_t sum = collisioncache::TableChecksum(view, end);
    for (int i = 0; i < 8; ++i) bytes[4 + size_t(i)] = char(sum >> (8 * i));
    return bytes;
  };
  const auto flip = [&](size_t at) {
    std::string bytes = good;
    bytes[at] = char(bytes[at] ^ 0x10);
    return bytes;
  };
  // The first record's length and the first tree's bytes.
  const size_t length0 = collisioncache::kHeaderSize + 24;
  const size_t tree0 = tableEnd;
  struct Case {
    const char* what;
    std::string bytes;
    int rebuilt;  // of the 3 trees
    // Written again as the first load wrote it (a whole tree under a key
    // no mesh asks for stays beside the new ones).
    bool asFirstWritten = true;
  };
  const std::vector<Case> cases = {
      {"empty", "", 3},
      {"three bytes", good.substr(0, 3), 3},
      {"the header alone", good.substr(0, collisioncache::kHeaderSize), 3},
      {"cut within the table", good.substr(0, collisioncache::kHeaderSize + 40), 3},
      {"cut where the trees begin", good.substr(0, tableEnd), 3},
      {"cut within the first tree", good.substr(0, tableEnd + 30), 3},
      {"one byte short", good.substr(0, good.size() - 1), 3},
      {"grown", good + "extra", 3},
      {"another form", flip(0), 3},
      {"its table checksum damaged", flip(6), 3},
      {"a key in the table damaged", flip(collisioncache::kHeaderSize + 2), 3},
      {"the count damaged", flip(12), 3},
      {"a count past the file, the table refitted",
       [&] {
         std::string bytes = good;
         put32(bytes, 12, 4);
         return refit(bytes, collisioncache::kHeaderSize + 4 * collisioncache::kRecordSize);
       }(),
       3},
      {"a count past the limit, the table refitted",
       [&] {
         std::string bytes = good;
         put32(bytes, 12, collisioncache::kMaxTrees + 1);
         return refit(bytes, tableEnd);
       }(),
       3},
      {"a count of 2^32 - 1",
       [&] {
         std::string bytes = good;
         put32(bytes, 12, 0xFFFFFFFFu);
         return bytes;
       }(),
       3},
      {"a length past the file, the table refitted",
       [&] {
         std::string bytes = good;
         put32(bytes, length0, uint32_t(good.size()));
         return refit(bytes, tableEnd);
       }(),
       3},
      {"a length past the limit, the table refitted",
       [&] {
         std::string bytes = good;
         put32(bytes, length0, collisioncache::kMaxTreeBytes + 1);
         return refit(bytes, tableEnd);
       }(),
       3},
      {"a length of 2^32 - 1, the table refitted",
       [&] {
         std::string bytes = good;
         put32(bytes, length0, 0xFFFFFFFFu);
         return refit(bytes, tableEnd);
       }(),
       3},
      // The table whole: only the tree it spoils is built again.
      {"a byte of the first tree damaged", flip(tree0 + 20), 1},
      {"the last byte damaged", flip(good.size() - 1), 1},
      {"the first tree's checksum damaged, the table refitted",
       refit(flip(collisioncache::kHeaderSize + 16), tableEnd), 1},
      {"the first tree's triangle count damaged, the table refitted",
       refit(flip(collisioncache::kHeaderSize + 12), tableEnd), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    EXPECT_EQ(Load(Level()), (Counts{c.rebuilt, 3 - c.rebuilt}));
    if (c.asFirstWritten) {
      EXPECT_EQ(Read(), good) << "written whole again";
    }
    EXPECT_EQ(Load(Level()), (Counts{0, 3})) << "written whole again";
  }
  // A tree whose checksum was made to fit bytes that are no tree of the
  // mesh: the physics kit's own check refuses it.
  {
    std::string bytes = good;
    for (size_t i = tree0 + 8; i < tree0 + 40; ++i) bytes[i] = char(0x5A);
    // The first record's tree checksum refitted to the spoiled bytes.
    const uint32_t length =
        uint32_t(uint8_t(good[length0])) | uint32_t(uint8_t(good[length0 + 1])) << 8 |
        uint32_t(uint8_t(good[length0 + 2])) << 16 | uint32_t(uint8_t(good[length0 + 3])) << 24;
    const uint64_t sum = collisioncache::TreeChecksum(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + tree0, length));
    for (int i = 0; i < 8; ++i)
      bytes[collisioncache::kHeaderSize + 16 + size_t(i)] = char(sum >> (8 * i));
    Write(refit(bytes, tableEnd));
    EXPECT_EQ(Load(Level()), (Counts{1, 2}));
    EXPECT_EQ(Read(), good);
  }
}

// A level file newer than its cache file: the whole file is stale, every
// tree is built again, and the level's folder is emptied before the file
// is written (the per-mesh files of the earlier form with it). A cache
// file as old as the level or newer is used.
TEST_F(CollisionCacheTest, ALevelNewerThanItsCacheHasEveryTreeBuiltAgain) {
  ASSERT_EQ(Load(Level()), (Counts{3, 0}));
  const std::string level = temp / "data/maps/level.pak";
  const time_t old = 1000000000, later = 1000001000;
  Touch(OnDisk("level.pak/level.vxc"), old);
  Touch(level, old);
  EXPECT_EQ(Load(Level()), (Counts{0, 3})) << "as old as the level";
  Write("VXC2 an old mesh's tree", "level.pak/floor81.mopp");
  Touch(level, later);
  EXPECT_EQ(Load(Level()), (Counts{3, 0}));
  EXPECT_EQ(FilesIn("level.pak"), Names{"level.vxc"});
  EXPECT_EQ(Load(Level()), (Counts{0, 3})) << "the new file is newer than the level";
}

// A level changed within the second its cache was written keeps its cache
// file, but a mesh whose triangles changed finds no tree of its own in it:
// that one is built, the others read; the changed mesh's tree is kept
// beside the old one's.
TEST_F(CollisionCacheTest, AMeshThatChangedFindsNoTreeOfItsOwn) {
  ASSERT_EQ(Load(Level()), (Counts{3, 0}));
  const Ground moved{4, 0.5f, 8.5f, 0};
  EXPECT_EQ(Load({&floor, &moved, &roof}), (Counts{1, 2}));
  EXPECT_EQ(Load({&floor, &moved, &roof}), (Counts{0, 3}));
  EXPECT_EQ(Load(Level()), (Counts{0, 3}));
}

// The level's cache of the earlier form, one file a mesh: not read, and
// gone once the level's file is written.
TEST_F(CollisionCacheTest, TheEarlierFormsFilesAreIgnoredAndRemoved) {
  Write(std::string("VXC2") + std::string(60, '\0'), "level.pak/floor81.mopp");
  Write(std::string("VXC2") + std::string(60, '\0'), "level.pak/wall25.mopp");
  Write("x", "level.pak/level.vxc.tmp.12");
  EXPECT_EQ(Load(Level()), (Counts{3, 0}));
  EXPECT_EQ(FilesIn("level.pak"), Names{"level.vxc"});
  EXPECT_EQ(Load(Level()), (Counts{0, 3}));
}

// A FIFO in the file's place would hold the load up for good, opened for
// reading or writing: it is refused at once, the trees are built, and a
// regular file takes its place.
TEST_F(CollisionCacheTest, AFifoInPlaceOfTheFileIsRefusedAndReplaced) {
  ASSERT_TRUE(TempFolder::IsFolder(temp.MakeFolders("data/maps/MOPPCode/level.pak")));
  ASSERT_EQ(mkfifo(OnDisk("level.pak/level.vxc").c_str(), 0666), 0);
  EXPECT_EQ(Load(Level()), (Counts{3, 0}));
  struct stat st;
  ASSERT_EQ(stat(OnDisk("level.pak/level.vxc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Load(Level()), (Counts{0, 3}));
}

// Meshes of no level share the cache root's file, which no level's time
// makes stale; two levels loaded together keep a file each; a mesh that
// comes twice is kept once; a file that cannot be written leaves the trees
// built for this load only.
TEST_F(CollisionCacheTest, LevelsKeepAFileEachAndAFileThatCannotBeWrittenOnlyCostsTheCache) {
  EXPECT_EQ(Load({&floor, &wall}, ""), (Counts{2, 0}));
  EXPECT_EQ(Read("(no level).vxc").substr(0, 4), "VXL1");
  EXPECT_EQ(Load({&floor, &wall}, nullptr), (Counts{0, 2}));

  temp.Write("data/maps/other.pak", "pack");
  EXPECT_EQ(Load({&floor, &floor, &roof}, "other.pak"), (Counts{3, 0}));
  EXPECT_EQ(Load({&floor, &floor, &roof}, "other.pak"), (Counts{0, 3}));
  EXPECT_EQ(Load(Level()), (Counts{3, 0})) << "the other level's file is not this one's";

  temp.Write("data/maps/MOPPCode/walled.pak", "a file where the level's folder goes");
  temp.Write("data/maps/walled.pak", "pack");
  EXPECT_EQ(Load(Level(), "walled.pak"), (Counts{3, 0}));
  EXPECT_EQ(Load(Level(), "walled.pak"), (Counts{3, 0}));
}

// Fixed bodies of a level's reload wait for its end and enter the kit world
// together; outside a reload each enters at once. Either way the body is
// the one asked for.
TEST_F(CollisionCacheTest, LevelBodiesEnterTheWorldAtTheReloadsEnd) {
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  Entity owner;
  KitBody* alone = impl.AddMeshBody(floor.Geometry(), "level.pak", &owner, 0.25f, 0.75f, -1);
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->GetWorld(), &impl.GetKitWorld());
  EXPECT_EQ(alone->GetMotion(), KitMotion::Fixed);
  EXPECT_EQ(alone->GetFilterWord(), 1u);
  EXPECT_FLOAT_EQ(alone->GetFriction(), 0.25f);
  EXPECT_FLOAT_EQ(alone->GetRestitution(), 0.75f);
  EXPECT_EQ(GetBodyProperty(*alone, BodyPropertyKey::Entity), reinterpret_cast<uintptr_t>(&owner));
  EXPECT_TRUE(owner.flags & kEntityKeepWhenExpired);
  EXPECT_EQ(impl.FindStaticMeshBody(&owner, true), alone);
  EXPECT_EQ(impl.treesBuilt, 1);

  impl.ReleaseStaticMeshes();
  impl.treesBuilt = impl.treesCached = 0;
  impl.BeginLevelBodies();
  std::vector<KitBody*> bodies;
  for (const Ground* ground : Level())
    bodies.push_back(impl.AddMeshBody(ground->Geometry(), "level.pak", nullptr, 0.5f, 0.5f, 24));
  for (KitBody* body : bodies) {
    ASSERT_TRUE(body);
    EXPECT_EQ(body->GetWorld(), nullptr) << "waits for the reload's end";
  }
  // One taken out before the end never enters.
  impl.RemoveStaticMesh(*bodies[1]);
  impl.EndLevelBodies();
  EXPECT_EQ(bodies[0]->GetWorld(), &impl.GetKitWorld());
  EXPECT_EQ(bodies[1]->GetWorld(), nullptr);
  EXPECT_EQ(bodies[2]->GetWorld(), &impl.GetKitWorld());
  EXPECT_EQ(impl.StaticMeshCount(), 3);
  EXPECT_EQ(impl.StaticMeshAt(2).GetFilterWord(), 24u);
  EXPECT_EQ(impl.treesCached, 1) << "the floor's tree from the file written alone";
  EXPECT_EQ(impl.treesBuilt, 2);
  EXPECT_EQ(FilesIn("level.pak"), Names{"level.vxc"});

  // A mesh without triangles gets no body.
  MeshGeometry empty = floor.Geometry();
  empty.indexCount = 0;
  EXPECT_EQ(impl.AddMeshBody(empty, "level.pak", nullptr, 0.5f, 0.5f, -1), nullptr);
  delete world;
}

// A level's first load writes its file once, at the end: its folders are
// listed as often for 400 meshes as for one (a listing after every new
// file made 4,000 meshes take 15 s), and a second load reads every tree
// back.
TEST_F(CollisionCacheTest, ALevelsFirstLoadListsItsFoldersAsOftenAsForOneMesh) {
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  std::vector<Ground> grounds;
  for (int i = 0; i < 400; ++i) grounds.emplace_back(2, 0.2f, float(i % 20) * 2, float(i / 20) * 2);
  const auto load = [&](const char* level, size_t meshes) {
    impl.ReleaseStaticMeshes();
    impl.treesBuilt = impl.treesCached = 0;
    const uint64_t before = disk::ListingsRead();
    impl.BeginLevelBodies();
    for (size_t i = 0; i < meshes; ++i)
      EXPECT_TRUE(impl.AddMeshBody(grounds[i].Geometry(), level, nullptr, 0.5f, 0.5f, -1));
    impl.EndLevelBodies();
    return disk::ListingsRead() - before;
  };
  temp.Write("data/maps/small.pak", "pack");
  temp.Write("data/maps/big.pak", "pack");
  const uint64_t one = load("small.pak", 1);
  EXPECT_LE(load("big.pak", grounds.size()), one);
  EXPECT_EQ(impl.treesBuilt, 400);
  load("big.pak", grounds.size());
  EXPECT_EQ(impl.treesCached, 400);
  delete world;
}

TEST_F(CollisionCacheTest, AnObjectFallsOntoALevelMeshAndStaysOnIt) {
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  const Ground ground(20, 0);
  ASSERT_TRUE(impl.AddMeshBody(ground.Geometry(), "", nullptr, 0.5f, 0.5f, -1));
  Vector offset;
  KitRef<KitBody> ball = impl.CreateObjectBody(offset, 1.0f, 1, -1);
  KitTransform place;
  place.translation = Vector(0.2f, 4, 0.4f);
  ball->SetTransform(place);
  impl.GetKitWorld().AddBody(*ball);
  for (int i = 0; i < 240; ++i) impl.StepKit(1.0f / 60);
  EXPECT_NEAR(ball->GetPosition().y, 1.1f, 0.08f);
  delete world;
}

}  // namespace
