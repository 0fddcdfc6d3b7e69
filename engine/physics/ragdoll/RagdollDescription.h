#pragma once
// RagdollDescription: the blueprint of one model's ragdoll, read from the
// model's physics scene (".hke", imported by the scene importer) and
// completed by its ragdoll settings (".rde", a ConfigFile text). It holds no
// kit object: what the builders need (RagdollBuild.cpp, the ragdoll-shaped
// body of RagdollShapedBody.cpp) is copied out of the imported scene, which
// is thrown away after reading.
//
// The physics world caches descriptions per (model creation name, scene
// path) and never evicts them while it lives (PhysicsWorldImpl.h). A
// description is immutable once loaded.
//
// Reading a scene (ReadRagdollScene):
//   bodies       one per scene rigid body, in scene order; every body's name
//                must be a joint of the model's skeleton, its first primitive
//                a geometric one over a geometry (its vertices, as the
//                geometry stores them, are the hull points: the primitive's
//                placement is not applied). Flags: 0x01 fixed (the kit body
//                is fixed, or the name contains "fixed"), 0x02 "getmass" in
//                the name. Mass = 1 / inverse mass (0 when fixed).
//   constraints  one per scene constraint of a known type (the kinds
//                below); bodyA / bodyB are indices into bodies, -1 for a
//                side that is no body of the description (the fixed
//                anchor). A breakable one keeps the square root of its
//                wrapper's threshold.
//   actions      dashpots, angular dashpots and springs; "Drag",
//                "FastConstraintSolver" and every other type are left out.
// A scene with a body that is no joint, with a body whose first primitive
// is not geometric, with more bodies than a ragdoll can hold (kMaxBodies: a
// ragdoll maps joints to bodies in bytes, 255 meaning none), or with a part
// the import left out (a body it could not build, a constraint or action
// naming a body that is not there, HkeWorld::GetLeftOut) is refused whole,
// with a line saying why.
//
// Settings (ApplyRagdollSettings): one section per body name (names match
// without regard to case), keys "Mass" (-1 leaves the scene's mass; any
// other value replaces it and sets flag 0x04; 0 asks for the least mass the
// build gives, the others are held to kMinMass..kMaxMass, reported when
// held), "LinearDamping", "AngularDamping", "Friction", "Restitution", read
// as decimal numbers. A value that is not a finite number, or a negative
// mass other than -1, leaves the value as it was and is reported.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "platform/physics/KitActions.h"
#include "platform/physics/KitConstraint.h"

class ConfigFile;
class HkeWorld;

struct RagdollBodyDesc {
  enum Flag : uint8_t { kFixed = 0x01, kGetMass = 0x02, kMassFromSettings = 0x04 };
  // A mass the settings give is held to this range (kg): bodies far heavier
  // than the others they are joined to break the joints' solver (a figure
  // of 1e9 drops through the floor, 1e38 turns every body into NaN).
  static constexpr float kMinMass = 0.1f;
  static constexpr float kMaxMass = 1000.0f;

  std::string name;
  uint8_t flags = 0;
  float mass = 0;
  float angularDamping = 0.05f;
  float linearDamping = 0.05f;
  float friction = 2.5f;
  float restitution = 0.4f;
  Vector position{0, 0, 0};
  // Rotation rows, translation equal to position.
  Matrix transform = GIdentityMatrix;
  std::vector<Vector> hullPoints;
};

enum class RagdollConstraintKind : uint8_t {
  Ragdoll = 0,
  LimitedHinge = 1,
  Hinge = 2,
  LimitedPointToPoint = 3,
  PointToPoint = 4,
  StiffSpring = 5,
  Prismatic = 6,
  Wheel = 7,
  None = 255,
};

// A limited point-to-point joint as its generic description gives it back,
// parameter by parameter: the pivots, the two angular bases (row by row),
// then (minimum, maximum) of the twist, parallel and perpendicular limits.
struct RagdollLimitedParams {
  float pivotA[3] = {};
  float pivotB[3] = {};
  float basisA[9] = {};
  float basisB[9] = {};
  float twist[2] = {};
  float parallel[2] = {};
  float perpendicular[2] = {};
};

struct RagdollConstraintDesc {
  // The kit's parameters of the joint (the body slots are the builders'),
  // for every kind but LimitedPointToPoint, which keeps limitedParams.
  KitConstraintParams params;
  RagdollLimitedParams limitedParams;
  RagdollConstraintKind kind = RagdollConstraintKind::None;
  bool breakable = false;
  float breakThreshold = 0;  // set only when breakable
  int32_t bodyA = -1;
  int32_t bodyB = -1;
  std::string name;
};

enum class RagdollActionKind : uint8_t { Dashpot = 0, AngularDashpot = 1, Spring = 2, None = 255 };

struct RagdollActionDesc {
  float strength = 0;
  float damping = 0;
  Vector pointA{0, 0, 0};
  Vector pointB{0, 0, 0};  // 0, 0, 0 with fewer than two bodies
  // The engine's convention: w negated against the kit's quaternion.
  Quaternion rotation{1, 0, 0, 0};
  float restLength = 0;
  bool onCompression = false;
  bool onExtension = false;
  RagdollActionKind kind = RagdollActionKind::None;
  int32_t bodyA = -1;
  int32_t bodyB = -1;
  std::string name;
};

struct RagdollDescription {
  // A ragdoll maps each joint to a body index in a byte, 255 meaning none.
  static constexpr int kMaxBodies = 255;

  std::string ownerName;
  std::string scenePath;
  std::vector<RagdollBodyDesc> bodies;
  std::vector<RagdollConstraintDesc> constraints;
  std::vector<RagdollActionDesc> actions;
};

// The engine's matrix of a kit placement: the rotated axes as rows, the
// translation last (a description body's transform).
Matrix MatrixOfPlacement(const KitTransform& placement);

// Whether a scene body's name is a joint of the model's skeleton.
using RagdollJointTest = std::function<bool(const char* name)>;

// Fills description's bodies, constraints and actions from an imported
// scene. False, with description's arrays emptied and the reason in error,
// when the scene cannot describe a ragdoll of that skeleton (see above).
bool ReadRagdollScene(const HkeWorld& scene, const RagdollJointTest& isJoint,
                      RagdollDescription& description, std::string& error);

// Takes the settings' values into the bodies (see above); each refused
// value adds a line to problems.
void ApplyRagdollSettings(const ConfigFile& settings, RagdollDescription& description,
                          std::vector<std::string>& problems);
