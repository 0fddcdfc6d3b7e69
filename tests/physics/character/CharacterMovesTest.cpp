#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/character/CharacterTestLevel.h"

namespace {

constexpr int kSubStep = 25;

// Runs commands for total ms.
void RunFor(TestCharacter& character, int totalMs, uint32_t buttons = 0, int16_t yaw = 0,
         int16_t pitch = 0) {
  for (int t = 0; t < totalMs; t += kSubStep) character.Command(kSubStep, buttons, yaw, pitch);
}

TEST(CharacterMoves, StandsStillOnTheFloorAndWalksUpToItsSpeed) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -20));
  RunFor(character, 1000);
  EXPECT_TRUE(character->onGround);
  EXPECT_FALSE(character->inAir);
  EXPECT_NEAR(character.Feet(), 0.0f, 0.005f);
  EXPECT_NEAR(character->state.position.x, 0.0f, 1e-4f);
  EXPECT_NEAR(character->state.position.z, -20.0f, 1e-4f);
  EXPECT_TRUE(level.environment.hits.empty());
  // The body follows the state and is keyframed.
  EXPECT_EQ(character.body->GetMotion(), KitMotion::Keyframed);
  EXPECT_EQ(character.body->GetPosition(), character->state.position.Xyz());

  // Forward (+z at yaw 0): up to PlayerSpeed 9 m/s, on the floor.
  RunFor(character, 1000, PlayerInput::kForward);
  EXPECT_NEAR(character->state.velocity.z, 9.0f, 0.05f);
  EXPECT_NEAR(character->state.velocity.x, 0.0f, 1e-3f);
  EXPECT_NEAR(character.Feet(), 0.0f, 0.005f);
  // Letting go stops it.
  RunFor(character, 1000);
  EXPECT_NEAR(character->state.velocity.z, 0.0f, 0.01f);
}

TEST(CharacterMoves, ALowStepIsClimbedInOneCommandAndAHighOneSlidAlong) {
  // Each lane's block has its near face at z 5: the box (half depth 0.4)
  // starts 0.1 m before it, walking at 9 m/s; 25 ms carry it 0.225 m.
  for (int lane = 0; lane < 3; ++lane) {
    CharacterTestLevel level;
    const float x = CharacterTestLevel::kStairLanes[lane];
    const float height = CharacterTestLevel::kStairHeights[lane];
    TestCharacter character(level, Vector(x, kStandY, 4.5f));
    character->onGround = 1;
    character->inAir = 0;
    character->SetVelocity(Vec4(height > 0.7f ? 4.0f : 0.0f, 0, 9.0f, 0));
    character.Command(25, PlayerInput::kForward);
    if (height <= 0.7f) {
      EXPECT_NEAR(character.Feet(), height, 0.01f) << height;
      EXPECT_GT(character->state.position.z, 4.65f) << height;
      EXPECT_NEAR(character->state.cameraFix, height - 0.02f, 0.01f) << height;
    } else {
      // Too high: the box stays on the floor, stopped at the face and
      // sliding sideways along it.
      EXPECT_NEAR(character.Feet(), 0.0f, 0.01f);
      EXPECT_LE(character->state.position.z, 4.6f);
      EXPECT_GT(character->state.position.x, x + 0.05f);
    }
  }
}

TEST(CharacterMoves, CameraFixShrinksByAtLeastTheCatchupAndNeverStaysAboveTheLimit) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, 4.5f));
  character->onGround = 1;
  character->inAir = 0;
  character->SetVelocity(Vec4(0, 0, 9.0f, 0));
  character.Command(25, PlayerInput::kForward);
  float fix = character->state.cameraFix;
  ASSERT_GT(fix, 0.2f);
  EXPECT_LE(fix, 0.5f);
  for (int i = 0; i < 5; ++i) {
    character.Command(25);
    EXPECT_LE(character->state.cameraFix, fix - 0.02f + 1e-6f);
    EXPECT_LE(character->state.cameraFix, 0.5f);
    fix = character->state.cameraFix;
  }
}

TEST(CharacterMoves, OffALedgeGravityActsForTheWholeTimeOfEachPiece) {
  CharacterTestLevel level;
  // High above the floor: a free fall.
  TestCharacter character(level, Vector(0, 50, -20));
  character.Command(25);
  EXPECT_TRUE(character->inAir);
  EXPECT_FLOAT_EQ(character->state.velocity.y, -0.73575f);
  // 60 ms: four pieces of 15 ms, each -0.44145 m/s, the velocity quantised
  // between them.
  TestCharacter second(level, Vector(10, 50, -20));
  second.Command(60);
  // (Truncation towards zero loses at most a unit in each of the first
  // three; the last piece's velocity is the state's own.)
  EXPECT_GE(second->state.velocity.y, -4 * 0.44145f - 1e-5f);
  EXPECT_LE(second->state.velocity.y, -4 * 0.44145f + 3 * MPPlayerController::kQuantUnit);
}

TEST(CharacterMoves, ASlopeSteeperThanTheLimitSlidesTheCharacterDown) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(CharacterTestLevel::kRampX, 8, 12));
  RunFor(character, 300);
  const float z = character->state.position.z, y = character->state.position.y;
  // It landed on the ramp, which pushes it back down towards -z.
  RunFor(character, 300);
  EXPECT_LT(character->state.position.z, z - 0.1f);
  EXPECT_LT(character->state.position.y, y - 0.1f);
  // Walking up it does not get anywhere either.
  const float after = character->state.position.z;
  RunFor(character, 300, PlayerInput::kForward);
  EXPECT_LT(character->state.position.z, after + 0.5f);
}

TEST(CharacterMoves, ALadderIsClimbedAndLeftAtTheTop) {
  CharacterTestLevel level;
  const float x = CharacterTestLevel::kLadderX;
  TestCharacter character(level, Vector(x, kStandY, 9.5f));
  // Looking up (pitch 8000: about 22 degrees) and pressing forward climbs.
  RunFor(character, 200, PlayerInput::kForward, 0, 8000);
  EXPECT_GT(character.Feet(), 0.5f);
  EXPECT_LT(character->state.position.z, 9.61f);
  // On: it passes the ledge and ends on the wall's top.
  for (int t = 0; t < 3000 && character->state.position.z < 10.5f; t += kSubStep)
    character.Command(kSubStep, PlayerInput::kForward, 0, 8000);
  RunFor(character, 1000);
  EXPECT_GT(character->state.position.z, 10.0f);
  EXPECT_NEAR(character.Feet(), CharacterTestLevel::kLadderWallHeight, 0.05f);
}

TEST(CharacterMoves, AtALadderNoButtonsDampAndJumpWalks) {
  CharacterTestLevel level;
  const float x = CharacterTestLevel::kLadderX;
  TestCharacter character(level, Vector(x, 2, 9.5f));
  character->SetVelocity(Vec4(1, 2, 0, 0));
  const float before = float(character->quantVelocity[1]) * MPPlayerController::kQuantUnit;
  character.Command(0);
  // No time: nothing moves, and the velocity is damped by 0.7.
  EXPECT_NEAR(character->state.velocity.y, before * 0.7f, 1e-5f);
  EXPECT_FLOAT_EQ(character->state.position.y, 2.0f);
  // Jump held: walking rules (gravity) instead of the ladder.
  character.Command(25, PlayerInput::kJump);
  EXPECT_LT(character->state.velocity.y, 0.7f * before);
}

TEST(CharacterMoves, HardLandingsSendPlayerHitGround) {
  struct Case {
    float speed;
    bool sent;
  };
  for (const Case& c : {Case{-25.0f, true}, Case{-15.0f, false}}) {
    CharacterTestLevel level;
    TestCharacter character(level, Vector(0, kStandY + 0.3f, -20));
    character->SetVelocity(Vec4(0, c.speed, 0, 0));
    for (int i = 0; i < 4; ++i) character.Command(10);
    if (c.sent) {
      ASSERT_EQ(level.environment.hits.size(), 1u);
      EXPECT_NEAR(level.environment.hits[0].impact, c.speed, 0.5f);
    } else {
      EXPECT_TRUE(level.environment.hits.empty());
    }
    EXPECT_NEAR(character.Feet(), 0.0f, 0.01f);
  }
}

TEST(CharacterMoves, AStartInsideTheFloorGoesBackWithoutTunnellingOrNaN) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -20));
  character.Command(25);
  // Pushed 0.3 m into the floor from outside.
  character->state.position.y -= 0.3f;
  float depth = 0;
  EXPECT_FALSE(character->IsPositionFree(&depth));
  EXPECT_NEAR(depth, 0.3f, 0.01f);
  EXPECT_FALSE(character->IsPositionFree());
  const int influences = character->influenceCount;
  character.Command(25, PlayerInput::kForward);
  EXPECT_GT(character->influenceCount, influences);
  EXPECT_TRUE(character->state.position.Finite());
  EXPECT_NEAR(character.Feet(), 0.0f, 0.01f);
  // A box that only touches at the start counts as free with a depth asked.
  character->state.position.y = kStandY - 0.0003f;
  EXPECT_TRUE(character->IsPositionFree(&depth));
}

TEST(CharacterMoves, ACharacterBelowTheWorldKeepsItsLastGoodPositionFromAbove) {
  CharacterTestLevel level;
  // Far from the floor: falling for good.
  TestCharacter character(level, Vector(150, -390, 0));
  for (int i = 0; i < 40; ++i) character.Command(25);
  EXPECT_LT(character->state.position.y, -397.0f);
  EXPECT_GT(character->lastGoodPosition.y, -397.0f);
}

TEST(CharacterMoves, TwoCharactersArePushedApart) {
  CharacterTestLevel level;
  TestCharacter a(level, Vector(0, kStandY, -20));
  TestCharacter b(level, Vector(0, kStandY, -19.0f));
  // a walks into b for a second: it stops before b, and counts the contact.
  RunFor(a, 1000, PlayerInput::kForward);
  b.Command(25);
  EXPECT_LT(a->state.position.z, b->state.position.z - 0.5f);
  EXPECT_GT(a->influenceCount, 0);
  // Side by side, each blocks a on one side: boxed in, a does not move.
  TestCharacter c(level, Vector(0.5f, kStandY, a->state.position.z + 0.6f));
  TestCharacter d(level, Vector(-0.5f, kStandY, a->state.position.z + 0.6f));
  const float z = a->state.position.z;
  a.Command(25, PlayerInput::kForward);
  EXPECT_LE(a->state.position.z, z + 1e-4f);
}

// A character walking towards another whose centre is lower but whose top
// is well above its feet (beside its shoulder) falls past it. Before, any
// lower character ahead held it up: a player that jumped past another's
// shoulder hung there in mid-air for as long as it walked towards it.
TEST(CharacterMoves, ACharacterBesideAnothersShoulderFallsPastIt) {
  CharacterTestLevel level;
  TestCharacter a(level, Vector(0, kStandY + 1.3f, -20));
  TestCharacter b(level, Vector(0, kStandY, -19.25f));
  a->SetVelocity(Vec4(0, 0, 3, 0));
  RunFor(a, 600, PlayerInput::kForward);
  EXPECT_NEAR(a->state.position.y, kStandY, 0.01f);
  EXPECT_LT(a->state.position.z, b->state.position.z - 0.5f);
}

TEST(CharacterMoves, AKeyframedPlatformIsStoodOnAndEveryCommandNearItIsAnInfluence) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(CharacterTestLevel::kPlatformX, kStandY + 0.5f, 0));
  RunFor(character, 200);
  EXPECT_NEAR(character.Feet(), 0.5f, 0.01f);
  const int influences = character->influenceCount;
  character.Command(25);
  EXPECT_EQ(character->influenceCount, influences + 1);
}

}  // namespace
