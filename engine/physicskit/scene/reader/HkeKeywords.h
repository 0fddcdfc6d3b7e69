/*
 * Expands one macro list twice: first into a constexpr constant per keyword, then into
 * kAllKeywords, the array that lets code walk the whole list. An entry added to HKE_KEYWORDS
 * therefore reaches both, and the constants have to come first because the array copies them by
 * name. The group headings only sort the list: a keyword shared by several blocks stands once, as
 * LOCAL_POINT_A does under actions though constraint blocks read it too. Those headings must stay
 * block comments, since the backslashes join the lines and a line comment would swallow the rest
 * of the list.
 */
#pragma once
// The keywords of physics scene files that the scene reader knows, each an
// HkeKeyword named like its text (hke::BEGIN_WORLD, hke::RBCollection).
// Block readers compare what they read with these by hash; the texts serve
// the messages and the text encoding of our own scene writer.
//
// A block reader added later lists its keywords here too: every keyword's
// hash must differ from every other's (the tests check the whole list).

#include "physicskit/scene/reader/HkeHash.h"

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
  /* actions */                                                                               \
  X(COLLECTION) X(BODY_A) X(POINT_A) X(HAS_TWO_BODIES) X(BODY_B) X(POINT_B) X(RESTITUTION)    \
  X(REST_LENGTH) X(DAMPING) X(ON_COMPRESSION) X(ON_EXTENSION) X(STRENGTH) X(TWO_BODIES)       \
  X(LOCAL_POINT_A) X(LOCAL_POINT_B) X(WORLD_POINT_A) X(RIGID_BODY) X(AXIS) X(ANGULAR_SPEED)   \
  X(GAIN) X(BEGIN_CONSTRAINT) X(END_CONSTRAINT) X(RB_COLLECTION) X(DEACTIVATION_THRESHOLD)    \
  /* constraints */                                                                           \
  X(TAU) X(TWO_BODIED) X(RIGID_BODY_A) X(RIGID_BODY_B) X(IS_BREAKABLE) X(LINEAR_STRENGTH)     \
  X(ANGULAR_STRENGTH) X(SPRING_LENGTH) X(LOCAL_POS_A) X(LOCAL_ROT_A) X(LOCAL_POS_B)           \
  X(LOCAL_ROT_B) X(TWIST_MIN) X(TWIST_MAX) X(PARALLEL_MIN) X(PARALLEL_MAX)                    \
  X(PERPENDICULAR_MIN) X(PERPENDICULAR_MAX) X(RIGID_BODY_REFERENCE) X(RIGID_BODY_ATTACHED)    \
  X(CS_TO_REF_TM_COL0) X(CS_TO_REF_TM_COL1) X(CS_TO_REF_TM_COL2) X(CS_TO_REF_TM_COL3)         \
  X(CS_TO_ATT_TM_COL0) X(CS_TO_ATT_TM_COL1) X(CS_TO_ATT_TM_COL2) X(CS_TO_ATT_TM_COL3)         \
  X(WORLD_PIVOT_POINT) X(TWIST_AXIS) X(PLANE_AXIS) X(CONE_MIN) X(CONE_MAX) X(PLANE_MIN)       \
  X(PLANE_MAX) X(HINGE_POS_IN_A) X(HINGE_POS_IN_B) X(HINGE_DIR_IN_A) X(HINGE_DIR_IN_B)        \
  X(HINGE_DIR_PERP_IN_A) X(HINGE_DIR_PERP_IN_B) X(WORLD_HINGE_POS) X(WORLD_HINGE_DIR)         \
  X(IS_LIMITED) X(LIMIT_MIN_ANGLE) X(LIMIT_MAX_ANGLE) X(LIMIT_FRICTION) X(RIGID_BODY_CHASSIS) \
  X(RIGID_BODY_WHEEL) X(POINT_IN_CHASSIS) X(POINT_IN_WHEEL) X(HINGE_IN_CHASSIS)               \
  X(HINGE_IN_WHEEL) X(STEERING_IN_CHASSIS) X(SUSPENSION_IN_CHASSIS) X(WORLD_CONSTRAINT_POS)   \
  X(WORLD_SPIN_AXIS) X(WORLD_SUSPENSION_AXIS) X(SUSPENSION_MIN) X(SUSPENSION_MAX)             \
  X(SUSPENSION_FRICTION) X(SPIN_VELOCITY) X(SPIN_GAIN) X(SPIN_FRICTION) X(B_TO_A_ROTATION)    \
  X(B_TO_A_TRANSLATION) X(SLIDE_DIRECTION_RELATIVE_TO_A) X(LIMIT_MIN) X(LIMIT_MAX)            \
  /* kinds */                                                                                 \
  X(Inline) X(RBCollection) X(GeometricPrimitive) X(SphericalPrimitive) X(PlanarPrimitive)    \
  X(Spring) X(Dashpot) X(AngularDashpot) X(Motor) X(FastConstraintSolver)                     \
  X(SuspensionDashpot) X(SpinDashpot) X(Drag) X(Deactivator) X(KeyFrame) X(PointToPoint)      \
  X(FatPointToPoint) X(LimitedPointToPoint) X(StiffSpring) X(Ragdoll) X(Hinge) X(Carwheel)    \
  X(Prismatic)
// clang-format on

namespace hke {

// The # operator makes the text from the entry's own spelling, so the constant's name, its text
// and the hash taken from that text cannot drift apart. Respelling an entry changes what files are
// matched by: TAU hashes as 0x54, then 0x540 + 0x41 = 0x581, then 0x5810 + 0x55 = 0x5865, or
// 22629. Entries must be valid C++ identifiers. A macro of the same name defined before this
// header is included would replace the constant's name but not its text, because namespaces do not
// hold macros back.
#define HKE_DEFINE_KEYWORD(name) inline constexpr HkeKeyword name{#name};
// Listing a keyword twice fails to compile as a redefinition, but two different texts with one
// hash compile quietly, and a lookup by hash could then pick the wrong one. Such a clash is easy
// to make: a character one higher followed by one 16 lower cancels out, so AQ and BA both give
// 0x461.
HKE_KEYWORDS(HKE_DEFINE_KEYWORD)
#undef HKE_DEFINE_KEYWORD

#define HKE_LIST_KEYWORD(name) name,
inline constexpr HkeKeyword kAllKeywords[] = {HKE_KEYWORDS(HKE_LIST_KEYWORD)};
#undef HKE_LIST_KEYWORD

}  // namespace hke
