#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/math/WorldLimits.h"
#include "core/script/Script.h"
#include "net/UdpMessage.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"

namespace {

// The block as written, then ended so that a reader sees its size.
std::vector<char> Block(const PhysicsTweaks& tweaks) {
  UdpMessage message;
  tweaks.PackIntoMessage(message);
  return std::vector<char>(message.GetBuffer(), message.GetBuffer() + message.GetPos());
}

float FloatAt(const std::vector<char>& bytes, size_t at) {
  float v;
  std::memcpy(&v, &bytes[at], 4);
  return v;
}

TEST(PhysicsTweaks, TheBlockIsLaidOutValueByValue) {
  PhysicsTweaks tweaks;
  tweaks.multiPlayerMove.absoluteVerticalVelocityBelowWhichDoubleJumpHappens = 3;
  tweaks.globalData.gravity = 12;
  tweaks.playerMove.iceSlideModifier = 0.25f;
  tweaks.promodePlayerMove.gravity = 7;
  tweaks.promodePlayerMove.doubleJump = true;
  tweaks.promodePlayerMove.secondsYouHaveSameSpeedAfterLanding = 0.5f;
  tweaks.multiPlayerMove.decelerationWhenWalking = 0.75f;
  const std::vector<char> bytes = Block(tweaks);
  ASSERT_EQ(bytes.size(), 151u);
  EXPECT_EQ(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8, 151);
  EXPECT_EQ(FloatAt(bytes, 2), 3.0f);                // value 1
  EXPECT_EQ(FloatAt(bytes, 2 + 4 * 11), 12.0f);      // value 12, the gravity
  EXPECT_EQ(FloatAt(bytes, 2 + 4 * 12), -10.0f);     // value 13
  EXPECT_EQ(FloatAt(bytes, 2 + 4 * 16), 0.25f);      // value 17, single-player ice slide
  EXPECT_EQ(FloatAt(bytes, 2 + 4 * 33), 7.0f);       // value 34
  EXPECT_EQ(bytes[138], 1);                          // value 35, one byte
  EXPECT_EQ(FloatAt(bytes, 139), 0.5f);              // value 36
  EXPECT_EQ(FloatAt(bytes, 147), 0.75f);             // value 38
}

TEST(PhysicsTweaks, ReadersTakeWhatTheBlockHoldsAndSkipTheRest) {
  PhysicsTweaks sent;
  sent.multiPlayerMove.playerSpeed = 20;
  sent.multiPlayerMove.decelerationWhenWalking = 0.5f;
  std::vector<char> bytes = Block(sent);

  struct Case {
    const char* name;
    int length;        // the block's length word
    size_t extra;      // bytes after the block
    bool taken;        // the read succeeds
    bool lastValue;    // value 38 taken
  };
  for (const Case& c : {Case{"whole", 151, 0, true, true},
                        Case{"an older sender's shorter block", 147, 0, true, false},
                        Case{"a newer sender's longer block", 159, 8, true, true},
                        Case{"a block past the message", 400, 0, false, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<char> data = bytes;
    data[0] = char(c.length & 0xFF);
    data[1] = char(c.length >> 8);
    if (c.length < 151) data.resize(size_t(c.length));
    data.insert(data.end(), c.extra, 'x');
    data.push_back('!');  // what the message carries after the block
    UdpMessage message(data.data(), int(data.size()));
    PhysicsTweaks read;
    EXPECT_EQ(read.ReadFromMessage(message), c.taken);
    EXPECT_EQ(read.multiPlayerMove.playerSpeed, c.taken ? 20.0f : 9.0f);
    EXPECT_EQ(read.multiPlayerMove.decelerationWhenWalking, c.lastValue ? 0.5f : 1.0f);
    if (c.taken) {
      EXPECT_EQ(message.GetPos(), c.length);
      EXPECT_FALSE(message.Overrun());
    } else {
      EXPECT_TRUE(message.Overrun());
    }
  }
  // Not even a length word.
  char one = 5;
  UdpMessage tiny(&one, 1);
  PhysicsTweaks read;
  EXPECT_FALSE(read.ReadFromMessage(tiny));
  EXPECT_TRUE(tiny.Overrun());
}

// A block with values that are no numbers (a damaged or hostile peer's)
// leaves those tweaks as they were, and its gravities are held to their
// range, as the scripts' are.
TEST(PhysicsTweaks, ABlocksValuesThatAreNoNumbersLeaveTheTweaksAsTheyWere) {
  PhysicsTweaks sent;
  sent.multiPlayerMove.playerSpeed = std::numeric_limits<float>::quiet_NaN();  // value 4
  sent.multiPlayerMove.jumpStrength = std::numeric_limits<float>::infinity();  // value 7
  sent.globalData.gravity = 1e30f;                                             // value 12
  sent.promodePlayerMove.gravity = -std::numeric_limits<float>::infinity();   // value 34
  sent.multiPlayerMove.decelerationWhenWalking = 0.5f;                         // value 38
  std::vector<char> bytes = Block(sent);
  UdpMessage message(bytes.data(), int(bytes.size()));
  PhysicsTweaks read;
  ASSERT_TRUE(read.ReadFromMessage(message));
  const PhysicsTweaks before;
  EXPECT_EQ(read.multiPlayerMove.playerSpeed, before.multiPlayerMove.playerSpeed);
  EXPECT_EQ(read.multiPlayerMove.jumpStrength, before.multiPlayerMove.jumpStrength);
  EXPECT_EQ(read.globalData.gravity, kGravityLimit);
  EXPECT_EQ(read.promodePlayerMove.gravity, before.promodePlayerMove.gravity);
  EXPECT_EQ(read.multiPlayerMove.decelerationWhenWalking, 0.5f);
}

// The two tweaks a save carries (the player's speed and jump strength,
// after the physics worlds) load when they are numbers and are refused when
// they are not, in the check as in the apply, the tweaks left as they were.
TEST(PhysicsTweaks, ASavesSpeedsThatAreNoNumbersAreRefused) {
  PhysicsEngine saved;
  saved.tweaks.playerMove.playerSpeed = 12;
  saved.tweaks.playerMove.jumpStrength = 3;
  GMemFile file;
  file.OpenGrowable("physics", "", nullptr);
  ASSERT_TRUE(saved.SavePhysics(&file));
  const std::vector<unsigned char> good(file.GetPtr(), file.GetPtr() + file.GetSize());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float speed, jump;
    bool loads;
  };
  for (const Case& c : {Case{12, 3, true}, Case{nan, 3, false}, Case{12, -inf, false}}) {
    SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.jump));
    std::vector<unsigned char> bytes = good;
    std::memcpy(&bytes[bytes.size() - 8], &c.speed, 4);
    std::memcpy(&bytes[bytes.size() - 4], &c.jump, 4);
    for (const RecordPass pass : {RecordPass::kCheck, RecordPass::kApply}) {
      PhysicsEngine loading;
      GMemFile read;
      ASSERT_TRUE(read.Open(bytes.data(), long(bytes.size()), false));
      EXPECT_EQ(loading.LoadPhysics(&read, pass), c.loads);
      const bool applied = c.loads && pass == RecordPass::kApply;
      EXPECT_EQ(loading.tweaks.playerMove.playerSpeed, applied ? 12.0f : 9.0f);
    }
  }
}

class PhysicsTweaksScript : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(GScript.Init()); }
  void TearDown() override { GScript.Release(); }
};

TEST_F(PhysicsTweaksScript, DefaultsHoldUntilTheScriptsSpeakAndClampsApply) {
  PhysicsTweaks tweaks;
  EXPECT_EQ(tweaks.playerMove.playerSpeed, 9.0f);
  EXPECT_EQ(tweaks.globalData.gravity, 19.62f);
  EXPECT_EQ(tweaks.multiPlayerMove.maxTimeToZeroCamera, 300);
  EXPECT_EQ(tweaks.underwater.raiseLinear, 2.0f);
  EXPECT_EQ(tweaks.glass.minimalGlassBreakMass, 20.0f);

  GScript.DoString(
      "Tweak = { PlayerMove = { PlayerSpeed = 11, ShockedTime = -1 },"
      " MultiPlayerMove = { DecelerationWhenWalking = 3, ShockedTime = 0, MaxTimeToZeroCamera = 250,"
      "   AlternateRocketJump = true },"
      " GlobalData = { Gravity = 9.81 }, Underwater = { RaiseLinear = 0.5, RaiseAngular = 4 } }"
      " Cfg = { NetcodeEnemyPredictionInterpolation = true }");
  tweaks.ReadFromScript();
  EXPECT_EQ(tweaks.playerMove.playerSpeed, 11.0f);
  EXPECT_EQ(tweaks.playerMove.shockedTime, 0.00001f);
  EXPECT_EQ(tweaks.multiPlayerMove.shockedTime, 0.00001f);
  EXPECT_EQ(tweaks.multiPlayerMove.decelerationWhenWalking, 1.0f);
  EXPECT_EQ(tweaks.multiPlayerMove.maxTimeToZeroCamera, 250);
  EXPECT_TRUE(tweaks.multiPlayerMove.alternateRocketJump);
  EXPECT_FLOAT_EQ(tweaks.globalData.gravity, 9.81f);
  EXPECT_EQ(tweaks.underwater.raiseLinear, 1.0f);
  EXPECT_EQ(tweaks.underwater.raiseAngular, 4.0f);
  EXPECT_TRUE(tweaks.netcodeEnemyPredictionInterpolation);
  // A key the scripts left out reads as 0, and that is kept.
  EXPECT_EQ(tweaks.playerMove.jumpStrength, 0.0f);

  GScript.DoString("Tweak.MultiPlayerMove.DecelerationWhenWalking = -2");
  tweaks.ReadFromScript();
  EXPECT_EQ(tweaks.multiPlayerMove.decelerationWhenWalking, 0.0f);
}

// A tweak that is not a finite number leaves the value as it was (made into
// the dampings of bodies underwater, the kit refused them); the next value
// that is one is taken.
TEST_F(PhysicsTweaksScript, AValueThatIsNoNumberLeavesTheTweakAsItWas) {
  GScript.DoString(
      "Tweak = { Underwater = { RaiseLinear = 3, RaiseAngular = 4, Gravity = 5 },"
      " PlayerMove = { PlayerSpeed = 6 }, GlobalData = { Gravity = 7 },"
      " Glass = { MinimalGlassBreakMass = 8 } }");
  PhysicsTweaks tweaks;
  tweaks.ReadFromScript();
  const PhysicsTweaks kept = tweaks;
  for (const char* value : {"0/0", "1/0", "-1/0"}) {
    SCOPED_TRACE(value);
    for (const char* field : {"Underwater.RaiseLinear", "Underwater.RaiseAngular",
                              "Underwater.Gravity", "PlayerMove.PlayerSpeed", "GlobalData.Gravity",
                              "Glass.MinimalGlassBreakMass"})
      GScript.DoString((std::string("Tweak.") + field + " = " + value).c_str());
    tweaks.ReadFromScript();
    EXPECT_EQ(tweaks.underwater.raiseLinear, kept.underwater.raiseLinear);
    EXPECT_EQ(tweaks.underwater.raiseAngular, kept.underwater.raiseAngular);
    EXPECT_EQ(tweaks.underwater.gravity, kept.underwater.gravity);
    EXPECT_EQ(tweaks.playerMove.playerSpeed, kept.playerMove.playerSpeed);
    EXPECT_EQ(tweaks.globalData.gravity, kept.globalData.gravity);
    EXPECT_EQ(tweaks.glass.minimalGlassBreakMass, kept.glass.minimalGlassBreakMass);
  }
  GScript.DoString("Tweak.Underwater.RaiseAngular = 1e30");
  tweaks.ReadFromScript();
  EXPECT_EQ(tweaks.underwater.raiseAngular, 1e30f);
}

}  // namespace
