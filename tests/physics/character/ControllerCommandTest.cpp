#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/physics/character/CharacterTestLevel.h"

namespace {

struct SubSteps {
  MPPlayerController* controller = nullptr;
  std::vector<int> ms;
  std::vector<uint32_t> buttons;
  std::vector<int16_t> yaws;

  void Attach(MPPlayerController& c) {
    controller = &c;
    c.onSubStep = [](void* context, int ms) {
      auto* self = static_cast<SubSteps*>(context);
      self->ms.push_back(ms);
      self->buttons.push_back(self->controller->input.buttons);
      self->yaws.push_back(self->controller->input.yaw);
    };
    c.onSubStepContext = this;
  }
};

TEST(CharacterCommand, LongCommandsRunInHalvesOfAtMost25Milliseconds) {
  struct Case {
    int ms;
    std::vector<int> pieces;
  };
  const Case cases[] = {
      {60, {15, 15, 15, 15}},
      {26, {13, 13}},
      {25, {25}},
      {51, {25, 13, 13}},
      {0, {0}},
      {255, {15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16}},
  };
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -10));
  for (const Case& c : cases) {
    SubSteps steps;
    steps.Attach(*character);
    // Buttons outside the movement's own are carried along, not used.
    character.Command(c.ms, PlayerInput::kForward | PlayerInput::kLeft | 0x4000, 1234, -99);
    EXPECT_EQ(steps.ms, c.pieces) << c.ms << " ms";
    int total = 0;
    for (int piece : steps.ms) total += piece;
    EXPECT_EQ(total, c.ms);
    // Every piece gets the same buttons and yaw.
    for (size_t i = 0; i < steps.ms.size(); ++i) {
      EXPECT_EQ(steps.buttons[i], PlayerInput::kForward | PlayerInput::kLeft | 0x4000u);
      EXPECT_EQ(steps.yaws[i], 1234);
    }
    // The command run is kept, its buttons cleared from the one built.
    EXPECT_EQ(character->lastInput.msec, c.ms);
    EXPECT_EQ(character->input.buttons, 0u);
  }
  // The display's prediction halves the same way.
  SubSteps predicted;
  predicted.Attach(*character);
  MoveState copy = character->state;
  character->PredictMove(copy, 60);
  EXPECT_EQ(predicted.ms, (std::vector<int>{15, 15, 15, 15}));
}

TEST(CharacterCommand, VelocityIsKeptQuantisedToSixteenBits) {
  struct Case {
    float v;
    int16_t q;
  };
  const Case cases[] = {
      {1.0f, 172},     {-1.0f, -172},     {0.004f, 0},         {-0.004f, 0},
      {190.0f, 32767}, {-190.0f, -32768}, {1.0e30f, 32767},    {-1.0e30f, -32768},
      {9.0f, 1552},    {-24.99f, -4309},
  };
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -10));
  for (const Case& c : cases) {
    character->SetVelocity(Vec4(c.v, -c.v, c.v, 0));
    EXPECT_EQ(character->quantVelocity[0], c.q) << c.v;
    EXPECT_EQ(character->quantVelocity[2], c.q) << c.v;
    EXPECT_EQ(character->quantVelocity[1], c.q == -32768 ? 32767 : c.q == 32767 ? -32768 : -c.q)
        << c.v;
  }
  // What a command starts from is the quantised velocity read back.
  character->SetVelocity(Vec4(1.0f, 0, 0, 0));
  EXPECT_FLOAT_EQ(float(character->quantVelocity[0]) * MPPlayerController::kQuantUnit, 0.99731436f);
}

TEST(CharacterCommand, ValuesThatAreNotFiniteChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -10));
  character->SetVelocity(Vec4(2, 0, 0, 0));
  const int influences = character->influenceCount;
  const Vec4 position = character->state.position;
  for (const Vec4& bad : {Vec4(nan, 0, 0, 0), Vec4(0, inf, 0, 0), Vec4(0, 0, -inf, 0),
                          Vec4(0, 0, 0, nan)}) {
    character->SetVelocity(bad);
    character->AddVelocity(bad);
    character->SetPosition(bad);
  }
  EXPECT_EQ(character->influenceCount, influences);
  EXPECT_EQ(character->quantVelocity[0], 344);
  EXPECT_TRUE(character->state.position == position);

  // A controller made with values it cannot use takes safe ones.
  MPPlayerControllerInfo info;
  info.position = Vec4(nan, 0, 0, 0);
  info.halfExtents = Vec4(-1, inf, 0, 0);
  MPPlayerController odd(info, *level.world, nullptr, level.environment);
  EXPECT_TRUE(odd.state.position == Vec4());
  EXPECT_TRUE(odd.halfExtents == Vec4(0.5f, 0.5f, 1.0f, 0));
  // Without a body in a world a command does nothing.
  odd.input.msec = 25;
  odd.ExecuteCommand(false);
  EXPECT_EQ(odd.lastInput.msec, 0);
}

TEST(CharacterCommand, FloatTimeTurnsIntoWholeMillisecondsAndAbsurdTimesAreRefused) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -10));
  MPPlayerController& c = *character;
  // 16.5 ms twice: 17 (0.5 borrowed), then 16.
  c.AccumulateCommandTime(0.0165f);
  EXPECT_EQ(c.input.msec, 17);
  c.input.msec = 0;
  c.AccumulateCommandTime(0.0165f);
  EXPECT_EQ(c.input.msec, 16);
  // Nothing for times that are not a finite number of zero or more.
  c.input.msec = 0;
  const float carried = c.timeAccumulator;
  for (float bad : {std::nanf(""), INFINITY, -INFINITY, -0.5f}) c.AccumulateCommandTime(bad);
  EXPECT_EQ(c.input.msec, 0);
  EXPECT_EQ(c.timeAccumulator, carried);
  // 256 ms or more in one command becomes 30; so does an absurd time,
  // without carrying it on.
  c.input.msec = 250;
  c.AccumulateCommandTime(0.010f);
  EXPECT_EQ(c.input.msec, 30);
  c.input.msec = 0;
  c.AccumulateCommandTime(1.0e9f);
  EXPECT_EQ(c.input.msec, 30);
  EXPECT_EQ(c.timeAccumulator, 0.0f);
  c.input.msec = 0;
  c.AccumulateCommandTime(0.005f);
  EXPECT_EQ(c.input.msec, 5);
}

// Air control pulls the horizontal velocity towards the steered one; a
// piece never carries it past that, so steering in the air never makes a
// character faster than it was or than its speed register allows (at high
// speed the per-piece pull would otherwise overshoot and grow each piece).
TEST(CharacterCommand, AirControlNeverSpeedsACharacterPastItsSpeedOrRegister) {
  struct Case {
    const char* what;
    float vx, vz;      // horizontal velocity at the start
    uint32_t buttons;  // held now; take-off steered forward (+z)
    int ms;
  };
  const Case cases[] = {
      {"steering against take-off, fast", 40, 0, PlayerInput::kBackward, 25},
      {"steering against take-off, just past the old limit", 27, 0, PlayerInput::kBackward, 25},
      {"steering against take-off, slow", 10, 0, PlayerInput::kBackward, 25},
      {"steering against take-off, short pieces", 60, 0, PlayerInput::kBackward, 15},
      {"steering against take-off, a split command", 40, 5, PlayerInput::kBackward, 255},
      {"steering along the motion, very fast", 150, 10, PlayerInput::kForward, 25},
  };
  for (const Case& c : cases) {
    CharacterTestLevel level;
    TestCharacter character(level, Vector(0, 500, -20));
    character.Command(0);  // airborne from the start
    character->inAir = 1;
    character->airControl = 1;
    character->airButtons = PlayerInput::kForward;
    character->speedLimit = 40000;
    character->SetVelocity(Vec4(c.vx, 0, c.vz, 0));
    for (int i = 0; i < 8; ++i) {
      const Vec4 before = character->state.velocity;
      const float was = std::hypot(before.x, before.z);
      const float limit = std::max(was, float(character->speedLimit) * 0.001f);
      character.Command(c.ms, c.buttons);
      const Vec4 v = character->state.velocity;
      ASSERT_TRUE(character->inAir) << c.what;
      EXPECT_LE(std::hypot(v.x, v.z), limit + 0.01f) << c.what << ", command " << i;
    }
  }
}

TEST(CharacterCommand, AHardLandingIsStrictlyFasterThanTwentyMetresPerSecond) {
  struct Case {
    float prev, now;
    bool hard;
  };
  const Case cases[] = {
      {-25.0f, 0.25f, true},     // a fall at -25 onto the ground
      {-15.0f, 0.0f, false},     // -15 is not hard
      {-20.0f, 0.0f, false},     // exactly -20 is not either
      {-20.0f, 5.0f, false},     // ... however sharp the stop
      {-20.01f, 0.0f, true},     // just beyond it is
      {-30.0f, -12.0f, false},   // slowed by less than 20
      {-30.0f, -35.0f, false},   // still speeding up
  };
  for (const Case& c : cases)
    EXPECT_EQ(MPPlayerController::IsHardLanding(c.prev, c.now), c.hard) << c.prev << " " << c.now;
}

// A character's body is made dynamic and may be falling when its first
// command keyframes it. The kit carries a keyframed body on by its own
// velocity through every step that no command placed it in: a body that
// kept its fall sank between commands (through the floor, into what lay
// below) and was snapped up by the next.
TEST(CharacterCommand, TheFirstCommandLeavesTheBodyNoVelocityToDriftOnBetweenCommands) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, 0));
  ASSERT_TRUE(character.body->SetMassProperties(KitBoxMass(Vector(0.4f, 1.1f, 0.4f), 80.0f)));
  ASSERT_TRUE(character.body->SetMotion(KitMotion::Dynamic));
  character.body->SetLinearVelocity(Vector(0, -12, 0));
  character.body->SetAngularVelocity(Vector(0, 3, 0));
  character.Command(16);
  ASSERT_EQ(character.body->GetMotion(), KitMotion::Keyframed);
  const Vector placed = character->state.position.Xyz();
  for (int step = 0; step < 30; ++step) ASSERT_TRUE(level.world->Step(1.0f / 60));
  const Vector now = character.body->GetPosition();
  EXPECT_NEAR(now.x, placed.x, 1e-4f);
  EXPECT_NEAR(now.y, placed.y, 1e-4f);
  EXPECT_NEAR(now.z, placed.z, 1e-4f);
  const KitQuat turn = character.body->GetTransform().rotation;
  EXPECT_NEAR(std::fabs(turn.w), 1.0f, 1e-5f);
}

}  // namespace
