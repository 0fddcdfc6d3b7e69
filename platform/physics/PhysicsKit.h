#pragma once
// The physics kit: the engine's own thin interface to a rigid-body library.
//
// The engine's physics code talks only to this interface: worlds, rigid
// bodies with motion kinds, shapes, the collision filter on each body's
// 32-bit filter word, per-body property lists, actions run before
// integration, ray and bounds queries, and the events of a step. A kit is an
// implementation of PhysicsKit; GetBulletKit() (BulletKit.h) is the one over
// Bullet 3, and only its implementation includes Bullet. Objects of one kit
// never mix with another's (a world refuses a body of another kit).
//
// Ownership: kit objects are reference counted (KitObject.h). Create*
// functions answer an owning KitRef, or null when the input is refused; a
// refusal is also reported to the kit's report handler (KitReport.h), and
// refused input never reaches the library (counts, indices and numbers are
// checked: not-a-number or infinite values, rotations of no usable length,
// negative sizes, indices out of range). Rotations need not be unit: the
// library normalises them. Everything runs on the main thread.
//
// Decisions where Bullet offers no counterpart, or a different one:
//
// - Stepping. KitWorld::Step(dt) runs exactly one internal step of dt
//   (Bullet's variable-step mode: no sub-steps, no interpolated motion
//   states). The engine owns its step loop, fixed or variable.
// - Actions run in Bullet's pre-tick callback, so the forces, impulses and
//   velocities they give act in the same step. (Bullet's own action
//   interface runs after integration, a step late.) World gravity is already
//   in the force accumulators when they run.
// - Keyframed bodies are Bullet kinematic objects. A transform written
//   between steps gives the body, for the next step, the velocity that
//   carries it from its previous transform to the new one, so the contacts
//   of that step push dynamic bodies the way the body moved (a write that
//   teleports far pushes hard for one step). A keyframed body whose
//   transform was not written moves by the velocity last set on it, as a
//   keyframed motion does. Impulses and forces do nothing to it.
// - Centre of mass and inertia. A Bullet body's transform is its centre of
//   mass with the principal axes of its inertia. The kit takes mass, centre
//   of mass and a full inertia tensor in the body's own frame, diagonalises
//   the tensor, keeps Bullet's body in that principal frame and, when the
//   principal frame is not the body frame, places the shape in a compound of
//   one child offset by the inverse. Every transform and position the kit
//   answers is the body origin's again; velocities are those of the centre
//   of mass. Fixed bodies ignore mass properties.
// - The collision filter is a Bullet overlap-filter callback: after
//   Bullet's own static/dynamic masks it asks the world's KitCollisionFilter
//   (KitGroupFilter reads the filter words). Re-filtering a body drops its
//   broadphase pairs that the filter now refuses (their contact points go
//   with them) and forces a broadphase update of the body so that newly
//   allowed pairs are admitted; it then wakes the body.
// - Friction and restitution of a contact between two kit bodies are the
//   geometric means of the bodies' values (Bullet multiplies them), so the
//   values mean what the engine's tuning expects: 0.5 against 0.5 is 0.5.
//   A body's restitution is held to 0 .. 1, at creation and when set:
//   above 1 a contact gives back more than it took (1e30 throws the body's
//   neighbours kilometres away).
//   Defaults: friction 0.5, restitution 0.4, linear damping 0, angular
//   damping 0.05.
// - Filter words and property lists are kept on the kit's body; Bullet has
//   no such data. Property values are pointer-sized (they hold the engine's
//   pointers on a 64-bit system, where 32 bits would not do).
// - Ray casts walk Bullet's broadphase, but the collector, not the collision
//   filter, decides which bodies are tested. The nearest admitted hit wins
//   whatever order the broadphase offers bodies in; normals are given in
//   world space and face the ray's start (triangles are two-sided).
// - Stable order: every body gets an increasing id at creation. Bounds
//   queries and body lists are sorted by id; events are sorted by type and
//   body ids. Bullet's internal order never shows.
// - Events. Bullet calls nothing per contact, per activation change or at a
//   world border. After each step the kit walks the contact manifolds of
//   bodies that report contacts (one event per pair and step, with the
//   point count and the deepest point), compares the activation state of
//   bodies that report it with the state after the previous step, and
//   checks the bounds of awake movable bodies against the world's extent
//   (one LeftWorld event until the body is back inside). Bullet's own
//   broadphase is unbounded; the extent only serves this report.
// - Shapes: a box keeps Bullet's margin inside its half extents (a box is as
//   large as asked); a convex hull's radius grows it outwards (Bullet's
//   margin); a mesh's radius thickens its triangles. A multi-sphere is a
//   compound of spheres, the union (Bullet's multi-sphere shape is their
//   hull). Triangle meshes copy their data and build a quantised
//   bounding-volume tree when made.
// - Convex shapes meet mesh triangles through the kit's own copy of
//   Bullet's convex-against-mesh algorithm (BulletMeshContact.cpp): Bullet's
//   passes over a triangle until a body nearly touches the bare triangle,
//   its shell not counted, so bodies sank into the shell and small ones
//   fell through it. A body reaching across a triangle is put out on the
//   side its centre is on. A body may meet mesh triangles through a
//   thinner shell than the mesh's radius (KitBodyDesc::meshContactRadius):
//   the triangles are thickened by the body's radius instead of the mesh's
//   margin. Only its own contacts change: one mesh shape and tree serve
//   every body, and rays, casts and bounds see the mesh's radius.
// - Bullet's own warnings (reported through a debug drawer) go to the kit's
//   report handler as warnings titled "Bullet".
// - Adding or removing bodies, actions and constraints, switching motion
//   kinds and stepping are refused while a world steps; bodies removed from
//   a world take the world's actions and constraints on them along.
// - Constraints (KitConstraint.h) are Bullet joints whose frames sit in the
//   bodies' centre-of-mass frames (placed again when a body's motion kind,
//   and so its frame, changes). A side without a body is Bullet's shared
//   fixed body, with world-space values. Ball-and-socket and hinges are
//   Bullet's own joints (a hinge turns about z of its frames, the angle
//   measured from the perpendiculars). Constrained bodies still collide as
//   the collision filter says (Bullet's "disable collisions between linked
//   bodies" is not used).
// - Ragdoll joints have asymmetric twist and plane limits, which Bullet's
//   cone-twist joint cannot hold: they are a 6-DoF joint
//   (btGeneric6DofSpring2Constraint, XYZ order) with per-axis limits: twist
//   about x within [twistMin, twistMax]; the swing out of the reference
//   plane about y within the plane limits and the cone; the swing within
//   the plane about z within the cone. The cone is so held as a square of
//   two swings (a corner swing reaches about 1.4 times the half angle).
//   Prismatic and generic joints are the same 6-DoF joint; a prismatic's
//   limit friction is a motor driving the slide to speed 0 with at most
//   that force.
// - Bullet has no stiff spring: it is a joint of our own with one row that
//   holds the pivots' distance.
// - Bullet's wheel joint (hinge-2) steers and rides on one axis. Ours, a
//   joint of our own, keeps them apart: the wheel's pivot moves along the
//   chassis's suspension axis only (two rows across it, a limit row and a
//   spring row along it when needed), and its spin axis stays along the
//   chassis's spin axis turned by the steering angle about the steering
//   axis (two rows). The suspension spring gives this step's impulse
//   exactly (a row held to it), an explicit spring.
// - Breakable constraints use Bullet's breaking impulse threshold: a joint
//   breaks once one of its rows needs an impulse of at least the
//   threshold's square root in one step. The world looks for broken joints
//   after each step, reports each once (KitEventType::ConstraintBroken) and
//   keeps it, disabled, until it is removed.
// - The kit's actions (KitActions.h: spring, dashpots, motor) compute their
//   forces from the bodies' state through KitBody alone and run with the
//   other actions before integration.
// - Bullet has no ray shape: a KitRayShape is a thin capsule (radius 0.01,
//   or a quarter of the ray's length for rays shorter than 0.04) whose
//   rounded ends reach exactly the ray's two points, for its bounds and for
//   rays cast at the body; its contacts come from casting the ray itself
//   against what it meets (BulletRayContact.cpp). A triangle shape is
//   Bullet's triangle with the radius as its margin.
// - Mesh trees. A mesh's tree is Bullet's quantised bounding-volume tree
//   (the full-precision tree for meshes of 2^21 triangles or more).
//   SaveMeshTree hands it out as bytes of the kit's own form, for a cache
//   on disk; CreateMeshWithTree takes them back instead of building the
//   tree again. The bytes come from outside and are checked whole before
//   Bullet sees any of them. Form (little-endian):
//
//     offset  size  content
//     0       4     uint32 form version, 1
//     4       4     uint32 the number of triangles the tree covers
//     8       36    nine floats: the tree's bounds (min x, y, z, max x, y,
//                   z) and its quantisation (x, y, z)
//     44      4     int32 N, the number of nodes (at least 1)
//     48      4     int32 S, the number of subtree records
//     52      16 N  nodes, depth first: six uint16 (quantised min x, y, z,
//                   max x, y, z), then an int32: a leaf's triangle index
//                   (0 or more), or minus the number of nodes of an inner
//                   node's subtree (itself included)
//     52+16N  20 S  subtree records: six uint16 (quantised bounds), int32
//                   root node, int32 node count
//
//   Accepted only when the size is exactly that; the bounds are finite,
//   max above min, the quantisation positive with (max - min) times it
//   within the 16-bit range; the nodes form one tree (every inner node is
//   followed by exactly two subtrees that fill its count, the root's count
//   is N); the leaves name every triangle of the mesh exactly once; every
//   subtree record lies within the nodes. The full-precision tree has no
//   byte form.

#include <cstdint>
#include <span>
#include <vector>

#include "core/math/Plane.h"
#include "platform/physics/KitActions.h"
#include "platform/physics/KitBody.h"
#include "platform/physics/KitConstraint.h"
#include "platform/physics/KitMass.h"
#include "platform/physics/KitObject.h"
#include "platform/physics/KitReport.h"
#include "platform/physics/KitShape.h"
#include "platform/physics/KitWorld.h"

class PhysicsKit {
 public:
  virtual const char* GetName() const = 0;

  virtual KitRef<KitWorld> CreateWorld(const KitWorldDesc& desc) = 0;
  // The body starts outside any world. Refused without a shape, with a shape
  // of another kit, or with a movable motion and a mass that is not positive
  // or an inertia tensor that is not symmetric and positive.
  virtual KitRef<KitBody> CreateBody(const KitBodyDesc& desc) = 0;

  virtual KitRef<KitSphereShape> CreateSphere(float radius) = 0;
  virtual KitRef<KitBoxShape> CreateBox(const Vector& halfExtents) = 0;
  // The hull of points; planes may be empty (the kit computes them). The
  // radius grows the hull outwards.
  virtual KitRef<KitConvexHullShape> CreateConvexHull(std::span<const Vector> points,
                                                      std::span<const Plane> planes,
                                                      float radius = 0.04f) = 0;
  virtual KitRef<KitMultiSphereShape> CreateMultiSphere(std::span<const KitSphere> spheres) = 0;
  virtual KitRef<KitMeshShape> CreateMesh(const KitMeshDesc& desc) = 0;
  virtual KitRef<KitCompoundShape> CreateCompound(std::span<const KitCompoundChild> children) = 0;

  // A joint from its description (KitConstraint.h); null when refused.
  virtual KitRef<KitConstraint> CreateConstraint(const KitConstraintDesc& desc) = 0;
  // A wrapper that lets joint break (KitConstraint.h); null for a joint of
  // another kit, a wrapper, or a joint in a world.
  virtual KitRef<KitBreakableConstraint> CreateBreakableConstraint(KitConstraint& joint) = 0;

  // The face planes of the convex hull of points (outward unit normals).
  // False, with nothing in planes, for fewer than four points, a flat set or
  // a point that is not finite.
  virtual bool BuildHullPlanes(std::span<const Vector> points, std::vector<Plane>& planes) = 0;
  // The convex hull of points as a closed triangle mesh: its corner points
  // and three indices into them per triangle, every triangle wound so that
  // (b - a) x (c - a) points into the hull (clockwise seen from outside); a
  // face of more than three corners is cut into a fan. False, with both
  // emptied, for fewer than four points, a flat set or a point that is not
  // finite.
  virtual bool BuildHullTriangles(std::span<const Vector> points, std::vector<Vector>& corners,
                                  std::vector<uint32_t>& triangles) = 0;
  // The corners of the convex hull of points (the points that are corners,
  // each once, to the hull builder's rounding) and its face planes, as
  // BuildHullPlanes gives them. False, with both
  // emptied, where BuildHullPlanes fails.
  virtual bool BuildHull(std::span<const Vector> points, std::vector<Vector>& corners,
                         std::vector<Plane>& planes) = 0;

  // A flat triangle; refused for a corner that is not finite or a negative
  // radius.
  virtual KitRef<KitTriangleShape> CreateTriangle(const Vector& a, const Vector& b,
                                                  const Vector& c, float radius) = 0;
  // A ray from one point to another; refused for points that are not finite
  // or a ray without length.
  virtual KitRef<KitRayShape> CreateRay(const Vector& from, const Vector& to) = 0;

  // The mesh's tree in the kit's byte form (see above), appended to out;
  // false when the mesh has no such form (a mesh of another kit, a
  // full-precision tree).
  virtual bool SaveMeshTree(const KitMeshShape& mesh, std::vector<uint8_t>& out) = 0;
  // The mesh CreateMesh makes from desc, with its tree taken from tree
  // instead of built; null (and a report) where CreateMesh refuses desc or
  // the bytes are not a tree of the kit's form over exactly desc's
  // triangles.
  virtual KitRef<KitMeshShape> CreateMeshWithTree(const KitMeshDesc& desc,
                                                  std::span<const uint8_t> tree) = 0;

 protected:
  ~PhysicsKit() = default;
};
