// The layer stack on its own, with clips of known lengths: cross-fades,
// which state an already playing clip keeps, and how time wraps or holds.
#include <gtest/gtest.h>

#include "render/model/SkeletalAnimation.h"
#include "scene/model/AnimationLayers.h"

namespace {

// A clip that only has a length.
class LengthClip : public SkeletalAnimation {
 public:
  explicit LengthClip(float length) : SkeletalAnimation("clip", nullptr) { duration = length; }
  bool Load(GFile*, bool, float) override { return false; }
  void SetMovementCurve(const String&, int) override {}
  Vector GetMovement(float) const override { return Vector(0, 0, 0); }
  Quaternion GetMovementRotation(float) const override { return Quaternion(1, 0, 0, 0); }
};

TEST(AnimationLayers, ACrossFadeOfHalfASecondReachesFullWeightAfterFiveTenthsAndDropsTheRest) {
  LengthClip idle(1.0f), walk(1.0f), run(1.0f);
  AnimationLayerStack stack;
  stack.Activate(&idle, true, false, 1.0f, 0.3f);
  // The only layer has full weight whatever its fade length.
  ASSERT_EQ(stack.Count(), 1);
  EXPECT_EQ(stack[0].weight, 1.0f);
  EXPECT_EQ(stack[0].fadeTime, 0.3f);
  stack.Activate(&walk, true, false, 1.0f, 0.5f);
  ASSERT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack[0].clip, &walk);
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f};
  for (float weight : expected) {
    stack.Tick(0.1f);
    ASSERT_EQ(stack.Count(), 2);
    EXPECT_NEAR(stack[0].weight, weight, 1e-5f);
    EXPECT_NEAR(stack[1].weight, 1.0f - weight, 1e-5f);
  }
  stack.Tick(0.1f);
  stack.Tick(0.1f);
  ASSERT_EQ(stack.Count(), 1);
  EXPECT_EQ(stack[0].clip, &walk);
  EXPECT_EQ(stack[0].weight, 1.0f);

  // Three layers: the oldest fades by the same step and goes when spent.
  stack.Activate(&idle, true, false, 1.0f, 0.5f);
  stack.Tick(0.1f);
  stack.Activate(&run, true, true, 1.0f, 0.5f);
  ASSERT_EQ(stack.Count(), 3);
  EXPECT_TRUE(stack[1].waitForFullWeight);
  EXPECT_TRUE(stack[2].waitForFullWeight);
  stack.Tick(0.1f);
  ASSERT_EQ(stack.Count(), 3);
  EXPECT_NEAR(stack[0].weight, 0.2f, 1e-5f);
  EXPECT_NEAR(stack[2].weight, 0.6f, 1e-5f);  // walk: 0.8 - 0.2
  EXPECT_NEAR(stack[1].weight, 0.2f, 1e-5f);  // idle takes what is left
  stack.Tick(0.1f);
  stack.Tick(0.1f);
  ASSERT_EQ(stack.Count(), 3);
  stack.Tick(0.15f);
  ASSERT_EQ(stack.Count(), 2) << "walk's weight ran out and it left";
  EXPECT_NEAR(stack[0].weight, 0.9f, 1e-5f);
  EXPECT_NEAR(stack[1].weight, 0.1f, 1e-5f);
}

TEST(AnimationLayers, ALoopingClipAlreadyPlayingKeepsItsTimeAndAOneShotRestarts) {
  LengthClip walk(2.0f), wave(2.0f);
  AnimationLayerStack stack;
  stack.Activate(&walk, true, false, 1.0f, 0.0f);
  stack.Tick(0.75f);
  stack.Activate(&walk, true, false, 3.0f, 0.9f);
  ASSERT_EQ(stack.Count(), 1);
  EXPECT_FLOAT_EQ(stack[0].time, 0.75f);
  EXPECT_EQ(stack[0].speed, 1.0f) << "the new speed is ignored";

  stack.Activate(&wave, false, false, 1.0f, 0.0f);
  stack.Tick(0.5f);
  stack.Activate(&wave, false, false, 2.0f, 0.0f);
  ASSERT_EQ(stack[0].clip, &wave);
  EXPECT_EQ(stack[0].time, 0.0f);
  EXPECT_EQ(stack[0].speed, 2.0f);
  EXPECT_EQ(stack.FindLayer(&walk), &stack[1]);

  stack.Activate(nullptr, true, false, 1.0f, 0.0f);
  EXPECT_TRUE(stack.Empty());
}

TEST(AnimationLayers, TimeWrapsWhenLoopingHoldsOtherwiseAndAZeroLengthLoopStandsAtZero) {
  const struct {
    float length;
    bool loop;
    float step;
    float expected;
  } cases[] = {
      {1.0f, true, 2.5f, 0.5f},
      {1.0f, false, 2.5f, 1.0f},
      {1.0f, true, 0.25f, 0.25f},
      {0.0f, true, 0.4f, 0.0f},  // nothing to wrap by: no fmod by zero
      {0.0f, false, 0.4f, 0.0f},
  };
  for (const auto& c : cases) {
    LengthClip clip(c.length);
    AnimationLayer layer;
    layer.clip = &clip;
    layer.loop = c.loop;
    layer.weight = 1.0f;
    layer.Advance(c.step);
    EXPECT_FLOAT_EQ(layer.time, c.expected) << c.length << " " << c.loop << " " << c.step;
  }
  // Waiting for full weight: the fade goes on, the time does not.
  LengthClip clip(1.0f);
  AnimationLayer waiting;
  waiting.clip = &clip;
  waiting.waitForFullWeight = true;
  waiting.weight = 0.5f;
  waiting.fadeLength = 0.3f;
  waiting.Advance(0.2f);
  waiting.Advance(0.2f);
  EXPECT_EQ(waiting.time, 0.0f);
  EXPECT_FLOAT_EQ(waiting.fadeTime, 0.3f);
}

}  // namespace
