/*
 * Turns a player's buttons and view angles into movement, one command at a time. Time is first
 * gathered in input.msec; ExecuteCommand then records the input, and RunCommand cuts it into short
 * pieces and sends each to the ladder or the walking rules. Those work out a new velocity, hand
 * the state to LadderMove or WalkMove for the sweeps, and store the result in quantVelocity, from
 * which the next piece starts. The speed limit and the jump, landing and shock timers live in
 * members, so a piece builds on the one before it.
 */
#include "physics/character/MPPlayerController.h"

#include <algorithm>
#include <cmath>

#include "core/math/Degrees.h"
#include "physicskit/CollisionGroups.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/engine/PhysicsTweaks.h"
#include "platform/physics/KitWorld.h"

namespace {

bool Usable(const Vec4& h) {
  return h.Finite() && h.x > 0 && h.y > 0 && h.z > 0;
}

// The wish direction of the buttons: forward F, side S (not normalised).
Vec4 WishDirection(uint32_t buttons, const Vec4& f, const Vec4& s) {
  // Opposite buttons cancel out, and two at right angles add up to a length of about 1.41.
  Vec4 w;
  if (buttons & PlayerInput::kForward) w += f;
  if (buttons & PlayerInput::kBackward) w -= f;
  if (buttons & PlayerInput::kRight) w += s;
  if (buttons & PlayerInput::kLeft) w -= s;
  return w;
}

Vec4 Normalised4(const Vec4& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
  return length > 0 ? v * (1.0f / length) : Vec4();
}

// The callers pass speeds as well: 4.5 m/s becomes 4500, the unit of speedLimit.
int MsOf(float seconds) { return int(std::trunc(seconds * 1000.0f)); }

}  // namespace

MPPlayerController::MPPlayerController(const MPPlayerControllerInfo& info, KitWorld& world,
                                       KitBody* body, CharacterEnvironment& environment)
    : world_(world), body_(nullptr), environment_(environment) {
  halfExtents = Usable(info.halfExtents) ? info.halfExtents : Vec4(0.5f, 0.5f, 1.0f, 0);
  halfExtents.w = 0;
  state.position = info.position.Finite() ? info.position : Vec4();
  displayPosition = lastGoodPosition = commandStartPosition = state.position;
  // The slope limit is kept as a cosine to compare with a normal's y: 60 degrees gives 0.5, and a
  // smaller y means steeper ground.
  cosMaxSlope = std::cos(Tweaks().playerMove.slopeAngleToSlide * kRadiansPerDegree);
  // Needs halfExtents and state.position for its first region, and must exist before SetBody,
  // which passes the body on to it.
  phantom_ = std::make_unique<CharacterPhantom>(world, halfExtents.Xyz(),
                                                BoxAround(state.position));
  SetBody(body);
}

MPPlayerController::~MPPlayerController() { Release(); }

void MPPlayerController::Release() { EndRecording(); }

const PhysicsTweaks& MPPlayerController::Tweaks() const { return environment_.Tweaks(); }

CharacterPhantom& MPPlayerController::SetBody(KitBody* body) {
  body_ = body;
  phantom_->SetBody(body);
  return *phantom_;
}

Entity* MPPlayerController::GetEntity() const {
  return body_ ? reinterpret_cast<Entity*>(GetBodyProperty(*body_, BodyPropertyKey::Entity))
               : nullptr;
}

KitAabb MPPlayerController::BoxAround(const Vec4& p) const {
  return KitAabb{p.Xyz() - halfExtents.Xyz(), p.Xyz() + halfExtents.Xyz()};
}

// Truncation loses up to one unit: 1 m/s becomes 172 units and reads back as about 0.9973. Speeds
// beyond about 190 m/s are held at the limit.
void MPPlayerController::QuantizeVelocity() {
  quantVelocity[0] = VelocityUnits(state.velocity.x);
  quantVelocity[1] = VelocityUnits(state.velocity.y);
  quantVelocity[2] = VelocityUnits(state.velocity.z);
}

void MPPlayerController::AccumulateCommandTime(float seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return;
  timeAccumulator += seconds;
  int ms;
  if (timeAccumulator > 1.0f) {
    // More than a second at once: an overlong command, nothing carried.
    ms = 256;
    timeAccumulator = 0;
  } else {
    // Rounds up and carries the excess as a negative remainder: 16.6 ms counts as 17 and leaves
    // -0.4 ms, which the next call takes off again.
    ms = int(std::ceil(timeAccumulator * 1000.0f));
    timeAccumulator -= float(ms) * 0.001f;
  }
  const int total = int(input.msec) + ms;
  // A byte holds no more than 255, so a larger total is replaced by 30 ms; the 256 chosen above
  // for an overlong time leads here on purpose.
  input.msec = uint8_t(total < 256 ? total : 30);
}

void MPPlayerController::AddVelocity(const Vec4& dv) {
  if (!dv.Finite()) return;
  // Adds to the velocity in units, not to state.velocity, because the next piece of a command
  // starts from the units as well.
  state.velocity = Vec4(VelocityOfUnits(quantVelocity[0]), VelocityOfUnits(quantVelocity[1]),
                        VelocityOfUnits(quantVelocity[2]), 0) +
                   dv;
  QuantizeVelocity();
  CountInfluence();
}

void MPPlayerController::SetVelocity(const Vec4& v) {
  if (!v.Finite()) return;
  state.velocity = v;
  QuantizeVelocity();
  CountInfluence();
}

void MPPlayerController::SetPosition(const Vec4& p) {
  if (!p.Finite()) return;
  state.position = p;
  commandStartPosition = p;
  state.stepOffset = 0;
  // The character may end up elsewhere: if p is blocked, this takes it to the last good place or
  // to a free one near it.
  CorrectPosition();
  CountInfluence();
  state.cameraFix = 0;
}

bool MPPlayerController::NearLadderAt(const Vec4& p) const {
  const float halfY = halfExtents.y;
  return environment_.NearLadder(Vector(p.x, p.y - halfY, p.z)) ||
         environment_.NearLadder(Vector(p.x, p.y - halfY + 0.90909094f * halfY, p.z));
}

// --- Commands ------------------------------------------------------------------------

void MPPlayerController::ExecuteCommand(bool fromNetwork) {
  if (!body_ || body_->GetWorld() != &world_) return;
  predicting = 0;
  if (phantom_->KeyframedCount() > 0) CountInfluence();
  if (fromNetwork)
    input = lastInput;
  else
    lastInput = input;
  commandStartPosition = state.position;
  // Must come before RunCommand, which uses up input.msec and may change the buttons.
  RecordCommand();
  {
    // The block ends the scope before the kit is called below, so the kit runs in the caller's
    // floating-point environment.
    MovementFloatScope scope;
    RunCommand();
  }
  displayCameraFix = state.cameraFix;
  body_->Activate();
  body_->SetPosition(state.position.Xyz());
  // A body made dynamic may be falling: keyframed with that velocity the
  // kit would carry it on through every step no command places it in.
  PinBody();
  input.buttons = 0;
  RecordState();
}

void MPPlayerController::RunCommand() {
  // Halves the time until a piece fits. With a limit of 20, 50 ms would run as 12, 13, 12 and 13.
  // The inner call zeroes msec and may clear the buttons, so the second half gets its input back
  // from the copy.
  while (input.msec > kMaxSubStepMs) {
    const int half = input.msec / 2;
    const int rest = input.msec - half;
    const PlayerInput kept = input;
    input.msec = uint8_t(half);
    RunCommand();
    input.buttons = kept.buttons;
    input.yaw = kept.yaw;
    input.pitch = kept.pitch;
    input.msec = uint8_t(rest);
  }
  const int ms = input.msec;
  input.msec = 0;
  if (onSubStep) onSubStep(onSubStepContext, ms);

  const TweakMultiPlayerMove& move = Tweaks().multiPlayerMove;
  // The limit is in thousandths of a metre per second, and 0 stands for not set, so a limit that
  // has dropped to 0 starts again from the walking speed.
  if (speedLimit == 0) speedLimit = uint16_t(std::clamp(MsOf(move.playerSpeed), 0, 65535));
  const uint32_t buttons = input.buttons & PlayerInput::kAllButtons;
  input.buttons = buttons;
  state.velocity = Vec4(VelocityOfUnits(quantVelocity[0]), VelocityOfUnits(quantVelocity[1]),
                        VelocityOfUnits(quantVelocity[2]), 0);
  const bool nearLadder = NearLadderAt(state.position);
  // Holding jump near a ladder leads to the walking rules, which treat the character as not in the
  // air there, so it can jump off.
  if (nearLadder && !(buttons & PlayerInput::kJump))
    RunLadder(ms, buttons, nearLadder);
  else
    RunWalk(ms, buttons, nearLadder);
}

void MPPlayerController::RunLadder(int ms, uint32_t buttons, bool) {
  const TweakPlayerMove& tweaks = Tweaks().playerMove;
  const float theta = float(input.yaw) * PlayerInput::kYawUnit;
  const float phi = float(input.pitch) * PlayerInput::kPitchUnit;
  // The horizontal part has length 1 before scaling, so after it y is the sine of the pitch.
  // Walking forward climbs once that passes 0.3, at about 17.5 degrees.
  Vec4 f(std::sin(theta), std::tan(phi), std::cos(theta), 0);
  const float square = f.Dot3(f);
  f = square != 0 ? f * (1.0f / std::sqrt(square)) : Vec4();
  const Vec4 s(-std::cos(theta), 0, std::sin(theta), 0);
  const Vec4 w = WishDirection(buttons, f, s);
  float climb = 0;
  if (w.y > 0.3f)
    climb = tweaks.stairsUpSpeed;
  else if (w.y < -0.3f)
    climb = -tweaks.stairsDownSpeed;
  Vec4& v = state.velocity;
  if (w.x * w.x + w.z * w.z + climb * climb > 0) {
    const Vec4 target = Vec4(w.x, climb, w.z, w.w) * Tweaks().multiPlayerMove.playerSpeed;
    prevVerticalVelocity = v.y;
    // Closes a fifth of the gap in each piece: towards 5 m/s from rest the speed goes 1, 1.8,
    // 2.44.
    v += (target - v) * 0.2f;
  } else {
    v *= 0.7f;
    input.buttons = 0;
    prevVerticalVelocity = v.y;
  }
  state.msec = uint8_t(ms);
  LadderMove(state);
  QuantizeVelocity();
}

void MPPlayerController::RunWalk(int ms, uint32_t buttons, bool nearLadder) {
  const PhysicsTweaks& tweaks = Tweaks();
  const TweakMultiPlayerMove& move = tweaks.multiPlayerMove;
  Vec4& v = state.velocity;

  // 1. Falling fast: no jump.
  if (v.y < tweaks.multiPlayerMinimalFallSpeedToDisableJump && jumpLocked == 0)
    buttons &= ~PlayerInput::kJump;
  // 2-3. Ground.
  const bool wasInAir = inAir != 0;
  // GroundTrace leaves the normal alone when it finds nothing, so it starts out pointing straight
  // up.
  Vec4 n(0, 1, 0, 0);
  CorrectPosition();
  onGround = GroundTrace(n) ? 1 : 0;
  // inAir is kept for the next piece, which reads it as wasInAir. The local airborne also becomes
  // true on a slope too steep to walk, without changing inAir.
  inAir = (onGround || nearLadder) ? 0 : 1;
  bool airborne = inAir != 0;
  // 4. Slope.
  bool sliding = false;
  if (onGround) {
    // A normal that does not point up says nothing useful about the slope, so a ray straight down
    // is asked instead.
    if (n.y <= 0) GroundNormalByRay(n);
    if (n.y < cosMaxSlope && v.x * v.x + v.z * v.z != 0) {
      sliding = true;
      airborne = true;
    }
  }
  // 5. Wish direction.
  const float theta = float(input.yaw) * PlayerInput::kYawUnit;
  const Vec4 forward(std::sin(theta), 0, std::cos(theta), 0);
  const Vec4 side(-std::cos(theta), 0, std::sin(theta), 0);
  Vec4 d = Normalised4(WishDirection(buttons, forward, side));
  // 6. Air factor.
  const float h2 = v.x * v.x + v.z * v.z;
  // Strong control applies when nearly at rest or when the wish has a part along the motion; no
  // wish or one against it gets the weak factor.
  float airFactor = (h2 <= 0.0001f || d.x * v.x + d.z * v.z > 0) ? move.strongAirControl
                                                                   : move.weakAirControl;
  // 7. Shock.
  const float shockedMs = move.shockedTime * 1000.0f;
  const bool shocked = float(shockTimeMs) < shockedMs;
  if (shocked) onGround = 0;
  // 8-11. Jump button.
  const bool jumpHeld = (buttons & PlayerInput::kJump) != 0;
  if (!jumpHeld) jumpLocked = 0;
  landedMs = uint8_t(std::min(int(landedMs) + ms, 255));
  bool jump = false;
  if (jumpHeld) {
    jumpHeldMs = uint8_t(std::min(int(jumpHeldMs) + ms, 255));
    jump = !wasInAir && jumpLocked == 0 && !sliding;
  } else {
    jumpHeldMs = 0;
  }
  const float hopBefore = move.secondsWhenYouCanBunnyHopBeforeLanding * 1000.0f;
  // Holding the button too long in the air locks the jump until it is released, so a held button
  // does not hop again at each landing.
  if (float(jumpHeldMs) > hopBefore && airborne) jumpLocked = 1;
  // 12-13.
  if (buttons & PlayerInput::kMoveButtons) moveButtons = buttons;
  // A jump soon after landing: the delay counted against it is the time since touching down.
  bool hop = hopWindow && jump;
  int delay = landedMs;
  // 14. Take-off bookkeeping.
  if (shocked) {
    // The buttons are frozen at take-off. Later pieces in the air steer by them with the current
    // yaw, so turning the view still turns the flight.
    airButtons = moveButtons;
    shockTimeMs = uint16_t(std::min(int(shockTimeMs) + ms, 65535));
    speedLimit = uint16_t(std::clamp(int(std::trunc(std::sqrt(h2) * 1000.0f)), 0, 65535));
    airControl = speedLimit != 0;
  } else if (jump) {
    hopWindow = 0;
    airButtons = moveButtons;
    airControl = (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w) > 0;
  } else if (sliding) {
    hopWindow = 0;
    airControl = 0;
    airButtons = 0;
  } else if (airborne && !wasInAir) {
    airControl = h2 > 0;
    airButtons = moveButtons;
  }
  // 15. Fall impact.
  if (IsHardLanding(prevVerticalVelocity, v.y))
    environment_.HitGround(GetEntity(), prevVerticalVelocity - v.y);
  // 16. Landing.
  if (wasInAir && onGround) {
    landedMs = 0;
    // Jump was pressed just before landing: the speed gain is given now, while the jump itself
    // follows in the next piece, once wasInAir is false. Closing hopWindow below prevents a second
    // gain then.
    if (jumpHeld && float(jumpHeldMs) < hopBefore) {
      hop = true;
      delay = jumpHeldMs;
    } else {
      hopWindow = 1;
    }
    // The landing speed stays as the limit while the hop window is open; once that has passed, the
    // limit returns to walking speed.
    speedLimit = uint16_t(std::clamp(int(std::trunc(std::sqrt(h2) * 1000.0f)), 0, 65535));
  }
  // 17-18. The speed register and bunny hops.
  const int maxHop = std::clamp(MsOf(move.maximalBunnyHopSpeed), 0, 65535);
  const int walkSpeed = std::clamp(MsOf(move.playerSpeed), 0, 65535);
  speedLimit = uint16_t(std::min(int(speedLimit), maxHop));
  if (hop) {
    hopWindow = 0;
    float f = 1;
    if (move.bunnyHopDifficulty > 0)
      f = std::max(0.0f, 1.0f - float(delay) * move.bunnyHopDifficulty * 0.001f);
    const float s = float(speedLimit);
    // The test also keeps the base of the power positive. With a maximum of 10, a speed of 6, an
    // acceleration of 0.1 and f 0.5, the gain is 4^1.4 * 0.05, about 0.348 m/s, so 6000 becomes
    // 6348.
    if (s < move.maximalBunnyHopSpeed * 1000.0f) {
      const float gain = std::pow(move.maximalBunnyHopSpeed - s / 1000.0f, 1.4f) *
                         move.bunnyHopAcceleration * f * 1000.0f;
      speedLimit = uint16_t(std::clamp(int(std::trunc(s + gain)), 0, 65535));
    } else {
      speedLimit = uint16_t(maxHop);
    }
  } else if (float(landedMs) > move.secondsWhenYouCanBunnyHopAfterLanding * 1000.0f) {
    if (hopWindow) {
      hopWindow = 0;
      speedLimit = uint16_t(walkSpeed);
    } else if (!wasInAir && !airborne) {
      speedLimit = uint16_t(walkSpeed);
    }
  }
  // 19. Sliding follows the slope's motion.
  if (sliding) d = h2 > 0 ? Vec4(v.x, 0, v.z, v.w) * (1.0f / std::sqrt(h2)) : Vec4();
  // 20. Air control.
  if (airborne) {
    const Vec4 a = Normalised4(WishDirection(airButtons, forward, side));
    // Positive when the held buttons oppose the take-off direction, and 1 when they are exactly
    // opposite.
    const float p = -(a.x * d.x + a.y * d.y + a.z * d.z + a.w * d.w);
    if (airControl && p > 0) {
      const float x = float(ms) * move.slowdownDuringJump * p;
      speedLimit = float(speedLimit) > x ? uint16_t(std::trunc(float(speedLimit) - x)) : 1000;
      airFactor = 1;
    }
    d = a;
  } else if (!sliding) {
    speedLimit = uint16_t(std::max(int(speedLimit), walkSpeed));
  }
  // 21. The change of velocity (per 1/60 s).
  const float maxSpeed = float(speedLimit) * 0.001f;
  const bool wishing = (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w) > 0;
  enum class Mode { Plain, Walking, Stopping } mode = Mode::Plain;
  Vec4 delta;
  if (jump) {
    // Raises the vertical speed without cutting a faster rise; the horizontal velocity stays as it
    // is, since delta remains zero.
    v.y = std::max(v.y, move.jumpStrength * 8.0f);
  } else if (airborne) {
    // The pull towards the steered velocity grows with the speed. A piece
    // takes at most the whole difference: past it the velocity would
    // overshoot, and past twice it grow with every piece (air-strafing at
    // bunny-hop speeds would fling the character at thousands of m/s).
    float pull = std::max(std::sqrt(h2), 1.0f) * 0.05f * airFactor;
    if (ms > 0) pull = std::min(pull, 1.0f / (float(ms) * 0.06f));
    delta = Vec4(d.x * maxSpeed - v.x, 0, d.z * maxSpeed - v.z, d.w * maxSpeed - v.w) * pull;
  } else {
    Vec4 target = d * maxSpeed;
    const float g = std::sqrt(h2);
    if (g > 0.0001f) {
      const Vec4 flat(v.x, 0, v.z, v.w);
      // Splits the target into a part along the present motion and a part across it. A fifth of
      // the across part is taken, while the change of speed is held to k, so turning and speeding
      // up are tuned apart.
      const float proj = (target.x * v.x + target.z * v.z) / g;
      const Vec4 along = flat * (proj / g);
      const Vec4 across = target - along;
      const float a = std::clamp(proj - g, -1.0f, 1.0f);
      const float k = wishing ? move.accelerationWhenWalking : move.decelerationWhenWalking;
      delta = across * 0.2f + flat * (a * k / g);
      mode = wishing ? Mode::Walking : Mode::Stopping;
    } else {
      // Almost at rest there is no direction to divide by, so the start follows the target,
      // shortened to at most length 1.
      const float length = std::sqrt(target.x * target.x + target.y * target.y +
                                     target.z * target.z + target.w * target.w);
      if (length > 1) target = target * (1.0f / length);
      delta = target * (wishing ? move.accelerationWhenWalking : move.decelerationWhenWalking);
    }
  }
  // 22. Shocked: the acceleration grows back over the shocked time.
  if (shocked) {
    // With a shocked time of 1 s and 250 ms gone, k is 0.75 and a quarter of the change is
    // applied.
    const float k = std::max(0.0f, (shockedMs - float(shockTimeMs)) / shockedMs);
    delta *= 1.0f - k;
  }
  // 23-24. Apply.
  prevVerticalVelocity = v.y;
  // Converts to sixtieths of a second: 50 ms counts as 3. No branch gives delta a y part, so
  // vertical speed comes from the jump and from WalkMove.
  delta *= float(ms) * 0.06f;
  const Vec4 old = v;
  v += delta;
  if (mode == Mode::Walking) {
    const float speed = v.Length3();
    if (speed > 0.1f) {
      const float was = old.Length3();
      // Settles on the limit when the step crossed it by less than 3 m/s: from 4.8 to 5.3 with a
      // limit of 5 gives 5.
      if ((was < maxSpeed && speed > maxSpeed && speed - maxSpeed < 3) ||
          (was >= maxSpeed && speed < maxSpeed && maxSpeed - speed < 3))
        v *= maxSpeed / speed;
    }
  } else if (mode == Mode::Stopping) {
    // Braking that would reverse the motion halves the old velocity instead, so the character does
    // not swing back and forth around rest.
    if (old.Dot3(v) < 0) v = old * 0.5f;
  }
  // 25. Move.
  state.msec = uint8_t(ms);
  WalkMove(state);
  QuantizeVelocity();
}
