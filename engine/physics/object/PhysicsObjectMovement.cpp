// The body-driven movement of a player's physics object: once per script
// frame PlayerAction turns the action bits, the view's side vector and what
// lies around the player (floor, stairs, ladders, ice, a moving body under
// it) into one impulse on its body, with the jump, bunny-hop, air-control,
// slope, slow-motion and shock rules; the state between steps is the
// object's PlayerController. The tweak values are Tweak.PlayerMove's and
// Tweak.GlobalData's. MultiPlayerAction is the same step under the rules of
// Tweak.MultiPlayerMove (see PlayerStepRules). Heights are measured from the
// body's origin in units of the object's size (s) or of 0.2 s.

#include <cmath>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/math/Degrees.h"
#include "core/math/Finite.h"
#include "core/system/engine/EngineContext.h"
#include "physics/actions/HavokBody.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/collide/RayCollectors.h"
#include "physics/collide/StepCheckPhantom.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/HiddenFromRays.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "world/entities/Entity.h"

namespace {

constexpr float kUnit = 0.2f;
// A step of more than a second of gathered time counts as this long.
constexpr float kLongStep = 0.05f;
// Compared with the landing speed times the time multiplier; exactly 20 is not yet reported.
constexpr float kHardLanding = 20.0f;
constexpr float kFastUnderbody = 5.0f;
// The slide counter must pass this, so from zero it takes six steep steps before the player
// slides.
constexpr int kSlideAfter = 5;

// A length of zero or NaN fails the test and gives the zero vector, which callers read as "no
// direction".
Vector NormalisedOrZero(const Vector& v) {
  const float length = v.Length();
  return length > 0 ? v / length : Vector(0, 0, 0);
}

float FlatLength(const Vector& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The direction of the movement bits with the side vector S: forward
// (S.z, 0, -S.x), strafes along S; normalised.
Vector MoveDirection(uint32_t bits, const Vector& side) {
  // With side (1, 0, 0) forward is (0, 0, -1), and forward plus right gives about (0.71, 0,
  // -0.71). Opposite bits cancel to zero, and a vertical part of the side vector is ignored.
  const Vector forward(side.z, 0, -side.x), along(side.x, 0, side.z);
  Vector d(0, 0, 0);
  if (bits & PhysicsObject::kActionForward) d += forward;
  if (bits & PhysicsObject::kActionBackward) d -= forward;
  if (bits & PhysicsObject::kActionStrafeRight) d += along;
  if (bits & PhysicsObject::kActionStrafeLeft) d -= along;
  return NormalisedOrZero(d);
}

// Callers divide by this value, so a missing engine or a multiplier that is zero, negative or not
// finite falls back to 1.
float TimeMultiplier() {
  return Engine() && Engine()->timeMultiplier > 0 && std::isfinite(Engine()->timeMultiplier)
             ? float(Engine()->timeMultiplier)
             : 1.0f;
}

// Reading the time also clears it, so a step must call this once and keep the result: a second
// call would get 0. A gathered 0.8 s is used as it is, while 1.5 s becomes 0.05 s.
float TakeStepTime(PlayerController& c) {
  const float dt = c.stepTime > 1 ? kLongStep : c.stepTime;
  c.stepTime = 0;
  return dt;
}

// A multiplayer walk whose velocity comes out of a step within this much
// of the target speed, having crossed it, is set to the target speed.
constexpr float kSnapBand = 3.0f;
// The exponent of the multiplayer bunny hop's speed gain.
constexpr float kHopGainPower = 1.4f;

}  // namespace

// The values one movement step runs on and where the multiplayer step
// differs from the single-player one.
struct PhysicsObject::PlayerStepRules {
  bool multiPlayer = false;
  // No "PLAYER_HIT_GROUND" reports.
  bool quietLandings = false;
  float playerSpeed = 0;
  float doubleJumpBelow = 0;
  float hopAfterLanding = 0, hopBeforeLanding = 0;
  float maximalHopSpeed = 0, hopAcceleration = 0;
  float slowdownDuringJump = 0;
  // In degrees; the floor's normal is compared with its cosine.
  float slopeAngle = 0;
  float shockedTime = 0;
  float minimalFallSpeed = 0;
  // Multiplayer only: the bunny-hop gate and difficulty, the walking
  // acceleration and deceleration factors.
  float hopInterval = 0, hopDifficulty = 0;
  float walkAcceleration = 1, walkDeceleration = 1;
  // How far below the player's reach a body under it is looked for (x size).
  float underReach = 0.1f;

  // The values both tables name alike.
  template <class Move>
  static PlayerStepRules Of(const Move& m, float minimalFallSpeed) {
    // Fills only what both tables share. Fields not set here keep the single-player defaults,
    // which Multi then overrides.
    PlayerStepRules r;
    r.playerSpeed = m.playerSpeed;
    r.doubleJumpBelow = m.absoluteVerticalVelocityBelowWhichDoubleJumpHappens;
    r.hopAfterLanding = m.secondsWhenYouCanBunnyHopAfterLanding;
    r.hopBeforeLanding = m.secondsWhenYouCanBunnyHopBeforeLanding;
    r.maximalHopSpeed = m.maximalBunnyHopSpeed;
    r.hopAcceleration = m.bunnyHopAcceleration;
    r.slowdownDuringJump = m.slowdownDuringJump;
    r.slopeAngle = m.slopeAngleToSlide;
    r.shockedTime = m.shockedTime;
    r.minimalFallSpeed = minimalFallSpeed;
    return r;
  }
  static PlayerStepRules Single(const PhysicsTweaks& t) {
    return Of(t.playerMove, t.globalData.minimalFallSpeedToDisableJump);
  }
  static PlayerStepRules Multi(const PhysicsTweaks& t, bool quiet) {
    const TweakMultiPlayerMove& m = t.multiPlayerMove;
    PlayerStepRules r = Of(m, t.multiPlayerMinimalFallSpeedToDisableJump);
    r.multiPlayer = true;
    r.quietLandings = quiet;
    r.hopInterval = m.minimalTimeBetweenBunnyHops;
    r.hopDifficulty = m.bunnyHopDifficulty;
    r.walkAcceleration = m.accelerationWhenWalking;
    r.walkDeceleration = m.decelerationWhenWalking;
    // Makes the ray for a body underneath end 1.41 s below the origin, against 1.5 s in single
    // player.
    r.underReach = 0.01f;
    return r;
  }
};

// --- Rays -------------------------------------------------------------------------------

bool PhysicsObject::PlayerRay(const Vector& from, const Vector& to, bool fixedOnly,
                              float* fraction, KitBody** hitBody) {
  // Each hit overwrites floorNormal, which the slope test in PlayerStep reads later, so the order
  // in which rays are cast matters. A miss leaves floorNormal and both outputs as they were.
  KitBody* body = handle->Body();
  if (!body || !world) return false;
  // The rays start inside or next to the player, so its own body has to stay hidden until the
  // trace is done.
  HiddenFromRays hidden(*body);
  RayCollector collector(RayCollectorKind::FloorCheck);
  collector.fixedOnly = fixedOnly;
  HitData hit;
  const bool found = TraceRay(world->GetKitWorld(), from, to, collector, hit);
  if (onMovementQuery)
    onMovementQuery(onMovementQueryContext,
                    {MovementQuery::kRay, from, to, nullptr, fixedOnly, found});
  if (!found) return false;
  const float length = (to - from).Length();
  // The fraction runs from 0 at the start to 1 at the end; a ray of no length gives 0 instead of a
  // division by zero.
  if (fraction) *fraction = length > 0 ? hit.distance / length : 0.0f;
  floorNormal = hit.normal.GetNormalized();
  if (hitBody) *hitBody = hit.body;
  return true;
}

bool PhysicsObject::FloorCheck(float down, float up, float* fraction, bool fixedOnly,
                               bool useCharacter) {
  // Both heights are in units of 0.2 s, positive upwards. When the character controller answers,
  // no ray is cast, so neither the fraction nor floorNormal is written.
  KitBody* body = handle->Body();
  if (!body || !std::isfinite(down) || !std::isfinite(up)) return false;
  if (useCharacter)
    if (const MPPlayerController* character = CharacterController())
      return character->onGround != 0;
  const Vector o = body->GetPosition();
  return PlayerRay(o + Vector(0, up * kUnit * size, 0), o + Vector(0, down * kUnit * size, 0),
                   fixedOnly, fraction, nullptr);
}

bool PhysicsObject::FloorCheckRandom(float down, float up) {
  KitBody* body = handle->Body();
  if (!body) return false;
  // The remainder runs from 0 to 4000, so each offset lies between -2 and 2 units, or 0.4 s to
  // either side. A shifted ray can find floor that the centre ray misses, such as at the edge of a
  // ledge.
  const float rx = float(EngineRand() % 4001) * 0.001f - 2.0f;
  const float rz = float(EngineRand() % 4001) * 0.001f - 2.0f;
  const Vector shift = Vector(rx, 0, rz) * (kUnit * size);
  const Vector o = body->GetPosition() + shift;
  RagdollHiddenFromRays ragdoll(GetEntity());
  return PlayerRay(o + Vector(0, up * kUnit * size, 0), o + Vector(0, down * kUnit * size, 0),
                   false, nullptr, nullptr);
}

KitBody* PhysicsObject::MeshUnder(float extra) {
  KitBody* body = handle->Body();
  if (!body) return nullptr;
  // The ray starts 0.9 s below the origin, so it meets only what is at or under the player's feet.
  const Vector o = body->GetPosition();
  KitBody* under = nullptr;
  if (!PlayerRay(o - Vector(0, 0.9f * size, 0), o - Vector(0, 1.4f * size + extra, 0), false,
                 nullptr, &under))
    return nullptr;
  return under;
}

int PhysicsObject::StepCheck(const Vector& direction, float scale) {
  KitBody* body = handle->Body();
  if (!body || !world || !std::isfinite(scale)) return 0;
  // Only the flat direction counts. The zero test covers a player who is not moving, and the
  // Finite test catches an infinite input, whose normalised form is NaN.
  const Vector dir = NormalisedOrZero(Vector(direction.x, 0, direction.z));
  if (dir == Vector(0, 0, 0) || !Finite(dir)) return 0;
  const Vector o = body->GetPosition();
  const float reach = 2 * scale * size;
  // Written as a negated comparison so that a NaN reach is refused too.
  if (!(reach > 0)) return 0;
  // The bodies around the player that can hold a step: those overlapping
  // the box around it. The list's storage is kept from check to check (a
  // check made from inside one, by a query hook, gets storage of its own).
  static thread_local std::vector<KitBody*> kept;
  std::vector<KitBody*> around;
  around.swap(kept);
  // Hands the storage back on every return path below. It is declared after the list, so its
  // destructor runs while the list still exists.
  struct GiveBack {
    std::vector<KitBody*>& list;
    ~GiveBack() { kept.swap(list); }
  } giveBack{around};
  KitAabb volume;
  volume.min = o - Vector(reach, reach, reach);
  volume.max = o + Vector(reach, reach, reach);
  StepCheckPhantom(world->Tweaks().playerMove.maximalItemPushMass)
      .Collect(world->GetKitWorld(), volume, around);
  if (onMovementQuery)
    onMovementQuery(onMovementQueryContext, {MovementQuery::kVolume, o,
                                             Vector(reach, reach, reach), nullptr, false,
                                             !around.empty()});
  // Casts one horizontal ray at a height given in sizes, against the collected bodies only, and
  // stops at the first that is hit. The player's own body is skipped, or it could be taken for a
  // wall.
  const auto probe = [&](float height, float length) {
    const Vector from = o + Vector(0, height * size, 0);
    const Vector to = from + dir * length;
    for (KitBody* other : around) {
      if (other == body) continue;
      KitRayHit hit;
      const bool found = other->CastRay(from, to, hit);
      if (onMovementQuery)
        onMovementQuery(onMovementQueryContext,
                        {MovementQuery::kProbe, from, to, other, false, found});
      if (found) return true;
    }
    return false;
  };
  // Walls are tested before steps, so an obstacle that reaches any of these heights gives 4 even
  // if its lower part would pass as a step. Only the probe at height 0 grows with the scale.
  static constexpr float kWallHeights[7] = {-0.46f, -0.24f, 0.0f, 0.24f, 0.48f, 0.72f, 0.96f};
  for (int i = 0; i < 7; ++i)
    if (probe(kWallHeights[i], (i == 2 ? scale : 1.0f) * 0.76f * size)) return 4;
  struct StepProbe {
    float height, factor, limit;
    int result;
  };
  // Ordered from the highest step to the lowest, so a tall step is not reported as a low one. Each
  // limit is five times its factor, which makes the test below cap the length at 0.76 sizes.
  static constexpr StepProbe kSteps[3] = {
      {-0.68f, 0.646f, 3.23f, 3}, {-0.96f, 0.532f, 2.66f, 2}, {-1.096f, 0.42f, 2.1f, 1}};
  for (const StepProbe& step : kSteps) {
    // At scale 1 the first probe is 0.646 sizes long. At scale 1.2 the limit gives 3.876, which is
    // over 3.8, so the length stays at 0.76 instead of 0.775.
    const float length = scale * step.limit < 3.8f ? scale * step.factor * size : 0.76f * size;
    if (probe(step.height, length)) return step.result;
  }
  return 0;
}

// --- Keeping out of walls ------------------------------------------------------------------

void PhysicsObject::MovePlayerOutOfWall() {
  // Casts a ray down the player's whole height; a hit means that something is inside the player.
  // It then tries to lift the player onto the hit, next to lower it beneath the hit, and last, at
  // high speed, to go back to the stored position.
  KitBody* body = handle->Body();
  PlayerController& c = *controller;
  const Vector o = body->GetPosition();
  float f = 0;
  if (!PlayerRay(o + Vector(0, 1.08f * size, 0), o - Vector(0, 1.08f * size, 0), false, &f,
                 nullptr)) {
    // Nothing is inside the player, so this position becomes the one to go back to.
    c.storedPosition = GetPosition();
    return;
  }
  // The flag is read and cleared at each check that finds a hit, so a restore is not repeated at
  // the next such check.
  const bool wasRestored = c.positionRestored;
  c.positionRestored = false;
  const float unit = kUnit * size;
  // In units of 0.2 s the ray is 10.8 long. With f = 0.75 the hit is 2.7 units above the ray's
  // lower end, so up is 2.7 and puts the feet on it. With f = 0.25, up is 8.1 and down is -2.9,
  // which puts the head 0.2 units under the hit.
  const float up = (1 - f) * 10.8f, down = up - 11.0f;
  const Vector v = body->GetLinearVelocity();
  // Tests the span the player would fill after the move. The callers shorten it by 0.1 unit at the
  // end next to the hit, so that the surface just found does not block the move.
  const auto clear = [&](float top, float bottom) {
    return !PlayerRay(o + Vector(0, top * unit, 0), o + Vector(0, bottom * unit, 0), false,
                      nullptr, nullptr);
  };
  // Up is tried only for a hit below the upper part of the ray and a player not rising fast. For f
  // between 0.4 and 0.6 both ways are open, and up goes first.
  if (v.y < 3.0f && f > 0.4f && clear(up + 5.4f, up - 5.3f)) {
    body->SetPosition(o + Vector(0, up * unit, 0));
    c.storedPosition = GetPosition();
    return;
  }
  if (v.y > -3.0f && f < 0.6f && clear(down + 5.3f, down - 5.4f)) {
    body->SetPosition(o + Vector(0, down * unit, 0));
    c.storedPosition = GetPosition();
    return;
  }
  const float speed = world->Tweaks().playerMove.playerSpeed;
  // Only a player faster than 1.5 times the walking speed is put back. The velocity is cleared
  // too, unless the player is rising at walking speed or more.
  if (!wasRestored && v.Length() > 1.5f * speed) {
    if (v.y < speed) body->SetLinearVelocity(Vector(0, 0, 0));
    SetPosition(c.storedPosition);
    c.positionRestored = true;
  }
  c.storedPosition = GetPosition();
}

// --- Landing --------------------------------------------------------------------------------

float PhysicsObject::TrackLanding(float y) {
  // Remembers the velocity at which a fall began to slow and returns it once the slowing has
  // ended. With vertical speeds -12, -4, 0, 0 over four steps, -12 is stored at the second, kept
  // at the third, and the fourth returns 12. It relies on lastVelocity being the previous step's
  // and on one call per step.
  PlayerController& c = *controller;
  const float l = c.lastVelocity.y;
  if (l < y) {
    if (c.landingSpeed == 0) c.landingSpeed = l;
    return 0;
  }
  if (c.landingSpeed != 0) {
    // A stored speed that was upwards gives 0, so a rise that gained speed is not taken for a
    // landing.
    const float result = std::max(-c.landingSpeed, 0.0f);
    c.landingSpeed = 0;
    return result;
  }
  return 0;
}

// The tracking runs even when quiet, so the stored speed stays current. A speed of 15 at a
// multiplier of 2 counts as 30 and is passed on as -30.
void PhysicsObject::ReportLanding(float y, float m, bool quiet) {
  const float speed = TrackLanding(y);
  if (speed * m > kHardLanding && !quiet)
    GetCharacterEnvironment().HitGround(GetEntity(), -(speed * m));
}

// --- The step --------------------------------------------------------------------------------

void PhysicsObject::PlayerAction(const Vector& look, const Vector& side) {
  // Cleared at each step; the ladder branch of PlayerStep sets it again while the player is on
  // one.
  onLadder = false;
  if (!world) {
    actions = 0;
    return;
  }
  PlayerStep(look, side, PlayerStepRules::Single(world->Tweaks()));
}

void PhysicsObject::MultiPlayerAction(const Vector& look, const Vector& side, bool quiet) {
  onLadder = false;
  if (!world) {
    actions = 0;
    return;
  }
  PlayerStep(look, side, PlayerStepRules::Multi(world->Tweaks(), quiet));
}

void PhysicsObject::PlayerStep(const Vector& look, const Vector& side,
                               const PlayerStepRules& rules) {
  // Runs the numbered stages in order, and the later ones depend on flags and timers the earlier
  // ones leave in the controller. Each exit clears the action bits, so they last one step, and
  // each exit after this check also stores lastVelocity for the next step's landing test.
  KitBody* body = handle->Body();
  if (!controller || !body || !IsEnabled() || !Finite(look) || !Finite(side)) {
    actions = 0;
    return;
  }
  PlayerController& c = *controller;
  const TweakPlayerMove& move = world->Tweaks().playerMove;
  CharacterEnvironment& environment = GetCharacterEnvironment();

  // 2. The speed in force (the scripts' single-player speed).
  if (PhysicsEngine* engine = rules.multiPlayer ? nullptr : EnginePhysics()) {
    // Only a player still moving at the old walking speed takes on the new one; a speed gained by
    // hopping is kept.
    if (engine->currentPlayerSpeed != move.playerSpeed && c.speed == engine->currentPlayerSpeed) {
      c.speed = move.playerSpeed;
      engine->playerSpeedResetPending = true;
    }
  }
  WakeIfAsleep();
  // A speed of 0 means none has been set yet.
  if (c.speed == 0) c.speed = rules.playerSpeed;

  // 3-4. Shocks and slow motion.
  actions &= PlayerInput::kAllButtons;
  // Outlasts the shock itself: the jump stays blocked until the player is no longer in the air.
  if (c.shockDuration != 0) c.shockedInAir = true;
  if (c.shockedInAir) actions &= ~kActionJump;
  const float m = TimeMultiplier();
  KitWorld& kitWorld = world->GetKitWorld();
  if (m == 1.0f || c.shockedInAir) {
    // The action may have left the world already, so it is removed only while it is in one.
    if (GravityAction* cancel = c.gravityCancel.Get())
      if (cancel->GetWorld()) kitWorld.RemoveAction(*cancel);
    c.gravityCancel = nullptr;
  } else {
    if (!c.gravityCancel) {
      c.gravityCancel = KitRef<GravityAction>::Adopt(new GravityAction(*body, Vector(0, 0, 0)));
      kitWorld.AddAction(*c.gravityCancel);
    }
    // Velocities are divided by m, so gravity has to shrink by m * m for a jump to keep its shape.
    // At m = 2 the correction is 0.75 of gravity. It is set anew each step because the multiplier
    // can change.
    c.gravityCancel->correction = kitWorld.GetGravity() * (1 - 1 / (m * m));
  }

  // From stage 9 on this is relative to the body under the player, so the jump, landing and
  // impulse rules below work in that body's frame.
  Vector v = body->GetLinearVelocity();

  // 6. Ladders (a held jump steps off them).
  const bool nearLadder =
      environment.NearLadder(GetPawnFloorPos()) || environment.NearLadder(GetPawnHeadPos());
  if (nearLadder && !(actions & kActionJump)) {
    onLadder = true;
    PlayerActionLadder(look, side);
    actions = 0;
    c.lastVelocity = v;
    return;
  }

  // 7. A shock phase: no steering.
  if (c.shockDuration != 0) {
    const float dt = TakeStepTime(c);
    // Clamped to exactly 0, because the shock tests compare with 0. With 0.05 s left and a step of
    // 0.08 s the phase ends, and the next step steers again.
    c.shockDuration = std::max(c.shockDuration - dt, 0.0f);
    ReportLanding(v.y, m, rules.quietLandings);
    actions = 0;
    c.lastVelocity = v;
    return;
  }

  // 8-9. Walls, ice and what the player stands on.
  MovePlayerOutOfWall();
  // Asked after the wall check, which may have moved the player.
  const bool onIce = !rules.multiPlayer && environment.OnIce(GetPawnFloorPos());
  KitBody* under = MeshUnder(rules.underReach * size);
  bool movingUnder = false;
  Vector underVelocity(0, 0, 0);
  if (under) {
    Entity* owner =
        reinterpret_cast<Entity*>(GetBodyProperty(*under, BodyPropertyKey::Entity));
    PhysicsObject* carrier = owner ? owner->GetPhysicsObject() : nullptr;
    // The carrier's own body must be the one underfoot. The cast relies on FindAction having been
    // asked for this kind of action.
    const auto* transporter =
        carrier && carrier->GetHavokBody() == under
            ? static_cast<const TargetAction*>(carrier->handle->FindAction(ActionKind::Transporter))
            : nullptr;
    if (transporter) {
      // Uses the velocity the transporter aims for instead of the body's measured one.
      v -= transporter->target;
    } else if (under->GetMotion() != KitMotion::Fixed) {
      underVelocity = under->GetLinearVelocity();
      v -= underVelocity;
      movingUnder = true;
      if (c.Has(PlayerController::kAttachRequested)) {
        c.underbody = KitRef<KitBody>(under);
        c.Set(PlayerController::kAttachRequested, false);
        c.Set(PlayerController::kRiding, true);
        // A plain difference in world axes, so the player follows the body's movement but not its
        // turning.
        c.underbodyOffset = body->GetPosition() - under->GetPosition();
      }
    }
  }

  // 10-11.
  if (v.y < rules.minimalFallSpeed && !c.jumpHeldThroughLanding)
    actions &= ~kActionJump;
  // PlayerActionLadder sets the gravity to zero and does not put it back, so this runs on each
  // step that gets past the ladder and shock exits.
  EnableGravity(true);
  // Must be read before stage 12 updates the flag: takeoffs and landings are found by comparing
  // the two.
  const bool wasInAir = c.Has(PlayerController::kInAir);

  // 12. The floor.
  const Vector o = body->GetPosition();
  // The second floor ray covers the same heights as the first, 0.9 s above to 1.4 s below, at a
  // random offset, and is cast only when the first misses.
  bool onGround;
  if (const MPPlayerController* character = CharacterController())
    onGround = character->onGround != 0;
  else
    onGround = PlayerRay(o + Vector(0, 0.9f * size, 0), o - Vector(0, 1.4f * size, 0), false,
                         nullptr, nullptr) ||
               FloorCheckRandom(-7.0f, 4.5f);
  // The stepping flag here is still the previous step's; it keeps a player climbing stairs from
  // counting as airborne between steps.
  c.Set(PlayerController::kInAir, !(onGround || c.Has(PlayerController::kStepping) || nearLadder));
  if (!c.Has(PlayerController::kInAir) && c.shockDuration == 0) c.shockedInAir = false;

  // 13. Slopes.
  if (onGround || (!CharacterController() &&
                   PlayerRay(o + Vector(0, 0.9f * size, 0), o - Vector(0, 2.0f * size, 0), false,
                             nullptr, nullptr))) {
    // At a limit of 45 degrees the normal's y must be at least 0.707. A flat enough floor resets
    // the count at once, while having no floor in reach lowers it by one per step. The longer ray,
    // to 2 s, keeps a player who skips down a slope in the count.
    if (floorNormal.y >= std::cos(rules.slopeAngle * kRadiansPerDegree))
      c.slideCounter = 0;
    else if (c.slideCounter < PlayerController::kMaxSlideCounter)
      ++c.slideCounter;
  } else if (c.slideCounter > 0) {
    --c.slideCounter;
  }
  const bool sliding = c.slideCounter > kSlideAfter;
  // A sliding player gets the air rules below although kInAir may be unset, and without the
  // forward bit it gets no strong air control to push up the slope.
  bool inAir = c.Has(PlayerController::kInAir) || sliding;
  uint32_t airBits = actions;
  if (sliding) airBits &= ~kActionForward;

  // 14-15.
  const bool shockedNow = c.shockTimer < rules.shockedTime;
  const bool groundForJump = onGround && !shockedNow;
  // Read before the key timer is updated, so it tells whether the key was up during the previous
  // step.
  const bool jumpReleased = c.jumpKeyTimer < 0;
  const bool jumpPressed = (actions & kActionJump) != 0;
  // Only letting go of the key ends the block. That is why the fast-fall rule in stage 10 keeps
  // the jump bit while the flag is set: dropping it would look like a release here, and the held
  // key would jump on landing.
  if (!jumpPressed) c.jumpHeldThroughLanding = false;

  // 16. Riding a moving body.
  if (c.Has(PlayerController::kRiding)) {
    KitBody* ridden = c.underbody.Get();
    // A jump, or a ridden body that is gone, ends the ride, and the rest of the step then runs as
    // usual. While riding, the player is placed directly, without an impulse. The gathered time is
    // not taken, so the first step after a long ride may fall under kLongStep.
    if (!jumpPressed && ridden) {
      body->SetPosition(ridden->GetPosition() + c.underbodyOffset + Vector(0, 0.1f, 0));
      body->SetLinearVelocity(ridden->GetLinearVelocity());
      actions = 0;
      c.lastVelocity = v;
      return;
    }
    c.underbody = nullptr;
    c.Set(PlayerController::kRiding, false);
  }

  // 17-18.
  Vector dir = MoveDirection(actions, side);
  // Friction holds a player who stands still; while moving it would work against the impulses, and
  // on ice it would stop the slide.
  body->SetFriction(actions == 0 && !onIce ? 1.0f : 0.0f);
  const float dt = TakeStepTime(c);
  c.groundTimer += dt;
  c.airTimer += dt;
  if (rules.multiPlayer) c.bunnyHopTimer += dt;
  // One signed timer: above zero it is how long the key has been held, below zero how long it has
  // been up. Each change passes through 0, so a press after -0.3 gives 0 and the next step dt.
  if (jumpPressed)
    c.jumpKeyTimer = c.jumpKeyTimer < 0 ? 0 : c.jumpKeyTimer + dt;
  else
    c.jumpKeyTimer = c.jumpKeyTimer > 0 ? 0 : c.jumpKeyTimer - dt;

  // 19. Jumps.
  bool doubleJump = false;
  // Needs a fresh press in the air and a small vertical speed, so it works near the top of a jump,
  // and once until the next landing.
  if (jumpReleased && jumpPressed && wasInAir && !c.Has(PlayerController::kDoubleJumped) &&
      std::fabs(v.y) < rules.doubleJumpBelow) {
    c.Set(PlayerController::kDoubleJumped, true);
    doubleJump = true;
  }
  // Uses the previous step's air flag, so a key already down at touchdown does not jump in that
  // step. Stage 22 counts it as a hop, and the jump itself follows in the next step.
  const bool jumpStarted = doubleJump || (jumpPressed && !wasInAir && groundForJump &&
                                          !c.jumpHeldThroughLanding);
  if (jumpStarted) c.airTimer = 0;
  // A jump soon after touchdown, while kLanded is still set, is a hop as well.
  bool bunnyHop = jumpStarted && !doubleJump && c.Has(PlayerController::kLanded);
  if (c.jumpKeyTimer > rules.hopBeforeLanding && inAir)
    c.jumpHeldThroughLanding = true;

  // 20. A changed time multiplier rescales the velocity.
  if (m != c.timeMultiplier && c.timeMultiplier > 0) {
    // Keeps the movement in proportion: going from 1 to 2 halves the velocity. A stored multiplier
    // of 0 means there is no earlier one to convert from.
    body->SetLinearVelocity(body->GetLinearVelocity() * (c.timeMultiplier / m));
  }
  c.timeMultiplier = m;

  // 21. Shock and takeoff.
  bool shockScale = false;
  // While shocked, the player drifts: direction and speed come from the actual movement and no
  // keys are remembered, so steering does not change the course.
  if (shockedNow) {
    c.shockTimer += dt;
    c.takeoffDirection = NormalisedOrZero(Vector(v.x, 0, v.z));
    c.Set(PlayerController::kShocked, true);
    c.takeoffActions = 0;
    c.speed = FlatLength(v);
    shockScale = true;
  } else {
    if (jumpStarted) {
      c.Set(PlayerController::kLanded, false);
      c.takeoffDirection = dir;
      c.takeoffActions = int32_t(actions & PlayerInput::kMoveButtons);
    }
    // Sliding drops the remembered takeoff, so leaving the slope does not bring back an old
    // direction.
    if (sliding) {
      c.Set(PlayerController::kLanded, false);
      c.takeoffDirection = Vector(0, 0, 0);
      c.takeoffActions = 0;
    }
    // Walking off an edge has no jump to set the takeoff, so the direction comes from the movement
    // at that moment.
    if (c.Has(PlayerController::kInAir) && !wasInAir && !jumpStarted) {
      c.takeoffDirection = NormalisedOrZero(Vector(v.x, 0, v.z));
      c.takeoffActions = int32_t(actions & PlayerInput::kMoveButtons);
    }
  }

  // 22-23. Landings. heldBeforeLanding: how long the jump key of a hop
  // taken as the player lands had been held.
  ReportLanding(v.y, m, rules.quietLandings);
  float heldBeforeLanding = 0;
  if (wasInAir && onGround) {
    c.Set(PlayerController::kDoubleJumped, false);
    c.Set(PlayerController::kShocked, false);
    c.groundTimer = 0;
    // A key pressed shortly before touchdown makes a hop; otherwise kLanded opens the window for
    // one afterwards.
    if (c.jumpKeyTimer > 0 && c.jumpKeyTimer < rules.hopBeforeLanding && jumpPressed) {
      bunnyHop = true;
      heldBeforeLanding = c.jumpKeyTimer;
    } else {
      c.Set(PlayerController::kLanded, true);
    }
    // Multiplied by m because c.speed is kept without the time multiplier and divided by it again
    // in stage 26. Speed gained in the air thus carries into the next hop.
    c.speed = FlatLength(v) * m;
  }
  // A multiplayer hop waits for the time between hops; one refused leaves
  // the landing as a plain one.
  if (bunnyHop && rules.multiPlayer) {
    if (c.bunnyHopTimer > rules.hopInterval) {
      c.bunnyHopTimer = 0;
    } else {
      bunnyHop = false;
      c.Set(PlayerController::kLanded, true);
    }
  }

  // 24. Speed.
  c.speed = std::min(c.speed, rules.maximalHopSpeed);
  if (bunnyHop) {
    c.Set(PlayerController::kLanded, false);
    c.Set(PlayerController::kShocked, false);
    // The gain shrinks as the speed nears the maximum. In single player, with a maximum of 20, a
    // speed of 10 and an acceleration of 0.1, the hop gives 11.
    const float gap = rules.maximalHopSpeed - c.speed;
    if (rules.multiPlayer) {
      // The longer the key was held before the landing, the less a hard
      // hop gains.
      const float scale = rules.hopDifficulty > 0
                              ? std::max(0.0f, 1 - heldBeforeLanding * rules.hopDifficulty)
                              : 1.0f;
      // With a gap of 10 the power is about 25.1, so an acceleration of 0.1 adds about 2.5. A key
      // held 0.1 s at difficulty 5 halves that.
      c.speed += std::pow(std::max(gap, 0.0f), kHopGainPower) * rules.hopAcceleration * scale;
    } else {
      c.speed += gap * rules.hopAcceleration;
    }
    if (c.speed > rules.maximalHopSpeed) c.speed = rules.maximalHopSpeed;
  } else if (c.groundTimer > rules.hopAfterLanding && onGround) {
    // The time for a hop has run out, so the speed carried over from the landing falls back to
    // walking speed.
    c.Set(PlayerController::kLanded, false);
    c.Set(PlayerController::kShocked, false);
    c.speed = rules.playerSpeed;
  }

  // 25. Direction by situation.
  bool strongAir = (airBits & kActionForward) != 0;
  if (sliding) {
    dir = NormalisedOrZero(Vector(v.x, 0, v.z));
  } else if (inAir) {
    // The keys remembered at takeoff are applied to the present side vector, so turning the view
    // bends the flight while the keys held now do not choose the direction.
    Vector a = MoveDirection(uint32_t(c.takeoffActions), side);
    if (a == Vector(0, 0, 0) && c.Has(PlayerController::kShocked))
      a = MoveDirection(kActionForward, side);
    if (c.takeoffDirection != Vector(0, 0, 0)) {
      // Positive when the keys held now point against the flight, which only slows it. The halving
      // below keeps the speed above zero: at speed 10 a slowdown of 25 becomes 6.25 and leaves
      // 3.75.
      const float d = -(a.Dot(dir));
      if (d > 0) {
        float slow = rules.slowdownDuringJump * c.speed * d * dt;
        while (slow >= c.speed && slow > 0) slow *= 0.5f;
        c.speed -= slow;
        strongAir = true;
      }
    }
    dir = a;
  } else if (c.speed < rules.playerSpeed) {
    c.speed = rules.playerSpeed;
  }

  // 26-27.
  const float u = c.speed / m;
  // Needs the final direction. A zero one finds no step or wall, and the default case below is
  // used.
  const int r = StepCheck(dir, 1.0f);
  const float mass = GetMass();
  if (movingUnder && underVelocity.Length() > kFastUnderbody && c.jumpKeyTimer <= 0 && v.y > 0)
    body->ApplyLinearImpulse(Vector(0, -mass * v.y, 0));

  // 28. The impulse.
  const float j = jumpStarted ? move.jumpStrength * rules.playerSpeed * 0.7f / m : 0.0f;
  // The cases below work out a change of velocity, the wanted velocity minus v times the share to
  // apply in this step; mass comes in when it is applied. Jumps take the full difference at once.
  const Vector upJump(0, j, 0);
  Vector impulse(0, 0, 0);
  float walkTarget = -1.0f;  // a walk on the ground: its speed
  // Read by stage 12 of the next step.
  c.Set(PlayerController::kStepping, r >= 1 && r <= 3);
  switch (r) {
    case 1:
      impulse = jumpStarted ? dir * u + upJump - v : ((dir + Vector(0, 0.4f, 0)) * u - v) * 0.5f;
      break;
    case 2:
      impulse = jumpStarted ? dir * (0.3f * u) + upJump - v
                            : ((dir * 0.3f + Vector(0, 0.5f, 0)) * u - v) * 0.5f;
      break;
    // The highest step ignores a jump and lifts at 0.8 of the speed.
    case 3: impulse = ((dir * 0.3f + Vector(0, 0.8f, 0)) * u - v) * 0.5f; break;
    case 4:
      // At a wall a jump goes straight up. Without one, half the flat velocity is taken away per
      // step and the speed goes back to walking.
      if (jumpStarted) {
        impulse = Vector(-v.x, j - v.y, -v.z);
      } else {
        impulse = Vector(-v.x, 0, -v.z) * 0.5f;
        c.takeoffDirection = Vector(0, 0, 0);
        c.speed = rules.playerSpeed;
      }
      break;
    default:
      if (jumpStarted) {
        float speed = u;
        // A jump on ice keeps the speed the player is really sliding at.
        if (onIce) {
          speed = FlatLength(v);
          c.speed = speed * m;
        }
        impulse = dir * speed + upJump - v;
      } else if (inAir) {
        const bool moving = dir.x != 0 || dir.z != 0;
        const float k = moving && strongAir ? move.strongAirControl : move.weakAirControl;
        // The direction is flat, so the vertical part is 0 and the fall is left to gravity.
        impulse = Vector(u * dir.x - v.x, u * dir.y, u * dir.z - v.z) * k;
      } else if (onIce) {
        // On the landing step the speed is converted so that the factor in w cancels out. With
        // speeds of 10 walking and 15 on ice, 12 becomes 8, and w is 12 again.
        if (c.groundTimer == 0 && move.playerSpeedIce != 0)
          c.speed *= move.playerSpeed / move.playerSpeedIce;
        const float w =
            move.playerSpeed != 0 ? (move.playerSpeedIce / move.playerSpeed) * c.speed / m : 0;
        const float A = move.iceSlideAngleModifier;
        const float flat = FlatLength(v);
        // The cosine between the movement and the wanted direction, but not below A; a player at
        // rest gets A.
        const float along = flat > 0.001f ? std::max(A, v.Dot(dir) / flat) : A;
        const float t = A < 1 ? (along - A) / (1 - A) : 0;
        // Blends between two shares. Moving straight along the wanted direction gives t = 1 and
        // the usual 0.2; at or below A it is 0.2 times the slide modifier. With A = 0.5, a cosine
        // of 0.75 and a modifier of 0.25, t is 0.5 and k is 0.1.
        const float k = std::pow(0.2f * move.iceSlideModifier, 1 - t) * std::pow(0.2f, t);
        impulse = Vector(w * dir.x - v.x, w * dir.y, w * dir.z - v.z) * k;
      } else {
        const bool walking = dir != Vector(0, 0, 0);
        const float k = walking ? rules.walkAcceleration : rules.walkDeceleration;
        // Closes a fifth of the gap each step when the factor is 1: from rest towards 10 the speed
        // goes to 2, then 3.6. Without keys the direction is zero and the same formula brakes.
        impulse = Vector(u * dir.x - v.x, u * dir.y, u * dir.z - v.z) * (0.2f * k);
        walkTarget = walking ? u : -1.0f;
      }
      break;
  }

  // 29-30. The multiplayer impulse is per 1/60 s of the step's time.
  if (shockScale && rules.shockedTime > 0)
    impulse *= 1 - std::max(0.0f, (rules.shockedTime - c.shockTimer) / rules.shockedTime);
  // The shock factor above comes down to the timer over the shocked time, so after 0.5 s of 2 s a
  // quarter of the impulse is applied and control returns gradually.
  if (rules.multiPlayer) impulse *= dt * 60;
  // An impulse that is not finite is dropped, so it cannot spoil the body's velocity; the step
  // still ends as usual.
  if (Finite(impulse)) {
    WakeIfAsleep();
    const Vector before = body->GetLinearVelocity();
    body->ApplyLinearImpulse(impulse * mass);
    if (rules.multiPlayer && walkTarget > 0) SnapToWalkSpeed(*body, before, walkTarget);
  }
  actions = 0;
  c.lastVelocity = v;
}

// A walk that crossed its target speed by less than the band is held at
// it, so a strong acceleration neither overshoots nor falls short.
void PhysicsObject::SnapToWalkSpeed(KitBody& body, const Vector& before, float target) {
  // At a target of 10, going from 9 to 11.5 is set back to 10, while going from 9 to 14 is outside
  // the band and left alone. Only the flat part is scaled, so falling is not affected.
  const Vector after = body.GetLinearVelocity();
  const float was = FlatLength(before), now = FlatLength(after);
  // Nearly at rest there is no usable direction, and the division below would blow up.
  if (now <= 0.1f) return;
  const bool crossedUp = was < target && now > target && now - target < kSnapBand;
  const bool crossedDown = was >= target && now < target && target - now < kSnapBand;
  if (!crossedUp && !crossedDown) return;
  const float k = target / now;
  body.SetLinearVelocity(Vector(after.x * k, after.y, after.z * k));
}

void PhysicsObject::PlayerActionUnderwater(const Vector& look, const Vector& side) {
  // Swims without floor, jump or gravity rules. The look and side vectors are used whole, so
  // looking up or down while moving changes the depth.
  KitBody* body = handle->Body();
  if (!controller || !body || !IsEnabled() || !Finite(look) || !Finite(side)) {
    actions = 0;
    return;
  }
  const TweakPlayerMove& move = world->Tweaks().playerMove;
  WakeIfAsleep();
  MovePlayerOutOfWall();
  const Vector v = body->GetLinearVelocity();
  const float mass = GetMass(), m = TimeMultiplier();
  // Bit 0x01 alone is no movement.
  if (actions != 0 && actions != 1) {
    Vector d(0, 0, 0);
    if (actions & kActionForward) d += look;
    if (actions & kActionBackward) d -= look;
    if (actions & kActionStrafeRight) d += side;
    if (actions & kActionStrafeLeft) d -= side;
    // Without this, two keys pressed together give a longer vector and a faster swim.
    if (move.normalizeMovementVectorUnderwater) d = NormalisedOrZero(d);
    if (d != Vector(0, 0, 0))
      body->ApplyLinearImpulse((d * (move.underwaterSpeed / m) - v) * (0.2f * mass));
  } else {
    // Takes the same share of the velocity in each step, so at 0.1 a speed of 10 goes to 9 and
    // then 8.1.
    body->ApplyLinearImpulse(v * (-move.speedOfDecelerationUnderwater * mass));
  }
  actions = 0;
}

void PhysicsObject::PlayerActionLadder(const Vector& look, const Vector& side) {
  // PlayerStep has already checked the body, the controller and the vectors, and it clears the
  // action bits afterwards.
  KitBody* body = handle->Body();
  PlayerController& c = *controller;
  const TweakPlayerMove& move = world->Tweaks().playerMove;
  SetGravity(Vector(0, 0, 0));
  const Vector v = body->GetLinearVelocity();
  MovePlayerOutOfWall();
  Vector d(0, 0, 0);
  if (actions & kActionForward) d += look;
  if (actions & kActionBackward) d -= look;
  if (actions & kActionStrafeRight) d += side;
  if (actions & kActionStrafeLeft) d -= side;
  // Only the sign and a threshold matter, not the steepness. Moving forward with a look of y 0.5
  // climbs at the up speed, moving backward with the same look goes down, and between -0.3 and 0.3
  // there is no climbing.
  const float climb = d.y > 0.3f    ? move.stairsUpSpeed
                      : d.y < -0.3f ? -move.stairsDownSpeed
                                    : 0.0f;
  c.Set(PlayerController::kStepping, false);
  const float mass = GetMass(), m = TimeMultiplier();
  // The time is taken only to clear it, so it does not add up for the first step off the ladder.
  TakeStepTime(c);
  WakeIfAsleep();
  if (actions & kActionJump) {
    // Cancels the flat movement and leaves a purely upward velocity.
    const Vector impulse(-v.x, 0.7f * move.jumpStrength * move.playerSpeed - v.y, -v.z);
    body->ApplyLinearImpulse(impulse * (mass / m));
    return;
  }
  const Vector wish(d.x, climb, d.z);
  // With no wish the player is braked by 30 percent per step, from 10 to 7 to 4.9, and hangs on
  // the ladder because gravity is off.
  if (wish == Vector(0, 0, 0)) {
    body->ApplyLinearImpulse(v * (-0.3f * mass));
    return;
  }
  // The climb speeds are factors of the walking speed, since the whole wish is multiplied by it
  // here.
  body->ApplyLinearImpulse((wish * move.playerSpeed - v) * (0.2f * mass / m));
}
