/*
 * Runs the character controller through fixed command streams and checks that equal commands give
 * equal bits, that a recording replays without corrections, and that updating the display leaves
 * the simulated state alone. CommandStream builds the commands, Drive hands one to a controller,
 * and Snapshot turns the resulting state into a byte string for exact comparison. The recording
 * tests write a file of command and state pairs, replay it on a newly built level, then replay
 * damaged copies. The display tests set predictionTimeMs and the environment's clock by hand
 * before UpdateDisplay, because the time between the two decides whether the drawn values move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/physics/character/CharacterTestLevel.h"
#include "tests/support/TempFolder.h"

namespace {

// A command stream that walks, turns, strafes, jumps and stops: the same
// for every run (its own generator).
std::vector<PlayerInput> CommandStream(int count) {
  std::vector<PlayerInput> out;
  uint32_t seed = 7;
  auto next = [&seed] {
    // Unsigned arithmetic wraps at 32 bits. The shift drops the low eight bits, which repeat with
    // short periods in a generator of this kind and would make the remainders below cycle.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int16_t yaw = 0;
  for (int i = 0; i < count; ++i) {
    PlayerInput c;
    // 5 to 60 ms, a range that reaches past the 25 ms above which the controller splits a command.
    // Each command draws four numbers in turn (time, buttons, yaw, pitch), so adding or moving a
    // draw changes the rest of the stream.
    c.msec = uint8_t(5 + next() % 56);
    c.buttons = PlayerInput::kForward;
    // 0 and 3 add to the forward button, 1 and 2 replace it, and 4 to 9 leave plain walking.
    const uint32_t r = next() % 10;
    if (r == 0) c.buttons |= PlayerInput::kJump;
    if (r == 1) c.buttons = PlayerInput::kLeft;
    if (r == 2) c.buttons = 0;
    if (r == 3) c.buttons |= PlayerInput::kRight | PlayerInput::kJump;
    // Turns by -1000 to 1000 units and wraps at the ends of the 16-bit range: 32500 + 600 becomes
    // -32436, the same heading.
    yaw = int16_t(yaw + int16_t(next() % 2001) - 1000);
    c.yaw = yaw;
    c.pitch = int16_t(next() % 4001) - 2000;
    out.push_back(c);
  }
  return out;
}

// The whole input is assigned each time because running a command clears its buttons. The body is
// set first, since a controller without one in a world runs nothing.
void Drive(TestCharacter& character, const PlayerInput& c) {
  character->SetBody(character.body.Get());
  character->input = c;
  character->ExecuteCommand(false);
}

// Every field a recording keeps, and the velocity and camera fix as they
// lie: equal bytes or not.
std::string Snapshot(const MPPlayerController& c) {
  std::string out;
  // Raw bytes are stricter than ==: 0.0 and -0.0 differ here. Fields go in one by one so that
  // padding between members cannot cause a false difference.
  auto put = [&out](const auto& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  put(c.state.position);
  put(c.state.velocity);
  put(c.state.stepOffset);
  put(c.state.cameraFix);
  put(c.quantVelocity);
  put(c.speedLimit);
  put(c.landedMs);
  put(c.jumpHeldMs);
  put(c.shockTimeMs);
  put(c.onGround);
  put(c.airControl);
  put(c.hopWindow);
  put(c.inAir);
  put(c.jumpLocked);
  put(c.airButtons);
  put(c.moveButtons);
  put(c.influenceCount);
  put(c.prevVerticalVelocity);
  return out;
}

const Vector kStart(10, kStandY, -5);  // before the 0.5 m block's lane

TEST(MovementDeterminism, TwoWorldsBuiltApartRunTheSameCommandsToTheSameBits) {
  CharacterTestLevel first, second;
  TestCharacter a(first, kStart), b(second, kStart);
  const std::vector<PlayerInput> stream = CommandStream(400);
  float highest = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    Drive(a, stream[i]);
    Drive(b, stream[i]);
    // Compared after each command, so a failure names the first one at which the two worlds part.
    ASSERT_EQ(Snapshot(*a), Snapshot(*b)) << "command " << i;
    highest = std::max(highest, a.Feet());
  }
  // It went somewhere, jumped and climbed on the way.
  EXPECT_GT((a->state.position.Xyz() - kStart).Length(), 5.0f);
  EXPECT_GT(highest, 0.4f);
}

TEST(MovementRecording, RecordsEachCommandAndStateAndReplaysThemWithoutSnaps) {
  TempFolder temp;
  const std::string path = temp / "movement.bin";
  const std::vector<PlayerInput> stream = CommandStream(120);
  std::vector<std::string> states;
  {
    CharacterTestLevel level;
    TestCharacter character(level, kStart);
    ASSERT_TRUE(character->StartRecording(path.c_str()));
    for (const PlayerInput& c : stream) {
      Drive(character, c);
      states.push_back(Snapshot(*character));
    }
  }  // released: the recording ends
  std::string bytes = TempFolder::Read(path);
  // A pair takes 57 bytes: 10 for the command (tag 0xBA, then msec) and 47 for the state after it,
  // which opens with tag 0xAB. One zero byte ends the file, so 120 commands make 6841 bytes.
  ASSERT_EQ(bytes.size(), stream.size() * 57 + 1);
  EXPECT_EQ(uint8_t(bytes[0]), 0xBA);
  EXPECT_EQ(uint8_t(bytes[1]), stream[0].msec);
  EXPECT_EQ(uint8_t(bytes[10]), 0xAB);
  EXPECT_EQ(bytes.back(), '\0');

  // Replayed on a level built anew from the same start: every recorded
  // state is met without a snap.
  CharacterTestLevel level;
  TestCharacter character(level, kStart);
  // The replay runs the commands itself, so the body is set once here instead of by Drive.
  character->SetBody(character.body.Get());
  const MPPlayerController::ReplayResult result = character->ReplayMovement(path.c_str());
  EXPECT_TRUE(result.opened);
  EXPECT_EQ(result.commands, int(stream.size()));
  EXPECT_EQ(result.states, int(stream.size()));
  EXPECT_EQ(result.snaps, 0);
  EXPECT_EQ(result.error, "");
  // A check that does not lean on the replay's own count of snaps.
  EXPECT_EQ(Snapshot(*character), states.back());
}

TEST(MovementRecording, ThreeCommandsMakeOneHundredSeventyTwoBytes) {
  TempFolder temp;
  const std::string path = temp / "three.bin";
  CharacterTestLevel level;
  TestCharacter character(level, kStart);
  ASSERT_TRUE(character->StartRecording(path.c_str()));
  for (int i = 0; i < 3; ++i) character.Command(20, PlayerInput::kForward);
  character->EndRecording();
  EXPECT_FALSE(character->IsRecording());
  // Read while the character still exists, so EndRecording itself must have completed the file: 3
  // * 57 + 1.
  EXPECT_EQ(TempFolder::Read(path).size(), 172u);
  // A file that cannot be made records nothing.
  EXPECT_FALSE(character->StartRecording((temp / "no/such/folder/x.bin").c_str()));
  EXPECT_FALSE(character->IsRecording());
}

TEST(MovementRecording, BrokenFilesEndTheReplayAtTheLastWholeRecord) {
  TempFolder temp;
  const std::string path = temp / "good.bin";
  {
    CharacterTestLevel level;
    TestCharacter character(level, kStart);
    ASSERT_TRUE(character->StartRecording(path.c_str()));
    for (int i = 0; i < 3; ++i) character.Command(20, PlayerInput::kForward);
  }
  const std::string good = TempFolder::Read(path);
  std::string nanState = good;
  const float nan = std::nanf("");
  // Offset 75: past the first pair (57), the second command (10) and 8 bytes of the second state.
  std::memcpy(&nanState[57 + 10 + 8], &nan, 4);  // the second state's x
  std::string unknownTag = good;
  unknownTag[57] = 0x77;  // instead of the second command's tag

  struct Case {
    const char* name;
    std::string bytes;
    // A command counts once it is read, a state only when it is whole and usable, so a fault
    // inside a state leaves states one behind commands.
    int commands, states;
    // Ending between records is no error, even without the end byte; ending inside one is. The
    // 118-byte case holds two pairs and 4 bytes of a third command, hence 2, 2 and an error.
    bool error;
  };
  const Case cases[] = {
      {"only the end byte", std::string(1, '\0'), 0, 0, false},
      {"empty", "", 0, 0, false},
      {"cut inside the second state", good.substr(0, 57 + 10 + 20), 2, 1, true},
      {"cut inside the third command", good.substr(0, 2 * 57 + 4), 2, 2, true},
      {"no end byte", good.substr(0, 3 * 57), 3, 3, false},
      {"a position that is not finite", nanState, 2, 1, true},
      {"an unknown tag", unknownTag, 1, 1, true},
  };
  for (const Case& c : cases) {
    temp.Write("case.bin", c.bytes);
    CharacterTestLevel level;
    TestCharacter character(level, kStart);
    character->SetBody(character.body.Get());
    const MPPlayerController::ReplayResult result =
        character->ReplayMovement((temp / "case.bin").c_str());
    EXPECT_TRUE(result.opened) << c.name;
    EXPECT_EQ(result.commands, c.commands) << c.name;
    EXPECT_EQ(result.states, c.states) << c.name;
    EXPECT_EQ(!result.error.empty(), c.error) << c.name;
    EXPECT_TRUE(character->state.position.Finite()) << c.name;
  }
  // A file that is not there: nothing.
  CharacterTestLevel level;
  TestCharacter character(level, kStart);
  EXPECT_FALSE(character->ReplayMovement((temp / "missing.bin").c_str()).opened);
}

TEST(CharacterDisplay, EasesTheDrawnPositionWithinItsWindowAndTurnsTheShortWay) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, -20));
  character.Command(25);
  MPPlayerController& c = *character;
  const Vec4 actual = c.state.position;

  // Never stamped: nothing drawn from the controller.
  c.displayPosition = actual + Vec4(1, 0, 0, 0);
  level.environment.now = 1000;
  c.UpdateDisplay(true);
  EXPECT_TRUE(c.displayPosition == actual + Vec4(1, 0, 0, 0));

  struct Case {
    float offset;
    bool smooth;
    // What is left of the offset after one update. An offset of 1 keeps 0.66 of itself, while one
    // that is too large (5) or too small (0.002) drops to zero at once, as any does without
    // smoothing.
    float drawnOffset;
  };
  const Case cases[] = {
      {1.0f, true, 0.66f},   {1.0f, false, 0.0f},  {5.0f, true, 0.0f},
      {0.002f, true, 0.0f},  {2.9f, true, 0.66f * 2.9f},
  };
  uint32_t now = 1000;
  for (const Case& k : cases) {
    c.predictionTimeMs = now;
    // The stamp takes the old time and the clock then moves 16 ms on; with both equal the update
    // would be skipped.
    level.environment.now = now += 16;
    c.displayPosition = actual + Vec4(k.offset, 0, 0, 0);
    c.UpdateDisplay(k.smooth);
    // The tolerance is tight enough to tell a dropped offset of 0.002 from an eased one, which
    // would leave 0.00132.
    EXPECT_NEAR(c.displayPosition.x - actual.x, k.drawnOffset, 1e-4f) << k.offset;
    // The kit body goes to the drawn place while the simulated position stays where it was.
    EXPECT_EQ(character.body->GetPosition(), c.displayPosition.Xyz());
    EXPECT_TRUE(c.state.position == actual);
  }
  // A clock that has not moved skips the frame.
  c.displayPosition = actual + Vec4(1, 0, 0, 0);
  c.predictionTimeMs = now;
  c.UpdateDisplay(true);
  EXPECT_TRUE(c.displayPosition == actual + Vec4(1, 0, 0, 0));

  // Yaw: 32000 wanted, -32000 drawn: the difference wraps to -1535 and the
  // drawn yaw becomes -32506.
  c.targetYaw = 32000;
  c.displayYaw = -32000;
  level.environment.now = now + 10;
  c.UpdateDisplay(true);
  // 506 units further down from -32000, towards the wrap at -32768. The long way round would have
  // raised the value instead.
  EXPECT_EQ(c.displayYaw, -32506);
}

TEST(CharacterDisplay, TheCameraFixOfAStepDecaysInTheDrawnCopyOnly) {
  CharacterTestLevel level;
  TestCharacter character(level, Vector(0, kStandY, 4.5f));
  character->onGround = 1;
  character->inAir = 0;
  character->SetVelocity(Vec4(0, 0, 9.0f, 0));
  character.Command(25, PlayerInput::kForward);
  MPPlayerController& c = *character;
  const float fix = c.state.cameraFix;
  // Without a real fix from climbing a step, the decay checked below would prove nothing.
  ASSERT_GT(fix, 0.2f);
  EXPECT_EQ(c.displayCameraFix, fix);
  c.predictionTimeMs = 100;
  level.environment.now = 160;
  // The snapshot includes state.cameraFix, so equal bytes afterwards show that only
  // displayCameraFix decayed.
  const std::string before = Snapshot(c);
  c.UpdateDisplay(true);
  EXPECT_LT(c.displayCameraFix, fix - 0.02f);
  EXPECT_EQ(c.predicting, 1);
  EXPECT_EQ(Snapshot(c), before);
}

}  // namespace
