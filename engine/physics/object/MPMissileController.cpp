/*
 * Flies a missile as a box that a phantom sweeps through the level, while the kit body is only
 * placed where the flight ends up. Simulate moves the real state: it first frees the box from what
 * it overlaps, then Advance cuts the time into sub steps and Step casts, bounces or stops in each.
 * Between those steps UpdateEntity flies a copy of the state ahead for the display, with collision
 * messages off. Both need the phantom, so after Release neither does anything.
 */
#include "physics/object/MPMissileController.h"

#include <cmath>
#include <cstring>

#include "core/math/Finite.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "physics/object/PhysicsObject.h"
#include "physicskit/CollisionGroups.h"

namespace {

constexpr int kRetiredGroup = 7;
constexpr int kClientRetiredGroup = 8;

// Compares axis by axis, not by distance: with by = 0.001 an offset of 0.0009 on all three axes
// still counts as the same place.
bool PositionDiffers(const Vec4& a, const Vec4& b, float by) {
  return std::fabs(a.x - b.x) > by || std::fabs(a.y - b.y) > by || std::fabs(a.z - b.z) > by;
}

struct KindRule {
  uint8_t flags;
  float bounciness;
};

// Bounciness works in Step as the factor bounciness + 1.01 on the speed into the surface: 1 throws
// the missile back, 0 leaves it sliding along. An unknown kind flies without gravity and bounces.
KindRule RuleOf(uint32_t kind) {
  using namespace MissileFlags;
  switch (kind) {
    case 0:
      return {kStopsOnHit, 1.0f};
    case 1:
      return {uint8_t(kStopsOnHit | kFacesVelocity), 1.0f};
    case 2:
      return {kGravity, 1.0f};
    case 3:
      return {uint8_t(kStopsOnHit | kKind3), 1.0f};
    case 4:
      return {uint8_t(kGravity | kHighBounce), 1.5f};
    case 5:
      return {uint8_t(kGravity | kNoBounce), 0.0f};
    case 6:
      return {0, 0.0f};
    default:
      return {0, 1.0f};
  }
}

Entity* OwnerOf(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

}  // namespace

// An offset in [-0.1, 0.1] drawn from the flight itself (where it was last
// free, its age, the try and the axis), not from a generator of the
// process: every peer flies the missile from the same state, and a draw
// from a generator whose other users differ from peer to peer would send
// each one's missile its own way.
float MPMissileController::Jitter(const MissileState& s, int attempt, int axis) {
  // An FNV-1a hash, fed low byte first by shifts, so the byte order of the machine does not change
  // the result.
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t word) {
    for (int i = 0; i < 4; ++i) {
      h ^= (word >> (8 * i)) & 0xFFu;
      h *= 16777619u;
    }
  };
  const float at[3] = {s.lastFreePosition.x, s.lastFreePosition.y, s.lastFreePosition.z};
  for (float f : at) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    mix(bits);
  }
  // The three values share one word without overlapping, since try and axis stay small: age 100,
  // try 1, axis 2 give 0x02010064. Each try and axis so gets its own draw.
  mix(uint32_t(s.ageMs) | uint32_t(attempt) << 16 | uint32_t(axis) << 24);
  // The modulo keeps only the low 15 bits, so higher ones are folded in first. Then r = 0 gives
  // -0.1 and r = 32767 gives 0.1.
  const uint32_t r = (h ^ (h >> 15)) % 32768u;
  return float(r) * (1.0f / 32767.0f) * 0.2f - 0.1f;
}

MPMissileController::MPMissileController(KitWorld& world, KitBody& body, float size, uint32_t kind,
                                         MissileEnvironment& environment)
    : body_(body), environment_(environment) {
  state.position = Vec4(body.GetPosition(), 0);
  SetVelocity(body.GetLinearVelocity());
  // A size that is zero, negative or not finite becomes 1. The box is a cube with sides of twice
  // h.
  const float h = std::isfinite(size) && size > 0 ? size : 1.0f;
  halfExtents = Vec4(h, h, h, 0);
  linearDamping = body.GetLinearDamping();
  // The share of the velocity lost at each bounce: a body friction of 0.5 gives 0.1, so 0.9 of it
  // is kept.
  bounceFriction = 0.2f * body.GetFriction();
  const KindRule rule = RuleOf(kind);
  state.flags = rule.flags;
  bounciness = rule.bounciness;

  uint32_t word = body.GetFilterWord();
  // The low five bits of the filter word are the group. Only the phantom's copy is changed on a
  // client; the body keeps its own word.
  if ((word & 0x1F) == uint32_t(kRetiredGroup) && environment.IsClient())
    word = (word & ~0x1Fu) | uint32_t(kClientRetiredGroup);
  phantom_ = std::make_unique<MissilePhantom>(world, body, word, halfExtents.Xyz(),
                                              BoxAround(state.position));
  Pin();
  lastTimeMs = environment.NowMs();
  lastWorldFrame = environment.FrameCounter();
  state.lastFreePosition = state.position;
}

// Can be called twice. Afterwards IsPositionFree answers true and Step returns at once.
void MPMissileController::Release() {
  if (phantom_) phantom_->Release();
  phantom_.reset();
}

// A fixed body stays fixed (it is never moved either).
void MPMissileController::Pin() {
  if (body_.GetMotion() == KitMotion::Dynamic) body_.SetMotion(KitMotion::Keyframed);
}

// The box around the whole sweep, with 0.1 to spare on the side of travel. At x = 2 with half size
// 0.5, a travel of 3 spans 1.5 to 5.6 and a travel of -3 spans -1.6 to 2.5.
KitAabb MPMissileController::StepReach(const Vec4& position, const Vec4& travel, const Vec4& half) {
  Vec4 low = position, high = position;
  const float* d[3] = {&travel.x, &travel.y, &travel.z};
  float* lows[3] = {&low.x, &low.y, &low.z};
  float* highs[3] = {&high.x, &high.y, &high.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (*d[axis] >= 0)
      *highs[axis] += *d[axis] + 0.1f;
    else
      *lows[axis] += *d[axis] - 0.1f;
  }
  return KitAabb{(low - half).Xyz(), (high + half).Xyz()};
}

KitAabb MPMissileController::BoxAround(const Vec4& p) const {
  return KitAabb{(p - halfExtents).Xyz(), (p + halfExtents).Xyz()};
}

// --- Velocity and place -------------------------------------------------------------

Vector MPMissileController::GetVelocity() const {
  return Vector(ReadBack(state.velocity[0]), ReadBack(state.velocity[1]),
                ReadBack(state.velocity[2]));
}

// The velocity is kept quantized, so GetVelocity may differ slightly from what was set, and
// AddVelocity rounds the sum again.
void MPMissileController::SetVelocity(const Vector& v) {
  state.velocity[0] = Quantize(v.x);
  state.velocity[1] = Quantize(v.y);
  state.velocity[2] = Quantize(v.z);
}

void MPMissileController::AddVelocity(const Vector& v) { SetVelocity(GetVelocity() + v); }

void MPMissileController::SetLinearDamping(float d) {
  if (std::isfinite(d)) linearDamping = d;
}

Vector MPMissileController::GetAngularVelocity() const { return body_.GetAngularVelocity(); }

void MPMissileController::SetAngularVelocity(const Vector& w) {
  if (!Finite(w)) return;
  if (!body_.IsActive()) body_.Activate();
  body_.SetAngularVelocity(w);
}

void MPMissileController::SetPosition(const Vector& origin) {
  if (!Finite(origin)) return;
  const Vec4 p(origin, 0);
  if (!PositionDiffers(p, state.position, 0.001f)) return;
  state.position = p;
  // Called for its side effect, moving the phantom's region to the new place; the answer is not
  // needed. The next CorrectPosition deals with an overlap, and the body follows at the next
  // Simulate or UpdateEntity.
  IsPositionFree();
}

// --- Box tests ------------------------------------------------------------------------

bool MPMissileController::IsPositionFree() {
  if (!phantom_) return true;
  phantom_->SetRegion(BoxAround(state.position));
  const Vector p = state.position.Xyz();
  // A cast from a point to itself is an overlap test; a negative index means nothing was hit. The
  // region has to be moved first, as the cast sees only what the region holds.
  return phantom_->CastClosest(p, p) < 0;
}

// Tries the present place, then the last free one, then three small offsets around it, and settles
// for the last free place if all fail. Only the first case renews lastFreePosition, so the offsets
// do not build on each other.
void MPMissileController::CorrectPosition() {
  if (IsPositionFree()) {
    state.lastFreePosition = state.position;
    return;
  }
  if (PositionDiffers(state.position, state.lastFreePosition, 0.001f)) {
    state.position = state.lastFreePosition;
    if (IsPositionFree()) return;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    Vec4 p = state.lastFreePosition;
    p.x += Jitter(state, attempt, 0);
    p.y += Jitter(state, attempt, 1);
    p.z += Jitter(state, attempt, 2);
    state.position = p;
    if (IsPositionFree()) return;
  }
  state.position = state.lastFreePosition;
}

// --- Flight -------------------------------------------------------------------------------

void MPMissileController::Advance(MissileState& s, uint32_t ms) {
  // Halves until each part fits, with no millisecond lost: 33 splits into 16 and 17. The limit
  // must not exceed 255, as stepMs holds eight bits.
  if (ms > kMaxSubStepMs) {
    Advance(s, ms / 2);
    Advance(s, ms - ms / 2);
    return;
  }
  // A missile that faces its velocity flies straight at first; once old enough it gains gravity,
  // and the flag stays in its state.
  if ((s.flags & MissileFlags::kFacesVelocity) && s.ageMs > kGravityAfterMs)
    s.flags |= MissileFlags::kGravity;
  if (onSubStep) onSubStep(onSubStepContext, int(ms));
  s.stepMs = uint8_t(ms);
  Step(s);
  s.ageMs = uint16_t(s.ageMs + ms);
}

void MPMissileController::Step(MissileState& s) {
  using namespace MissileFlags;
  constexpr uint8_t kStoppedForGood = kStopsOnHit | kStopped;
  if ((s.flags & kStoppedForGood) == kStoppedForGood || !phantom_) return;
  float t = float(s.stepMs);
  Vec4 v(ReadBack(s.velocity[0]), ReadBack(s.velocity[1]), ReadBack(s.velocity[2]), 0);
  phantom_->armed = s.ageMs > kArmedAfterMs;
  // With damping 0.5 a sub step of 16 ms keeps 0.992 of the velocity.
  if (linearDamping > 0) v *= 1.0f - t * linearDamping * 0.001f;

  phantom_->SetRegion(StepReach(s.position, v * t * 0.001f, halfExtents));

  Vec4 end;
  bool hitEveryPass = true;
  for (int pass = 0; pass < 5; ++pass) {
    if ((s.flags & kStoppedForGood) == kStoppedForGood) return;
    end = s.position + v * t * 0.001f;
    const int index = phantom_->CastClosest(s.position.Xyz(), end.Xyz());
    if (index < 0) {
      hitEveryPass = false;
      break;
    }
    const MissilePhantom::CastPair& pair = phantom_->Pair(index);
    // A fraction below zero counts as a hit at the start, leaving the whole time to fly.
    const float f = pair.hitFraction > 0 ? pair.hitFraction : 0.0f;
    // The kit's normal points from the box into what it hit; the surface's
    // own faces the missile.
    Vec4 n(-pair.point.normal.x, -pair.point.normal.y, -pair.point.normal.z, 0);
    const float length = n.Length3();
    n = length > 0 ? n * (1.0f / length) : Vec4();
    const float hitTime = t * f;
    // What remains is rounded up to whole milliseconds: a hit at 0.4 of 16 ms is at 6.4, so 10 ms
    // are left for the next pass.
    s.stepMs = uint8_t(t - std::floor(hitTime));
    t = float(s.stepMs);
    s.position = Lerp(s.position, end, f);
    if (s.flags & kStopsOnHit) {
      // The next pass returns at its head, after the message below has gone out. The stored
      // velocity is not rewritten, so the missile still faces the way it flew.
      s.flags |= kStopped;
    } else {
      if (s.flags & MissileFlags::kGravity) v.y -= kGravity * (hitTime * 0.001f);
      // Falling at 10 onto a floor with bounciness 1, k is -20.1 and the missile rises at 10.1
      // before friction. With bounciness 0 it rises at 0.1, just off the surface. Friction then
      // scales the whole vector, not only the part along the surface.
      const float k = v.Dot3(n) * (bounciness + 1.01f);
      v = (v - n * k) * (1.0f - bounceFriction);
      // The bounce sends the rest of the step another way, into what the
      // step's first region may not hold (a ceiling above a floor's
      // bounce): without a pair for it the missile would pass it.
      phantom_->SetRegion(StepReach(s.position, v * t * 0.001f, halfExtents));
    }
    if (messagesOn) {
      Entity* entity = OwnerOf(body_);
      if (entity && environment_.ReportsCollisions(entity)) {
        KitBody* other = pair.other.Get();
        environment_.Collision(entity, s.position.Xyz(), n.Xyz(), OwnerOf(*other), &body_, other);
      }
    }
  }
  // After the fifth hit the velocity stays what it was before the step.
  if (hitEveryPass) return;
  s.position = end;
  if (s.flags & MissileFlags::kGravity) {
    // The pull for the time after the last hit. The move to end used the velocity without it, so
    // it counts from the next sub step.
    v.y -= kGravity * t * 0.001f;
    s.stepMs = 0;
  }
  s.velocity[0] = Quantize(v.x);
  s.velocity[1] = Quantize(v.y);
  s.velocity[2] = Quantize(v.z);
}

void MPMissileController::FaceVelocity(const Vector& v) {
  body_.SetAngularVelocity(Vector(0, 0, 0));
  const float length = v.Length();
  // Without a direction the body keeps its rotation; the negated test also catches a length that
  // is not a number.
  if (!(length > 0)) return;
  Matrix basis;
  basis.BasisFromNormal(v * (1.0f / length));
  body_.SetRotation(ToKitRotation(Quaternion::FromMatrix(basis)));
}

void MPMissileController::Simulate(int milliseconds) {
  if (milliseconds <= 0 || !InWorld() || !phantom_) return;
  MovementFloatScope floats;
  CorrectPosition();
  messagesOn = true;
  Advance(state, uint32_t(milliseconds));
  if (state.flags & MissileFlags::kStopped) {
    if (!body_.IsActive()) body_.Activate();
    body_.SetAngularVelocity(Vector(0, 0, 0));
  }
  if (!body_.IsActive()) body_.Activate();
  if (body_.GetMotion() != KitMotion::Fixed) body_.SetPosition(state.position.Xyz());
  if (state.flags & MissileFlags::kFacesVelocity) FaceVelocity(GetVelocity());
  Pin();
  // UpdateEntity skips the frame stamped here and measures its look ahead from this time.
  lastTimeMs = environment_.NowMs();
  lastWorldFrame = environment_.FrameCounter();
}

void MPMissileController::UpdateEntity() {
  if (!InWorld() || !phantom_) return;
  if (environment_.FrameCounter() == lastWorldFrame) return;
  const uint32_t now = environment_.NowMs();
  // Also keeps the unsigned subtraction below from wrapping round when the clock has not moved on.
  if (now <= lastTimeMs) return;
  uint32_t dt = now - lastTimeMs;
  // After too long a gap the display stays 1 ms ahead of the last step instead of guessing far
  // along the path.
  if (dt > kLatePredictionMs) dt = 1;
  MovementFloatScope floats;
  // The display's look ahead leaves the flight's own state as it was: a
  // correction made here and not on a peer without a display (a dedicated
  // server) would start the next step from another place.
  const MissileState kept = state;
  CorrectPosition();
  MissileState ahead = state;
  state = kept;
  messagesOn = false;
  // Each look ahead starts again from the last simulated state, so calls 5 and 10 ms after a step
  // fly 5 and 10 ms, not 15 in all.
  Advance(ahead, dt);
  body_.SetPosition(ahead.position.Xyz());
  if (ahead.flags & MissileFlags::kFacesVelocity)
    FaceVelocity(Vector(ReadBack(ahead.velocity[0]), ReadBack(ahead.velocity[1]),
                        ReadBack(ahead.velocity[2])));
}
