#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/seams/EngineSeams.h"
#include "system/seams/GameWorldSeam.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"

namespace {

// The loaded level's ladder zones, the tweaks' defaults and the messages.
class SampleLevelEnvironment final : public CharacterEnvironment {
 public:
  explicit SampleLevelEnvironment(const World& w) : world(w) {}
  const PhysicsTweaks& Tweaks() const override { return tweaks; }
  bool NearLadder(const Vector& p) const override { return world.NearLadder(p); }
  uint32_t NowMs() const override { return 0; }
  void HitGround(Entity*, float impact) override { impacts.push_back(impact); }

  const World& world;
  PhysicsTweaks tweaks;
  std::vector<float> impacts;
};

// The sample level loaded as the game loads it, with one character in the
// store: its physics world, its zones, a keyframed box body of group 23.
struct SampleLevel {
  World world;
  PhysicsWorldImpl* impl = nullptr;
  KitRef<KitBody> body;
  std::unique_ptr<SampleLevelEnvironment> environment;
  std::unique_ptr<MPPlayerController> character;

  explicit SampleLevel(const Vector& start) {
    GameWorldSeam()->LoadLevel(&world, "../Data/maps/tworooms.mpk");
    PhysicsWorld* physics = world.GetPhysicsWorld();
    if (!physics) return;
    impl = &physics->Impl();
    const Vec4 half = MPPlayerController::HalfExtentsForSize(1.0f);
    KitRef<KitBoxShape> shape = impl->Kit().CreateBox(half.Xyz());
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Keyframed;
    desc.transform.translation = start;
    desc.filterWord = 23;
    body = impl->Kit().CreateBody(desc);
    impl->GetKitWorld().AddBody(*body);
    environment = std::make_unique<SampleLevelEnvironment>(world);
    MPPlayerControllerInfo info;
    info.position = Vec4(start);
    info.halfExtents = half;
    character = std::make_unique<MPPlayerController>(info, impl->GetKitWorld(), body.Get(),
                                                     *environment);
  }
  ~SampleLevel() {
    character.reset();
    if (impl) impl->GetKitWorld().RemoveBody(*body);
  }
  float Feet() const { return character->state.position.y - character->halfExtents.y; }
};

constexpr int16_t kYawMinusZ = 32767;
constexpr int16_t kYawPlusX = 16384;

// The run, steered from where the character stands: to the crates in the
// store (x 13..15, z 1..2, 1 m high) and a jump onto them, off them to the
// ladder against the east wall (x 15.5..16, z 0.5..1.5) beside them and up
// it, then a
// jump off it back to the floor. Commands alternate 33 and 17 ms.
class Runner {
 public:
  Runner(SampleLevel& level) : level_(level), c_(*level.character) {}

  void Command(uint32_t buttons, int16_t yaw, int16_t pitch = 0) {
    c_.SetBody(level_.body.Get());
    c_.input.msec = uint8_t(count_++ % 3 == 0 ? 33 : 17);
    c_.input.buttons = buttons;
    c_.input.yaw = yaw;
    c_.input.pitch = pitch;
    c_.ExecuteCommand(false);
    if (level_.world.NearLadder(c_.state.position.Xyz() - Vector(0, 1.1f, 0)))
      climbed = std::max(climbed, level_.Feet());
  }
  // Walks towards (x, z) until within reach or out of commands.
  void WalkTo(float x, float z, int most) {
    for (int i = 0; i < most; ++i) {
      const float dx = x - c_.state.position.x, dz = z - c_.state.position.z;
      if (dx * dx + dz * dz < 0.3f * 0.3f) break;
      Command(PlayerInput::kForward, int16_t(std::atan2(dx, dz) / PlayerInput::kYawUnit));
    }
  }
  void Hold(uint32_t buttons, int16_t yaw, int commands, int16_t pitch = 0) {
    for (int i = 0; i < commands; ++i) Command(buttons, yaw, pitch);
  }

  float Feet() const { return level_.Feet(); }

  float restingOnCrates = 0, climbed = 0;
  int count_ = 0;

 private:
  SampleLevel& level_;
  MPPlayerController& c_;
};

void Script(Runner& run) {
  run.WalkTo(14.0f, 2.8f, 60);
  run.Hold(0, kYawMinusZ, 15);
  run.Hold(PlayerInput::kForward | PlayerInput::kJump, kYawMinusZ, 12);  // onto the crates
  run.Hold(0, kYawMinusZ, 20);
  run.restingOnCrates = run.Feet();
  run.WalkTo(14.0f, 3.0f, 40);                                           // off them
  run.WalkTo(15.6f, 3.0f, 60);                                           // to the ladder
  run.WalkTo(15.6f, 1.0f, 60);
  run.Hold(PlayerInput::kForward, kYawPlusX, 40, 9000);                  // climb
  run.Hold(PlayerInput::kBackward, kYawMinusZ, 10);                      // along the wall, off it
  run.Hold(0, kYawPlusX, 40);                                            // and down
}

TEST(SampleLevelMovement, ARecordedRunWalksJumpsClimbsAndLandsAndReplaysAlike) {
  const std::string pack =
      TempFolder::Read(std::string(VEX_BIN_DIR) + "/../Data/maps/tworooms.mpk");
  ASSERT_FALSE(pack.empty()) << "the build writes the sample level";
  TempFolder tree;
  tree.MakeFolders("bin");
  tree.Write("data/maps/tworooms.mpk", pack);
  ScopedDirectory bin(tree / "bin");
  ASSERT_TRUE(bin.entered);
  PhysicsEngine engine;
  engine.Init();

  const Vector start(14.0f, 1.2f, 4.0f);
  const std::string recording = tree / "movement.bin";
  Vec4 end;
  int commands = 0;
  {
    SampleLevel level(start);
    ASSERT_NE(level.character, nullptr);
    MPPlayerController& c = *level.character;
    ASSERT_TRUE(c.StartRecording(recording.c_str()));
    Runner run(level);
    Script(run);
    commands = run.count_;
    c.EndRecording();
    // (The level's meshes are 0.05 thick on every side.)
    EXPECT_NEAR(run.restingOnCrates, 1.05f, 0.01f) << "it jumped onto the crates";
    EXPECT_GT(run.climbed, 1.7f) << "it climbed the ladder to the ceiling";
    EXPECT_NEAR(level.Feet(), 0.05f, 0.01f) << "it landed on the floor";
    EXPECT_TRUE(c.onGround);
    end = c.state.position;
  }
  // Replayed on the level loaded again: the same run, no snap.
  SampleLevel again(start);
  ASSERT_NE(again.character, nullptr);
  const MPPlayerController::ReplayResult result =
      again.character->ReplayMovement(recording.c_str());
  EXPECT_EQ(result.commands, commands);
  EXPECT_EQ(result.snaps, 0);
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(again.character->state.position == end);
}

}  // namespace
