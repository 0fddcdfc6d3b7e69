// Decals: clipping a level mesh's triangles to the decal's box (a corner,
// the depth limit, the facing test, whole triangles, the vertex limit),
// the targets refused, ageing with the decal system's stay factor and keep
// flag, the draw through the decal ring, and the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/math/WorldLimits.h"
#include "render/decals/DecalSystem.h"
#include "tests/support/BothFileForms.h"
#include "tests/support/EffectGraphics.h"
#include "tests/support/LevelMeshes.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/entities/EntityRecords.h"
#include "world/level/WorldMesh.h"

namespace {

// Two quads meeting in a corner along the z axis: a floor (y = 0, x and z
// from 0 to 10, facing up) and a wall (x = 0, facing +x).
WorldMesh* CornerMesh() {
  return levelmesh::Make("corner",
                         {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10},
                          {0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}},
                         {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7});
}

// Points of the decal's box in decal space.
Vector InDecalSpace(const Decal& decal, const Vector& p) {
  return decal.GetSpawnMatrix().Inverse().TransformPoint(p);
}

class DecalTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(graphics.Ready());
    mesh = CornerMesh();
    world.AddEntity(mesh);
  }
  void TearDown() override {
    copies.Release();
    world.Release();
  }

  // A decal of a definition of the test's own (not the system's), placed
  // in the world.
  Decal* Make(const DecalEffect& definition) {
    effects.push_back(std::make_unique<DecalEffect>(definition));
    auto* decal = new Decal(effects.back().get());
    world.AddEntity(decal);
    return decal;
  }
  // The same in a second world, where a record's id takes no entity of
  // the first.
  Decal* Loose(const DecalEffect& definition) {
    effects.push_back(std::make_unique<DecalEffect>(definition));
    auto* decal = new Decal(effects.back().get());
    copies.AddEntity(decal);
    return decal;
  }

  EffectGraphics graphics;
  World world;
  World copies;
  WorldMesh* mesh = nullptr;
  std::vector<std::unique_ptr<DecalEffect>> effects;
};

TEST_F(DecalTest, ACornerIsClippedToTheBoxOnBothSurfaces) {
  DecalEffect definition;
  definition.lifeTime = 0;  // permanent: no random roll
  Decal* decal = Make(definition);
  const Vector at(0, 0, 5);
  Vector into(-1, -1, 0);
  into.Normalize();
  ASSERT_TRUE(decal->Spawn(mesh, at, into));
  EXPECT_EQ(decal->GetParent(), mesh);
  const int count = decal->VertexCount();
  ASSERT_GT(count, 0);
  EXPECT_EQ(count % 3, 0);
  EXPECT_LE(count, Decal::kMaxVertices);
  bool onFloor = false, onWall = false;
  for (int i = 0; i < count; ++i) {
    const SimpleVertex& v = decal->VertexAt(i);
    const Vector local = InDecalSpace(*decal, v.position);
    EXPECT_LE(std::fabs(local.x), 0.5f + 1e-3f) << i;
    EXPECT_LE(std::fabs(local.y), 0.5f + 1e-3f) << i;
    // u and v are the place across the box.
    EXPECT_NEAR(v.tex.u, local.x + 0.5f, 1e-3f) << i;
    EXPECT_NEAR(v.tex.v, local.y + 0.5f, 1e-3f) << i;
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    onFloor = onFloor || (v.position.y == 0 && v.position.x > 0.01f);
    onWall = onWall || (v.position.x == 0 && v.position.y > 0.01f);
  }
  EXPECT_TRUE(onFloor);
  EXPECT_TRUE(onWall);
  // The box is that of the vertices, carried by the mesh's matrix.
  EXPECT_GE(decal->worldBox.Min().z, 5.0f - 0.75f);
  EXPECT_LE(decal->worldBox.Max().z, 5.0f + 0.75f);
}

TEST_F(DecalTest, DepthFacingAndWholeTriangles) {
  // A second floor 5 below the first, and one facing down at the first's
  // height.
  WorldMesh* layers = levelmesh::Make(
      "layers",
      {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {0, -5, 0}, {10, -5, 0}, {10, -5, 10},
       {0, -5, 10}, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}},
      {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6, 8, 9, 10, 8, 10, 11});
  world.AddEntity(layers);
  const struct {
    float depthScale, cullBackFaces;
    bool cutTris;
    bool top, below, downward, outsideUV;
  } cases[] = {
      // Unbounded in depth: every layer under the point.
      {0, -1, true, true, true, true, false},
      // Half the scaled depth in front and behind: the lower floor is out.
      {1, -1, true, true, false, true, false},
      // Facing: only what faces the decal's forward axis.
      {0, 0, true, true, true, false, false},
      // Whole triangles, texture coordinates past the box at their corners.
      {1, -1, false, true, false, true, true},
  };
  for (const auto& c : cases) {
    DecalEffect definition;
    definition.lifeTime = 0;
    definition.depthScale = c.depthScale;
    definition.cullBackFaces = c.cullBackFaces;
    definition.cutTris = c.cutTris;
    Decal* decal = Make(definition);
    ASSERT_TRUE(decal->Spawn(layers, Vector(5, 0, 5), Vector(0, -1, 0)));
    bool top = false, below = false, downward = false, outsideUV = false;
    for (int i = 0; i + 2 < decal->VertexCount(); i += 3) {
      const Vector a = decal->VertexAt(i).position, b = decal->VertexAt(i + 1).position,
                   cc = decal->VertexAt(i + 2).position;
      const float ny = (b - a).Cross(cc - a).y;
      if (a.y < -1) below = true;
      else if (ny > 0) top = true;
      else downward = true;
      for (int k = 0; k < 3; ++k) {
        const TexCoord t = decal->VertexAt(i + k).tex;
        if (t.u < -0.01f || t.u > 1.01f || t.v < -0.01f || t.v > 1.01f) outsideUV = true;
      }
    }
    const std::string label = "depth " + std::to_string(c.depthScale) + " cull " +
                              std::to_string(c.cullBackFaces) + " cut " + std::to_string(c.cutTris);
    EXPECT_EQ(top, c.top) << label;
    EXPECT_EQ(below, c.below) << label;
    EXPECT_EQ(downward, c.downward) << label;
    EXPECT_EQ(outsideUV, c.outsideUV) << label;
    world.DeleteEntity(decal);
  }
}

TEST_F(DecalTest, ManyOverlappingTrianglesKeepTheFirstWithinTheLimit) {
  // 800 copies of one small triangle inside the box.
  std::vector<uint16_t> indices;
  for (int i = 0; i < 800; ++i) indices.insert(indices.end(), {0, 2, 1});
  WorldMesh* pile = levelmesh::Make("pile", {{4.9f, 0, 4.9f}, {5.1f, 0, 4.9f}, {5, 0, 5.1f}},
                                    indices);
  world.AddEntity(pile);
  for (const bool cut : {true, false}) {
    DecalEffect definition;
    definition.lifeTime = 0;
    definition.cutTris = cut;
    Decal* decal = Make(definition);
    ASSERT_TRUE(decal->Spawn(pile, Vector(5, 0, 5), Vector(0, -1, 0)));
    // 682 triangles pass kVertexStop; spawning stops after that one.
    EXPECT_EQ(decal->VertexCount(), 2046) << cut;
    world.DeleteEntity(decal);
  }
}

TEST_F(DecalTest, OnlyALevelMeshThatIsNoDecalMeshTakesADecal) {
  DecalEffect definition;
  Decal* decal = Make(definition);
  Entity plain;
  EXPECT_FALSE(decal->Spawn(&plain, Vector(0, 0, 0), Vector(0, -1, 0)));
  EXPECT_FALSE(decal->Spawn(nullptr, Vector(0, 0, 0), Vector(0, -1, 0)));
  mesh->gunPass = 2;
  EXPECT_FALSE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0)));
  EXPECT_EQ(decal->GetParent(), nullptr);
  EXPECT_EQ(decal->VertexCount(), 0);
  // A place where the mesh has nothing: a child, but nothing kept.
  mesh->gunPass = 1;
  EXPECT_FALSE(decal->Spawn(mesh, Vector(50, 0, 50), Vector(0, -1, 0)));
  EXPECT_EQ(decal->GetParent(), mesh);
  // Spawned again at a place on the mesh, it is clipped there.
  EXPECT_TRUE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0)));
  EXPECT_NEAR(decal->worldBox.GetCenter().x, 5.0f, 0.01f);
  world.DeleteEntity(decal);
}

// A box its save record could not hold lays nothing and leaves the decal
// as it lay: a place or direction that is not finite, a place beyond the
// world's range. Its own scale is held as entity scales are.
TEST_F(DecalTest, ABoxASaveCouldNotHoldLaysNothing) {
  DecalEffect definition;
  definition.lifeTime = 0;
  Decal* decal = Make(definition);
  ASSERT_TRUE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0)));
  const Matrix laid = decal->GetSpawnMatrix();
  const int count = decal->VertexCount();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    Vector at, facing;
  } cases[] = {{"a place of no number", Vector(nan, 0, 5), Vector(0, -1, 0)},
               {"an infinite place", Vector(5, -inf, 5), Vector(0, -1, 0)},
               {"a place past the world", Vector(5, 0, 1e30f), Vector(0, -1, 0)},
               {"a direction of no number", Vector(5, 0, 5), Vector(0, nan, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decal->Spawn(mesh, c.at, c.facing));
    EXPECT_EQ(decal->VertexCount(), count);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(decal->GetSpawnMatrix().m[r][k], laid.m[r][k]);
  }
  for (const float scale : {nan, -1.0f, 0.0f, inf}) {
    decal->SetScale(scale);
    ASSERT_TRUE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0))) << scale;
    EXPECT_EQ(decal->GetSpawnMatrix().GetRow(0).Length(), laid.GetRow(0).Length()) << scale;
  }
  decal->SetScale(1e30f);
  ASSERT_TRUE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0)));
  EXPECT_FLOAT_EQ(decal->GetSpawnMatrix().GetRow(0).Length(),
                  laid.GetRow(0).Length() * kEntityScaleMax);
  world.DeleteEntity(decal);
}

TEST_F(DecalTest, AgeingFollowsTheStayFactorAndTheKeepFlag) {
  DecalSystem& system = graphics.graphics->decals;
  const struct {
    float fps;
    bool keep;
    float stay;
    float left;  // after a tick of 1 s from 6 s
  } cases[] = {
      {0, false, 1, 5}, {0, false, 2, 4}, {0, false, 0, 6},
      {0, true, 1, 6},
      // Animated decals age by real time, kept or not.
      {10, true, 2, 5},
  };
  for (const auto& c : cases) {
    system.keepDecals = c.keep;
    system.stayFactor = c.stay;
    DecalEffect definition;  // 6 s, fading in the last second
    definition.fps = c.fps;
    Decal* decal = Make(definition);
    decal->Tick(1.0f);
    EXPECT_EQ(decal->timeLeft, c.left) << c.fps << " " << c.keep << " " << c.stay;
    EXPECT_EQ(decal->alpha, 0xFFFFFFFFu);
    world.DeleteEntity(decal);
  }
  system.keepDecals = false;
  system.stayFactor = 1;

  // The fade in the last DecayTime seconds, then the deletion.
  DecalEffect definition;
  Decal* decal = Make(definition);
  decal->Tick(5.5f);
  EXPECT_EQ(decal->alpha, 127u * 0x01010101u);
  EXPECT_EQ(world.DelayedDeletions().Size(), 0);
  decal->Tick(1.0f);
  EXPECT_EQ(decal->alpha, 0u);
  ASSERT_EQ(world.DelayedDeletions().Size(), 1);
  EXPECT_EQ(world.DelayedDeletions()[0], decal);
  world.DeleteDelayedEntities();

  // A permanent decal (no positive life) never ages.
  definition.lifeTime = 0;
  Decal* permanent = Make(definition);
  EXPECT_TRUE(permanent->permanent);
  permanent->Tick(100.0f);
  EXPECT_EQ(world.DelayedDeletions().Size(), 0);
  EXPECT_EQ(permanent->alpha, 0xFFFFFFFFu);
  world.DeleteEntity(permanent);
}

TEST_F(DecalTest, TheWorldMakesDecalsOfTheSystemsDefinitionsAndTheyDrawThroughItsRing) {
  Entity* made = world.CreateEntity(kEntityDecal, "hole", "mark", 2.0f);
  ASSERT_NE(made, nullptr);
  Decal* decal = made->AsDecal();
  ASSERT_NE(decal, nullptr);
  EXPECT_EQ(decal->Effect(), graphics.graphics->decals.effects.Find("hole"));
  EXPECT_EQ(decal->fileName, String("hole"));
  EXPECT_EQ(decal->name, String("mark"));
  EXPECT_EQ(decal->decalScale, 2.0f);  // the entity's own scale untouched
  EXPECT_EQ(decal->GetScale(), 1.0f);
  EXPECT_EQ(decal->gunPass, 3);
  ASSERT_TRUE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0)));

  NullDeviceRecord& record = *graphics.module.record;
  record.draws.clear();
  decal->Draw(graphics.module.device, 0x1);  // not the second pass
  EXPECT_TRUE(record.draws.empty());
  decal->Draw(graphics.module.device, int(Decal::kDrawSecondPass));
  ASSERT_EQ(record.draws.size(), 1u);
  EXPECT_EQ(record.draws[0].kind, 1);
  EXPECT_EQ(record.draws[0].primitives, decal->VertexCount() / 3);
  EXPECT_EQ(record.draws[0].first, graphics.graphics->decals.ring.Start());
  // The surface's triangles are drawn whichever way the level winds them,
  // depth tested without writing depth, the decal's alpha as the factor.
  const RenderStateBlock& states = record.draws[0].state.states;
  EXPECT_EQ(states.cull, kCullNone);
  EXPECT_EQ(states.testFlags, kStateDepthTest | kStateColorWrite);
  EXPECT_EQ(states.color, decal->alpha);

  // Without a graphics device the world makes none.
  const auto previous = GEngineGraphics.Install(nullptr);
  EXPECT_EQ(world.CreateEntity(kEntityDecal, "hole", "", 1.0f), nullptr);
  GEngineGraphics.Install(previous);
}

// --- Records ---------------------------------------------------------------------------

std::vector<unsigned char> Saved(Decal& decal) {
  return WrittenToBothForms([&](GFile* out) { return decal.SaveEntity(out); });
}

// Reads a record from the tag on (the world's loader reads up to it).
bool Load(Decal& decal, const std::vector<unsigned char>& bytes, size_t from, size_t n) {
  GMemFile in;
  EXPECT_TRUE(in.Open(const_cast<unsigned char*>(bytes.data()) + from, long(n - from), false));
  return decal.LoadEntity(&in);
}

TEST_F(DecalTest, RecordsRoundTripAndDamagedOnesAreRefusedWhole) {
  DecalEffect definition;
  definition.name = "hole";
  Decal* decal = Make(definition);
  decal->fileName = "hole";
  ASSERT_TRUE(decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0)));
  decal->Tick(2.0f);
  decal->SetAlpha(0x80808080u);
  decal->SetScale(1.5f);
  const std::vector<unsigned char> bytes = Saved(*decal);
  // The head: kind, effect name "hole", empty name (its count alone),
  // scale, flag.
  const size_t head = 4 + (4 + 5) + 4 + 4 + 1;

  Decal* loaded = Loose(definition);
  ASSERT_TRUE(Load(*loaded, bytes, head, bytes.size()));
  EXPECT_EQ(loaded->VertexCount(), decal->VertexCount());
  EXPECT_EQ(std::memcmp(&loaded->VertexAt(0), &decal->VertexAt(0),
                        sizeof(SimpleVertex) * size_t(decal->VertexCount())),
            0);
  EXPECT_EQ(loaded->timeLeft, 4.0f);
  EXPECT_EQ(loaded->alpha, 0x80808080u);
  EXPECT_EQ(loaded->decalScale, 1.5f);
  EXPECT_EQ(std::memcmp(&loaded->GetSpawnMatrix(), &decal->GetSpawnMatrix(), 64), 0);
  EXPECT_EQ(loaded->localBox.min, decal->localBox.min);
  EXPECT_EQ(loaded->localBox.max, decal->localBox.max);

  const auto untouched = [&](const Decal& fresh, size_t n) {
    EXPECT_EQ(fresh.VertexCount(), 0) << n;
    EXPECT_EQ(fresh.timeLeft, 6.0f) << n;
    EXPECT_EQ(fresh.alpha, 0xFFFFFFFFu) << n;
  };
  for (size_t n = head; n < bytes.size(); ++n) {
    Decal* fresh = Loose(definition);
    EXPECT_FALSE(Load(*fresh, bytes, head, n)) << n;
    untouched(*fresh, n);
  }
  // The own part starts after the tag and the base record (with a parent).
  const size_t own = head + 2 + 44;
  const size_t countAt = own + (4 + 1) + 4 + 4 + 4 + 1 + 64;
  int32_t saved = 0;
  std::memcpy(&saved, &bytes[countAt], 4);
  ASSERT_EQ(saved, decal->VertexCount());
  const auto patched = [&](size_t at, const void* value, size_t size) {
    std::vector<unsigned char> out = bytes;
    std::memcpy(&out[at], value, size);
    return out;
  };
  const int32_t tooMany = Decal::kMaxVertices + 3, notTriangles = saved - 1, negative = -3;
  const float notFinite = NAN;
  for (const auto& damaged :
       {patched(countAt, &tooMany, 4), patched(countAt, &notTriangles, 4),
        patched(countAt, &negative, 4), patched(own + 5, &notFinite, 4),
        patched(countAt + 4 + 24 + 16, &notFinite, 4) /* the second vertex's u */}) {
    Decal* fresh = Loose(definition);
    EXPECT_FALSE(Load(*fresh, damaged, head, damaged.size()));
    untouched(*fresh, damaged.size());
  }

  // The demo creation record carries the same part.
  GMemFile demo;
  ASSERT_TRUE(demo.OpenGrowable("demo", "", nullptr));
  ASSERT_TRUE(decal->DemoWriteFull(&demo));
  const std::vector<unsigned char> demoBytes(demo.GetPtr(), demo.GetPtr() + demo.Tell());
  GMemFile in;
  ASSERT_TRUE(in.Open(const_cast<unsigned char*>(demoBytes.data()), long(demoBytes.size()), false));
  EntityCreation creation;
  ASSERT_TRUE(ReadEntityCreation(&in, creation));
  EXPECT_EQ(creation.fileName, String("hole"));
  Decal* replayed = Loose(definition);
  ASSERT_TRUE(replayed->DemoReadFull(&in));
  EXPECT_EQ(replayed->VertexCount(), decal->VertexCount());
  EXPECT_EQ(replayed->timeLeft, 4.0f);
}

// Definitions whose box has no finite inverse (a ZScale of 1e-45: its whole
// triangles took places on it that were not finite) or lies past a float's
// range (a Scale of 3e38 times the decal's own): the decal lays no vertex
// that is not finite, and its record loads.
TEST_F(DecalTest, ABoxWithoutFinitePlacesKeepsNoneAndItsRecordLoads) {
  struct Case {
    const char* what;
    float size, depthScale, decalScale;
    bool cutTris;
  } cases[] = {{"flat", 1.0f, 1e-45f, 1.0f, false}, {"huge", 3e38f, 0.0f, 2.0f, true}};
  for (const Case& c : cases) {
    DecalEffect definition;
    definition.lifeTime = 0;  // permanent: no random roll
    definition.size = c.size;
    definition.depthScale = c.depthScale;
    definition.cutTris = c.cutTris;
    definition.name = "edge";
    Decal* decal = Make(definition);
    decal->fileName = "edge";
    decal->SetScale(c.decalScale);
    decal->Spawn(mesh, Vector(0, 0, 5), Vector(-1, -1, 0).GetNormalized());
    decal->Spawn(mesh, Vector(5, 0, 5), Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, 1));
    int notFinite = 0;
    for (int i = 0; i < decal->VertexCount(); ++i) {
      const SimpleVertex& v = decal->VertexAt(i);
      notFinite += !(std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                     std::isfinite(v.position.z) && std::isfinite(v.tex.u) && std::isfinite(v.tex.v));
    }
    EXPECT_EQ(notFinite, 0) << c.what;
    const std::vector<unsigned char> bytes = Saved(*decal);
    const size_t head = 4 + (4 + 5) + 4 + 4 + 1;
    EXPECT_TRUE(Load(*Loose(definition), bytes, head, bytes.size())) << c.what;
  }
}

}  // namespace
