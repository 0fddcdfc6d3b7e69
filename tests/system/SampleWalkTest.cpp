// The sample game's player on the sample level: the engine in single player
// on the null renderer from Bin/, with its own physics engine and world, the
// sample game's scripts as the host loads them and an input system over a
// fake keyboard and mouse. Every game tick is 1/30 s.
#include <cmath>
#include <string>
#include <vector>

#include "input/system/InputLinks.h"
#include "tests/support/FakeInputDevice.h"
#include "tests/system/SampleGame.h"

namespace enginetest {
namespace {

constexpr float kWalkTick = 1.0f / 30;
// The bits of the player's movement step.
constexpr int kForward = 0x02, kBack = 0x04, kJump = 0x20;
// Physical keys (USB HID usages).
constexpr int kKeyW = 26, kKeySpace = 44;

// The player's floor test casts one ray at a random spot under it each
// tick: the fixture's fixed seed keeps every run of the walk the same
// (seeded from the clock, about one run in ten dropped off the ladder a
// little further out).
class SampleWalk : public SampleGameTest {
 protected:
  void SetUp() override {
    SampleGameTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(LuaText("Player:Exists()"), "true");
  }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      GameTick(kWalkTick);
      const Point feet = Numbers("ENTITY.PO_GetPawnFloorPos(Player.Id)");
      highest = std::max(highest, feet.y);
      if (LuaText("ENTITY.PO_IsOnLadder(Player.Id)") == "true") ++onLadder;
    }
  }

  Point Feet() { return Numbers("ENTITY.PO_GetPawnFloorPos(Player.Id)"); }

  double highest = 0;
  int onLadder = 0;
};

// A leg of the walk: action bits and the view held for some ticks, then
// where the player's feet are.
struct Leg {
  const char* what;
  int ticks;
  int bits;
  int yaw, pitch;
  Point low, high;  // the box the feet end in (none when high.x is 0)
  bool ladder = false;  // on the ladder on most of the ticks
};

// From the hall through the doorway (z 3 .. 5 through the wall x 8 .. 8.2)
// into the store, onto a crate (x 13 .. 15, z 1 .. 2, 1 m high) and up the
// ladder against the store's east wall beside it (x 15.5 .. 16, z 0.5 ..
// 1.5), and back down.
// Yaw 0 looks along -z, 90 along +x; a negative pitch looks up.
const Leg kWalk[] = {
    {"stands in the hall", 20, 0, 60, -10, {1.9, 0.0, 7.4}, {2.1, 0.15, 7.6}},
    // Into the doorway and just through it, on its feet (the explosion in
    // the store at tick 45 does not reach it).
    {"walks to the doorway", 31, kForward, 60, 0, {7.8, 0.0, 3.2}, {9.05, 0.15, 4.8}},
    {"walks through it into the store along the crates", 16, kForward, 90, 0, {13.0, 0.0, 2.5},
     {15.0, 0.15, 3.5}},
    {"stops against them", 18, kForward, 0, 0, {13.0, 0.0, 2.2}, {15.0, 0.15, 2.6}},
    {"jumps at a crate", 3, kForward | kJump, 0, 0, {}, {}},
    {"rises over its edge", 3, kForward, 0, 0, {}, {}},
    {"pulls back above it", 2, kBack, 0, 0, {}, {}},
    {"lands on it", 20, 0, 0, 0, {13.0, 1.0, 1.0}, {15.0, 1.15, 2.0}},
    {"walks off it to the ladder", 8, kForward, 78, 0, {14.9, 0.9, 0.6}, {16.0, 2.0, 1.4}},
    {"climbs the ladder to the ceiling", 30, kForward, 90, -60, {15.2, 1.9, 0.5},
     {16.0, 2.2, 1.5}, true},
    {"leaves it backwards and drops", 12, kBack, 90, -60, {}, {}},
    {"stands at its foot", 20, 0, 90, -60, {14.5, 0.0, 0.5}, {16.0, 0.15, 1.5}},
};

TEST_F(SampleWalk, ARecordedWalkGoesThroughTheDoorwayOntoACrateAndUpTheLadder) {
  for (const Leg& leg : kWalk) {
    SCOPED_TRACE(leg.what);
    const std::string path = "{{" + std::to_string(leg.ticks) + ", " + std::to_string(leg.bits) +
                             ", " + std::to_string(leg.yaw) + ", " + std::to_string(leg.pitch) +
                             "}}";
    ASSERT_TRUE(GScript.DoBuffer(("Player:Drive(" + path + ")").c_str(), "=test"));
    highest = 0;
    onLadder = 0;
    Ticks(leg.ticks);
    const Point feet = Feet();
    if (leg.ladder) {
      EXPECT_GT(onLadder, leg.ticks / 2);
    }
    if (leg.high.x == 0) continue;
    EXPECT_GE(feet.x, leg.low.x);
    EXPECT_LE(feet.x, leg.high.x);
    EXPECT_GE(feet.y, leg.low.y);
    EXPECT_LE(feet.y, leg.high.y);
    EXPECT_GE(feet.z, leg.low.z);
    EXPECT_LE(feet.z, leg.high.z);
  }
}

// The keys and the mouse through the input system, the camera at the
// player's eyes looking where it looks: W walks it the way it looks, the
// mouse moved right turns it right and moved down tilts the view down, Space
// jumps it once however long it is held.
TEST_F(SampleWalk, KeysAndMouseWalkTurnAndJumpThePlayerWithTheCameraAtItsEyes) {
  Ticks(20);
  ASSERT_EQ(LuaText("MOUSE.IsLocked()"), "true");
  const Point start = Feet();
  input.device.Press(kKeyW);
  Ticks(10);
  input.device.Release(kKeyW);
  Ticks(10);
  const Point walked = Feet();
  // Yaw 60 looks along (sin 60, 0, -cos 60).
  EXPECT_GT(walked.x - start.x, 1.5);
  EXPECT_NEAR((walked.z - start.z) / (walked.x - start.x), -std::tan(M_PI / 6), 0.05);

  // The cursor read away from the window's centre: 25 (the sensitivity) x
  // 0.0025 degrees a pixel.
  input.device.cursorX = input.device.width / 2 + 96;
  input.device.cursorY = input.device.height / 2 + 32;
  Ticks(1);
  EXPECT_NEAR(std::stod(LuaText("Player.Yaw")), 66.0, 1e-3);
  EXPECT_NEAR(std::stod(LuaText("Player.Pitch")), -8.0, 1e-3);
  Ticks(1);
  EXPECT_NEAR(std::stod(LuaText("Player.Yaw")), 66.0, 1e-3) << "the cursor went back";

  const Point eye = Numbers("CAM.GetPos()"), head = Numbers("ENTITY.PO_GetPawnHeadPos(Player.Id)");
  EXPECT_NEAR(eye.x, head.x, 1e-4);
  EXPECT_NEAR(eye.y, head.y, 1e-4);
  EXPECT_NEAR(eye.z, head.z, 1e-4);
  EXPECT_NEAR(head.y - walked.y, 1.7, 0.01) << "eyes 1.7 m above the feet";
  const Point look = Numbers("CAM.GetForwardVector()");
  const Point wanted =
      Numbers("(function(x, y, z) return x, y, z end)(Player.Vectors(Player.Yaw, Player.Pitch))");
  EXPECT_NEAR(look.x, wanted.x, 1e-4);
  EXPECT_NEAR(look.y, wanted.y, 1e-4);
  EXPECT_NEAR(look.z, wanted.z, 1e-4);
  EXPECT_GT(look.y, 0) << "a negative pitch looks up";

  highest = 0;
  input.device.Press(kKeySpace);
  Ticks(40);
  input.device.Release(kKeySpace);
  Ticks(1);
  EXPECT_GT(highest, walked.y + 0.8);
  EXPECT_LT(Feet().y, walked.y + 0.1) << "it landed and did not jump again";
}

// The engine's side of the input system as the running engine has it, with
// the screenshots it is asked for counted instead of written.
struct CountingScreenshots : InputEngineLink {
  CountingScreenshots() : engine(SetInputEngineLink(this)) {}
  ~CountingScreenshots() override { SetInputEngineLink(engine); }
  InputSystem* GetInputSystem() override { return engine->GetInputSystem(); }
  SystemDriver* GetDriver() override { return engine->GetDriver(); }
  double GetTimeMultiplier() override { return engine->GetTimeMultiplier(); }
  void SetTimeMultiplier(double factor) override { engine->SetTimeMultiplier(factor); }
  float GetTimeDelta() override { return engine->GetTimeDelta(); }
  void TakeScreenshot() override { ++taken; }
  bool IsDemoPlayingBack() override { return engine->IsDemoPlayingBack(); }

  InputEngineLink* const engine;
  int taken = 0;
};

// The screenshot key (the sample's Cfg binds F12) in the running game takes
// one picture a press, not one a tick while the key is down, and says so.
TEST_F(SampleWalk, EachPressOfTheScreenshotKeyTakesOnePicture) {
  CountingScreenshots shots;
  ASSERT_NE(shots.engine, nullptr);
  Ticks(2);
  // The counts after each press and after its release, checked once the
  // game's output is read back (a failure reported meanwhile would go into it).
  std::vector<int> counts;
  testing::internal::CaptureStdout();
  for (int press = 0; press < 2; ++press) {
    input.device.Press(FakeInputDevice::kF12);
    Ticks(1);
    counts.push_back(shots.taken);
    Ticks(10);  // held
    input.device.Release(FakeInputDevice::kF12);
    Ticks(3);
    counts.push_back(shots.taken);
  }
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2})) << "one picture a press, when pressed";
  EXPECT_NE(output.find("Sample game: screenshot taken"), std::string::npos) << output;
}

// The sample game's walker (walker.lua, started by game.lua as the level
// loads) in the running game: it follows its PATH route from the hall's
// far corner to the store's, crossing the wall between them only through
// the doorway, reaches its goal and sets out back.
TEST_F(SampleWalk, TheWalkerCrossesTheLevelThroughTheDoorwayToItsGoal) {
  ASSERT_EQ(LuaText("Game.Walker ~= nil"), "true");
  ASSERT_EQ(LuaText("Game.WalkerLeg"), "2") << "bound for the store";
  Point previous = Numbers("Game.Walker.x, Game.Walker.y, Game.Walker.z");
  EXPECT_NEAR(previous.x, 1.2, 1e-4);
  EXPECT_NEAR(previous.z, 1.1, 1e-4);
  int crossings = 0;
  int ticks = 0;
  // At 2 m/s the route (about 20 m) takes about ten seconds.
  for (; ticks < 30 * 30 && LuaText("Game.WalkerLeg") == "2"; ++ticks) {
    GameTick(kWalkTick);
    const Point now = Numbers("Game.Walker.x, Game.Walker.y, Game.Walker.z");
    if ((previous.x < 8.1) != (now.x < 8.1)) {
      ++crossings;
      const double z = previous.z + (now.z - previous.z) * (8.1 - previous.x) / (now.x - previous.x);
      EXPECT_GT(z, 3.0) << "through the doorway, z 3 .. 5";
      EXPECT_LT(z, 5.0);
    }
    previous = now;
  }
  ASSERT_EQ(LuaText("Game.WalkerLeg"), "1") << "the goal reached in " << ticks << " ticks";
  EXPECT_EQ(crossings, 1);
  EXPECT_GT(ticks, 5 * 30) << "at walking speed, not in a jump";
  const Point at = Numbers("Game.Walker.x, Game.Walker.y, Game.Walker.z");
  EXPECT_NEAR(at.x, 14.9, 1e-3);
  EXPECT_NEAR(at.y, 0.5, 1e-3);
  EXPECT_NEAR(at.z, 6.8, 1e-3);
}

}  // namespace
}  // namespace enginetest
