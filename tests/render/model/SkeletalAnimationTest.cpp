// Clips: loading ".ani" files into a mesh (indices, the track-name rule,
// the closing key of a looping clip, the shift to time 0), key lookup at the
// boundaries, evaluation with the model's overrides and the ragdoll pose,
// the movement curve, and files and names that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "tests/render/model/ModelFixtures.h"
#include "tests/support/HeapPeak.h"

using namespace modelfix;

namespace {

class SkeletalAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadStream(FigureStream(), mesh));
    mesh.LoadPreprocess(1.0f, "figure");
  }
  void WriteClip(const std::string& clip, const std::string& bytes) {
    data.Write("models/figure." + clip + ".ani", bytes);
  }
  // A clip of every joint at its bind pose, the root moving along x by
  // 0.1 a key, ten keys 0.1 s apart.
  std::string Walk(float length = 1.0f, float start = 0.0f) {
    std::vector<Matrix> root, hip, knee, arm;
    for (int i = 0; i < 10; ++i) {
      root.push_back(Translation(0.1f * float(i), 1, 0));
      hip.push_back(Translation(0, -0.5f, 0));
      knee.push_back(Translation(0, -0.5f, 0));
      arm.push_back(Translation(0.5f, 0.5f, 0));
    }
    return AniBytes(length, {Track("test_root", root, start), Track("hip", hip, start),
                             Track("knee", knee, start), Track("arm", arm, start),
                             Track("tail", arm, start)});
  }
  const KeyframeAnimation& Clip(int index) {
    return *static_cast<const KeyframeAnimation*>(mesh.clips[index]);
  }

  DataFolder data;
  AnimatedMesh mesh;
};

TEST_F(SkeletalAnimationTest, ALoopingClipGetsItsClosingKeyAndDuration) {
  WriteClip("walk", Walk());
  ASSERT_EQ(mesh.LoadAnimation("walk", true, -1), 1);
  const KeyframeAnimation& clip = Clip(1);
  EXPECT_TRUE(clip.loop);
  EXPECT_FLOAT_EQ(clip.duration, 1.0f);
  // "test_root" animates the joint "root"; "tail" names no joint.
  const AnimationTrack* root = clip.FindTrack(0);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->jointName.AsChar(), "root");
  EXPECT_EQ(clip.FindTrackByName("tail"), nullptr);
  ASSERT_EQ(root->keys.Size(), 11);
  EXPECT_FLOAT_EQ(root->keys[10].time, 1.0f);
  ExpectNear(root->keys[10].position, root->keys[0].position);
  ExpectNear(root->keys[3].position, Vector(0.3f, 1, 0));
  // The same name in another case is the same clip, whatever index is asked.
  EXPECT_EQ(mesh.LoadAnimation("WALK", false, 5), 1);
}

TEST_F(SkeletalAnimationTest, ANonLoopingClipIsShiftedToStartAtZero) {
  WriteClip("late", Walk(1.0f, 2.0f));
  ASSERT_EQ(mesh.LoadAnimation("late", false, -1), 1);
  const KeyframeAnimation& clip = Clip(1);
  EXPECT_FALSE(clip.loop);
  EXPECT_EQ(clip.FindTrack(0)->keys[0].time, 0.0f);
  EXPECT_NEAR(clip.duration, 0.9f, 1e-5f);
  EXPECT_EQ(clip.FindTrack(0)->keys.Size(), 10);
}

TEST_F(SkeletalAnimationTest, AnExplicitIndexGrowsTheListWithEmptyEntries) {
  WriteClip("walk", Walk());
  WriteClip("run", Walk());
  ASSERT_EQ(mesh.LoadAnimation("walk", true, -1), 1);
  ASSERT_EQ(mesh.LoadAnimation("run", true, 5), 5);
  ASSERT_EQ(mesh.clips.Size(), 6);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(mesh.clips[i], nullptr) << i;
  EXPECT_STREQ(mesh.clips[5]->name.AsChar(), "run");
  // A name already loaded (in any case) gives its index; the index asked
  // for is left alone.
  EXPECT_EQ(mesh.LoadAnimation("WALK", false, 3), 1);
  EXPECT_EQ(mesh.clips[3], nullptr);
  WriteClip("jump", Walk());
  // Replacing a clip keeps the old one alive for whoever plays it.
  const SkeletalAnimation* run = mesh.clips[5];
  EXPECT_EQ(mesh.LoadAnimation("jump", true, 5), 5);
  EXPECT_NE(mesh.clips[5], run);
  EXPECT_EQ(mesh.LoadAnimation("far", true, AnimatedMesh::kMaxClips), -1);
  // A full list (a save holds at most kMaxClips clips) takes no clip at its
  // end either.
  ASSERT_EQ(mesh.LoadAnimation("run", true, AnimatedMesh::kMaxClips - 1),
            AnimatedMesh::kMaxClips - 1);
  WriteClip("extra", Walk());
  EXPECT_EQ(mesh.LoadAnimation("extra", true, -1), -1);
  EXPECT_EQ(mesh.clips.Size(), AnimatedMesh::kMaxClips);
}

TEST_F(SkeletalAnimationTest, KeyLookupAtTheBoundaries) {
  WriteClip("walk", Walk());
  ASSERT_EQ(mesh.LoadAnimation("walk", true, -1), 1);
  const KeyframeAnimation& clip = Clip(1);
  const struct {
    float time;
    int k0, k1;
    float factor;
  } cases[] = {{-1.0f, 0, 0, 0.0f}, {0.0f, 0, 0, 0.0f},   {0.05f, 0, 1, 0.5f},
               {0.1f, 0, 1, 1.0f},  {0.35f, 3, 4, 0.5f},  {0.95f, 9, 10, 0.5f},
               {1.0f, 10, 10, 0.0f}, {7.0f, 10, 10, 0.0f}, {NAN, 0, 0, 0.0f}};
  for (const auto& c : cases) {
    float factor;
    int k0, k1;
    clip.FindKeys(c.time, factor, k0, k1);
    EXPECT_EQ(k0, c.k0) << c.time;
    EXPECT_EQ(k1, c.k1) << c.time;
    EXPECT_NEAR(factor, c.factor, 1e-4f) << c.time;
  }
}

TEST_F(SkeletalAnimationTest, EvaluationBlendsKeysAndTakesTheModelsRotation) {
  WriteClip("walk", Walk());
  ASSERT_EQ(mesh.LoadAnimation("walk", true, -1), 1);
  DynamicArray<Matrix> pose;
  pose.Resize(4);
  const Matrix world = Translation(0, 0, 10);
  mesh.clips[1]->Evaluate(pose, 0.25f, nullptr, &world);
  ExpectNear(pose[0].GetRow(3), Vector(0.25f, 1, 10));
  ExpectNear(pose[2].GetRow(3), Vector(0.25f, 0, 10));
  ExpectNear(pose[3].GetRow(3), Vector(0.75f, 1.5f, 10));
  // A quarter turn about z on the root swings the arm's offset with it.
  TestPose model;
  model.turnedJoint = 0;
  model.turn = Quaternion(std::cos(0.7853982f), 0, 0, std::sin(0.7853982f));
  mesh.clips[1]->Evaluate(pose, 0.25f, &model, &world);
  const Vector turned = model.turn.ToMatrix().RotateVector(Vector(0.5f, 0.5f, 0));
  ExpectNear(pose[3].GetRow(3) - pose[0].GetRow(3), turned);
  EXPECT_NEAR(std::fabs(turned.x), 0.5f, 1e-5f);
  EXPECT_NEAR(turned.x, -turned.y, 1e-5f);
  ExpectNear(pose[0].GetRow(3), Vector(0.25f, 1, 10));
  // The bind pose of the ragdoll clip without a model's records.
  mesh.clips[0]->Evaluate(pose, 0.0f, nullptr, nullptr);
  ExpectNear(pose[3].GetRow(3), Vector(0.5f, 1.5f, 0));
  // Records the ragdoll drives are taken as they are, others hang.
  model.ragdoll = {{Translation(5, 5, 5), true}, {Translation(0, -1, 0), false}};
  mesh.clips[0]->Evaluate(pose, 0.0f, &model, nullptr);
  ExpectNear(pose[0].GetRow(3), Vector(5, 5, 5));
  ExpectNear(pose[1].GetRow(3), Vector(5, 4, 5));
  ExpectNear(pose[2].GetRow(3), Vector(5, 3.5f, 5));
}

TEST_F(SkeletalAnimationTest, TheMovementCurveDriftsWithUnwrappedTime) {
  WriteClip("walk", Walk());
  ASSERT_EQ(mesh.LoadAnimation("walk", true, -1), 1);
  SkeletalAnimation& clip = *mesh.clips[1];
  clip.SetMovementCurve("root", KeyframeAnimation::kCurveX);
  const KeyframeAnimation& keys = Clip(1);
  ASSERT_NE(keys.GetCurve(), nullptr);
  // The root walks 0.9 in the second before its closing key: velocity
  // (0.9, 0, 0), and each key keeps the residual 0.1 i - 0.9 t_i = 0.01 i.
  ExpectNear(keys.GetCurveVelocity(), Vector(0.9f, 0, 0));
  ExpectNear(keys.GetCurve()->keys[5].position, Vector(0.05f, 1, 0));
  // 2.5 s: 2.5 x 0.9 of drift plus the residual at 0.5 s.
  ExpectNear(clip.GetMovement(2.5f), Vector(2.25f + 0.05f, 1, 0));
  // The joint's own track no longer moves on x.
  EXPECT_EQ(keys.FindTrack(0)->keys[7].position.x, 0.0f);
  // A second curve is ignored; an unknown joint does nothing.
  clip.SetMovementCurve("knee", KeyframeAnimation::kCurveY);
  EXPECT_STREQ(keys.GetCurve()->jointName.AsChar(), "root");
  EXPECT_EQ(clip.GetMovementRotation(0.3f).w, 1.0f);
}

TEST_F(SkeletalAnimationTest, AClipWithoutLengthNeverDivides) {
  std::vector<Matrix> root = {Translation(1, 1, 0)};
  WriteClip("pose", AniBytes(0.0f, {Track("root", root)}));
  ASSERT_EQ(mesh.LoadAnimation("pose", true, -1), 1);
  SkeletalAnimation& clip = *mesh.clips[1];
  EXPECT_EQ(clip.duration, 0.0f);
  clip.SetMovementCurve("root", KeyframeAnimation::kCurveX | KeyframeAnimation::kCurveRotation);
  const Vector moved = clip.GetMovement(3.0f);
  EXPECT_TRUE(std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z));
  EXPECT_EQ(moved.x, 1.0f);
  EXPECT_TRUE(std::isfinite(clip.GetMovementRotation(3.0f).w));
}

TEST_F(SkeletalAnimationTest, NumbersThatAreNotFiniteAreRefused) {
  // A key time or a translation that is not a number would reach the
  // model's movement (its root drift) and every joint it moves.
  const float nan = std::nanf("");
  const float inf = INFINITY;
  std::vector<Matrix> moved = {Translation(0, 1, 0), Translation(0.5f, 1, 0)};
  Matrix broken = Translation(0, 1, 0);
  broken.m[3][0] = nan;
  Matrix huge = Translation(0, 1, 0);
  huge.m[0][0] = inf;
  ClipTrack nanTime = Track("root", moved);
  nanTime.keys[1].first = nan;
  ClipTrack infTime = Track("root", moved);
  infTime.keys[0].first = -inf;
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"a length that is not a number", AniBytes(nan, {Track("root", moved)})},
      {"an infinite length", AniBytes(inf, {Track("root", moved)})},
      {"a key time that is not a number", AniBytes(1, {nanTime})},
      {"an infinite key time", AniBytes(1, {infTime})},
      {"a translation that is not a number", AniBytes(1, {Track("root", {moved[0], broken})})},
      {"an infinite rotation entry", AniBytes(1, {Track("root", {huge, moved[1]})})},
      {"a bad key on a track of no joint", AniBytes(1, {Track("root", moved), Track("tail", {broken})})},
  };
  for (const auto& f : files) {
    WriteClip("bad", f.bytes);
    EXPECT_EQ(mesh.LoadAnimation("bad", true, -1), -1) << f.what;
    EXPECT_EQ(mesh.clips.Size(), 1) << f.what;
  }
  // The same clip with finite numbers loads and drifts by finite amounts.
  WriteClip("good", AniBytes(1, {Track("root", moved)}));
  ASSERT_EQ(mesh.LoadAnimation("good", true, -1), 1);
  mesh.clips[1]->SetMovementCurve("root", KeyframeAnimation::kCurveX);
  const Vector drift = mesh.clips[1]->GetMovement(0.05f);
  EXPECT_TRUE(std::isfinite(drift.x) && std::isfinite(drift.y) && std::isfinite(drift.z));
}

TEST_F(SkeletalAnimationTest, HostileFilesAndNamesAreRefused) {
  std::vector<Matrix> two = {Translation(0, 1, 0), Translation(0, 1, 0)};
  std::vector<Matrix> one = {Translation(0, -0.5f, 0)};
  const std::string walk = Walk();
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"a track with fewer keys than joint 0's", AniBytes(1, {Track("root", two), Track("hip", one)})},
      {"a kept track without keys", AniBytes(1, {Track("root", {}), Track("hip", {})})},
      {"tracks without joint 0's", AniBytes(1, {Track("hip", one)})},
      {"the wrong magic", "SKEL" + walk.substr(4)},
      {"a cut file", walk.substr(0, walk.size() - 1)},
      {"a track count past the file", walk.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4) + walk.substr(12)},
      {"a track name past its bound", AniBytes(1, {Track(std::string(300, 'r'), two)})},
  };
  for (const auto& f : files) {
    WriteClip("bad", f.bytes);
    EXPECT_EQ(mesh.LoadAnimation("bad", true, -1), -1) << f.what;
    EXPECT_EQ(mesh.clips.Size(), 1) << f.what;
  }
  WriteClip("walk", walk);
  for (const char* name : {"", "../figure.walk", "/etc/walk", "walk/../../x", "missing"})
    EXPECT_EQ(mesh.LoadAnimation(name, true, -1), -1) << name;
  // Every cut of a good file is refused.
  for (size_t length = 4; length < walk.size(); length += 7) {
    WriteClip("cut", walk.substr(0, length));
    EXPECT_EQ(mesh.LoadAnimation("cut", true, -1), -1) << length;
  }
  EXPECT_EQ(mesh.clips.Size(), 1);
}

// A chain of many joints and a clip of many keys: the keys are made
// relative to their parents one key at a time, over one pose of the
// skeleton. (Every key's pose was made at once: joints x keys matrices, 51
// MB for this chain and clip, gigabytes for a few megabytes of files.) The
// keys come out as a pose of the whole chain at each key gives them.
TEST(SkeletalAnimationKeys, AClipOfAChainedModelIsPreparedOverOnePose) {
  constexpr int kJoints = 800, kKeys = 1000, kDeep = 200;
  AnimatedMesh chain;
  BuildFigure(chain);
  chain.skeleton.joints.Clear();
  for (int j = 0; j < kJoints; ++j) {
    SkeletonJoint joint;
    joint.name = ("j" + std::to_string(j)).c_str();
    joint.localBind = Translation(0, 0.01f, 0.001f * float(j % 7));
    joint.childCount = j + 1 < kJoints ? 1 : 0;
    chain.skeleton.joints.Add(joint);
  }
  AnimatedMesh mesh;
  ASSERT_TRUE(LoadStream(StreamOf(chain), mesh));
  mesh.LoadPreprocess(1.0f, "figure");
  ASSERT_EQ(mesh.skeleton.JointCount(), kJoints);
  std::vector<Matrix> root, deep;
  for (int i = 0; i < kKeys; ++i) {
    const float a = 0.001f * float(i);
    Matrix turn = Quaternion(std::cos(a), 0, std::sin(a), 0).ToMatrix();
    turn.SetRow(3, Vector(0.01f * float(i), 1, 0), 1);
    root.push_back(turn);
    Matrix bend = Quaternion(std::cos(2 * a), std::sin(2 * a), 0, 0).ToMatrix();
    bend.SetRow(3, Vector(0, 0.02f, 0), 1);
    deep.push_back(bend);
  }
  DataFolder data;
  data.Write("models/figure.long.ani",
             AniBytes(10, {Track("j0", root, 0, 0.01f),
                           Track("j" + std::to_string(kDeep), deep, 0, 0.01f)}));
  {
    HeapPeak peak;
    ASSERT_EQ(mesh.LoadAnimation("long", false, -1), 1);
    EXPECT_LT(peak.Bytes(), size_t(8) << 20) << "bytes held at once while the clip loaded";
  }
  const auto& clip = *static_cast<const KeyframeAnimation*>(mesh.clips[1]);
  const AnimationTrack* first = clip.FindTrack(0);
  const AnimationTrack* tracked = clip.FindTrack(kDeep);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(tracked, nullptr);
  ASSERT_EQ(tracked->keys.Size(), kKeys);
  // The pose of the chain down to the deep joint at a key, each joint hung
  // from its parent, then made orthonormal.
  for (const int key : {0, 1, kKeys / 2, kKeys - 1}) {
    SCOPED_TRACE(key);
    std::vector<Matrix> pose(kDeep + 1);
    for (int j = 0; j <= kDeep; ++j) {
      const Matrix& local = j == 0 ? root[size_t(key)]
                            : j == kDeep ? deep[size_t(key)]
                                         : mesh.skeleton.joints[j].localBind;
      pose[size_t(j)] = j == 0 ? local : local * pose[size_t(j) - 1];
    }
    for (Matrix& m : pose) m.Orthonormalize();
    const Matrix expected = pose[kDeep] * pose[kDeep - 1].Inverse();
    ExpectNear(tracked->keys[key].position, expected.GetRow(3));
    const Quaternion q = Quaternion::FromMatrix(expected), got = tracked->keys[key].rotation;
    EXPECT_NEAR(std::fabs(q.w * got.w + q.x * got.x + q.y * got.y + q.z * got.z), 1.0f, 1e-5f);
    ExpectNear(first->keys[key].position, pose[0].GetRow(3));
  }
}

}  // namespace
