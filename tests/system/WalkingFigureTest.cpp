// The sample game's figure in the running sample (data/lscripts/figure.lua):
// the biped model on its walk clip going round the pillar in the hall,
// drawn and lit by the hall's lamp, a saved game that puts it back
// mid-stride, and the store's blast throwing it limp onto the floor. Every
// game tick is 1/30 s.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "physics/ragdoll/Ragdoll.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"
#include "world/lighting/Light.h"
#include "worldlib/model/ModelRagdolls.h"

namespace enginetest {
namespace {

constexpr float kTick = 1.0f / 30;
// A walking pace: the walk clip's two steps of about 0.7 m a second.
constexpr double kPace = 1.4;
// The hall (x and z 0 .. 8) and the pillar in it (x and z 3.5 .. 4.5).
constexpr double kHallLow = 0, kHallHigh = 8, kPillarLow = 3.5, kPillarHigh = 4.5;
// How far the figure keeps from the walls and the pillar.
constexpr double kClearance = 0.5;

double Distance(const Point& a, const Point& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The distance from x, z to the pillar's square.
double FromPillar(const Point& p) {
  const double dx = std::max({kPillarLow - p.x, 0.0, p.x - kPillarHigh});
  const double dz = std::max({kPillarLow - p.z, 0.0, p.z - kPillarHigh});
  return std::hypot(dx, dz);
}

// The angle of x, z about the pillar's middle.
double AboutPillar(const Point& p) {
  const double middle = (kPillarLow + kPillarHigh) / 2;
  return std::atan2(p.z - middle, p.x - middle);
}

Point Translation(const Matrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

class WalkingFigure : public SampleGameTest {
 protected:
  void SetUp() override {
    SampleGameTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(LuaText("Figure.Id"), "nil") << "the sample game made no figure";
    id = std::stoi(LuaText("Figure.Id"));
    // The walk is watched for longer than the game's blast (tick 45) would
    // leave it walking.
    ASSERT_TRUE(Run("Figure.FallsInBlasts = false"));
  }

  // The figure's model; null when it is gone or is no model.
  Model* Figure() const {
    Entity* entity = engine->world ? engine->world->GetEntityByIndex(id) : nullptr;
    return entity ? entity->AsModel() : nullptr;
  }
  Point Place() { return Numbers("ENTITY.GetPosition(Figure.Id)"); }

  // A joint's place in the world in the figure's pose of this frame.
  Point JointAt(const char* name) {
    Model* model = Figure();
    Matrix m;
    if (!model || !model->GetJointWorldMatrix(model->GetJointIndex(name), m)) {
      ADD_FAILURE() << "no joint " << name;
      return {};
    }
    return Translation(m);
  }

  // The game's quick saves go to a file of this name in the data folder
  // (Data/ beside Bin/: scripts save only there), removed at the end.
  bool SaveTo(const std::string& name) { return Run("Cfg.SaveFile = '../Data/" + name + "'"); }

  int id = 0;
};

// One figure model of the build's biped on its walk clip, looping, from the
// start.
TEST_F(WalkingFigure, TheFigureIsTheBipedOnItsWalkClip) {
  EXPECT_EQ(LuaText("ENTITY.GetType(Figure.Id)"), "4");
  EXPECT_EQ(LuaText("ENTITY.GetName(Figure.Id)"), "figure");
  Model* model = Figure();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetMesh(), nullptr) << "Data/models/biped.zjmdl, written by the build";
  EXPECT_EQ(model->GetMesh()->skeleton.JointCount(), 12);
  ASSERT_EQ(model->layers.Count(), 1);
  EXPECT_EQ(model->layers[0].clip->name, String("walk"));
  EXPECT_TRUE(model->layers[0].loop);
  EXPECT_EQ(model->layers[0].weight, 1.0f) << "no fade in from nothing";
  const Point feet = Place();
  EXPECT_EQ(feet.y, 0.0) << "it stands on the floor";
}

// Over a loop's time it goes once round the pillar, always the same way, at
// a walking pace, facing the way it goes, never nearer a wall or the pillar
// than half a metre; its clip plays on with the game's time, its legs swing
// along its way, and wherever the camera sees it, it is drawn, lit by the
// hall's lamp.
TEST_F(WalkingFigure, ItWalksRoundThePillarFacingItsWayOnItsClipDrawnAndLit) {
  Model* model = Figure();
  ASSERT_NE(model, nullptr);
  const float clipLength = model->layers[0].clip->duration;
  ASSERT_GT(clipLength, 0.0f);
  const double step = kPace * kTick;
  Point before = Place();
  double turned = 0, angle = AboutPillar(before);
  double kneeAhead = 0, kneeBehind = 0;
  int drawn = 0, litByTheLamp = 0, straight = 0;
  for (int tick = 1; tick <= 13 * 30; ++tick) {
    SCOPED_TRACE(testing::Message() << "tick " << tick);
    const float clipTime = model->layers[0].time;
    GameTick(kTick);
    ASSERT_EQ(Figure(), model);
    const Point now = Place();
    EXPECT_EQ(now.y, 0.0);
    for (const double c : {now.x, now.z}) {
      EXPECT_GE(c, kHallLow + kClearance);
      EXPECT_LE(c, kHallHigh - kClearance);
    }
    EXPECT_GE(FromPillar(now), kClearance);
    // Its face (the model's +z) is the way it went: straight on along a
    // side, partly so where it turned a corner within the tick (the chord
    // is shorter there).
    const double moved = Distance(now, before);
    EXPECT_LE(moved, step * 1.001);
    EXPECT_GE(moved, step * 0.7);
    const Vector face = model->worldMatrix.GetRow(2);
    const double along = ((now.x - before.x) * face.x + (now.z - before.z) * face.z) / moved;
    if (moved > step * 0.999) {
      EXPECT_GT(along, 0.999);
      ++straight;
    } else {
      EXPECT_GE(along, 0.0);
    }
    // The same way round the pillar each tick.
    const double next = AboutPillar(now);
    double delta = next - angle;
    if (delta > M_PI) delta -= 2 * M_PI;
    if (delta < -M_PI) delta += 2 * M_PI;
    EXPECT_GT(delta, 0.0);
    turned += delta;
    angle = next;
    EXPECT_NEAR(model->layers[0].time, std::fmod(clipTime + kTick, clipLength), 1e-4);
    // The left knee ahead of or behind the left hip, along the face.
    const Point hip = JointAt("hip_l"), knee = JointAt("knee_l");
    const double ahead = (knee.x - hip.x) * face.x + (knee.z - hip.z) * face.z;
    kneeAhead = std::max(kneeAhead, ahead);
    kneeBehind = std::min(kneeBehind, ahead);
    const Point root = JointAt("root");
    EXPECT_NEAR(root.x, now.x, 1e-4);
    EXPECT_NEAR(root.z, now.z, 1e-4);
    EXPECT_GT(root.y, 0.9);
    if (model->timeSinceDrawn == 0.0f) {
      ++drawn;
      for (int slot = 0; slot < model->LightCount(); ++slot)
        if (model->LightAt(slot) && model->LightAt(slot)->name == String("hall_lamp")) {
          ++litByTheLamp;
          break;
        }
    }
    before = now;
  }
  // 13 s at its pace: once round (the loop round the pillar is at least
  // 4 x 2 m long) and not twice.
  EXPECT_GT(turned, 2 * M_PI);
  EXPECT_LT(turned, 4 * M_PI);
  EXPECT_GT(straight, 13 * 30 - 8) << "a tick at each corner at most";
  EXPECT_GT(kneeAhead, 0.1);
  EXPECT_LT(kneeBehind, -0.1);
  EXPECT_GT(drawn, 30) << "the camera sees it for a second at least";
  EXPECT_EQ(litByTheLamp, drawn);
}

// A game saved while the figure walks (the sample's quick save, F5) and
// loaded again later (F9) puts the figure back where it was, turned as it
// was, on its walk at the same time and in the same pose; it walks on from
// there, not from where it had got to meanwhile.
TEST_F(WalkingFigure, ASavedGameLoadsTheFigureBackMidStride) {
  const SaveFile file("walking_figure_test.sav");
  ASSERT_TRUE(SaveTo("walking_figure_test.sav"));
  for (int tick = 0; tick < 40; ++tick) GameTick(kTick);
  Model* model = Figure();
  ASSERT_NE(model, nullptr);
  const Point saved = Place();
  const Matrix savedMatrix = model->worldMatrix;
  const float savedTime = model->layers[0].time;
  ASSERT_GT(savedTime, 0.0f);
  model->posedFrame = -1;
  DynamicArray<Matrix> savedPose;
  ASSERT_TRUE(model->ComputeFrameMatrix(savedPose, model->worldMatrix));
  ASSERT_TRUE(Run("Game:Save()"));

  for (int tick = 0; tick < 25; ++tick) GameTick(kTick);
  ASSERT_GT(Distance(Place(), saved), 1.0) << "it walked on";
  ASSERT_TRUE(Run("Game:Load()"));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;

  Model* loaded = Figure();
  ASSERT_NE(loaded, nullptr) << "the figure is back under its id";
  const Point back = Place();
  EXPECT_EQ(back.x, saved.x);
  EXPECT_EQ(back.y, saved.y);
  EXPECT_EQ(back.z, saved.z);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(loaded->worldMatrix.m[r][c], savedMatrix.m[r][c], 1e-6f);
  ASSERT_EQ(loaded->layers.Count(), 1);
  EXPECT_EQ(loaded->layers[0].clip->name, String("walk"));
  EXPECT_EQ(loaded->layers[0].time, savedTime);
  loaded->posedFrame = -1;
  DynamicArray<Matrix> pose;
  ASSERT_TRUE(loaded->ComputeFrameMatrix(pose, loaded->worldMatrix));
  ASSERT_EQ(pose.Size(), savedPose.Size());
  for (int j = 0; j < pose.Size(); ++j)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(pose[j].m[r][c], savedPose[j].m[r][c], 1e-5f) << j;

  // The next tick takes it one tick's walk on from the saved place.
  GameTick(kTick);
  EXPECT_NEAR(Distance(Place(), saved), kPace * kTick, 1e-3);
  EXPECT_NEAR(loaded->layers[0].time, std::fmod(savedTime + kTick, 1.0f), 1e-5);
}

// The store's blast (tick 45) reaches the hall: the figure goes limp, is
// thrown away from the blast and comes to rest lying on the hall's floor;
// a game saved while it lies there loads back with it lying there, and it
// walks no more.
TEST_F(WalkingFigure, TheStoresBlastThrowsTheFigureLimpOntoTheFloorWhereASaveKeepsIt) {
  const SaveFile file("falling_figure_test.sav");
  ASSERT_TRUE(SaveTo("falling_figure_test.sav"));
  ASSERT_TRUE(Run("Figure.FallsInBlasts = true"));
  Model* model = Figure();
  ASSERT_NE(model, nullptr);
  Ragdoll* ragdoll = ModelRagdollOf(*model);
  ASSERT_NE(ragdoll, nullptr) << "the biped's ragdoll, made as it loaded";
  while (LuaText("Game.Ticks") != "44") GameTick(kTick);
  EXPECT_FALSE(model->IsRagdoll()) << "it walks until the blast";
  const Point standing = JointAt("root");
  GameTick(kTick);
  ASSERT_TRUE(model->IsRagdoll()) << "limp at the blast";
  const Point blast = Numbers("Figure.BlastAt[1], Figure.BlastAt[2], Figure.BlastAt[3]");
  EXPECT_GT(blast.x, 8.2) << "in the store";
  EXPECT_TRUE(ragdoll->IsSimulating());
  EXPECT_GE(ragdoll->GetCollisionGroup(), 10) << "a group that meets the level's floor";

  const auto lowAndHigh = [](const Ragdoll& limbs, double& low, double& high) {
    low = 1e9;
    high = -1e9;
    for (const RagdollBody& body : limbs.Physics()->bodies) {
      low = std::min(low, double(body.body->GetPosition().y));
      high = std::max(high, double(body.body->GetPosition().y));
    }
  };
  // How far from the blast it is thrown as it falls.
  const auto fromBlast = [&](const Point& p) { return std::hypot(p.x - blast.x, p.z - blast.z); };
  double thrown = 0;
  for (int tick = 0; tick < 8 * 30; ++tick) {
    GameTick(kTick);
    thrown = std::max(thrown, fromBlast(JointAt("root")));
  }
  double low, high;
  lowAndHigh(*ragdoll, low, high);
  EXPECT_GT(low, -0.05) << "not through the floor";
  EXPECT_LT(high, 0.6) << "lying, not standing";
  // At rest where it lies: a second later it lies within a hand of the
  // same place.
  const Point lying = JointAt("root");
  for (int tick = 0; tick < 30; ++tick) GameTick(kTick);
  EXPECT_LT(Distance(JointAt("root"), lying), 0.1) << "at rest";
  for (const double c : {lying.x, lying.z}) {
    EXPECT_GT(c, kHallLow);
    EXPECT_LT(c, kHallHigh);
  }
  // Thrown away from the blast, not just crumpled where it stood (it is
  // thrown about a tenth of a metre further off and crumples a little back;
  // while its limbs sank into the floor's shell and were thrown out again
  // it crept on for seconds, further still).
  const double before = fromBlast(standing);
  EXPECT_GT(thrown - before, 0.1);

  std::vector<Vector> bodies;
  for (const RagdollBody& body : ragdoll->Physics()->bodies) bodies.push_back(body.body->GetPosition());
  ASSERT_TRUE(Run("Game:Save()"));
  // Meanwhile a script stands it up and walks it on.
  ASSERT_TRUE(Run("MDL.EnableRagdoll(Figure.Id, false); Figure.Limp = nil"));
  for (int tick = 0; tick < 30; ++tick) GameTick(kTick);
  ASSERT_FALSE(model->IsRagdoll());
  ASSERT_TRUE(Run("Game:Load()"));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  Model* loaded = Figure();
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsRagdoll());
  EXPECT_EQ(LuaText("Figure.Limp"), "true");
  Ragdoll* back = ModelRagdollOf(*loaded);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Physics()->bodies.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_LT((back->Physics()->bodies[i].body->GetPosition() - bodies[i]).Length(), 1e-4f) << i;
  const Point place = Place();
  for (int tick = 0; tick < 30; ++tick) GameTick(kTick);
  EXPECT_LT(Distance(Place(), place), 0.05) << "it walks no more";
  lowAndHigh(*back, low, high);
  EXPECT_LT(high, 0.6) << "still lying";
}

// Thrown limp onto the hall's floor, the figure comes to rest and falls
// asleep within a few seconds at the game's ticks (on the level mesh's
// 5 cm shell its limbs trembled for as long as they were watched), lying
// on the floor's triangles, and then lies still.
TEST_F(WalkingFigure, ThrownLimpOntoTheHallsFloorTheFigureFallsAsleep) {
  ASSERT_TRUE(Run("Figure.FallsInBlasts = true"));
  Model* model = Figure();
  ASSERT_NE(model, nullptr);
  Ragdoll* ragdoll = ModelRagdollOf(*model);
  ASSERT_NE(ragdoll, nullptr);
  for (int tick = 0; tick < 60 && !model->IsRagdoll(); ++tick) GameTick(kTick);
  ASSERT_TRUE(model->IsRagdoll()) << "limp at the blast";
  const auto& bodies = ragdoll->Physics()->bodies;
  const auto asleep = [&] {
    int count = 0;
    for (const RagdollBody& body : bodies) count += !body.body->IsActive();
    return count;
  };
  float seconds = 0;
  for (; seconds < 12 && asleep() < int(bodies.size()); seconds += kTick) GameTick(kTick);
  EXPECT_EQ(asleep(), int(bodies.size())) << "limbs still moving after 12 s";
  EXPECT_LT(seconds, 6.0f) << "asleep, but late";
  double low = 1e9, high = -1e9;
  std::vector<Vector> lying;
  for (const RagdollBody& body : bodies) {
    lying.push_back(body.body->GetPosition());
    low = std::min(low, double(lying.back().y));
    high = std::max(high, double(lying.back().y));
  }
  EXPECT_GT(low, -0.05) << "not through the floor";
  EXPECT_LT(high, 0.6) << "lying, not standing";
  for (int tick = 0; tick < 30; ++tick) GameTick(kTick);
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_EQ(bodies[i].body->GetPosition(), lying[i]) << "asleep, body " << i << " moved";
}

// A figure whose model has no ragdoll (no scene file beside it): the blast
// switches it to ragdoll mode, which a model takes with or without a
// ragdoll, but nothing throws it, so it is not told as thrown, its mode
// goes back and it walks on.
TEST_F(WalkingFigure, ABlastLeavesAFigureWithoutARagdollWalking) {
  ASSERT_TRUE(Run("Figure.FallsInBlasts = true"));
  const std::string name = "noragdoll" + std::to_string(getpid());
  const SaveFile mesh("models/" + name + ".zjmdl");
  {
    std::ifstream in(VEX_BIN_DIR "/../Data/models/biped.zjmdl", std::ios::binary);
    std::ofstream out(mesh.path, std::ios::binary);
    ASSERT_TRUE(in && out);
    out << in.rdbuf();
  }
  // The sample's figure makes way for one of this model.
  ASSERT_TRUE(Run("ENTITY.Release(Figure.Id) WORLD.DeleteDelayedEntities() "
                  "local id = ENTITY.Create(4, '" + name + "', 'figure') WORLD.AddEntity(id) "
                  "ENTITY.SetPosition(id, 2, 0, 2) Figure.Id = id"));
  id = std::stoi(LuaText("Figure.Id"));
  Model* model = Figure();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(ModelRagdollOf(*model), nullptr) << "no ragdoll without its scene";
  ASSERT_TRUE(Run("Figure:OnBlast(4, 0.5, 2)"));
  EXPECT_EQ(LuaText("Figure.Limp"), "nil") << "the blast threw a figure without a ragdoll";
  EXPECT_FALSE(model->IsRagdoll()) << "its ragdoll mode stays on";
  const Point before = Place();
  for (int tick = 0; tick < 30; ++tick) GameTick(kTick);
  EXPECT_GT(Distance(Place(), before), 0.5 * kPace) << "it walks on";
}

}  // namespace
}  // namespace enginetest
