#pragma once
// The keywords of physics scene files that the scene reader knows, each an
// HkeKeyword named like its text (hke::BEGIN_WORLD, hke::RBCollection).
// Block readers compare what they read with these by hash; the texts serve
// the messages and the text encoding of our own scene writer.
//
// A block reader added later lists its keywords here too: every keyword's
// hash must differ from every other's (the tests check the whole list).

#include "physics/scene/HkeHash.h"

// clang-format off
#define HKE_KEYWORDS(X)                                                                       \
  /* world */                                                                                 \
  X(BEGIN_WORLD) X(END_WORLD) X(VERSION) X(WORLD_SCALE) X(BEGIN_DISPLAY_WORLD)               \
  X(END_DISPLAY_WORLD) X(FAST_SUBSPACE) X(BEGIN_SUBSPACE) X(END_SUBSPACE)                     \
  X(BEGIN_GEOMETRY) X(END_GEOMETRY) X(BEGIN_MARKER_LIST) X(END_MARKER_LIST) X(BEGIN_MARKER)   \
  X(END_MARKER) X(TRANSLATION) X(ROTATION)                                                    \
  /* subspace */                                                                              \
  X(GRAVITY) X(TOLERANCE) X(HAS_DEACTIVATOR) X(DEACTIVATOR_SHORT_FREQUENCY)                   \
  X(DEACTIVATOR_LONG_FREQUENCY) X(RESOLVER) X(BEGIN_COLLECTION) X(END_COLLECTION)             \
  X(NO_COLLISION) X(BEGIN_DISABLED_COLLISIONS_LIST) X(END_DISABLED_COLLISIONS_LIST)           \
  X(BEGIN_ENABLED_COLLISION_GROUPS) X(END_ENABLED_COLLISION_GROUPS) X(COLLISIONS_ENABLED)     \
  X(GROUP) X(BEGIN_ACTION) X(END_ACTION) X(BEGIN_DEFLECTOR) X(END_DEFLECTOR)                  \
  /* rigid bodies */                                                                          \
  X(ODE_SOLVER) X(REFRESH_RATE) X(BEGIN_RIGID_BODY) X(END_RIGID_BODY) X(ELLASTICITY)          \
  X(STATIC_FRICTION) X(DYNAMIC_FRICTION) X(LINEAR_VELOCITY) X(ANGULAR_VELOCITY)               \
  X(COLLISIONS_DISABLED) X(ACTIVE) X(DISPLACEMENT) X(DISPLAY_BODY) X(CASTS_SHADOWS)           \
  /* primitives */                                                                            \
  X(BEGIN_PRIMITIVE) X(END_PRIMITIVE) X(MASS) X(COLLISION_MASK) X(RADIUS) X(GEOMETRY)         \
  X(CONVEX)                                                                                   \
  /* kinds */                                                                                 \
  X(Inline) X(RBCollection) X(GeometricPrimitive) X(SphericalPrimitive) X(PlanarPrimitive)
// clang-format on

namespace hke {

#define HKE_DEFINE_KEYWORD(name) inline constexpr HkeKeyword name{#name};
HKE_KEYWORDS(HKE_DEFINE_KEYWORD)
#undef HKE_DEFINE_KEYWORD

#define HKE_LIST_KEYWORD(name) name,
inline constexpr HkeKeyword kAllKeywords[] = {HKE_KEYWORDS(HKE_LIST_KEYWORD)};
#undef HKE_LIST_KEYWORD

}  // namespace hke
