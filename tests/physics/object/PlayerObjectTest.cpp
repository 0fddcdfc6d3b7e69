#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/GFile.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "system/seams/EngineSeams.h"
#include "tests/support/BothFileForms.h"
#include "world/entities/Entity.h"

namespace {

constexpr float kPi = 3.14159265f;

void ExpectPlayerNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A world with a floor whose top is at y 0, in the state the test asks for.
class PlayerObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
  }
  void Start(int state) {
    system.state = state;
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    world->Start(true);
    PhysicsKit& kit = world->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(50, 0.5f, 50));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Fixed;
    desc.transform.translation = Vector(0, -0.5f, 0);
    desc.filterWord = 1;
    floor = kit.CreateBody(desc);
    world->Impl().AddStaticMesh(*floor);
  }
  void TearDown() override {
    for (PhysicsObject* object : made) delete object;
    delete world;
    GEngine = previousEngine;
  }

  PhysicsObject* Make(uint32_t kind, const Vector& at, bool keepOut = false) {
    PhysicsObject* object = world->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), kind,
                                                       &entity, 1.0f, -1, keepOut);
    if (object) made.push_back(object);
    return object;
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  KitRef<KitBody> floor;
  Entity entity;
  std::vector<PhysicsObject*> made;
};

TEST_F(PlayerObjectTest, PlayersOwnAControllerAndOutsideSinglePlayerACharacter) {
  for (int state : {kStateSinglePlayer, kStateServer}) {
    SCOPED_TRACE(state);
    Start(state);
    PhysicsObject* player = Make(PhysicsObject::kPlayerKind, Vector(1, 1.1f, 2));
    PhysicsObject* crate = Make(0, Vector(5, 1.1f, 2));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->Controller(), nullptr);
    EXPECT_EQ(crate->Controller(), nullptr);
    EXPECT_EQ(crate->CharacterController(), nullptr);
    ExpectPlayerNear(player->Controller()->storedPosition, Vector(1, 1.1f, 2));
    EXPECT_EQ(player->Controller()->stateBits, PlayerController::kInAir);
    EXPECT_EQ(player->Controller()->shockTimer, 10.0f);
    MPPlayerController* character = player->CharacterController();
    if (state == kStateSinglePlayer) {
      EXPECT_EQ(character, nullptr);
      // Single-player objects answer the multiplayer queries neutrally.
      player->SetMPByte(7);
      EXPECT_EQ(player->GetMPByte(), 0);
      EXPECT_EQ(player->GetPlayerPitch(), 0);
      EXPECT_EQ(player->GetCameraFix(), 0.0f);
      EXPECT_FALSE(player->FloorCheckMP(0.65f));
    } else {
      ASSERT_NE(character, nullptr);
      ExpectPlayerNear(character->halfExtents.Xyz(), Vector(0.4f, 1.1f, 0.4f), 1e-6f);
      ExpectPlayerNear(character->state.position.Xyz(), player->GetHavokBody()->GetPosition());
      EXPECT_EQ(character->Body(), player->GetHavokBody());
    }
    for (PhysicsObject* object : made) delete object;
    made.clear();
    delete world;
    world = nullptr;
  }
}

// An explosion shocks a player for the explosion's share of the shock
// time; a character, whose body is pinned, takes the push as velocity.
TEST_F(PlayerObjectTest, AnExplosionShocksPlayersAndPushesACharacterByVelocity) {
  for (int state : {kStateSinglePlayer, kStateServer}) {
    SCOPED_TRACE(state);
    Start(state);
    PhysicsObject* player = Make(PhysicsObject::kPlayerKind, Vector(0, 1.1f, 0));
    ASSERT_NE(player, nullptr);
    const TweakPlayerMove& move = physics.tweaks.playerMove;
    const float shock = move.shockedTime - move.explosionShockedTime;
    world->Explosion(Vector(30, 1.1f, 0), 100, 10, 0, 0, 1);  // out of reach
    EXPECT_EQ(player->Controller()->shockTimer, 10.0f);
    MPPlayerController* character = player->CharacterController();
    // A character's body is pinned once its commands move it.
    if (character)
      for (int i = 0; i < 10; ++i) player->MultiPlayerActionNonPhysic(0, 0, 0.03f);
    const int influences = character ? character->influenceCount : 0;
    const float before = character ? character->state.velocity.x : 0;
    world->Explosion(player->GetHavokBody()->GetCentreOfMassInWorld() + Vector(3, 0, 0), 100, 10,
                     0, 0, 1);
    if (character) {
      ASSERT_TRUE(player->IsPinned());
      EXPECT_EQ(character->shockTimeMs, uint16_t(shock * 1000));
      EXPECT_EQ(character->influenceCount, influences + 2) << "the shock and the push";
      // Away from the centre: 100 x 0.7 x 0.00625 along -x.
      EXPECT_NEAR(character->state.velocity.x - before, -100 * 0.7f * 0.00625f, 1e-3f);
    } else {
      EXPECT_NEAR(player->Controller()->shockTimer, shock, 1e-6f);
    }
    for (PhysicsObject* object : made) delete object;
    made.clear();
    delete world;
    world = nullptr;
  }
}

// The network's player entities for the shooter lookup.
struct ShooterSeam final : NetworkSeam {
  Entity* GetPlayerByIndex(NetworkDevice2*, int index) override {
    asked.push_back(index);
    return index == 3 ? shooter : nullptr;
  }
  Entity* shooter = nullptr;
  std::vector<int> asked;
};

// A multiplayer blast gives a pinned character its push as velocity, the
// upward part times the upward factor; with the alternate rocket jump a
// push against its running loses its braking, for the shooter's own
// character only when the tweak says so.
TEST_F(PlayerObjectTest, AMultiplayerExplosionLiftsACharacterAndTheRocketJumpKeepsItRunning) {
  Start(kStateServer);
  PhysicsObject* player = Make(PhysicsObject::kPlayerKind, Vector(0, 1.1f, 0));
  ASSERT_NE(player, nullptr);
  MPPlayerController* character = player->CharacterController();
  ASSERT_NE(character, nullptr);
  for (int i = 0; i < 10; ++i) player->MultiPlayerActionNonPhysic(0, 0, 0.03f);
  ASSERT_TRUE(player->IsPinned());
  TweakMultiPlayerMove& mp = physics.tweaks.multiPlayerMove;
  mp.minimalExplosionImpulse = 0.5f;
  mp.alternateRocketJumpWorkAboveThisStrength = 0.1f;
  ShooterSeam network;
  EngineSeams seams;
  seams.network = &network;
  const EngineSeams previousSeams = SetEngineSeams(seams);
  int token = 0;
  system.network = reinterpret_cast<NetworkDevice2*>(&token);

  const Vector body = player->GetHavokBody()->GetCentreOfMassInWorld();
  // From ahead (+x) and below: the push points back (-x) and up.
  const Vector offset(3, -4, 0);
  const Vector centre = body + offset;
  const float strength = 100, radius = 10;
  const float share = 1 - 0.5f * 5 / radius;
  const Vector impulse = Vector(-0.6f, 0.8f, 0) * (share * strength * 0.00625f);
  struct Case {
    const char* what;
    bool rocketJump, onlyMine;
    int shooter;
    bool boosted;
  };
  const Case cases[] = {
      {"no rocket jump", false, false, 3, false},
      {"anyone's rockets", true, false, 5, true},
      {"only my rockets, another's", true, true, 5, false},
      {"only my rockets, mine", true, true, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mp.alternateRocketJump = c.rocketJump;
    mp.alternateRocketJumpOnlyMyRockets = c.onlyMine;
    network.shooter = &entity;
    // Running at 5 m/s towards the blast.
    character->SetVelocity(Vec4(5, 0, 0, 0));
    const Vector running = character->state.velocity.Xyz();
    world->MultiplayerExplosion(centre, strength, radius, c.shooter, 0, 1, 2.0f);
    Vector expected(impulse.x, 2 * impulse.y, 0);
    // Against the running (cosine -1): the impulse gains the velocity.
    if (c.boosted) expected = Vector(impulse.x + 5, 2 * impulse.y, 0);
    // Velocities are kept quantised.
    const Vector got = character->state.velocity.Xyz() - running;
    EXPECT_NEAR(got.x, expected.x, 2e-3f);
    EXPECT_NEAR(got.y, expected.y, 2e-3f);
    EXPECT_NEAR(got.z, 0, 2e-3f);
  }
  // The shooter is looked up only while only one's own rockets count.
  EXPECT_EQ(network.asked, (std::vector<int>{5, 3}));
  system.network = nullptr;
  SetEngineSeams(previousSeams);
}

TEST_F(PlayerObjectTest, CommandsFromTheViewAndTheActionBitsMoveTheCharacter) {
  Start(kStateServer);
  PhysicsObject* player = Make(PhysicsObject::kPlayerKind, Vector(0, 1.1f, 0));
  MPPlayerController* character = player->CharacterController();
  ASSERT_NE(character, nullptr);
  // Settle on the floor, then walk forward (yaw 0 looks along +z).
  for (int i = 0; i < 20; ++i) player->MultiPlayerActionNonPhysic(0, 0, 0.03f);
  // The object's position is at the feet, the character's box around the
  // body's centre.
  const Vector start = player->GetPosition();
  EXPECT_NEAR(start.y, 0, 0.05f);
  ExpectPlayerNear(character->state.position.Xyz(), player->GetHavokBody()->GetPosition(), 0);
  EXPECT_TRUE(player->FloorCheckMP(0.65f));
  for (int i = 0; i < 20; ++i) {
    player->actions = PhysicsObject::kActionForward;
    player->MultiPlayerActionNonPhysic(0, 0.25f, 0.03f);
    EXPECT_EQ(player->actions, 0u);
  }
  const Vector end = player->GetPosition();
  EXPECT_GT(end.z - start.z, 2.0f);
  EXPECT_NEAR(end.x, start.x, 1e-3f);
  EXPECT_TRUE(player->IsPinned());
  EXPECT_EQ(player->GetPlayerPitch(), int(std::trunc(0.25f * 20860.4375f)));
  ExpectPlayerNear(player->GetVel(), character->state.velocity.Xyz(), 0);
  EXPECT_GT(player->GetVel().z, 1.0f);
  // The last command's swept segment: a point it passed is at distance 0.
  const Vector before = player->Controller()->storedPosition;
  EXPECT_LT(before.z, end.z);
  EXPECT_NEAR(player->GetDistanceFromPoint((before + end) * 0.5f), 0, 1e-4f);
  EXPECT_NEAR(player->GetDistanceFromPoint(end + Vector(3, 0, 0)), 3, 1e-4f);
  EXPECT_NEAR(player->GetDistanceFromPoint(before - Vector(0, 0, 2)), 2, 1e-3f);

  // Angles are truncated towards zero into 16 bits.
  struct Case {
    float yaw, pitch;
    int16_t yawUnits, pitchUnits;
  };
  for (const Case& c : {Case{kPi, kPi / 2, 32766, 32767}, Case{-kPi, -kPi / 2, -32766, -32767},
                        Case{10.0f, 0, 32767, 0}}) {
    player->MultiPlayerActionNonPhysic(c.yaw, c.pitch, 0.001f);
    EXPECT_EQ(character->lastInput.yaw, c.yawUnits) << c.yaw;
    EXPECT_EQ(character->lastInput.pitch, c.pitchUnits) << c.pitch;
  }
  // Values that are not finite run nothing.
  const Vector at = player->GetPosition();
  player->actions = PhysicsObject::kActionForward;
  player->MultiPlayerActionNonPhysic(NAN, 0, 0.1f);
  player->MultiPlayerActionNonPhysic(0, 0, INFINITY);
  ExpectPlayerNear(player->GetPosition(), at, 0);
  EXPECT_EQ(player->actions, uint32_t(PhysicsObject::kActionForward));
}

TEST_F(PlayerObjectTest, ReceivedCommandsStampTheDisplayAndInfluencesAreCounted) {
  Start(kStateClient);
  PhysicsObject* player = Make(PhysicsObject::kPlayerKind, Vector(0, 1.1f, 0));
  MPPlayerController* character = player->CharacterController();
  ASSERT_NE(character, nullptr);
  PlayerInput input;
  input.msec = 20;
  input.yaw = 1234;
  input.pitch = -77;
  player->actions = 0x20;
  player->MultiPlayerActionNonPhysic(&input, true, false);
  EXPECT_EQ(character->targetYaw, 1234);
  EXPECT_EQ(character->predictionTimeMs, 0u);
  EXPECT_EQ(player->GetPlayerPitch(), -77);
  EXPECT_EQ(player->actions, 0u);
  player->MultiPlayerActionSetupPredictionTime(4321);
  EXPECT_EQ(character->predictionTimeMs, 4321u);
  player->MultiPlayerActionNonPhysic(nullptr, true, true);  // nothing to run

  // Every push from outside counts once; an unchanged byte does not.
  struct Step {
    const char* what;
    void (*apply)(PhysicsObject&);
    int counted;
  };
  const Step steps[] = {
      {"byte", [](PhysicsObject& p) { p.SetMPByte(44); }, 1},
      {"same byte", [](PhysicsObject& p) { p.SetMPByte(44); }, 0},
      {"report", [](PhysicsObject& p) { p.AddMPExternalInfluence(); }, 1},
      {"velocity", [](PhysicsObject& p) { p.SetVel(Vector(1, 2, 3)); }, 1},
      {"hit", [](PhysicsObject& p) { p.Hit(p.GetPosition(), Vector(0, 0, 1000)); }, 1},
      {"orientation", [](PhysicsObject& p) { p.MultiPlayerGetOrientFromController(); }, 1},
      {"teleport", [](PhysicsObject& p) { p.SetPosition(Vector(5, 1.2f, 5)); }, 1},
  };
  for (const Step& step : steps) {
    const int before = character->influenceCount;
    step.apply(*player);
    EXPECT_EQ(character->influenceCount - before, step.counted) << step.what;
  }
  EXPECT_EQ(player->GetMPByte(), 44);
  // The pinned body's velocity is the character's, quantised; a hit adds
  // its force times the knockback factor (0.005).
  const float unit = MPPlayerController::kQuantUnit;
  EXPECT_NEAR(player->GetVel().x, 1, unit);
  EXPECT_NEAR(player->GetVel().z, 3 + 1000 * 0.005f, 2 * unit);
  EXPECT_EQ(character->targetYaw, character->lastInput.yaw);
  ExpectPlayerNear(character->state.position.Xyz(), Vector(5, 2.3f, 5));
  ExpectPlayerNear(player->Controller()->storedPosition, Vector(5, 1.2f, 5));
  player->SetPawnHeadPos(Vector(6, 2.0f, 6));
  ExpectPlayerNear(character->state.position.Xyz(), Vector(6, 1.1f, 6));
  ExpectPlayerNear(player->Controller()->storedPosition, Vector(6, 0, 6));
}

TEST_F(PlayerObjectTest, ShocksJumpsAndRidesReachTheRightController) {
  Start(kStateSinglePlayer);
  PhysicsObject* player = Make(PhysicsObject::kPlayerKind, Vector(0, 1.1f, 0));
  PhysicsObject* crate = Make(0, Vector(5, 1.1f, 0));
  PlayerController& c = *player->Controller();
  player->SetPlayerShocked();
  EXPECT_EQ(c.shockTimer, 0.0f);
  player->SetPlayerShocked(1.5f);
  EXPECT_EQ(c.shockDuration, 1.5f);
  player->SetPlayerShocked(NAN);
  player->SetPlayerShocked(-1.0f);
  EXPECT_EQ(c.shockDuration, 1.5f);
  EXPECT_FALSE(player->JumpedInLastAction());
  c.airTimer = 0;
  EXPECT_TRUE(player->JumpedInLastAction());
  player->AttachPlayerToUnderbody();
  EXPECT_TRUE(c.Has(PlayerController::kAttachRequested));
  c.Set(PlayerController::kRiding, true);
  c.underbody = KitRef<KitBody>(crate->GetHavokBody());
  player->DetachPlayerFromUnderbody();
  EXPECT_FALSE(c.Has(PlayerController::kAttachRequested));
  EXPECT_FALSE(c.Has(PlayerController::kRiding));
  EXPECT_EQ(c.underbody.Get(), nullptr);
  // Other objects have nothing of it.
  crate->SetPlayerShocked();
  crate->AttachPlayerToUnderbody();
  EXPECT_FALSE(crate->JumpedInLastAction());
  // A fixed step's time is the controller's to spend.
  player->Tick(0.02f);
  player->Tick(0.03f);
  EXPECT_NEAR(c.stepTime, 0.05f, 1e-6f);
}

// --- Records ------------------------------------------------------------------------

std::vector<uint8_t> SavePlayer(PhysicsObject& object) {
  return WrittenToBothForms([&](GFile* file) { return object.SavePO(file); });
}

bool LoadPlayer(PhysicsObject& object, const std::vector<uint8_t>& bytes) {
  GMemFile file;
  const size_t length = bytes.size() - 8;
  void* block = std::malloc(length + 1);
  if (length) std::memcpy(block, bytes.data() + 8, length);
  file.Open(block, long(length), true);
  return object.LoadPO(&file);
}

// The controller record begins after the object's fixed part (with no
// monster block) and its has-controller byte.
constexpr size_t kControllerAt = 8 + 2 + 4 + 1 + 12 + 12 + 1 + 3 + 20 + 1 + 4 + 36 + 1;

TEST_F(PlayerObjectTest, APlayersControllerComesBackWholeAndABadOneChangesNothing) {
  Start(kStateSinglePlayer);
  system.SetTimeMultiplier(1.0);
  PhysicsObject* saved = Make(PhysicsObject::kPlayerKind, Vector(0, 1.1f, 0));
  PlayerController& c = *saved->Controller();
  c.stepTime = 0.01f;
  c.stateBits = PlayerController::kLanded | PlayerController::kShocked;
  c.jumpHeldThroughLanding = true;
  c.shockedInAir = true;
  c.jumpKeyTimer = -0.25f;
  c.airTimer = 0.5f;
  c.groundTimer = 0.125f;
  c.takeoffDirection = Vector(0, 0, 1);
  c.takeoffActions = 0x12;
  c.word = 7;
  c.shockDuration = 0.75f;
  c.shockTimer = 0.2f;
  c.lastVelocity = Vector(1, -2, 3);
  c.speed = 11;
  c.slideCounter = 6;
  c.timeMultiplier = 2;
  c.carried1 = -50;
  c.landingSpeed = -21;
  c.Set(PlayerController::kRiding, true);
  c.gravityCancel = KitRef<GravityAction>::Adopt(
      new GravityAction(*saved->GetHavokBody(), Vector(0, -5, 0)));
  world->Impl().GetKitWorld().AddAction(*c.gravityCancel);
  const std::vector<uint8_t> bytes = SavePlayer(*saved);
  ASSERT_EQ(bytes[kControllerAt - 1], 1);
  // The controller record, then the body's actions (a tag of 0x5E51 and
  // their count).
  EXPECT_EQ(bytes[kControllerAt + PlayerController::kRecordSize], 0x51);
  EXPECT_EQ(bytes[kControllerAt + PlayerController::kRecordSize + 1], 0x5E);

  PhysicsObject* loaded = Make(PhysicsObject::kPlayerKind, Vector(4, 1.1f, 4));
  PlayerController& l = *loaded->Controller();
  for (size_t cut = 8; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    ASSERT_FALSE(LoadPlayer(*loaded, part)) << cut;
    ASSERT_EQ(l.stepTime, 0.0f) << cut;
    ASSERT_EQ(l.gravityCancel.Get(), nullptr) << cut;
  }
  // Values the movement cannot take: a slide counter past 10, a timer that
  // is not finite, a shocked byte that is no bool.
  for (size_t at : {kControllerAt + 66, kControllerAt + 10 + 3, kControllerAt + 5}) {
    std::vector<uint8_t> bad = bytes;
    bad[at] = at == kControllerAt + 10 + 3 ? 0x7F : 11;
    if (at == kControllerAt + 10 + 3) bad[at - 1] = 0xC0;  // a NaN
    EXPECT_FALSE(LoadPlayer(*loaded, bad)) << at;
    EXPECT_EQ(l.slideCounter, 0) << at;
  }
  ASSERT_TRUE(LoadPlayer(*loaded, bytes));
  EXPECT_EQ(l.stepTime, 0.01f);
  // A ride comes back as a request: the body ridden is found again.
  EXPECT_EQ(l.stateBits, PlayerController::kLanded | PlayerController::kShocked |
                             PlayerController::kAttachRequested);
  EXPECT_TRUE(l.jumpHeldThroughLanding);
  EXPECT_TRUE(l.shockedInAir);
  EXPECT_EQ(l.jumpKeyTimer, -0.25f);
  EXPECT_EQ(l.takeoffActions, 0x12);
  EXPECT_EQ(l.word, 7);
  EXPECT_EQ(l.shockDuration, 0.75f);
  ExpectPlayerNear(l.lastVelocity, Vector(1, -2, 3), 0);
  EXPECT_EQ(l.slideCounter, 6);
  EXPECT_EQ(l.carried1, -50.0f);
  EXPECT_EQ(l.landingSpeed, -21.0f);
  // Saved in slow motion: a gravity-cancel action, in the world.
  ASSERT_NE(l.gravityCancel.Get(), nullptr);
  EXPECT_EQ(l.gravityCancel->GetWorld(), &world->Impl().GetKitWorld());
  // The stored position is where the object now is.
  ExpectPlayerNear(l.storedPosition, loaded->GetPosition());

  // At normal speed: none, and one there goes.
  world->Impl().GetKitWorld().RemoveAction(*c.gravityCancel);
  c.gravityCancel = nullptr;
  ASSERT_TRUE(LoadPlayer(*loaded, SavePlayer(*saved)));
  EXPECT_EQ(l.gravityCancel.Get(), nullptr);

  // A crate takes a player's record but not its controller part.
  PhysicsObject* crate = Make(0, Vector(8, 1.1f, 8));
  EXPECT_TRUE(LoadPlayer(*crate, bytes));
  EXPECT_EQ(crate->Controller(), nullptr);
}

}  // namespace
