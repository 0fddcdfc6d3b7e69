#pragma once
// MPMissileController: the deterministic flight of a multiplayer missile. A
// server and its clients advance it alike from the same state: the kit no
// longer simulates the missile's body (it is pinned, keyframed, and only
// placed where the flight says); the controller integrates the missile in
// sub-steps of at most 25 ms (a longer time is halved, recursively: 60 ms
// runs as 4 x 15, 26 as 13 + 13), keeps its velocity quantised to 16 bits
// per axis between steps, sweeps its box through the world
// (MissilePhantom) and bounces, or stops at the first hit, by its kind:
//
//   kind  flags                    bounciness
//   0     StopsOnHit               1.0
//   1     StopsOnHit|FacesVelocity 1.0   (falls once 200 ms old)
//   2     Gravity                  1.0
//   3     StopsOnHit|Kind3         1.0
//   4     Gravity|HighBounce       1.5
//   5     Gravity|NoBounce         0
//   6     none                     0
//   other none                     1.0
//
// A bounce off a surface of unit normal n takes k = (v . n) x (bounciness +
// 1.01) of the velocity along n and scales what is left by 1 - 0.2 x the
// body's friction. Player and ragdoll bodies are passed through during the
// first 50 ms (MissilePhantom); after a bounce the rest of the step's reach
// is looked at afresh. A missile that finds its box stuck goes back to where
// it was last free, or a little beside it (at most 0.1 per axis, drawn from
// the flight's own state so that every peer draws the same), or stays at
// the last free place. The display's prediction (UpdateEntity) changes
// nothing of the flight.
//
// MissileState is what a prediction copies and the network record carries
// (with the bounciness the flags imply); Simulate is the physics world's
// fixed step and the network code's catch-up, UpdateEntity the display's
// prediction between steps (more than 500 ms late it predicts 1 ms).
//
// Ownership: the controller owns its phantom; the world and the body are
// the caller's and must outlive it (Release first drops the phantom, which
// then takes no part in the world). Main thread only, outside kit steps.

#include <cstdint>
#include <memory>

#include "physics/character/CharacterMath.h"
#include "physics/object/MissileFlight.h"
#include "physics/object/MissilePhantom.h"

class Entity;

namespace MissileFlags {
constexpr uint8_t kGravity = 0x01;        // y velocity changes by -29.43/s^2
constexpr uint8_t kStopped = 0x02;        // stopped at a hit
constexpr uint8_t kFacesVelocity = 0x04;  // the body faces the flight
constexpr uint8_t kStopsOnHit = 0x08;     // the first hit stops it
constexpr uint8_t kKind3 = 0x10;          // carried on the network only
constexpr uint8_t kHighBounce = 0x20;     // a receiver bounces with 1.5
constexpr uint8_t kNoBounce = 0x40;       // a receiver bounces with 0
}  // namespace MissileFlags

struct MissileState {
  uint8_t stepMs = 0;               // the sub-step being run (the time left in it)
  Vec4 position;                    // the body's origin
  int16_t velocity[3] = {0, 0, 0};  // quantised, see MPMissileController::Quantize
  uint8_t flags = 0;                // MissileFlags
  uint16_t ageMs = 0;               // simulated time, wrapping
  Vec4 lastFreePosition;
};

// What the flight asks of the engine around it. The engine's own answers
// from the system driver's clock, the level's frame counter, the network
// device and the script's message queue; tests pass their own.
class MissileEnvironment {
 public:
  virtual ~MissileEnvironment() = default;
  virtual uint32_t NowMs() const = 0;
  virtual int32_t FrameCounter() const = 0;
  // A network client (its missiles' group 7 becomes 8).
  virtual bool IsClient() const = 0;
  // Whether the entity's physics object reports its collisions.
  virtual bool ReportsCollisions(Entity* entity) const = 0;
  // "COLLISION_WITH_OTHER_ENTITY" for the missile's entity.
  virtual void Collision(Entity* entity, const Vector& at, const Vector& normal, Entity* other,
                         KitBody* body, KitBody* otherBody) = 0;
};

// The engine's own (never null).
MissileEnvironment& GetEngineMissileEnvironment();

class MPMissileController final : public MissileFlight {
 public:
  static constexpr uint32_t kMaxSubStepMs = 25;
  static constexpr float kGravity = 29.43f;
  static constexpr uint16_t kGravityAfterMs = 200;  // FacesVelocity
  static constexpr uint16_t kArmedAfterMs = 50;
  static constexpr uint32_t kLatePredictionMs = 500;

  // The velocity is kept in the character movement's 16-bit units
  // (CharacterMath.h).
  static int16_t Quantize(float v) { return VelocityUnits(v); }
  static float ReadBack(int16_t q) { return VelocityOfUnits(q); }
  // What a step travelling from position may reach: the box of half
  // extents half swept along travel, 0.1 further in the travel's
  // direction on each axis.
  static KitAabb StepReach(const Vec4& position, const Vec4& travel, const Vec4& half);
  // A stuck missile's offset on one axis (0-2) at a try (0-2), in
  // [-0.1, 0.1], drawn from the flight itself (where it was last free and
  // its age).
  static float Jitter(const MissileState& s, int attempt, int axis);

  // The body's place and velocity become the state; the body is pinned.
  MPMissileController(KitWorld& world, KitBody& body, float size, uint32_t kind,
                      MissileEnvironment& environment);
  ~MPMissileController() override { Release(); }
  MPMissileController(const MPMissileController&) = delete;
  MPMissileController& operator=(const MPMissileController&) = delete;

  // Drops the phantom: the controller no longer sees or moves anything.
  void Release();

  // --- MissileFlight ------------------------------------------------------------
  // Nothing for a time that is not positive.
  void Simulate(int milliseconds) override;
  Vector GetVelocity() const override;
  void SetVelocity(const Vector& v) override;
  void AddVelocity(const Vector& v) override;
  // Moves the missile when the origin differs by more than 0.001 on some
  // axis (a point that is not finite is refused).
  void SetPosition(const Vector& origin) override;
  void SetLinearDamping(float d) override;
  void UpdateEntity() override;
  MPMissileController* Controller() override { return this; }

  Vector GetAngularVelocity() const;
  void SetAngularVelocity(const Vector& w);

  // --- State --------------------------------------------------------------------
  MissileState state;
  Vec4 halfExtents;
  float linearDamping = 0;
  float bounceFriction = 0;
  float bounciness = 1.0f;
  bool messagesOn = false;
  uint32_t lastTimeMs = 0;
  int32_t lastWorldFrame = 0;
  MissilePhantom* Phantom() const { return phantom_.get(); }
  KitBody& Body() const { return body_; }

  // Test hook: every sub-step Advance takes, as its milliseconds.
  void (*onSubStep)(void* context, int ms) = nullptr;
  void* onSubStepContext = nullptr;

  // Whether the box is free at state.position (moves the phantom there).
  bool IsPositionFree();
  // Puts a stuck box back where it was last free (or near it).
  void CorrectPosition();
  // Advances s by ms in sub-steps.
  void Advance(MissileState& s, uint32_t ms);

 private:
  void Step(MissileState& s);
  KitAabb BoxAround(const Vec4& p) const;
  void Pin();
  bool InWorld() const { return body_.GetWorld() != nullptr; }
  // Turns the body along v (nothing for a zero v) and stops its spin.
  void FaceVelocity(const Vector& v);

  KitBody& body_;
  MissileEnvironment& environment_;
  std::unique_ptr<MissilePhantom> phantom_;
};
