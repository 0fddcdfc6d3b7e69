#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "physicskit/CollisionGroups.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/CollisionCache.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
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
    const char* mesh;
    const char* path;
  };
  for (const Case& c : {
           Case{"p", "floor", "../Data/Maps/MOPPCode/p/floor120.mopp"},
           Case{"", "floor", "../Data/Maps/MOPPCode/floor120.mopp"},
           Case{nullptr, "floor", "../Data/Maps/MOPPCode/floor120.mopp"},
           Case{"..", "../../../etc/passwd", "../Data/Maps/MOPPCode/_/.._.._.._etc_passwd120.mopp"},
           Case{"a/b\\c", "", "../Data/Maps/MOPPCode/a_b_c/_120.mopp"},
           Case{"lvl.pak", "wall 2:x", "../Data/Maps/MOPPCode/lvl.pak/wall_2_x120.mopp"},
       }) {
    EXPECT_EQ(std::string(collisioncache::FilePath(c.level, c.mesh, 120).AsChar()), c.path);
  }
}

class CollisionCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    temp.MakeFolders("bin");
    temp.MakeFolders("data/maps");
    here = std::make_unique<ScopedDirectory>(temp / "bin");
    ASSERT_TRUE(here->entered);
  }
  KitRef<KitMeshShape> Shape(const Ground& ground, const char* path, bool& rebuilt) {
    return collisioncache::MeshShape(GetBulletKit(), ground.Geometry(), path, &rebuilt);
  }
  // Cache files through the file manager, which finds them whatever the
  // case of the folders made on the way.
  static std::string Read(const std::string& relative) {
    std::string bytes;
    GFile* file = GFileMan.CreateFileReader(("../Data/Maps/MOPPCode/" + relative).c_str());
    if (!file) return bytes;
    bytes.resize(size_t(file->GetSize()));
    if (!bytes.empty()) file->Read(bytes.data(), int(bytes.size()));
    GFileMan.Close(file);
    return bytes;
  }
  static void Write(const std::string& relative, const std::string& bytes) {
    GFile* file = GFileMan.CreateFileWriter(("../Data/Maps/MOPPCode/" + relative).c_str());
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) file->Write(bytes.data(), int(bytes.size()));
    GFileMan.Close(file);
  }
  static bool Exists(const std::string& relative) {
    return GFileMan.FileExist(("../Data/Maps/MOPPCode/" + relative).c_str());
  }
  // Sets a cache file's times on disk: the engine made the cache folder as
  // it names it, in the game tree's lower-case data folder.
  static void Touch(const std::string& relative, time_t when) {
    utimbuf times{when, when};
    ASSERT_EQ(utime(("../data/maps/MOPPCode/" + relative).c_str(), &times), 0) << relative;
  }

  TempFolder temp;
  std::unique_ptr<ScopedDirectory> here;
};

TEST_F(CollisionCacheTest, ATreeIsWrittenOnceAndReadBackAfterwards) {
  const Ground ground(12);
  collisioncache::MakeFolder(nullptr);
  const String path = collisioncache::FilePath(nullptr, "ground", ground.Geometry().vertexCount);
  bool rebuilt = false;
  KitRef<KitMeshShape> first = Shape(ground, path.AsChar(), rebuilt);
  ASSERT_TRUE(first);
  EXPECT_TRUE(rebuilt);
  const std::string written = Read("ground169.mopp");
  ASSERT_GT(written.size(), collisioncache::kHeaderSize);
  EXPECT_EQ(written.substr(0, 4), "VXC2");

  KitRef<KitMeshShape> second = Shape(ground, path.AsChar(), rebuilt);
  ASSERT_TRUE(second);
  EXPECT_FALSE(rebuilt) << "the cached tree is used";
  EXPECT_FLOAT_EQ(second->GetRadius(), 0.05f);
  // Both trees answer a ray alike.
  for (KitMeshShape* mesh : {first.Get(), second.Get()}) {
    KitBodyDesc desc;
    desc.shape = mesh;
    desc.motion = KitMotion::Fixed;
    KitRef<KitBody> body = GetBulletKit().CreateBody(desc);
    KitRayHit hit;
    ASSERT_TRUE(body->CastRay(Vector(0.3f, 5, 0.7f), Vector(0.3f, -5, 0.7f), hit));
    EXPECT_NEAR(hit.fraction, 0.5f, 0.03f);
  }
}

TEST_F(CollisionCacheTest, ADamagedOrForeignFileIsBuiltAnewAndWrittenOver) {
  const Ground ground(8);
  collisioncache::MakeFolder(nullptr);
  const String path = collisioncache::FilePath(nullptr, "g", ground.Geometry().vertexCount);
  bool rebuilt = false;
  ASSERT_TRUE(Shape(ground, path.AsChar(), rebuilt));
  const std::string good = Read("g81.mopp");

  // Another mesh of the same name and vertex count (the bumps differ).
  const Ground other(8, 0.5f);
  std::vector<std::pair<const char*, std::string>> damaged;
  for (size_t at : {size_t(0), size_t(5), size_t(9), size_t(13), size_t(17), size_t(40),
                    good.size() - 1}) {
    std::string bytes = good;
    bytes[at] = char(bytes[at] ^ 0x20);
    damaged.emplace_back("a flipped byte", bytes);
  }
  damaged.emplace_back("cut short", good.substr(0, good.size() - 7));
  damaged.emplace_back("grown", good + "extra");
  damaged.emplace_back("only the header", good.substr(0, 20));
  damaged.emplace_back("empty", "");
  damaged.emplace_back("a size word past the file", [&] {
    std::string bytes = good;
    bytes[19] = char(0x7F);
    return bytes;
  }());
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    Write("g81.mopp", bytes);
    KitRef<KitMeshShape> mesh = Shape(ground, path.AsChar(), rebuilt);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(Read("g81.mopp"), good) << "written over with a good tree";
  }
  ASSERT_TRUE(Shape(other, path.AsChar(), rebuilt));
  EXPECT_TRUE(rebuilt) << "a tree of another mesh is not taken";
  ASSERT_TRUE(Shape(other, path.AsChar(), rebuilt));
  EXPECT_FALSE(rebuilt);
}

// A FIFO in a cache file's place would hold the load up for good, opened
// for reading or for writing: it is refused at once, the tree is built,
// and a regular cache file takes its place.
TEST_F(CollisionCacheTest, AFifoInPlaceOfACacheFileIsRefusedAndReplaced) {
  const Ground ground(6);
  collisioncache::MakeFolder(nullptr);
  const String path = collisioncache::FilePath(nullptr, "pipe", ground.Geometry().vertexCount);
  ASSERT_EQ(mkfifo("../data/maps/MOPPCode/pipe49.mopp", 0666), 0);
  bool rebuilt = false;
  ASSERT_TRUE(Shape(ground, path.AsChar(), rebuilt));
  EXPECT_TRUE(rebuilt);
  struct stat st;
  ASSERT_EQ(stat("../data/maps/MOPPCode/pipe49.mopp", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Read("pipe49.mopp").substr(0, 4), "VXC2");
  ASSERT_TRUE(Shape(ground, path.AsChar(), rebuilt));
  EXPECT_FALSE(rebuilt) << "the new file is used";
}

TEST_F(CollisionCacheTest, ALevelFileNewerThanItsCacheEmptiesTheLevelsFolder) {
  temp.Write("data/maps/level.pak", "pack");
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  const Ground ground(6), wall(4);
  Entity owner;
  KitBody* body = impl.AddMeshBody(ground.Geometry(), "level.pak", "ground", &owner, 0.25f, 0.75f, -1);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->GetWorld(), &impl.GetKitWorld());
  EXPECT_EQ(body->GetMotion(), KitMotion::Fixed);
  EXPECT_EQ(body->GetFilterWord(), 1u);
  EXPECT_FLOAT_EQ(body->GetFriction(), 0.25f);
  EXPECT_FLOAT_EQ(body->GetRestitution(), 0.75f);
  EXPECT_EQ(GetBodyProperty(*body, BodyPropertyKey::Entity), reinterpret_cast<uintptr_t>(&owner));
  EXPECT_TRUE(owner.flags & kEntityKeepWhenExpired);
  EXPECT_EQ(impl.FindStaticMeshBody(&owner, true), body);
  ASSERT_TRUE(impl.AddMeshBody(wall.Geometry(), "level.pak", "wall", nullptr, 0.5f, 0.5f, 24));
  EXPECT_EQ(impl.StaticMeshAt(1).GetFilterWord(), 24u);
  EXPECT_TRUE(Exists(("level.pak/ground49.mopp")));
  EXPECT_TRUE(Exists(("level.pak/wall25.mopp")));

  // The cache is as old as the level or newer: kept. The level touched
  // later: the first mesh empties the folder, and each writes its own again.
  const time_t old = 1000000000, later = 1000001000;
  Touch("level.pak/ground49.mopp", old);
  Touch("level.pak/wall25.mopp", old);
  Write("level.pak/stale1.mopp", "x");
  Touch("level.pak/stale1.mopp", old);
  utimbuf oldTimes{old, old}, laterTimes{later, later};
  utime((temp / "data/maps/level.pak").c_str(), &oldTimes);
  impl.ReleaseStaticMeshes();
  ASSERT_TRUE(impl.AddMeshBody(ground.Geometry(), "level.pak", "ground", nullptr, 0.5f, 0.5f, -1));
  EXPECT_TRUE(Exists(("level.pak/stale1.mopp")));
  utime((temp / "data/maps/level.pak").c_str(), &laterTimes);
  ASSERT_TRUE(impl.AddMeshBody(ground.Geometry(), "level.pak", "ground", nullptr, 0.5f, 0.5f, -1));
  EXPECT_FALSE(Exists(("level.pak/stale1.mopp")));
  EXPECT_FALSE(Exists(("level.pak/wall25.mopp")));
  EXPECT_TRUE(Exists(("level.pak/ground49.mopp")));

  // A mesh without triangles gets no body.
  MeshGeometry empty = ground.Geometry();
  empty.indexCount = 0;
  EXPECT_EQ(impl.AddMeshBody(empty, "level.pak", "nothing", nullptr, 0.5f, 0.5f, -1), nullptr);
  delete world;
}

// A level's first load writes one cache file per mesh into a new folder,
// each looked up before it is built: the folders are listed once for the
// whole load (a listing after every new file made 4,000 meshes take 15 s),
// and a second load reads every tree back.
TEST_F(CollisionCacheTest, ALevelsFirstLoadListsItsCacheFolderOnce) {
  temp.Write("data/maps/big.pak", "pack");
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  const Ground ground(2);
  constexpr int kMeshes = 400;
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    impl.ReleaseStaticMeshes();
    impl.treesBuilt = impl.treesCached = 0;
    // The folders on the way are listed by the first mesh.
    ASSERT_TRUE(impl.AddMeshBody(ground.Geometry(), "big.pak", "first", nullptr, 0.5f, 0.5f, -1));
    const uint64_t before = disk::ListingsRead();
    for (int i = 0; i < kMeshes; ++i) {
      const std::string name = "mesh" + std::to_string(i);
      ASSERT_TRUE(impl.AddMeshBody(ground.Geometry(), "big.pak", name.c_str(), nullptr, 0.5f,
                                   0.5f, -1));
    }
    EXPECT_LE(disk::ListingsRead() - before, 2u) << "not one listing per mesh";
    EXPECT_EQ(load == 0 ? impl.treesBuilt : impl.treesCached, kMeshes + 1);
  }
  EXPECT_TRUE(Exists("big.pak/mesh399.mopp"));
  delete world;
}

TEST_F(CollisionCacheTest, AnObjectFallsOntoALevelMeshAndStaysOnIt) {
  PhysicsEngine engine;
  PhysicsWorld* world = engine.MakePhysicsWorld(nullptr, 5, 0.3f);
  PhysicsWorldImpl& impl = world->Impl();
  const Ground ground(20, 0);
  ASSERT_TRUE(impl.AddMeshBody(ground.Geometry(), "", "floor", nullptr, 0.5f, 0.5f, -1));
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
