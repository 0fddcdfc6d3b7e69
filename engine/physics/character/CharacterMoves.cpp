// The moves that carry a character's box through the world for a given
// time: collide-and-slide (up to 4 sweeps, each followed by taking the
// velocity's part along the hit normal away, with an overbounce of 1.01),
// a step up over low obstacles and back down, gravity of 29.43 m/s^2 (the
// movement's own, not the world's), the ladder's slide without gravity that
// backs off a wall to pass a ledge and returns, the push-apart from other
// characters and the camera fix that smooths the view after a step up.
//
// The region of the phantom is set once per move, to all the move can
// reach (its displacement, the tolerance, the step height or the ladder's
// step-out), so the sweeps inside it see one set of pairs.

#include <algorithm>
#include <cmath>

#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsTweaks.h"
#include "platform/physics/KitBody.h"

namespace {

constexpr int kMaxSlides = 4;
// How far another character's top may reach above this one's feet and
// still count as beneath it (characters are all of one size).
constexpr float kBeneath = 0.1f;

float HorizontalDistanceSquared(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

float DistanceSquared(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The integer part of y as a byte (wrapping), 0 for what no int holds.
uint8_t IntegerPartByte(float y) {
  if (!(std::fabs(y) < 2.0e9f)) return 0;
  return uint8_t(uint32_t(int32_t(y)));
}

// The phantom's region for a move of displacement disp from p, widened by
// extra on every side it moves towards and by up above.
KitAabb MoveRegion(const Vec4& p, const Vec4& disp, float extra, float up, const Vec4& half) {
  Vector min = p.Xyz(), max = p.Xyz();
  const float d[3] = {disp.x, disp.y, disp.z};
  float* lo[3] = {&min.x, &min.y, &min.z};
  float* hi[3] = {&max.x, &max.y, &max.z};
  for (int i = 0; i < 3; ++i) {
    if (d[i] < 0)
      *lo[i] += d[i] - extra;
    else
      *hi[i] += d[i] + extra;
  }
  max.y += up;
  return KitAabb{min - half.Xyz(), max + half.Xyz()};
}

}  // namespace

void MPPlayerController::Clip(Vec4& v, const Vec4& n, float d) {
  const float b = (n.x * v.x + n.y * v.y + n.z * v.z) * kOverbounce;
  v.x -= n.x * b;
  v.y -= n.y * b;
  v.z -= n.z * b;
  v.w -= d * b;
}

bool MPPlayerController::PushApart(SlideState& s) {
  const std::vector<KitBody*>& others = phantom_->Characters();
  if (others.empty()) return true;
  Vec4& v = s.velocity;
  const float hLength = std::sqrt(v.x * v.x + v.z * v.z);
  const float hx = hLength > 0 ? v.x / hLength : 0.0f;
  const float hz = hLength > 0 ? v.z / hLength : 0.0f;
  bool above = false, below = false;
  bool haveLeft = false, haveRight = false;
  float leftSide = -10000.0f, rightSide = 10000.0f;
  Vec4 leftNormal, rightNormal;
  for (KitBody* other : others) {
    const Vector pc = other->GetPosition();
    const Vec4 delta(pc.x - s.position.x, 0, pc.z - s.position.z, -s.position.w);
    const float length = std::sqrt(delta.x * delta.x + delta.z * delta.z);
    if (length > 2 * halfExtents.x || delta.x * hx + delta.z * hz <= 0) continue;
    // A character lower than this one holds it up only from beneath it (its
    // top at most kBeneath above this one's feet): one standing beside it,
    // whose centre is only lower, held a player that jumped or fell past
    // its shoulder in mid-air for as long as it walked towards it.
    if (pc.y - s.position.y >= 0)
      above = true;
    else if (pc.y + halfExtents.y <= s.position.y - halfExtents.y + kBeneath)
      below = true;
    const float ux = delta.x / length, uz = delta.z / length;
    const float side = hz * ux - uz * hx;
    const Vec4 normal(ux, 0, uz, delta.w / length);
    if (side < 0) {
      if (side > leftSide) {
        leftSide = side;
        leftNormal = normal;
        haveLeft = true;
      }
    } else if (side < rightSide) {
      rightSide = side;
      rightNormal = normal;
      haveRight = true;
    }
    if (haveLeft && haveRight) {
      CountInfluence();
      return false;
    }
  }
  if (!haveLeft && !haveRight) return true;
  const Vec4& n = haveLeft ? leftNormal : rightNormal;
  Clip(v, Vec4(n.x, 0, n.z, 0), n.w);
  CountInfluence();
  if (above) v.y = std::min(v.y, 0.0f);
  if (below) v.y = std::max(v.y, 0.0f);
  return true;
}

bool MPPlayerController::SlideMove(SlideState& s, bool allowStep) {
  if (s.msec == 0) return false;
  if (!PushApart(s)) return false;
  const Vec4 start = s.velocity;
  float climbed = 0;
  for (int i = 0; i < kMaxSlides; ++i) {
    const Vec4 end = s.position + s.velocity * (float(s.msec) * 0.001f);
    const Sweep sweep = SweepBox(s.position, end);
    if (!sweep.hit) {
      s.position = end;
      break;
    }
    const float f = std::max(sweep.fraction, 0.0f);
    const uint8_t before = s.msec;
    s.msec = uint8_t(s.msec - int(std::floor(float(s.msec) * f)));
    s.position = Lerp(s.position, end, f);
    s.velocity.y -= kGravity * (float(before) * f * 0.001f);
    if (allowStep && climbed == 0 && std::fabs(sweep.normal.y) < cosMaxSlope) {
      climbed = StepUp(s);
      if (climbed > 0) continue;
      allowStep = false;
    }
    Clip(s.velocity, sweep.normal, sweep.distance);
    if (start.Dot3(s.velocity) < 0) break;
  }
  if (climbed != 0) StepDown(s, climbed);
  s.velocity.y -= kGravity * float(s.msec) * 0.001f;
  s.msec = 0;
  return climbed != 0;
}

float MPPlayerController::StepUp(SlideState& s) {
  const float h = stepHeight;
  if (onGround) {
    if (s.referenceHeight + h <= s.position.y) return 0;
  } else {
    s.referenceHeight = s.position.y;
  }
  const Vec4 end(s.position.x, s.referenceHeight + h, s.position.z, s.position.w);
  const Sweep sweep = SweepBox(s.position, end);
  if (sweep.hit && sweep.fraction <= 0) return 0;
  const float g = sweep.hit ? sweep.fraction : 1.0f;
  savedVerticalVelocity = s.velocity.y;
  savedMsec = s.msec;
  s.velocity.y = std::max(s.velocity.y, 0.0f);
  const float old = s.position.y;
  s.position = Lerp(s.position, end, g);
  return s.position.y - old;
}

void MPPlayerController::StepDown(SlideState& s, float height) {
  const Vec4 end = s.position - Vec4(0, height, 0, 0);
  const Sweep sweep = SweepBox(s.position, end);
  if (!sweep.hit) {
    s.position = end;
  } else {
    s.position = Lerp(s.position, end, std::max(sweep.fraction, 0.0f));
    if (s.referenceHeight > s.position.y || std::fabs(sweep.normal.y) > cosMaxSlope)
      s.referenceHeight = s.position.y;
    const float raised = s.position.y - end.y;
    if (raised > 0) s.cameraFix += raised;
  }
  s.velocity.y = savedVerticalVelocity;
  s.msec = savedMsec;
}

void MPPlayerController::WalkMove(MoveState& m) {
  const TweakMultiPlayerMove& move = Tweaks().multiPlayerMove;
  const Vec4 disp = m.velocity * (float(m.msec) * 0.001f);
  stepHeight = inAir ? move.maxStepHeightWhileInAir : move.maxStepHeight;
  phantom_->SetRegion(MoveRegion(m.position, disp, move.phantomTolerance, stepHeight, halfExtents));

  const SlideState fresh{m.msec, m.position, m.velocity,
                         m.position.y - float(m.stepOffset) * 0.01f, m.cameraFix};
  SlideState a = fresh;
  SlideState result = a;
  if (SlideMove(a, true)) {
    SlideState b = fresh;
    SlideMove(b, false);
    result = HorizontalDistanceSquared(b.position, m.position) <
                     HorizontalDistanceSquared(a.position, m.position)
                 ? a
                 : b;
  } else {
    result = a;
  }
  m.msec = result.msec;
  if (result.position.y > result.referenceHeight) {
    const float cm = std::floor((result.position.y - result.referenceHeight) * 100.0f);
    m.stepOffset = cm < 2.0e9f ? uint8_t(uint32_t(int32_t(cm))) : 0;
  } else {
    m.stepOffset = 0;
  }
  m.position = result.position;
  m.velocity = result.velocity;
  m.cameraFix = result.cameraFix;
  DecayCameraFix(m);
}

bool MPPlayerController::LadderStepOut(Vec4& p, const Vec4& v, Vec4& d) {
  const float length = std::sqrt(v.x * v.x + v.z * v.z);
  if (!(length > 0)) return false;
  const Vec4 u(v.x / length, 0, v.z / length, 0);
  Vec4 end = p - u * kLadderStepOut;
  end.w = p.w - kLadderStepOut * v.w / length;
  const Sweep sweep = SweepBox(p, end);
  const float g = sweep.hit ? std::max(sweep.fraction, 0.0f) : 1.0f;
  const Vec4 before = p;
  p = Lerp(p, end, g);
  d = (end - before) * g;
  return g > 0;
}

void MPPlayerController::LadderStepBack(Vec4& p, const Vec4& d) {
  const Vec4 end = p - d;
  const Sweep sweep = SweepBox(p, end);
  p = sweep.hit ? Lerp(p, end, std::max(sweep.fraction, 0.0f)) : end;
}

bool MPPlayerController::LadderSlideMove(SlideState& s, bool allowStep) {
  if (s.msec == 0) return false;
  if (!PushApart(s)) return false;
  const Vec4 start = s.velocity;
  bool stepped = false;
  Vec4 out;
  for (int i = 0; i < kMaxSlides; ++i) {
    const Vec4 end = s.position + s.velocity * (float(s.msec) * 0.001f);
    const Sweep sweep = SweepBox(s.position, end);
    if (!sweep.hit) {
      s.position = end;
      if (stepped) LadderStepBack(s.position, out);
      s.msec = 0;
      return stepped;
    }
    const float f = std::max(sweep.fraction, 0.0f);
    s.msec = uint8_t(s.msec - int(std::floor(float(s.msec) * f)));
    s.position = Lerp(s.position, end, f);
    if (allowStep && !stepped && std::fabs(sweep.normal.y) < cosMaxSlope) {
      stepped = LadderStepOut(s.position, s.velocity, out);
      if (stepped) continue;
      allowStep = false;
    }
    Clip(s.velocity, sweep.normal, sweep.distance);
    if (start.Dot3(s.velocity) < 0) break;
  }
  if (stepped) {
    LadderStepBack(s.position, out);
    return true;
  }
  return false;
}

void MPPlayerController::LadderMove(MoveState& m) {
  const TweakMultiPlayerMove& move = Tweaks().multiPlayerMove;
  const Vec4 disp = m.velocity * (float(m.msec) * 0.001f);
  phantom_->SetRegion(
      MoveRegion(m.position, disp, move.phantomTolerance + kLadderStepOut, 0, halfExtents));
  for (;;) {
    const uint8_t before = m.msec;
    const SlideState fresh{m.msec, m.position, m.velocity, 0, 0};
    SlideState a = fresh;
    SlideState result = a;
    if (LadderSlideMove(a, true)) {
      SlideState b = fresh;
      LadderSlideMove(b, false);
      result = DistanceSquared(a.position, m.position) + 0.005f <=
                       DistanceSquared(b.position, m.position)
                   ? b
                   : a;
    } else {
      result = a;
    }
    m.msec = result.msec;
    m.position = result.position;
    m.velocity = result.velocity;
    m.stepOffset = IntegerPartByte(result.position.y);
    if (m.msec == 0 || m.msec >= before) break;
  }
  if (m.msec != 0) m.velocity = Vec4();
  DecayCameraFix(m);
}

void MPPlayerController::DecayCameraFix(MoveState& m) {
  if (m.cameraFix <= 0) return;
  const TweakMultiPlayerMove& move = Tweaks().multiPlayerMove;
  if (int(m.msec) >= move.maxTimeToZeroCamera) {
    m.cameraFix = 0;
    return;
  }
  float d = float(m.msec) / float(move.maxTimeToZeroCamera) * m.cameraFix;
  if (d < move.minCameraCatchup) d = move.minCameraCatchup;
  m.cameraFix = d >= m.cameraFix ? 0.0f : m.cameraFix - d;
  if (m.cameraFix > move.maxCameraDiff) m.cameraFix = move.maxCameraDiff;
}

void MPPlayerController::PredictMove(MoveState& m, unsigned ms) {
  if (ms > unsigned(kMaxSubStepMs)) {
    PredictMove(m, ms / 2);
    PredictMove(m, ms - ms / 2);
    return;
  }
  if (onSubStep) onSubStep(onSubStepContext, int(ms));
  m.msec = uint8_t(ms);
  if (!(input.buttons & PlayerInput::kJump) && NearLadderAt(m.position))
    LadderMove(m);
  else
    WalkMove(m);
}
