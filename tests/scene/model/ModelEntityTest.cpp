// The model entity made by the world's factory from the sample figure the
// build writes into Data/models/: its layers and pose, once per world
// frame, children following a joint, the fade-out and the mended edges of
// the blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/files/DataPath.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "world/World.h"

namespace {

// Exercises a model entity against a real mesh and real clips, through a world whose ticks drive
// its time. Every test starts with one placed model and the indices of its walk and idle clips.
// Activating a clip puts a layer on top, so layers[0] is the newest. A tick opens a new world
// frame, and the first request for a joint or a pose in that frame blends the layers into matrices
// that later requests reuse. Tests that need a second pose must therefore tick, raise the frame
// counter or reset posedFrame first.
class ModelEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to be set before the entity is created, because the mesh is looked up under
    // it during creation.
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    Entity* entity = world.CreateEntity(kEntityModel, "biped", "figure");
    ASSERT_NE(entity, nullptr);
    model = entity->AsModel();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetMesh(), nullptr) << "Data/models/biped.zjmdl, written by the build";
    world.AddEntity(model);
    walk = model->FindAnimation("walk");
    idle = model->FindAnimation("idle");
    // A negative index means the mesh does not list the clip yet, so it is loaded here, looping.
    if (walk < 0) walk = model->LoadAnimation("walk", true, -1);
    if (idle < 0) idle = model->LoadAnimation("idle", true, -1);
    // Index 0 belongs to the ragdoll clip, so a usable walk or idle index is above 0, not merely
    // non-negative.
    ASSERT_GT(walk, 0);
    ASSERT_GT(idle, 0);
  }
  // The data folder outlives the fixture, so it is put back for tests that run later in the same
  // process.
  void TearDown() override { SetDataFolder(nullptr); }

  static bool Finite(const Matrix& m) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (!std::isfinite(m.m[r][c])) return false;
    return true;
  }

  World world;
  Model* model = nullptr;
  int walk = -1;
  int idle = -1;
};

TEST_F(ModelEntityTest, TheWorldMakesAModelByKindAndAMissingMeshLeavesAnEmptyModel) {
  EXPECT_EQ(model->kind, kEntityModel);
  EXPECT_EQ(static_cast<const Entity*>(model)->AsModel(), model);
  EXPECT_EQ(model->RootJoint(), 0);
  EXPECT_EQ(model->shapes.Size(), model->GetMesh()->shapes.Size());
  EXPECT_EQ(model->frameMatrices.Size(), model->GetMesh()->skeleton.JointCount());
  EXPECT_EQ(model->GetJointIndex("knee_l"), model->GetMesh()->skeleton.JointIndex("knee_l"));
  // Two models of the same name and scale share one mesh.
  Model* second = world.CreateEntity(kEntityModel, "biped", "second")->AsModel();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetMesh(), model->GetMesh());

  Entity* missing = world.CreateEntity(kEntityModel, "no_such_figure", "ghost");
  // A missing mesh still yields an entity that is a model, so callers have to test GetMesh and not
  // the entity pointer.
  ASSERT_NE(missing, nullptr);
  Model* empty = missing->AsModel();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetMesh(), nullptr);
  EXPECT_EQ(empty->ActivateAnimation(1, true, 1.0f, 0.0f, false), -1);
  EXPECT_EQ(empty->GetAnimationTotalTime(1), 0.0f);
  Matrix joint;
  EXPECT_FALSE(empty->GetJointWorldMatrix(0, joint));
  empty->Draw(nullptr, Model::kViewDrawsModels);  // draws nothing, no crash

  // A plain entity is no model.
  Entity plain;
  EXPECT_EQ(plain.AsModel(), nullptr);
}

TEST_F(ModelEntityTest, ActivationCutsToTheRagdollClipAndAnInvalidIndexShowsTheBindPose) {
  EXPECT_EQ(model->ActivateAnimation(walk, true, 1.0f, 0.5f, false), walk);
  EXPECT_EQ(model->ActivateAnimation(0, true, 1.0f, 0.5f, false), 0);
  // The cut does not drop the walk at once: its layer still lies under the ragdoll clip's until
  // something removes it.
  ASSERT_EQ(model->layers.Count(), 2);
  EXPECT_EQ(model->layers[0].fadeLength, 0.0f) << "the ragdoll clip cuts in";
  // An index of -1 clears the whole stack, and with no layers left the bind pose shows.
  EXPECT_EQ(model->ActivateAnimation(-1, true, 1.0f, 0.5f, false), -1);
  EXPECT_TRUE(model->layers.Empty());

  // Per-clip queries: the layer's state, neutral values without one.
  model->ActivateAnimation(walk, true, 0.5f, 0.0f, false);
  model->SetAnimationFrameTime(walk, 0.25f);
  // No tick runs between setting and reading the time, so exact equality holds.
  EXPECT_EQ(model->GetAnimationFrameTime(walk), 0.25f);
  EXPECT_EQ(model->GetAnimationTimeScale(walk), 0.5f);
  // The idle clip exists but has no layer, so it reports speed 1 and time 0, just as the index
  // 9999 reports speed 1.
  EXPECT_EQ(model->GetAnimationTimeScale(idle), 1.0f);
  EXPECT_EQ(model->GetAnimationFrameTime(idle), 0.0f);
  EXPECT_EQ(model->GetAnimationTimeScale(9999), 1.0f);
  EXPECT_GT(model->GetAnimationTotalTime(walk), 0.0f);
  EXPECT_EQ(model->GetAnimationTotalTime(-3), 0.0f);
}

TEST_F(ModelEntityTest, ThePoseIsComputedOncePerWorldFrameWhoeverAsksFirst) {
  model->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
  world.Tick(0.1f);
  DynamicArray<Matrix> out;
  // The joint query of a child poses first; the draw and a second request
  // in the same frame find the work done.
  Matrix knee;
  ASSERT_TRUE(model->GetJointWorldMatrix(model->GetJointIndex("knee_l"), knee));
  // A copy by value, so that a later change to the model's own matrix would show in the
  // comparison.
  const Matrix posed = model->frameMatrices[1];
  // False means the frame was already posed; the output array is then not even resized, so callers
  // must not read it.
  EXPECT_FALSE(model->ComputeFrameMatrix(out, model->worldMatrix));
  EXPECT_EQ(out.Size(), 0) << "untouched";
  model->Draw(nullptr, Model::kViewDrawsModels | Model::kDrawFirstPass);
  model->Draw(nullptr, Model::kViewDrawsModels | Model::kDrawFirstPass);
  EXPECT_EQ(std::memcmp(&posed, &model->frameMatrices[1], sizeof(Matrix)), 0);
  // The next frame poses again, at the walk's new time.
  world.Tick(0.1f);
  EXPECT_TRUE(model->ComputeFrameMatrix(out, model->worldMatrix));
  EXPECT_EQ(out.Size(), model->GetMesh()->skeleton.JointCount());
}

TEST_F(ModelEntityTest, AChildFollowsAJointOfTheModelAsItWalks) {
  model->SetPosition(Vector(2, 0, 1));
  model->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
  Entity* child = world.CreateEntity(kEntityBase, nullptr, "lamp");
  ASSERT_NE(child, nullptr);
  world.AddEntity(child);
  const int hand = model->GetJointIndex("elbow_r");
  ASSERT_GE(hand, 0);
  // The joint index travels as a char, so it has to fit in one.
  model->RegisterChild(child, true, char(hand));
  // Once the child is attached its position is an offset in the joint's space, which is why the
  // expected point is this same offset put through the joint's matrix.
  child->SetPosition(Vector(0, 0.1f, 0));
  for (int frame = 0; frame < 3; ++frame) {
    world.Tick(0.2f);
    Matrix joint;
    ASSERT_TRUE(model->GetJointWorldMatrix(hand, joint));
    const Vector expected = joint.TransformPoint(Vector(0, 0.1f, 0));
    const Vector got = child->GetWorldPosition();
    EXPECT_NEAR(got.x, expected.x, 1e-4f) << frame;
    EXPECT_NEAR(got.y, expected.y, 1e-4f) << frame;
    EXPECT_NEAR(got.z, expected.z, 1e-4f) << frame;
  }
}

TEST_F(ModelEntityTest, LayersBlendByWeightAndACancelledWeightSumIsSkipped) {
  // Two layers at weight 0.5: each joint halfway between the two poses.
  DynamicArray<Matrix> idlePose, walkPose, blended;
  const AnimatedMesh& mesh = *model->GetMesh();
  idlePose.Resize(mesh.skeleton.JointCount());
  walkPose.Resize(mesh.skeleton.JointCount());
  mesh.clips[idle]->Evaluate(idlePose, 0.0f, model, &model->worldMatrix);
  mesh.clips[walk]->Evaluate(walkPose, 0.25f, model, &model->worldMatrix);
  model->ActivateAnimation(idle, true, 1.0f, 0.0f, false);
  // The fade of 1 second keeps the idle layer underneath; layers[0] is now the walk and layers[1]
  // the idle.
  model->ActivateAnimation(walk, true, 1.0f, 1.0f, false);
  model->layers[0].weight = 0.5f;
  model->layers[0].time = 0.25f;
  model->layers[1].weight = 0.5f;
  // A tick of no length opens a new frame while the times and weights set above stay as they are.
  world.Tick(0.0f);
  ASSERT_TRUE(model->ComputeFrameMatrix(blended, model->worldMatrix));
  const int hip = model->GetJointIndex("hip_l");
  // Row 3 of a joint matrix is its translation.
  const Vector halfway = (idlePose[hip].GetRow(3) + walkPose[hip].GetRow(3)) * 0.5f;
  EXPECT_NEAR(blended[hip].GetRow(3).x, halfway.x, 1e-4f);
  EXPECT_NEAR(blended[hip].GetRow(3).y, halfway.y, 1e-4f);
  EXPECT_NEAR(blended[hip].GetRow(3).z, halfway.z, 1e-4f);

  // Three layers whose running sum meets 0 at layer 1 (its remainder may
  // go negative): that layer adds nothing and the pose stays finite.
  model->ActivateAnimation(0, true, 1.0f, 0.0f, false);
  ASSERT_EQ(model->layers.Count(), 3);
  // The running sum goes 0.4, then 0.4 - 0.4 = 0, then 0.6. Dividing layer 1's weight by a sum of
  // 0 would put infinities or NaN into every joint.
  model->layers[0].weight = 0.4f;
  model->layers[1].weight = -0.4f;
  model->layers[2].weight = 0.6f;
  model->posedFrame = -1;  // pose again without a tick moving the weights
  ASSERT_TRUE(model->ComputeFrameMatrix(blended, model->worldMatrix));
  for (int j = 0; j < blended.Size(); ++j) EXPECT_TRUE(Finite(blended[j])) << j;
}

TEST_F(ModelEntityTest, TheFadeOutBlendsTheLastFadeTimeAndAFadeOfNoLengthIsTransparent) {
  const struct {
    float timeToDie;
    float fadeTime;
    float alpha;
  } cases[] = {{0.25f, 0.5f, 0.5f}, {-0.25f, 0.0f, 0.0f}};
  // With 0.25 left of a 0.5 fade the alpha is 0.25 / 0.5 = 0.5. With a fade length of 0 the
  // division has no usable result, so the alpha has to be 0.
  for (const auto& c : cases) {
    model->timeToDie = c.timeToDie;
    model->auxFloat = c.fadeTime;
    model->Tick(0.0f);
    EXPECT_EQ(model->gunPass, Model::kBlendedCategory);
    EXPECT_FLOAT_EQ(model->blendAlpha, c.alpha) << c.timeToDie << " " << c.fadeTime;
  }
  // Drawn in second passes only.
  model->timeSinceDrawn = 1.0f;
  model->Draw(nullptr, Model::kViewDrawsModels | Model::kDrawFirstPass);
  // The first-pass call resets the time as well, so a fading model still counts as drawn.
  EXPECT_EQ(model->timeSinceDrawn, 0.0f);
}

TEST_F(ModelEntityTest, JointRotationOverridesAreReplacedAndRemovedByZeroAngles) {
  Quaternion q;
  model->ApplyJointRotation(3, 0.5f, 0.0f, 0.0f);
  model->ApplyJointRotation(3, 0.0f, 0.0f, 1.0f);
  // One entry per joint: the second call replaces the first and does not add to it.
  ASSERT_EQ(model->jointRotations.Size(), 1);
  ASSERT_TRUE(model->GetJointRotation(3, q));
  // A quaternion holds half the angle, so a turn of 1 radian gives cos 0.5 and sin 0.5. The
  // earlier 0.5 about another axis leaves no part in it.
  EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(q.y, std::sin(0.5f), 1e-6f);
  model->ApplyJointRotation(3, 0, 0, 0);
  EXPECT_FALSE(model->GetJointRotation(3, q));
  EXPECT_EQ(model->jointRotations.Size(), 0);
}

TEST_F(ModelEntityTest, AJointRotationTurnsItsJointInThePoseAndLeavesNoTraceOnceRemoved) {
  model->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
  const int hip = model->GetJointIndex("hip_l");
  const int knee = model->GetJointIndex("knee_l");
  const int head = model->GetJointIndex("head");
  ASSERT_GE(hip, 0);
  ASSERT_GE(knee, 0);
  ASSERT_GE(head, 0);
  // Each look is a new world frame at the same moment of the walk.
  const auto posed = [&](int joint) {
    // The counter is raised by hand because a tick would also advance the walk, and the poses
    // could then not be compared.
    ++world.frameCounter;
    Matrix m;
    EXPECT_TRUE(model->GetJointWorldMatrix(joint, m));
    return m;
  };
  const auto same = [](const Matrix& a, const Matrix& b) {
    // Bytes are compared without tolerance, which works because equal inputs go through the same
    // arithmetic.
    return std::memcmp(&a, &b, sizeof(Matrix)) == 0;
  };
  const Matrix hip0 = posed(hip), knee0 = posed(knee), head0 = posed(head);

  model->ApplyJointRotation(hip, 0.5f, 0.0f, 0.0f);
  const Matrix hip1 = posed(hip), knee1 = posed(knee), head1 = posed(head);
  EXPECT_FALSE(same(hip0, hip1)) << "the hip turns";
  EXPECT_NEAR((hip1.GetRow(3) - hip0.GetRow(3)).Length(), 0.0f, 1e-5f) << "about its own place";
  // A turn of 0.5 radians moves a point at distance d across the axis by 2 * d * sin(0.25), about
  // 0.49 * d, so 0.05 is passed once the knee is a little over 0.1 from the hip.
  EXPECT_GT((knee1.GetRow(3) - knee0.GetRow(3)).Length(), 0.05f) << "the knee swings with it";
  EXPECT_TRUE(same(head0, head1)) << "a joint off the hip's branch stays";

  model->ApplyJointRotation(hip, 0.0f, 0.0f, 0.0f);
  // Exact equality shows that the override is applied afresh to each pose and never accumulates in
  // the model.
  EXPECT_TRUE(same(hip0, posed(hip)));
  EXPECT_TRUE(same(knee0, posed(knee)));
}

}  // namespace
