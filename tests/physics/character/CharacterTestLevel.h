#pragma once
// A code-built level for the character movement's tests, in a kit world of
// its own (two levels built alike are alike body for body):
//   floor     a box whose top is y 0, 200 x 200 m (group 1)
//   stairs    three blocks of 0.3, 0.5 and 0.8 m, their near faces at
//             z 5, in lanes x 0, 10 and 20
//   ramp      a 60-degree slope rising towards +z at x -20
//   ladder    a wall at x 40 (faces z 10 .. 11, 3 m high, a platform on
//             top beyond it) with a ladder zone in front of its face
//   platform  a keyframed block at x -40 (group 3), 0.5 m high
// and a test environment: the tweaks' defaults, the ladder zones, a clock
// the test sets and the "PLAYER_HIT_GROUND" messages it got.

#include <cmath>
#include <memory>
#include <vector>

#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsTweaks.h"
#include "platform/physics/BulletKit.h"

class TestEnvironment final : public CharacterEnvironment {
 public:
  const PhysicsTweaks& Tweaks() const override { return tweaks; }
  bool NearLadder(const Vector& p) const override {
    for (const KitAabb& zone : ladders)
      if (p.x >= zone.min.x && p.x <= zone.max.x && p.y >= zone.min.y && p.y <= zone.max.y &&
          p.z >= zone.min.z && p.z <= zone.max.z)
        return true;
    return false;
  }
  uint32_t NowMs() const override { return now; }
  void HitGround(Entity* entity, float impact) override { hits.push_back({entity, impact}); }

  struct Hit {
    Entity* entity;
    float impact;
  };
  PhysicsTweaks tweaks;
  std::vector<KitAabb> ladders;
  uint32_t now = 0;
  std::vector<Hit> hits;
};

struct CharacterTestLevel {
  static constexpr float kStairLanes[3] = {0.0f, 10.0f, 20.0f};
  static constexpr float kStairHeights[3] = {0.3f, 0.5f, 0.8f};
  static constexpr float kRampX = -20.0f;
  static constexpr float kLadderX = 40.0f;
  static constexpr float kPlatformX = -40.0f;
  static constexpr float kLadderWallHeight = 3.0f;

  KitRef<KitWorld> world;
  std::vector<KitRef<KitBody>> bodies;
  KitRef<KitBody> platform;
  TestEnvironment environment;

  CharacterTestLevel() {
    world = GetBulletKit().CreateWorld(KitWorldDesc());
    AddBox(Vector(0, -0.5f, 0), Vector(100, 0.5f, 100));
    for (int i = 0; i < 3; ++i)
      AddBox(Vector(kStairLanes[i], kStairHeights[i] * 0.5f, 6), Vector(2, kStairHeights[i] * 0.5f, 1));
    // The ramp: a slab turned 60 degrees about x, rising towards +z.
    const float angle = 60.0f * 0.017453292f;
    AddBox(Vector(kRampX, 0, 10), Vector(3, 0.2f, 6), KitMotion::Fixed, 1,
           KitQuat::FromAxisAngle(Vector(1, 0, 0), -angle));
    // The ladder wall and the platform on top of it.
    AddBox(Vector(kLadderX, kLadderWallHeight * 0.5f, 11), Vector(2, kLadderWallHeight * 0.5f, 1));
    AddBox(Vector(kLadderX, kLadderWallHeight - 0.1f, 16), Vector(2, 0.1f, 4));
    environment.ladders.push_back(
        KitAabb{Vector(kLadderX - 1.5f, -1, 9), Vector(kLadderX + 1.5f, kLadderWallHeight + 0.2f, 10.2f)});
    platform = AddBox(Vector(kPlatformX, 0.25f, 0), Vector(2, 0.25f, 2), KitMotion::Keyframed, 3);
  }

  KitRef<KitBody> AddBox(const Vector& centre, const Vector& half,
                         KitMotion motion = KitMotion::Fixed, uint32_t group = 1,
                         const KitQuat& rotation = KitQuat()) {
    KitRef<KitBoxShape> shape = GetBulletKit().CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.transform = KitTransform(rotation, centre);
    desc.filterWord = group;
    desc.mass = KitBoxMass(half, 1.0f);
    KitRef<KitBody> body = GetBulletKit().CreateBody(desc);
    world->AddBody(*body);
    bodies.push_back(body);
    return body;
  }
};

// One character of size 1 (half extents 0.4, 1.1, 0.4) with a keyframed
// box body of group 23 in the level's world.
struct TestCharacter {
  KitRef<KitBody> body;
  std::unique_ptr<MPPlayerController> controller;

  TestCharacter(CharacterTestLevel& level, const Vector& position) {
    const Vec4 half = MPPlayerController::HalfExtentsForSize(1.0f);
    KitRef<KitBoxShape> shape = GetBulletKit().CreateBox(half.Xyz());
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Keyframed;
    desc.transform.translation = position;
    desc.filterWord = 23;
    body = GetBulletKit().CreateBody(desc);
    level.world->AddBody(*body);
    MPPlayerControllerInfo info;
    info.position = Vec4(position);
    info.halfExtents = half;
    controller = std::make_unique<MPPlayerController>(info, *level.world, body.Get(),
                                                      level.environment);
  }

  MPPlayerController& operator*() const { return *controller; }
  MPPlayerController* operator->() const { return controller.get(); }

  // Runs one command of ms with the buttons, yaw and pitch.
  void Command(int ms, uint32_t buttons = 0, int16_t yaw = 0, int16_t pitch = 0) {
    controller->SetBody(body.Get());
    controller->input.msec = uint8_t(ms);
    controller->input.buttons = buttons;
    controller->input.yaw = yaw;
    controller->input.pitch = pitch;
    controller->ExecuteCommand(false);
  }
  // The bottom of the box.
  float Feet() const { return controller->state.position.y - controller->halfExtents.y; }
};

// Yaw units facing +x (forward is +z at yaw 0).
constexpr int16_t kYawPlusX = 16384;
// Standing height of a size-1 character's centre on the floor.
constexpr float kStandY = 1.1f + 0.0008f;
