// The character's questions to the world: sweeps of its box through the
// phantom, whether a place is free, the way back from a stuck place, the
// ground under the box.

#include <algorithm>
#include <cmath>

#include "physicskit/CollisionGroups.h"
#include "physics/character/MPPlayerController.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsTweaks.h"

namespace {

// A free place at or below this height does not replace the last good one in CorrectPosition.
constexpr float kLowestGoodHeight = -397.0f;

bool Differs(const Vec4& a, const Vec4& b, float by) {
  return std::fabs(a.x - b.x) > by || std::fabs(a.y - b.y) > by || std::fabs(a.z - b.z) > by;
}

}  // namespace

MPPlayerController::Sweep MPPlayerController::SweepBox(const Vec4& from, const Vec4& to) {
  Sweep sweep;
  const int index = phantom_->Cast(from.Xyz(), to.Xyz());
  if (index < 0) return sweep;
  const CharacterPhantom::CastPair& pair = phantom_->Pair(index);
  sweep.hit = true;
  sweep.fraction = pair.hitFraction;
  const Vector& n = pair.point.normal;
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Normal and distance are scaled by the same factor, so they still describe one plane; a zero
  // normal stays zero instead of dividing by zero.
  const float k = length > 0 ? 1.0f / length : 0.0f;
  sweep.normal = Vec4(n.x * k, n.y * k, n.z * k, pair.point.distance * k);
  sweep.distance = pair.point.distance * k;
  return sweep;
}

// Replaces the phantom's region, so a move that sweeps afterwards must set its own again, as
// WalkMove and LadderMove do.
MPPlayerController::Sweep MPPlayerController::SweepQuery(const KitAabb& region, const Vec4& from,
                                                         const Vec4& to) {
  phantom_->SetRegion(region);
  return SweepBox(from, to);
}

bool MPPlayerController::IsPositionFree(float* depth) {
  // A sweep of no length: without depth a hit of any fraction counts as blocked, with it only a
  // negative one, where the box starts inside a body.
  const Sweep sweep = SweepQuery(BoxAround(state.position), state.position, state.position);
  if (!depth) return !sweep.hit;
  if (!sweep.hit || sweep.fraction >= 0) return true;
  *depth = std::max(-sweep.fraction, 0.0001f);
  return false;
}

uint32_t MPPlayerController::NextSearchRandom() {
  // The sequence depends on the seed alone, so equal seeds try equal places; the result lies in 0
  // to 32767.
  searchSeed = searchSeed * 1103515245u + 12345u;
  return (searchSeed >> 16) & 0x7FFF;
}

void MPPlayerController::CorrectPosition() {
  if (IsPositionFree()) {
    if (state.position.y > kLowestGoodHeight) lastGoodPosition = state.position;
    return;
  }
  CountInfluence();
  if (Differs(state.position, lastGoodPosition, 0.001f)) {
    state.position = lastGoodPosition;
    if (IsPositionFree()) return;
  }
  const float d = Tweaks().multiPlayerMove.maxCorrectPosSearchDist;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Vec4 p = lastGoodPosition;
    // Maps 0 to -d and 32767 to +d, so the tries lie in a cube around the last good place.
    p.x += float(NextSearchRandom()) * (1.0f / 32767.0f) * 2 * d - d;
    p.y += float(NextSearchRandom()) * (1.0f / 32767.0f) * 2 * d - d;
    p.z += float(NextSearchRandom()) * (1.0f / 32767.0f) * 2 * d - d;
    state.position = p;
    if (IsPositionFree()) {
      lastGoodPosition = p;
      return;
    }
  }
  // No try was free: the character goes back to the last good place, blocked or not.
  state.position.x = lastGoodPosition.x;
  state.position.y = lastGoodPosition.y;
  state.position.z = lastGoodPosition.z;
}

bool MPPlayerController::GroundTrace(Vec4& n) {
  // With a half height of 1.1 the box looks 0.3 below itself.
  const float d = 0.27272728f * halfExtents.y;
  const Vec4& p = state.position;
  KitAabb region = BoxAround(p);
  region.min.y -= d;
  const Sweep sweep = SweepQuery(region, p, p - Vec4(0, d, 0, 0));
  if (!sweep.hit) return false;
  // The sweep's normal points into the ground; turned round it points up, as the slope tests
  // expect. On a miss n keeps the caller's value.
  n = sweep.normal * -1.0f;
  if (n.y > cosMaxSlope) state.stepOffset = 0;
  return true;
}

bool MPPlayerController::FloorCheck(float factor) {
  if (!std::isfinite(factor)) return false;
  const float d = factor * 0.18181819f * halfExtents.y;
  const Vec4& p = state.position;
  KitAabb region = BoxAround(p);
  region.min.y -= std::max(d, 0.0f);
  return SweepQuery(region, p, p - Vec4(0, d, 0, 0)).hit;
}

void MPPlayerController::GroundNormalByRay(Vec4& n) {
  // The ray starts inside the character's own box, so the body is marked while it runs; a mark
  // that was there before is left in place.
  const bool marked = body_ && !HasBodyProperty(*body_, BodyPropertyKey::NoLineTrace);
  if (marked) SetBodyProperty(*body_, BodyPropertyKey::NoLineTrace, 1);
  const Vec4& p = state.position;
  RayCollector collector(RayCollectorKind::FloorCheck);
  HitData hit;
  const Vector from(p.x, p.y + 0.8181818f * halfExtents.y, p.z);
  const Vector to(p.x, p.y - 1.3636364f * halfExtents.y, p.z);
  if (TraceRay(world_, from, to, collector, hit)) {
    const float length = hit.normal.Length();
    if (length > 0) n = Vec4(hit.normal.x / length, hit.normal.y / length, hit.normal.z / length, 0);
  }
  if (marked) RemoveBodyProperty(*body_, BodyPropertyKey::NoLineTrace);
}
