// Breakable glass in a real physics world: a pane cut with a fixed seed
// into the same named shards every time, hits releasing the shards within
// their radius at once and the others nearest first, queued and repeated
// hits, a heavy body striking the pane through the physics listener, and
// the pane's save record read back the same or refused whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/ScriptMessages.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* kPaneName = "window_glass";

class GlassTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    ASSERT_TRUE(GScript.Init());
    RecordScriptMessages();
    GScript.DoString(
        "Tweak = {Glass = {ActivationDelay = 0.5, ActivationSpeed = 10, TimeToDelete = 4, "
        "TimeToDeleteRnd = 0, ExplosionRangeModifier = 1}}");
    physics.Init();
    system.physics = &physics;
    world = MakeLevel();
  }
  void TearDown() override {
    delete world;
    system.physics = nullptr;
    GScript.Release();
    GEngine = previousEngine;
  }

  // A level of one upright pane, 20 x 20 in the plane z = 0, with its
  // fixed body; with two, a second one like it in the plane z = 30.
  World* MakeLevel(int panes = 1) {
    auto* level = new World;
    level->SetPhysicsWorld(physics.MakePhysicsWorld(level, 5.0f, 0.3f));
    for (int i = 0; i < panes; ++i) {
      const float z = 30.0f * float(i);
      WorldMesh* pane =
          levelmesh::Quad(i == 0 ? kPaneName : "second_glass", Vector(-10, -10, z),
                          Vector(10, -10, z), Vector(10, 10, z), Vector(-10, 10, z));
      pane->flags &= ~uint32_t(kEntityMadeAtRunTime);
      pane->packIndex = 0;
      level->glasses.Add(new Glass(*level, pane));
      level->AddToKindTable(pane);
      level->AddEntity(pane);
    }
    GetWorldPhysicsLink().BuildLevelBodies(*level, level->GetPhysicsWorld(), "");
    level->GetPhysicsWorld()->Start(true);
    return level;
  }
  Glass& Pane(World* level = nullptr) { return *(level ? level : world)->glasses[0]; }
  KitBody* PaneBody(World* level = nullptr) {
    level = level ? level : world;
    return level->GetPhysicsWorld()->Impl().FindStaticMeshBody(Pane(level).Pane(), false);
  }
  static Bytes SaveSection(World& level) {
    GMemFile file;
    file.OpenGrowable("glass", "", nullptr);
    EXPECT_TRUE(level.SaveGlasses(&file));
    return Bytes(file.GetPtr(), file.GetPtr() + file.GetSize());
  }
  static bool LoadSection(World& level, const Bytes& bytes) {
    GMemFile file;
    void* block = std::malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    file.Open(block, long(bytes.size()), true);
    return level.LoadGlasses(&file);
  }
  static std::string Frame(const World& level) { return std::to_string(level.frameCounter); }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  PhysicsEngine physics;
  World* world = nullptr;
};

// The area of the shard's triangles.
float Area(const WorldMesh& mesh) {
  float area = 0;
  for (int t = 0; t + 2 < mesh.indices.Size(); t += 3) {
    const Vector& a = mesh.vertices[mesh.indices[t]].position;
    const Vector& b = mesh.vertices[mesh.indices[t + 1]].position;
    const Vector& c = mesh.vertices[mesh.indices[t + 2]].position;
    area += 0.5f * (b - a).Cross(c - a).Length();
  }
  return area;
}

TEST_F(GlassTest, AFixedSeedCutsThePaneTheSameWayIntoNamedShards) {
  EngineSrand(7);
  Glass& glass = Pane();
  glass.Build();
  const int n = glass.Shards().Size();
  ASSERT_EQ(n, glass.SplitNormals().Size() + 1);
  EXPECT_GE(n, 2);
  EXPECT_LE(n, 1 + Glass::kSplitAttempts);
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const WorldMesh* shard = glass.Shards()[i];
    ASSERT_NE(shard, nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "%sphys%.2d", kPaneName, i);
    EXPECT_STREQ(shard->name.AsChar(), name);
    EXPECT_NE(shard->GetPhysicsObject(), nullptr);
    EXPECT_EQ(shard->GetWorld(), nullptr) << "shards wait outside the world";
    EXPECT_FALSE(shard->flags & kEntityKeepWhenExpired);
    area += Area(*shard);
  }
  EXPECT_NEAR(area, 400.0f, 0.01f) << "the shards cover the pane";
  for (int i = 0; i < glass.SplitNormals().Size(); ++i) {
    EXPECT_NEAR(glass.SplitNormals()[i].z, 0.0f, 1e-6f) << "cuts go across the thin direction";
    EXPECT_NEAR(glass.SplitNormals()[i].Length(), 1.0f, 1e-5f);
  }
  EXPECT_EQ(glass.Unbroken().Size(), n);
  EXPECT_EQ(glass.Pane()->GetWorld(), world);

  // The same seed, the same cut.
  World* again = MakeLevel();
  EngineSrand(7);
  Pane(again).Build();
  ASSERT_EQ(Pane(again).Shards().Size(), n);
  for (int i = 0; i < n - 1; ++i) {
    EXPECT_EQ(Pane(again).SplitNormals()[i], glass.SplitNormals()[i]);
    EXPECT_EQ(Pane(again).SplitPieces()[i], glass.SplitPieces()[i]);
  }
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(Pane(again).Shards()[i]->vertices.Size(), glass.Shards()[i]->vertices.Size());
  delete again;
}

TEST_F(GlassTest, AContactHitReleasesShardsWithinItsRadiusAndTheRestFallNearestFirst) {
  EngineSrand(11);
  Glass& glass = Pane();
  glass.Build();
  const int n = glass.Shards().Size();
  const Vector corner(-10, -10, 0);
  glass.QueueHit(corner, Glass::kContactRadius, Vector(0, 0, -5));
  EXPECT_TRUE(TakeScriptMessages().empty()) << "the hit waits for the tick";
  world->Tick(0.0f);
  EXPECT_EQ(TakeScriptMessages(),
            std::vector<std::string>{"BROKEN_GLASS -10 -10 0 " + Frame(*world)});
  EXPECT_TRUE(glass.IsBroken());
  EXPECT_EQ(glass.Pane()->GetWorld(), nullptr) << "the pane leaves the world";
  EXPECT_EQ(PaneBody()->GetWorld(), nullptr) << "and its body the kit world";
  EXPECT_EQ(glass.Unbroken().Size(), 0);

  int released = 0;
  for (int i = 0; i < n; ++i) {
    WorldMesh* shard = glass.Shards()[i];
    EXPECT_EQ(shard->GetWorld(), world);
    const float d = Glass::NearestDistance(*shard, corner);
    bool isPinned = false;
    for (int k = 0; k < glass.Pinned().Size(); ++k) {
      if (glass.Pinned()[k].shard != shard) continue;
      isPinned = true;
      EXPECT_FLOAT_EQ(glass.Pinned()[k].activationTime, (d - 3.0f) / 10.0f);
    }
    EXPECT_EQ(isPinned, d >= 3.0f) << shard->name.AsChar() << " at " << d;
    EXPECT_EQ(shard->GetPhysicsObject()->IsPinned(), isPinned);
    if (!isPinned) {
      ++released;
      EXPECT_FLOAT_EQ(shard->timeToDie, 4.0f);
    }
  }
  EXPECT_GE(released, 1) << "the corner's shard falls at once";
  for (int k = 1; k < glass.Pinned().Size(); ++k)
    EXPECT_GE(glass.Pinned()[k - 1].activationTime, glass.Pinned()[k].activationTime);

  // Ticks release the pinned ones from the nearest on.
  std::vector<float> fallen;
  for (int step = 0; step < 400 && !glass.IsDone(); ++step) {
    std::vector<const WorldMesh*> before;
    for (int k = 0; k < glass.Pinned().Size(); ++k) before.push_back(glass.Pinned()[k].shard);
    world->Tick(0.01f);
    for (const WorldMesh* shard : before) {
      bool still = false;
      for (int k = 0; k < glass.Pinned().Size(); ++k) still |= glass.Pinned()[k].shard == shard;
      if (!still) fallen.push_back(Glass::NearestDistance(*shard, corner));
    }
  }
  EXPECT_TRUE(glass.IsDone());
  EXPECT_EQ(int(fallen.size()), n - released);
  for (size_t k = 1; k < fallen.size(); ++k) EXPECT_LE(fallen[k - 1], fallen[k] + 0.2f);
}

TEST_F(GlassTest, ARadiusOfZeroPinsEveryShardAndOnlyTheLastQueuedHitCounts) {
  EngineSrand(3);
  Glass& glass = Pane();
  glass.Build();
  const int n = glass.Shards().Size();
  glass.QueueHit(Vector(1, 1, 0), 0.0f, Vector(0, 0, -1));
  glass.QueueHit(Vector(2, 2, 0), 0.0f, Vector(0, 0, -1));
  world->Tick(0.0f);
  EXPECT_EQ(TakeScriptMessages(), std::vector<std::string>{"BROKEN_GLASS 2 2 0 " + Frame(*world)});
  ASSERT_EQ(glass.Pinned().Size(), n) << "with a delay nothing falls at once";
  for (int k = 0; k < n; ++k) {
    const float d = Glass::NearestDistance(*glass.Pinned()[k].shard, Vector(2, 2, 0));
    EXPECT_FLOAT_EQ(glass.Pinned()[k].activationTime, d / 10.0f + 0.5f);
  }

  // A later hit whose times are all later releases nothing and says
  // nothing; one close to a shard releases it and says so.
  glass.ApplyHit(Vector(200, 200, 0), 0.0f, Vector(0, 0, -1));
  EXPECT_TRUE(TakeScriptMessages().empty());
  EXPECT_EQ(glass.Pinned().Size(), n);
  glass.ApplyHit(Vector(2, 2, 0), 3.0f, Vector(0, 0, -1));
  EXPECT_EQ(TakeScriptMessages(), std::vector<std::string>{"BROKEN_GLASS 2 2 0 " + Frame(*world)});
  EXPECT_LT(glass.Pinned().Size(), n);

  // Elapsed time lets the rest go.
  for (int step = 0; step < 400 && !glass.IsDone(); ++step) world->Tick(0.01f);
  EXPECT_TRUE(glass.IsDone());
  EXPECT_EQ(glass.Pinned().Size(), 0);
}

TEST_F(GlassTest, AHeavyFastBodyStrikingThePaneBreaksItThroughThePhysicsListener) {
  EngineSrand(5);
  Pane().Build();
  Entity* rock = world->CreateEntity(0, nullptr, "rock");
  rock->SetPosition(Vector(0, 0, 4));
  world->AddEntity(rock);
  rock->UpdateTransform(true);
  rock->CreatePhysicsObject(0, 1.0f, -1, false);
  PhysicsObject* object = rock->GetPhysicsObject();
  ASSERT_NE(object, nullptr);
  object->SetMass(physics.tweaks.glass.minimalGlassBreakMass * 5);
  object->Activate(true);
  object->SetVel(Vector(0, 0, -40));
  for (int step = 0; step < 60 && !Pane().IsBroken(); ++step) {
    world->GetPhysicsWorld()->Tick(1.0f / 60);
    world->Tick(1.0f / 60);
  }
  EXPECT_TRUE(Pane().IsBroken());
  const std::vector<std::string> messages = TakeScriptMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("BROKEN_GLASS ", 0), 0u);
  EXPECT_EQ(PaneBody()->GetWorld(), nullptr);
}

TEST_F(GlassTest, AnExplosionHitsThePaneWithinItsRangeTimesTheModifier) {
  EngineSrand(5);
  Pane().Build();
  PhysicsWorld& physicsWorld = *world->GetPhysicsWorld();
  physicsWorld.Explosion(Vector(0, 0, 30), 100, 5, 0, 0, 1);
  EXPECT_FALSE(Pane().IsBroken()) << "30 away, beyond a range of 5";
  Pane().MutableSettings().explosionRangeModifier = 10;
  physicsWorld.Explosion(Vector(0, 0, 30), 100, 5, 0, 0, 1);
  EXPECT_TRUE(Pane().IsBroken()) << "within a range of 50";
  const std::vector<std::string> messages = TakeScriptMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("BROKEN_GLASS ", 0), 0u);
}

TEST_F(GlassTest, ATraceBreaksThePaneAndReleasesThePinnedShardItStrikes) {
  EngineSrand(5);
  Pane().Build();
  PhysicsWorld& physicsWorld = *world->GetPhysicsWorld();
  const Vector into(0, 0, -1);
  EXPECT_FALSE(physicsWorld.CheckStartGlass(nullptr, Vector(0, 0, 0), 0.5f, into));
  Entity* rock = world->CreateEntity(0, nullptr, "rock");
  rock->SetPosition(Vector(0, 0, 4));
  world->AddEntity(rock);
  rock->UpdateTransform(true);
  rock->CreatePhysicsObject(0, 1.0f, -1, false);
  ASSERT_NE(rock->GetPhysicsObject(), nullptr);
  EXPECT_FALSE(physicsWorld.CheckStartGlass(rock->GetPhysicsObject()->GetHavokBody(),
                                            Vector(0, 0, 0), 0.5f, into))
      << "a body without glass";

  // The pane's fixed body: the hit comes at once, not on the next tick.
  EXPECT_TRUE(physicsWorld.CheckStartGlass(PaneBody(), Vector(0, 0, 0), 0.5f, into));
  EXPECT_TRUE(Pane().IsBroken());
  const int pinned = Pane().Pinned().Size();
  ASSERT_GT(pinned, 0);
  WorldMesh* shard = Pane().Pinned()[0].shard;
  ASSERT_NE(shard->GetPhysicsObject(), nullptr);
  const Vector at = shard->GetCenter();
  EXPECT_TRUE(physicsWorld.CheckStartGlass(shard->GetPhysicsObject()->GetHavokBody(), at, 0.01f,
                                           into));
  EXPECT_EQ(Pane().Pinned().Size(), pinned - 1);
  for (int i = 0; i < Pane().Pinned().Size(); ++i) EXPECT_NE(Pane().Pinned()[i].shard, shard);
}

TEST_F(GlassTest, APaneSavedRightAfterItsFirstHitLoadsBackTheSame) {
  EngineSrand(21);
  Pane().Build();
  Pane().ApplyHit(Vector(-10, -10, 0), 3.0f, Vector(0, 0, -5));
  TakeScriptMessages();
  const Bytes saved = SaveSection(*world);

  // The level loaded again and cut otherwise: the record's cut wins.
  World* again = MakeLevel();
  EngineSrand(99);
  Pane(again).Build();
  ASSERT_TRUE(LoadSection(*again, saved));
  const Glass& before = Pane();
  const Glass& after = Pane(again);
  EXPECT_TRUE(after.IsBroken());
  EXPECT_EQ(after.Pane()->GetWorld(), nullptr);
  ASSERT_EQ(after.Shards().Size(), before.Shards().Size());
  for (int i = 0; i < before.Shards().Size(); ++i) {
    const WorldMesh* a = before.Shards()[i];
    const WorldMesh* b = after.Shards()[i];
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name.AsChar(), a->name.AsChar());
    EXPECT_EQ(b->id, a->id);
    EXPECT_EQ(b->GetWorld(), again);
    ASSERT_EQ(b->vertices.Size(), a->vertices.Size());
    for (int v = 0; v < a->vertices.Size(); ++v)
      EXPECT_EQ(b->vertices[v].position, a->vertices[v].position);
    ASSERT_NE(b->GetPhysicsObject(), nullptr);
    EXPECT_EQ(b->GetPhysicsObject()->IsPinned(), a->GetPhysicsObject()->IsPinned());
  }
  ASSERT_EQ(after.Pinned().Size(), before.Pinned().Size());
  for (int k = 0; k < before.Pinned().Size(); ++k) {
    EXPECT_STREQ(after.Pinned()[k].shard->name.AsChar(), before.Pinned()[k].shard->name.AsChar());
    EXPECT_EQ(after.Pinned()[k].activationTime, before.Pinned()[k].activationTime);
  }
  EXPECT_EQ(SaveSection(*again), saved);
  delete again;
}

// The shards by name (in the world or not, pinned with their times).
std::vector<std::string> GlassState(const Glass& glass) {
  std::vector<std::string> out;
  for (int i = 0; i < glass.Shards().Size(); ++i) {
    const WorldMesh* shard = glass.Shards()[i];
    out.push_back(shard ? shard->name.AsChar() + std::string(shard->GetWorld() ? " in" : " out")
                        : "absent");
  }
  for (int k = 0; k < glass.Pinned().Size(); ++k)
    out.push_back(std::string("pinned ") + glass.Pinned()[k].shard->name.AsChar() + " " +
                  std::to_string(glass.Pinned()[k].activationTime));
  out.push_back(glass.IsBroken() ? "broken" : "whole");
  return out;
}

// A section that cannot be read to its end is refused before any pane
// changes; a pane record read whole whose values the pane refuses costs
// that pane alone, which stands as the level made it (the section loads),
// and the log says so.
TEST_F(GlassTest, ADamagedRecordCostsItsPaneAndAnUnreadableSectionChangesNothing) {
  EngineSrand(4);
  Pane().Build();
  const Bytes saved = SaveSection(*world);
  ASSERT_GT(Pane().SplitNormals().Size(), 0);
  // Offsets: count 0, tag 4, name 6 (4 + 13 bytes), flags and the pending
  // hit, split count 58, the first split's normal 62 and piece 74.
  const size_t splitCount = 4 + 2 + 4 + std::strlen(kPaneName) + 1 + 1 + 1 + 4 + 1 + 12 + 4 + 12;
  ASSERT_EQ(splitCount, 58u);
  auto with = [&](size_t at, auto value) {
    Bytes damaged = saved;
    std::memcpy(&damaged[at], &value, sizeof value);
    return damaged;
  };
  // The first shard's id in its base record (tag 0x5E53, then the id) made
  // the pane's own: a level mesh, which no record may replace; the record
  // reads whole, and only the live level refuses it.
  Bytes paneId = saved;
  const int32_t shardId = Pane().Shards()[0]->id;
  for (size_t at = 0; at + 6 <= paneId.size(); ++at)
    if (paneId[at] == 0x53 && paneId[at + 1] == 0x5E &&
        std::memcmp(&paneId[at + 2], &shardId, 4) == 0) {
      std::memcpy(&paneId[at + 2], &Pane().Pane()->id, 4);
      break;
    }
  ASSERT_NE(paneId, saved);
  const struct {
    Bytes bytes;
    bool loads;
    const char* why;
  } cases[] = {
      {with(0, int32_t(2)), false, "more panes than the level has"},
      {with(0, int32_t(-1)), false, "a negative pane count"},
      {with(4, uint16_t(0x5E71)), false, "another tag"},
      {with(splitCount, int32_t(11)), false, "more splits than a cut makes"},
      {with(splitCount, int32_t(-1)), false, "a negative split count"},
      {with(splitCount + 16, int32_t(1)), true, "a split of a piece not made yet"},
      {with(splitCount + 4, 2.0f), true, "a normal of length 2"},
      {with(splitCount + 4, NAN), true, "a normal not a number"},
      {with(46, INFINITY), true, "a hit direction not finite"},
      {paneId, true, "a shard taking the pane's id"},
  };
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    logged.clear();
    EXPECT_EQ(LoadSection(*world, c.bytes), c.loads);
    EXPECT_FALSE(Pane().IsBroken());
    EXPECT_EQ(Pane().Pane()->GetWorld(), world) << "the pane stands";
    // Cut as the level cut it (again, when the load had begun on it).
    EXPECT_GT(Pane().Shards().Size(), 0);
    EXPECT_EQ(Pane().Unbroken().Size(), Pane().Shards().Size());
    const std::string line =
        "save game: glass pane 0 (window_glass) refused its saved record and stands as the level "
        "made it";
    EXPECT_EQ(std::find(logged.begin(), logged.end(), line) != logged.end(), c.loads);
  }
  GEngineLog.SetCapture(nullptr);
  // Cut anywhere: refused, never half read.
  for (size_t length = 0; length < saved.size(); ++length)
    ASSERT_FALSE(LoadSection(*world, Bytes(saved.begin(), saved.begin() + long(length))))
        << length;
  EXPECT_TRUE(LoadSection(*world, saved));
  EXPECT_EQ(Pane().Unbroken().Size(), Pane().Shards().Size());
}

// Of two panes, the first's damaged record costs it alone: the second comes
// back broken as it was saved.
TEST_F(GlassTest, ThePaneAfterADamagedOneLoadsAsSaved) {
  World* level = MakeLevel(2);
  EngineSrand(6);
  level->BuildGlasses();
  level->glasses[1]->ApplyHit(Vector(0, 0, 30), 4.0f, Vector(0, 0, -2));
  ASSERT_TRUE(level->glasses[1]->IsBroken());
  const std::vector<std::string> second = GlassState(*level->glasses[1]);
  Bytes saved = SaveSection(*level);
  // The first pane's hit direction (offset 46, as above) not finite.
  const float infinite = INFINITY;
  std::memcpy(&saved[46], &infinite, 4);

  World* again = MakeLevel(2);
  EngineSrand(7);
  again->BuildGlasses();
  ASSERT_TRUE(LoadSection(*again, saved));
  EXPECT_FALSE(again->glasses[0]->IsBroken());
  EXPECT_GT(again->glasses[0]->Shards().Size(), 0) << "cut as the level cut it";
  EXPECT_TRUE(again->glasses[1]->IsBroken());
  EXPECT_EQ(GlassState(*again->glasses[1]), second);
  delete again;
  delete level;
}

// Meshes made at run time come from object packages; here a crate is made
// from nothing.
Entity* MakeCrate(World&, EntityCreateArgs& args) {
  WorldMesh* crate =
      levelmesh::Box(args.name ? args.name : "", Vector(-1, -1, -1), Vector(1, 1, 1), false);
  crate->flags |= kMeshDynamic | kMeshPhysical;
  crate->fileName = args.fileName;
  return crate;
}

Bytes Section(World& level, bool (World::*write)(GFile*)) {
  GMemFile file;
  file.OpenGrowable("section", "", nullptr);
  EXPECT_TRUE((level.*write)(&file));
  return Bytes(file.GetPtr(), file.GetPtr() + file.GetSize());
}

// The whole save game: broken glass and a run-time mesh with its body
// (mass, velocity, place) through ORVSystem::SaveGame and LoadGame into
// the level loaded again.
TEST_F(GlassTest, ASaveGameCarriesBrokenGlassAndARunTimeMeshWithItsBody) {
  const EntityMaker previousMaker = World::SetEntityMaker(kEntityMesh, MakeCrate);
  GScript.DoString("SaveGame = {} function SaveGame:AfterLoadEntities() end");
  EngineSrand(8);
  Pane().Build();
  Pane().ApplyHit(Vector(10, 10, 0), 3.0f, Vector(0, 0, -2));
  Entity* crate = world->CreateEntity(kEntityMesh, "items.pkg", "crate");
  ASSERT_NE(crate, nullptr);
  crate->SetPosition(Vector(5, 20, 5));
  world->AddEntity(crate);
  crate->UpdateTransform(true);
  crate->CreatePhysicsObject(7, -1.0f, -1, false);
  ASSERT_NE(crate->GetPhysicsObject(), nullptr);
  crate->GetPhysicsObject()->SetMass(3.0f);
  crate->GetPhysicsObject()->Activate(true);
  crate->GetPhysicsObject()->SetVel(Vector(1, 2, 3));
  for (int step = 0; step < 5; ++step) {
    world->GetPhysicsWorld()->Tick(1.0f / 60);
    world->GetPhysicsWorld()->UpdateEntities(0);
    world->Tick(1.0f / 60);
  }
  const int crateId = crate->id;
  const Vector velocity = crate->GetPhysicsObject()->GetVel();
  const Vector position = crate->GetPhysicsObject()->GetPosition();
  const std::vector<std::string> glassState = GlassState(Pane());
  const Bytes entitySection = Section(*world, &World::SaveEntities);
  system.world = world;
  GMemFile file;
  file.OpenGrowable("save", "", nullptr);
  ASSERT_TRUE(system.SaveGame(&file));
  const Bytes saved(file.GetPtr(), file.GetPtr() + file.GetSize());

  // The level again, its physics world the engine's only one.
  delete world;
  world = MakeLevel();
  system.world = world;
  EngineSrand(1);
  Pane().Build();
  GMemFile in;
  void* block = std::malloc(saved.size());
  std::memcpy(block, saved.data(), saved.size());
  in.Open(block, long(saved.size()), true);
  ASSERT_TRUE(system.LoadGame(&in));
  system.world = nullptr;

  EXPECT_TRUE(Pane().IsBroken());
  EXPECT_EQ(PaneBody()->GetWorld(), nullptr) << "the pane's body stays out";
  Entity* loaded = world->GetEntityByIndex(crateId);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->AsMesh(), nullptr);
  EXPECT_STREQ(loaded->name.AsChar(), "crate");
  EXPECT_EQ(loaded->GetWorld(), world);
  PhysicsObject* body = loaded->GetPhysicsObject();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
  EXPECT_NEAR((body->GetVel() - velocity).Length(), 0.0f, 0.01f);
  EXPECT_NEAR((body->GetPosition() - position).Length(), 0.0f, 1e-4f);
  // The glass as it was (the shards' bodies moved on by the load's
  // settling steps), the entities to the byte.
  EXPECT_EQ(GlassState(Pane()), glassState);
  EXPECT_EQ(Section(*world, &World::SaveEntities), entitySection);
  World::SetEntityMaker(kEntityMesh, previousMaker);
}

}  // namespace
