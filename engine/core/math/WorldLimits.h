#pragma once
// The ranges the world's state is held to, whoever sets it (a script, a
// body of the physics world, a parent, a demo, a file). A save game's
// readers refuse numbers that are not finite, so what the setters keep must
// be: a place, offset or scale that is not a finite number is refused (the
// setter changes nothing), and finite ones are held to the ranges below, so
// that sums and products of them (an effect's emitters at its position plus
// its offset times its scale, a child's matrix from its parent's) stay
// finite too.
//
//   coordinates       -kWorldCoordinateLimit .. kWorldCoordinateLimit
//                     (a thousand kilometres; the physics world reaches
//                     1.5 km from the origin)
//   entity scales     kEntityScaleMin .. kEntityScaleMax (a hundredth to a
//                     hundred times the size a thing is made at; 0 and
//                     negative scales, which flatten or mirror it, are
//                     refused)
//   gravity           -kGravityLimit .. kGravityLimit (units a second
//                     squared, fifty thousand times the earth's; a gravity
//                     far past it threw the bodies it pulled beyond the
//                     coordinates' range within a step, and a ragdoll's
//                     joints to numbers that are not finite)

#include <algorithm>
#include <cmath>

#include "core/math/Finite.h"
#include "core/math/Vector.h"

constexpr float kWorldCoordinateLimit = 1.0e6f;
constexpr float kEntityScaleMin = 0.01f;
constexpr float kEntityScaleMax = 100.0f;
constexpr float kGravityLimit = 1.0e6f;

inline float HeldCoordinate(float c) {
  return std::clamp(c, -kWorldCoordinateLimit, kWorldCoordinateLimit);
}

// The place held to the world's range; false (out unchanged) when a
// coordinate is not a finite number.
inline bool HoldPlace(const Vector& place, Vector& out) {
  if (!Finite(place)) return false;
  out = Vector(HeldCoordinate(place.x), HeldCoordinate(place.y), HeldCoordinate(place.z));
  return true;
}

// The gravity held to its range; false (out unchanged) for one that is not
// a finite number.
inline bool HoldGravity(float gravity, float& out) {
  if (!std::isfinite(gravity)) return false;
  out = std::clamp(gravity, -kGravityLimit, kGravityLimit);
  return true;
}

// Each component of a gravity vector held so; false (out unchanged) when one
// is not a finite number.
inline bool HoldGravity(const Vector& gravity, Vector& out) {
  if (!Finite(gravity)) return false;
  out = Vector(std::clamp(gravity.x, -kGravityLimit, kGravityLimit),
               std::clamp(gravity.y, -kGravityLimit, kGravityLimit),
               std::clamp(gravity.z, -kGravityLimit, kGravityLimit));
  return true;
}

// The scale held to the entities' range; false (out unchanged) for one that
// is not a finite number above 0.
inline bool HoldEntityScale(float scale, float& out) {
  if (!std::isfinite(scale) || !(scale > 0.0f)) return false;
  out = std::clamp(scale, kEntityScaleMin, kEntityScaleMax);
  return true;
}
