// Trails: nodes sampled by distance and cut by age (by time, or by length
// in constant-length mode), the ring's wrap, joints of a model parent,
// self-deletion once detached, the draw through the trail ring, and the
// records.
#include <gtest/gtest.h>

#include <cfloat>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "render/trails/TrailSystem.h"
#include "tests/support/BothFileForms.h"
#include "tests/support/EffectGraphics.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/trails/Trail.h"

namespace {

// A parent with a skeleton: joint i sits at the model's place plus
// (i, 0, 0); names "j0", "j1", ...
class FakeModel : public Entity {
 public:
  FakeModel() : Entity(kEntityModel) {}
  bool GetJointWorldMatrix(int joint, Matrix& out) override {
    if (joint < 0 || joint >= 32) return false;
    out = worldMatrix;
    out.SetRow(3, worldMatrix.GetRow(3) + Vector(float(joint), 0, 0), 1.0f);
    return true;
  }
  int GetJointIndex(const char* jointName) const override {
    return jointName && jointName[0] == 'j' ? std::atoi(jointName + 1) : -1;
  }
};

DynamicArray<String> Names(std::initializer_list<const char*> names) {
  DynamicArray<String> out;
  for (const char* name : names) out.Add(String(name));
  return out;
}

class TrailTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(graphics.Ready()); }
  void TearDown() override {
    copies.Release();
    world.Release();
  }

  // A trail of a definition of the test's own, placed in the world.
  Trail* Make(const TrailEffect& definition) {
    effects.push_back(std::make_unique<TrailEffect>(definition));
    auto* trail = new Trail(effects.back().get());
    world.AddEntity(trail);
    return trail;
  }
  // The same in a second world, where a record's id takes no entity of
  // the first.
  Trail* Loose(const TrailEffect& definition) {
    effects.push_back(std::make_unique<TrailEffect>(definition));
    auto* trail = new Trail(effects.back().get());
    copies.AddEntity(trail);
    return trail;
  }
  Entity* Parent() {
    auto* parent = new Entity;
    world.AddEntity(parent);
    return parent;
  }
  bool Queued(const Entity* entity) const {
    for (int i = 0; i < world.DelayedDeletions().Size(); ++i)
      if (world.DelayedDeletions()[i] == entity) return true;
    return false;
  }

  EffectGraphics graphics;
  World world;
  World copies;
  std::vector<std::unique_ptr<TrailEffect>> effects;
};

TEST_F(TrailTest, NodesAreTakenByDistanceAndCutByAge) {
  TrailEffect definition;  // life 1 s
  definition.width = 1.0f;   // a node every 0.5 moved
  Trail* trail = Make(definition);
  Entity* parent = Parent();
  parent->SetPosition(Vector(10, 0, 0));
  trail->AttachToBones(parent, Names({}));
  EXPECT_EQ(trail->boneCount, 0);
  EXPECT_EQ(trail->maxNodes, Trail::kNodeCapacity);
  EXPECT_EQ(trail->GetParent(), parent);

  // The first node, far from the origin, has no direction.
  trail->Tick(0.1f);
  ASSERT_EQ(trail->NodeCount(), 1);
  EXPECT_EQ(trail->NodePoint(0, 0), Vector(10, 0, 0));
  EXPECT_EQ(trail->NodeDirection(0), Vector(0, 0, 0));
  // Moves shorter than half the width store nothing; they add up.
  const struct {
    float x;
    int nodes;
  } moves[] = {{10.25f, 1}, {10.5f, 2}, {10.75f, 2}, {11.0f, 3}, {11.125f, 3}};
  for (const auto& m : moves) {
    parent->SetPosition(Vector(m.x, 0, 0));
    trail->Tick(0.1f);
    EXPECT_EQ(trail->NodeCount(), m.nodes) << m.x;
  }
  EXPECT_EQ(trail->NodeDirection(1), Vector(1, 0, 0));
  // The box holds the nodes, widened by half the width.
  EXPECT_FLOAT_EQ(trail->worldBox.Max().x, 11.5f);
  EXPECT_FLOAT_EQ(trail->worldBox.Min().x, 9.5f);

  // Aged out (nodes of 0.1, 0.3 and 0.5 s at 1.65 s, life 1 s): the
  // youngest expired node stays as the tail end.
  trail->Tick(1.05f);
  EXPECT_EQ(trail->NodeCount(), 1);
  EXPECT_NEAR(trail->NodeTime(0), 0.5f, 1e-5f);
  EXPECT_FALSE(Queued(trail));  // attached: it stays
}

TEST_F(TrailTest, ADetachedTrailDeletesItselfOnceItsNodesAreGone) {
  TrailEffect definition;
  // A point that stands still: only its first node, then detached.
  Trail* still = Make(definition);
  Entity* parent = Parent();
  parent->SetPosition(Vector(1, 2, 3));
  still->AttachToBones(parent, Names({}));
  still->killWithParent = false;
  for (int i = 0; i < 5; ++i) still->Tick(0.01f);
  EXPECT_EQ(still->NodeCount(), 1);
  EXPECT_FALSE(Queued(still));
  world.DeleteEntity(parent);  // lets the trail go
  EXPECT_EQ(still->GetParent(), nullptr);
  still->Tick(0.01f);
  EXPECT_TRUE(Queued(still));

  // A trail never attached goes at its first tick.
  Trail* loose = Make(definition);
  loose->Tick(0.01f);
  EXPECT_TRUE(Queued(loose));

  // A moving trail let go keeps its ribbon until it has aged out.
  Trail* moving = Make(definition);
  Entity* carrier = Parent();
  moving->AttachToBones(carrier, Names({}));
  for (int i = 1; i <= 4; ++i) {
    carrier->SetPosition(Vector(float(i), 0, 0));
    moving->Tick(0.1f);
  }
  carrier->UnregisterChild(moving);
  moving->Tick(0.1f);
  EXPECT_EQ(moving->NodeCount(), 4);
  EXPECT_FALSE(Queued(moving));
  moving->Tick(1.0f);
  EXPECT_TRUE(Queued(moving));
  world.DeleteDelayedEntities();
}

TEST_F(TrailTest, ConstantLengthMeasuresTheDistanceTravelled) {
  TrailEffect definition;
  definition.constLength = true;
  definition.lifeTime = 3.0f;  // three units of length
  definition.width = 0.2f;
  Trail* trail = Make(definition);
  Entity* parent = Parent();
  trail->AttachToBones(parent, Names({}));
  for (int i = 1; i <= 6; ++i) {
    parent->SetPosition(Vector(float(i), 0, 0));
    trail->Tick(10.0f);  // time does not count
  }
  EXPECT_EQ(trail->time, 6.0f);
  // Nodes at 1 to 6 units: the two more than 3 units behind are past
  // their life, and the younger of them stays as the tail end.
  EXPECT_EQ(trail->NodeCount(), 5);
  EXPECT_EQ(trail->NodePoint(0, 0), Vector(2, 0, 0));
}

TEST_F(TrailTest, TheRingDropsItsOldestNodeWhenItWraps) {
  TrailEffect definition;
  definition.lifeTime = 1e6f;
  Trail* trail = Make(definition);
  Entity* parent = Parent();
  trail->AttachToBones(parent, Names({}));
  const int stored = Trail::kNodeCapacity + 10;
  for (int i = 1; i <= stored; ++i) {
    parent->SetPosition(Vector(float(i), 0, 0));
    trail->Tick(0.001f);
  }
  // One slot of the ring stays free: head never meets tail.
  EXPECT_EQ(trail->NodeCount(), Trail::kNodeCapacity - 1);
  EXPECT_EQ(trail->NodePoint(0, 0), Vector(float(stored - Trail::kNodeCapacity + 2), 0, 0));
  EXPECT_EQ(trail->NodePoint(trail->NodeCount() - 1, 0), Vector(float(stored), 0, 0));
}

TEST_F(TrailTest, JointsOfAModelParent) {
  TrailEffect definition;
  definition.width = 1.0f;  // a node every 0.25 of the first joint
  auto* model = new FakeModel;
  world.AddEntity(model);
  model->SetPosition(Vector(0, 5, 0));

  // Three joints: a node holds each; slow moves rewrite the newest node.
  Trail* blade = Make(definition);
  blade->AttachToBones(model, Names({"j0", "j2", "j3"}));
  EXPECT_EQ(blade->boneCount, 3);
  EXPECT_EQ(blade->Stride(), 3);
  blade->Tick(0.1f);
  ASSERT_EQ(blade->NodeCount(), 1);
  EXPECT_EQ(blade->NodePoint(0, 1), Vector(2, 5, 0));
  model->SetPosition(Vector(0, 5.1f, 0));
  blade->Tick(0.1f);
  ASSERT_EQ(blade->NodeCount(), 1);
  EXPECT_EQ(blade->NodePoint(0, 2), Vector(3, 5.1f, 0));
  model->SetPosition(Vector(0, 5.4f, 0));
  blade->Tick(0.1f);
  EXPECT_EQ(blade->NodeCount(), 2);

  // One joint: its place (and the offset through its rotation); more than
  // 16 names: the first 16 are taken.
  Trail* tip = Make(definition);
  tip->AttachToBones(model, Names({"j4"}));
  EXPECT_EQ(tip->boneCount, 1);
  EXPECT_EQ(tip->bonePositions[0], Vector(4, 5.4f, 0));
  Trail* many = Make(definition);
  DynamicArray<String> names;
  for (int i = 0; i < 20; ++i) names.Add(String(("j" + std::to_string(i)).c_str()));
  many->AttachToBones(model, names);
  EXPECT_EQ(many->boneCount, Trail::kMaxBones);
  EXPECT_EQ(many->bonePositions[15], Vector(15, 5.4f, 0));
}

TEST_F(TrailTest, TheWorldMakesTrailsOfTheSystemsDefinitionsAndTheyDrawAsStrips) {
  Entity* made = world.CreateEntity(kEntityTrail, "smoke", "puff", 1.0f);
  ASSERT_NE(made, nullptr);
  Trail* trail = made->AsTrail();
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->Effect(), graphics.graphics->trails.effects.Find("smoke"));
  EXPECT_EQ(trail->gunPass, 4);
  world.AddEntity(trail);
  Entity* parent = Parent();
  trail->AttachToBones(parent, Names({}));

  NullDeviceRecord& record = *graphics.module.record;
  const auto drawsAfter = [&](int flags) {
    record.draws.clear();
    trail->Draw(graphics.module.device, flags);
    return record.draws;
  };
  trail->Tick(0.01f);  // the point has not moved from the origin: no node
  EXPECT_EQ(trail->NodeCount(), 0);
  parent->SetPosition(Vector(1, 0, 0));
  trail->Tick(0.01f);
  ASSERT_EQ(trail->NodeCount(), 1);
  EXPECT_TRUE(drawsAfter(int(Trail::kDrawSecondPass)).empty());  // one node: nothing
  parent->SetPosition(Vector(2, 0, 0));
  trail->Tick(0.01f);
  ASSERT_EQ(trail->NodeCount(), 2);
  EXPECT_TRUE(drawsAfter(0x1).empty());  // not the second pass
  const std::vector<NullDraw> draws = drawsAfter(int(Trail::kDrawSecondPass));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, 2);
  EXPECT_EQ(draws[0].primitives, 2);  // one quad

  // Several joints: one strip between each neighbouring pair.
  auto* model = new FakeModel;
  world.AddEntity(model);
  Trail* blade = world.CreateEntity(kEntityTrail, "smoke", "", 1.0f)->AsTrail();
  world.AddEntity(blade);
  blade->AttachToBones(model, Names({"j0", "j1", "j2"}));
  for (int i = 0; i < 3; ++i) {
    model->SetPosition(Vector(0, float(i), 0));
    blade->Tick(0.01f);
  }
  record.draws.clear();
  blade->Draw(graphics.module.device, int(Trail::kDrawSecondPass));
  ASSERT_EQ(record.draws.size(), 2u);
  EXPECT_EQ(record.draws[1].primitives, 4);

  const auto previous = GEngineGraphics.Install(nullptr);
  EXPECT_EQ(world.CreateEntity(kEntityTrail, "smoke", "", 1.0f), nullptr);
  GEngineGraphics.Install(previous);
}

// --- Records ---------------------------------------------------------------------------

std::vector<unsigned char> FileBytes(GMemFile& file) {
  return std::vector<unsigned char>(file.GetPtr(), file.GetPtr() + file.Tell());
}

bool Load(Trail& trail, const std::vector<unsigned char>& bytes, size_t from, size_t n) {
  GMemFile in;
  EXPECT_TRUE(in.Open(const_cast<unsigned char*>(bytes.data()) + from, long(n - from), false));
  return trail.LoadEntity(&in);
}

// A model whose one joint stands wherever the test puts it (a clip's key
// may move a joint any finite distance).
class FarJointModel : public Entity {
 public:
  FarJointModel() : Entity(kEntityModel) {}
  bool GetJointWorldMatrix(int joint, Matrix& out) override {
    if (joint != 0) return false;
    out = GIdentityMatrix;
    out.SetRow(3, place, 1.0f);
    return true;
  }
  int GetJointIndex(const char* jointName) const override {
    return jointName && std::strcmp(jointName, "j0") == 0 ? 0 : -1;
  }
  Vector place{0, 0, 0};
};

// Jumps of a followed joint of any finite length (past 1.8e19 a float's
// square overflows; from one end of the float range to the other the
// difference itself does) are measured, the clock of a trail of constant
// length stays finite, the nodes' directions are unit vectors, and the
// record loads.
TEST_F(TrailTest, HugeJumpsKeepTheClockAndTheNodesFiniteAndTheRecordLoads) {
  for (const bool constant : {true, false}) {
    TrailEffect definition;
    definition.constLength = constant;
    definition.lifeTime = 3e38f;
    definition.name = "far";
    Trail* trail = Make(definition);
    trail->fileName = "far";
    auto* model = new FarJointModel;
    world.AddEntity(model);
    trail->AttachToBones(model, Names({"j0"}));
    for (const float x : {0.0f, 2e19f, -3e38f, 3e38f, 3e38f, -3e38f}) {
      model->place = Vector(x, 0, 0);
      trail->Tick(0.5f);
    }
    EXPECT_TRUE(std::isfinite(trail->time)) << constant;
    if (constant) {
      EXPECT_EQ(trail->time, FLT_MAX);
    }
    ASSERT_EQ(trail->NodeCount(), 4) << constant;
    for (int n = 1; n < trail->NodeCount(); ++n)
      EXPECT_FLOAT_EQ(std::fabs(trail->NodeDirection(n).x), 1.0f) << constant << " " << n;
    const std::vector<unsigned char> bytes =
        WrittenToBothForms([&](GFile* out) { return trail->SaveEntity(out); });
    const size_t head = 4 + (4 + 4) + 4 + 4 + 1;
    EXPECT_TRUE(Load(*Loose(definition), bytes, head, bytes.size())) << constant;
  }
}

TEST_F(TrailTest, RecordsRoundTripAndDamagedOnesAreRefusedWhole) {
  TrailEffect definition;
  definition.name = "swish";
  auto* model = new FakeModel;
  world.AddEntity(model);
  Trail* trail = Make(definition);
  trail->fileName = "swish";
  trail->AttachToBones(model, Names({"j1", "j3"}));
  for (int i = 0; i < 5; ++i) {
    model->SetPosition(Vector(0, float(i), 0));
    trail->Tick(0.1f);
  }
  trail->colour = 0x80FF0000u;
  trail->SetScale(2.0f);
  const std::vector<unsigned char> bytes =
      WrittenToBothForms([&](GFile* out) { return trail->SaveEntity(out); });
  // The head: kind, effect name "swish", empty name (its count alone),
  // scale, flag.
  const size_t head = 4 + (4 + 6) + 4 + 4 + 1;

  Trail* loaded = Loose(definition);
  ASSERT_TRUE(Load(*loaded, bytes, head, bytes.size()));
  EXPECT_EQ(loaded->boneCount, 2);
  EXPECT_EQ(loaded->maxNodes, Trail::kNodeCapacity);
  EXPECT_EQ(loaded->NodeCount(), trail->NodeCount());
  for (int n = 0; n < trail->NodeCount(); ++n) {
    EXPECT_EQ(loaded->NodeTime(n), trail->NodeTime(n)) << n;
    EXPECT_EQ(loaded->NodePoint(n, 0), trail->NodePoint(n, 0)) << n;
    EXPECT_EQ(loaded->NodePoint(n, 1), trail->NodePoint(n, 1)) << n;
  }
  EXPECT_EQ(loaded->colour, 0x80FF0000u);
  EXPECT_EQ(loaded->trailScale, 2.0f);
  EXPECT_EQ(loaded->time, trail->time);
  EXPECT_EQ(loaded->boneJoints[1], 3);

  const auto untouched = [&](const Trail& fresh, size_t n) {
    EXPECT_EQ(fresh.NodeCount(), 0) << n;
    EXPECT_EQ(fresh.boneCount, 1) << n;
    EXPECT_EQ(fresh.maxNodes, 1) << n;
    EXPECT_EQ(fresh.time, 0.0f) << n;
  };
  for (size_t n = head; n < bytes.size(); ++n) {
    Trail* fresh = Loose(definition);
    EXPECT_FALSE(Load(*fresh, bytes, head, n)) << n;
    untouched(*fresh, n);
  }
  // The counts after the tag, the base record (with a parent), the texture
  // name, offset, scale, colour, time and the reserved byte.
  const size_t counts = head + 2 + 44 + (4 + 1) + 12 + 4 + 4 + 4 + 1;
  const auto patched = [&](size_t field, int32_t value) {
    std::vector<unsigned char> damaged = bytes;
    std::memcpy(&damaged[counts + 4 * field], &value, 4);
    return damaged;
  };
  const float notFinite = INFINITY;
  std::vector<unsigned char> infinite = bytes;
  std::memcpy(&infinite[counts + 16 + 8 + 4], &notFinite, 4);  // a bone position
  for (const auto& damaged :
       {patched(0, 0), patched(0, -5), patched(0, Trail::kNodeCapacity + 1), patched(1, 17),
        patched(1, -1), patched(2, Trail::kNodeCapacity), patched(3, -1), patched(2, 1999),
        infinite}) {
    Trail* fresh = Loose(definition);
    EXPECT_FALSE(Load(*fresh, damaged, head, damaged.size()));
    untouched(*fresh, damaged.size());
  }

  // The demo records: the creation record carries the same part; the
  // per-frame record's count is that of the bytes that follow it.
  GMemFile demo;
  ASSERT_TRUE(demo.OpenGrowable("demo", "", nullptr));
  ASSERT_TRUE(trail->DemoWriteFull(&demo));
  const long fullEnd = long(demo.Tell());
  ASSERT_TRUE(trail->DemoWriteEntity(&demo));
  const std::vector<unsigned char> demoBytes = FileBytes(demo);
  int32_t frameCount = 0;
  std::memcpy(&frameCount, &demoBytes[size_t(fullEnd)], 4);
  EXPECT_EQ(size_t(frameCount), demoBytes.size() - size_t(fullEnd) - 4);
  GMemFile in;
  ASSERT_TRUE(in.Open(const_cast<unsigned char*>(demoBytes.data()), long(demoBytes.size()), false));
  EntityCreation creation;
  ASSERT_TRUE(ReadEntityCreation(&in, creation));
  Trail* replayed = Loose(definition);
  ASSERT_TRUE(replayed->DemoReadFull(&in));
  EXPECT_EQ(replayed->NodeCount(), trail->NodeCount());
  ASSERT_TRUE(ReadEntityDemoFrame(&in, replayed));
  EXPECT_EQ(in.Tell(), long(demoBytes.size()));
  EXPECT_EQ(replayed->boneCount, 2);

  // A per-frame bone count past 16 is refused before anything changes.
  std::vector<unsigned char> frame(demoBytes.begin() + fullEnd, demoBytes.end());
  const int32_t tooMany = 17;
  std::memcpy(&frame[frame.size() - 4], &tooMany, 4);
  GMemFile frameIn;
  ASSERT_TRUE(frameIn.Open(frame.data(), long(frame.size()), false));
  const Vector before = replayed->GetPosition();
  EXPECT_FALSE(ReadEntityDemoFrame(&frameIn, replayed));
  EXPECT_EQ(replayed->boneCount, 2);
  EXPECT_EQ(replayed->GetPosition(), before);
}

}  // namespace
