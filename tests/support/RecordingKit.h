/*
 * Hands out shapes, bodies, constraints and worlds that store what they are given, so callers can
 * read it back, while nothing moves by itself. The kit holds the one log: bodies and worlds keep a
 * reference to it and write through it, so it has to outlive them. A body is made by CreateBody,
 * enters a world through AddBody and is told when it leaves, by RemoveBody or by the world's end.
 * Shape requests are logged before they are checked, so a refused one still leaves its line.
 * Bounding boxes are truly computed, all through PointsAabb.
 */
#pragma once
// RecordingKit: a physics kit that simulates nothing and logs what it is
// asked to build and do, one line per call ("CreateSphere 0.5",
// "AddBody 3", "Deactivate 3"; bodies are numbered from 1 in creation order
// per kit). Tests read the order of calls from it; benchmarks measure the
// callers' own cost without a physics library. Worlds never step, queries
// find nothing; refusals follow the kit's contract for what a caller can get
// wrong (no shape, no points, sizes not positive).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/physics/PhysicsKit.h"

namespace recordingkit {

// Places each point, takes the extremes, then grows the box by radius on every side. Points
// (0,0,0) and (2,0,0) with radius 0.5 and no movement give (-0.5,-0.5,-0.5) to (2.5,0.5,0.5).
// Without points the result is a box around the origin, whatever the placement.
inline KitAabb PointsAabb(const KitTransform& placement, std::span<const Vector> points,
                          float radius) {
  KitAabb box{Vector(0, 0, 0), Vector(0, 0, 0)};
  bool first = true;
  for (const Vector& p : points) {
    const Vector q = placement.Apply(p);
    // The first point replaces the starting box; otherwise the origin would count as a point, and
    // a lone point at x = 5 would give 0 to 5.
    if (first) box.min = box.max = q;
    first = false;
    box.min = Vector(std::min(box.min.x, q.x), std::min(box.min.y, q.y), std::min(box.min.z, q.z));
    box.max = Vector(std::max(box.max.x, q.x), std::max(box.max.y, q.y), std::max(box.max.z, q.z));
  }
  box.min -= Vector(radius, radius, radius);
  box.max += Vector(radius, radius, radius);
  return box;
}

class Sphere final : public KitSphereShape {
 public:
  explicit Sphere(float r) : KitSphereShape(r) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    const Vector c = t.translation;
    // Turning a sphere changes nothing, so its centre goes in as a point already in the world,
    // with a default placement that must leave it where it is.
    return PointsAabb(KitTransform(), {&c, 1}, GetRadius());
  }
};

class Box final : public KitBoxShape {
 public:
  explicit Box(const Vector& h) : KitBoxShape(h) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    std::vector<Vector> corners;
    const Vector& h = GetHalfExtents();
    // The three low bits of i pick the signs: i = 5 gives (+x, -y, +z). All eight corners are
    // needed because any of them can be outermost once the box is turned.
    for (int i = 0; i < 8; ++i)
      corners.push_back(Vector(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
    return PointsAabb(t, corners, 0);
  }
};

// The planes are kept for callers to read; the bounding box comes from the vertices and the
// radius.
class Hull final : public KitConvexHullShape {
 public:
  Hull(std::vector<Vector> v, std::vector<Plane> p, float r)
      : KitConvexHullShape(std::move(v), std::move(p), r) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    return PointsAabb(t, GetVertices(), GetRadius());
  }
};

class MultiSphere final : public KitMultiSphereShape {
 public:
  explicit MultiSphere(std::vector<KitSphere> s) : KitMultiSphereShape(std::move(s)) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    std::vector<Vector> centres;
    float r = 0;
    for (const KitSphere& s : GetSpheres()) {
      centres.push_back(s.centre);
      // The largest radius is applied to all centres, so the box holds every sphere but can be
      // wider than needed: radius 1 at x = 0 and 0.1 at x = 5 give -1 to 6.
      r = std::max(r, s.radius);
    }
    return PointsAabb(t, centres, r);
  }
};

class Mesh final : public KitMeshShape {
 public:
  Mesh(std::vector<Vector> v, std::vector<KitTriangle> t)
      : KitMeshShape(std::move(v), std::move(t)) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    // Goes over all vertices, including those that no triangle uses.
    return PointsAabb(t, GetVertices(), GetRadius());
  }
};

class Triangle final : public KitTriangleShape {
 public:
  Triangle(const Vector& a, const Vector& b, const Vector& c, float r)
      : KitTriangleShape(a, b, c, r) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    const Vector corners[3] = {GetCorner(0), GetCorner(1), GetCorner(2)};
    return PointsAabb(t, corners, GetRadius());
  }
};

class Ray final : public KitRayShape {
 public:
  Ray(const Vector& from, const Vector& to) : KitRayShape(from, to) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    const Vector ends[2] = {GetFrom(), GetTo()};
    // A ray has no thickness, so along an axis its box is flat in the other two directions.
    return PointsAabb(t, ends, 0);
  }
};

class Compound final : public KitCompoundShape {
 public:
  explicit Compound(std::span<const KitCompoundChild> c) : KitCompoundShape(c) {}
  KitAabb GetAabb(const KitTransform& t) const override {
    // Child 0 is read unchecked, which holds because CreateCompound refuses an empty list.
    // Combining the two placements lets a child that is itself a compound pass them on to its own
    // children.
    KitAabb box = GetChild(0).GetAabb(t * GetChildPlacement(0));
    for (int i = 1; i < GetChildCount(); ++i) {
      const KitAabb b = GetChild(i).GetAabb(t * GetChildPlacement(i));
      box.min = Vector(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y),
                       std::min(box.min.z, b.min.z));
      box.max = Vector(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y),
                       std::max(box.max.z, b.max.z));
    }
    return box;
  }
};

}  // namespace recordingkit

// Numbers the bodies and keeps the log. The functions that need the body, constraint or world
// classes are declared here and defined at the end, after those classes.
class RecordingKit final : public PhysicsKit {
 public:
  std::vector<std::string> calls;
  // Off: nothing is logged (benchmarks measure the callers alone).
  bool recording = true;

  // The three values are passed as doubles whatever the format uses, so formats need %g even for
  // counts, and at most three of them. Surplus values are ignored, and text beyond 159 characters
  // is cut.
  void Log(const char* format, double a = 0, double b = 0, double c = 0) {
    if (!recording) return;
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c);
    calls.push_back(line);
  }
  void LogBody(const char* what, const KitBody& body);

  const char* GetName() const override { return "Recording"; }
  KitRef<KitWorld> CreateWorld(const KitWorldDesc& desc) override;
  KitRef<KitBody> CreateBody(const KitBodyDesc& desc) override;

  KitRef<KitSphereShape> CreateSphere(float radius) override {
    Log("CreateSphere %g", radius);
    // Written as a negation so that a radius that is not a number is refused as well; radius <= 0
    // would let it through.
    if (!(radius > 0)) return nullptr;
    return KitRef<KitSphereShape>::Adopt(new recordingkit::Sphere(radius));
  }
  KitRef<KitBoxShape> CreateBox(const Vector& h) override {
    Log("CreateBox %g %g %g", h.x, h.y, h.z);
    if (!(h.x > 0 && h.y > 0 && h.z > 0)) return nullptr;
    return KitRef<KitBoxShape>::Adopt(new recordingkit::Box(h));
  }
  KitRef<KitConvexHullShape> CreateConvexHull(std::span<const Vector> points,
                                              std::span<const Plane> planes,
                                              float radius) override {
    Log("CreateConvexHull %g points, radius %g", double(points.size()), radius);
    // Points alone decide: the planes may be empty, and the radius is taken as given.
    if (points.empty()) return nullptr;
    return KitRef<KitConvexHullShape>::Adopt(
        new recordingkit::Hull(std::vector<Vector>(points.begin(), points.end()),
                               std::vector<Plane>(planes.begin(), planes.end()), radius));
  }
  KitRef<KitMultiSphereShape> CreateMultiSphere(std::span<const KitSphere> spheres) override {
    Log("CreateMultiSphere %g", double(spheres.size()));
    if (spheres.empty()) return nullptr;
    return KitRef<KitMultiSphereShape>::Adopt(
        new recordingkit::MultiSphere(std::vector<KitSphere>(spheres.begin(), spheres.end())));
  }
  // Copies the mesh out of the caller's memory, so the buffers in desc are not needed after the
  // return. The counts are checked before any pointer is read.
  KitRef<KitMeshShape> CreateMesh(const KitMeshDesc& desc) override {
    Log("CreateMesh %g vertices, %g triangles", desc.vertexCount, desc.triangleCount);
    if (desc.vertexCount <= 0 || desc.triangleCount <= 0) return nullptr;
    std::vector<Vector> vertices;
    for (int i = 0; i < desc.vertexCount; ++i) {
      float xyz[3];
      // Reads three floats at i * vertexStride: with a stride of 20, vertex 2 starts at byte 40.
      // memcpy is used since the address need not be aligned for a float.
      std::memcpy(xyz, static_cast<const char*>(desc.vertices) + size_t(i) * desc.vertexStride, 12);
      vertices.push_back(Vector(xyz[0], xyz[1], xyz[2]));
    }
    std::vector<KitTriangle> triangles;
    for (int t = 0; t < desc.triangleCount; ++t) {
      const char* at = static_cast<const char*>(desc.indices) + size_t(t) * desc.triangleStride;
      uint32_t corner[3] = {};
      for (int k = 0; k < 3; ++k) {
        // Size 2 means 16-bit indices; any other size is read as 32-bit. With 16-bit indices and a
        // triangle stride of 6, triangle 3 has its corners at bytes 18, 20 and 22.
        if (desc.indexSize == 2) {
          uint16_t v;
          std::memcpy(&v, at + 2 * k, 2);
          corner[k] = v;
        } else {
          std::memcpy(&corner[k], at + 4 * k, 4);
        }
        // One corner outside the vertices refuses the whole mesh: with 4 vertices, index 3 is the
        // last accepted.
        if (corner[k] >= uint32_t(desc.vertexCount)) return nullptr;
      }
      triangles.push_back({corner[0], corner[1], corner[2]});
    }
    return KitRef<KitMeshShape>::Adopt(
        new recordingkit::Mesh(std::move(vertices), std::move(triangles)));
  }
  KitRef<KitCompoundShape> CreateCompound(std::span<const KitCompoundChild> children) override {
    Log("CreateCompound %g", double(children.size()));
    if (children.empty()) return nullptr;
    // A child without a shape has to be refused here, because the compound's GetAabb asks every
    // child without a check.
    for (const KitCompoundChild& c : children)
      if (!c.shape) return nullptr;
    return KitRef<KitCompoundShape>::Adopt(new recordingkit::Compound(children));
  }
  KitRef<KitConstraint> CreateConstraint(const KitConstraintDesc& desc) override;
  KitRef<KitBreakableConstraint> CreateBreakableConstraint(KitConstraint& joint) override;
  bool BuildHullPlanes(std::span<const Vector> points, std::vector<Plane>& planes) override {
    Log("BuildHullPlanes %g", double(points.size()));
    // The output is emptied as well as false returned, so a caller does not go on with planes from
    // an earlier hull. The two functions below do the same.
    planes.clear();
    return false;
  }
  bool BuildHullTriangles(std::span<const Vector> points, std::vector<Vector>& corners,
                          std::vector<uint32_t>& triangles) override {
    Log("BuildHullTriangles %g", double(points.size()));
    corners.clear();
    triangles.clear();
    return false;
  }
  bool BuildHull(std::span<const Vector> points, std::vector<Vector>& corners,
                 std::vector<Plane>& planes) override {
    Log("BuildHull %g", double(points.size()));
    corners.clear();
    planes.clear();
    return false;
  }
  KitRef<KitTriangleShape> CreateTriangle(const Vector& a, const Vector& b, const Vector& c,
                                          float radius) override {
    Log("CreateTriangle radius %g", radius);
    // Corners are not checked, so even three equal points give a triangle.
    return KitRef<KitTriangleShape>::Adopt(new recordingkit::Triangle(a, b, c, radius));
  }
  KitRef<KitRayShape> CreateRay(const Vector& from, const Vector& to) override {
    Log("CreateRay %g", (to - from).Length());
    // Equal ends give no direction and are refused; the negation also catches a length that is not
    // a number.
    if (!((to - from).Length() > 0)) return nullptr;
    return KitRef<KitRayShape>::Adopt(new recordingkit::Ray(from, to));
  }
  // Meshes keep no tree here: nothing to save, nothing to take back.
  bool SaveMeshTree(const KitMeshShape&, std::vector<uint8_t>&) override {
    Log("SaveMeshTree");
    return false;
  }
  KitRef<KitMeshShape> CreateMeshWithTree(const KitMeshDesc& desc,
                                          std::span<const uint8_t>) override {
    Log("CreateMeshWithTree %g triangles", desc.triangleCount);
    return nullptr;
  }

 private:
  // Counts accepted bodies and does not go down, so a number is not used again after its body is
  // gone. It advances even while recording is off.
  int bodyCount_ = 0;
};

// Keeps the state from its description and hands it back; no function here derives one value from
// another over time. Its world is set by RecordingWorld through EnterWorld and LeaveWorld, which
// do not touch the world's own list.
class RecordingBody final : public KitBody {
 public:
  RecordingBody(RecordingKit& kit, int number, const KitBodyDesc& desc)
      : KitBody(desc),
        number(number),
        kit_(kit),
        shape_(desc.shape),
        motion_(desc.motion),
        transform_(desc.transform),
        linear_(desc.linearVelocity),
        angular_(desc.angularVelocity),
        linearDamping_(desc.linearDamping),
        angularDamping_(desc.angularDamping),
        friction_(desc.friction),
        restitution_(desc.restitution) {}
  // Its number in creation order, from 1.
  const int number;

  void EnterWorld(KitWorld* world) {
    // Set before the notice goes out, so whoever is told of the addition already finds the new
    // world through GetWorld.
    world_ = world;
    if (world) NotifyAdded();
  }
  void LeaveWorld() {
    // Cleared before the notice, so the body counts as free when others hear of the removal.
    world_ = nullptr;
    NotifyRemoved();
  }

  PhysicsKit& GetKit() const override { return kit_; }
  KitWorld* GetWorld() const override { return world_; }
  const KitShape& GetShape() const override { return *shape_; }
  KitMotion GetMotion() const override { return motion_; }
  bool SetMotion(KitMotion motion) override {
    motion_ = motion;
    return true;
  }
  bool SetMassProperties(const KitMassProperties& mass) override {
    kit_.LogBody("SetMassProperties", *this);
    massProperties_ = mass;
    return true;
  }
  float GetMass() const override {
    // The stored mass survives a change of motion: a body that stops being Dynamic reports 0, and
    // its old mass again once it is Dynamic.
    return motion_ == KitMotion::Dynamic ? massProperties_.mass : 0.0f;
  }
  float GetInverseMass() const override {
    const float m = GetMass();
    // Guards the division: mass 4 gives 0.25, while a body without mass gives 0, which callers can
    // read as immovable.
    return m > 0 ? 1.0f / m : 0.0f;
  }
  KitTransform GetTransform() const override { return transform_; }
  // Moves the body at once and without a log line, exactly as Teleport does; velocities stay as
  // they were.
  void SetTransform(const KitTransform& t) override { transform_ = t; }
  void Teleport(const KitTransform& t) override { transform_ = t; }
  Vector GetCentreOfMassInWorld() const override {
    return transform_.Apply(massProperties_.centreOfMass);
  }
  Vector GetLinearVelocity() const override { return linear_; }
  Vector GetAngularVelocity() const override { return angular_; }
  void SetLinearVelocity(const Vector& v) override {
    kit_.LogBody("SetLinearVelocity", *this);
    // Storing a velocity does not wake the body here; only Activate and SetNeverSleeps set it
    // active.
    linear_ = v;
  }
  void SetAngularVelocity(const Vector& w) override {
    kit_.LogBody("SetAngularVelocity", *this);
    angular_ = w;
  }
  // This and the five functions below drop their input: velocities do not change and nothing is
  // logged.
  void ApplyLinearImpulse(const Vector&) override {}
  void ApplyAngularImpulse(const Vector&) override {}
  void ApplyImpulseAt(const Vector&, const Vector&) override {}
  void ApplyForce(const Vector&) override {}
  void ApplyForceAt(const Vector&, const Vector&) override {}
  void ApplyTorque(const Vector&) override {}
  float GetLinearDamping() const override { return linearDamping_; }
  float GetAngularDamping() const override { return angularDamping_; }
  void SetDamping(float linear, float angular) override {
    linearDamping_ = linear;
    angularDamping_ = angular;
  }
  float GetFriction() const override { return friction_; }
  void SetFriction(float f) override { friction_ = f; }
  float GetRestitution() const override { return restitution_; }
  void SetRestitution(float r) override { restitution_ = r; }
  bool IsActive() const override { return active_; }
  void Activate() override {
    kit_.LogBody("Activate", *this);
    active_ = true;
  }
  void Deactivate() override {
    kit_.LogBody("Deactivate", *this);
    // The request is logged above even when it has no effect because the body must not sleep.
    if (!neverSleeps_) active_ = false;
  }
  void SetNeverSleeps(bool on) override {
    kit_.LogBody(on ? "NeverSleeps" : "MaySleep", *this);
    neverSleeps_ = on;
    // Turning this on also wakes the body, so one that may not sleep is not left asleep. Turning
    // it off leaves it active until Deactivate.
    if (on) active_ = true;
  }
  bool NeverSleeps() const override { return neverSleeps_; }
  // Worked out afresh from the current transform, so it is right straight after SetTransform,
  // without a step.
  KitAabb GetAabb() const override { return shape_->GetAabb(transform_); }
  bool CastRay(const Vector&, const Vector&, KitRayHit&) const override { return false; }
  bool CastBox(const Vector&, const Vector&, const Vector&, KitBoxHit&) const override {
    return false;
  }
  void SetReportContacts(bool on) override { reportContacts_ = on; }
  void SetReportActivation(bool on) override { reportActivation_ = on; }

 private:
  RecordingKit& kit_;
  // Holds a reference, so the shape lives at least as long as the body, even if the caller lets go
  // of it.
  KitRef<KitShape> shape_;
  // A plain pointer that does not keep the world alive; the world clears it on removal and in its
  // own destructor.
  KitWorld* world_ = nullptr;
  KitMotion motion_;
  KitTransform transform_;
  Vector linear_, angular_;
  float linearDamping_, angularDamping_, friction_, restitution_;
  // Bodies start awake, whatever their description says.
  bool active_ = true;
  bool neverSleeps_ = false;
};

// Everything from the description is kept by the base class; this adds just the kit it came from.
class RecordingConstraint final : public KitConstraint {
 public:
  RecordingConstraint(RecordingKit& kit, const KitConstraintDesc& desc)
      : KitConstraint(desc), kit_(kit) {}
  PhysicsKit& GetKit() const override { return kit_; }

 private:
  RecordingKit& kit_;
};

// Wraps an existing joint, which the base class receives; CreateBreakableConstraint has checked it
// by then.
class RecordingBreakable final : public KitBreakableConstraint {
 public:
  RecordingBreakable(RecordingKit& kit, KitConstraint& joint)
      : KitBreakableConstraint(joint), kit_(kit) {}
  PhysicsKit& GetKit() const override { return kit_; }

 private:
  RecordingKit& kit_;
};

// Holds counted references to what is added, so members stay alive while they are in the world.
// Its bodies must come from a RecordingKit, because they are cast to RecordingBody without a
// check.
class RecordingWorld final : public KitWorld {
 public:
  RecordingWorld(RecordingKit& kit, const KitWorldDesc& desc) : kit_(kit), desc_(desc) {}
  ~RecordingWorld() override {
    // Constraints are detached first, while the bodies are still in the world; then the bodies
    // leave, last added first.
    for (const auto& c : constraints_) SetConstraintWorld(*c, nullptr);
    constraints_.clear();
    while (!bodies_.empty()) {
      // Taken off the list before it is told, so a listener does not find it among the world's
      // bodies; the local reference keeps it alive until the notice is over.
      const KitRef<KitBody> body = std::move(bodies_.back());
      bodies_.pop_back();
      static_cast<RecordingBody&>(*body).LeaveWorld();
    }
  }

  PhysicsKit& GetKit() const override { return kit_; }
  bool AddBody(KitBody& body) override {
    kit_.LogBody("AddBody", body);
    auto& b = static_cast<RecordingBody&>(body);
    // A body already in a world, this one included, is refused, so none is listed twice. The
    // attempt has been logged by then.
    if (b.GetWorld()) return false;
    // Listed before EnterWorld sends its notice, so a listener that asks for the world's bodies
    // finds this one.
    bodies_.emplace_back(&b);
    b.EnterWorld(this);
    return true;
  }
  bool RemoveBody(KitBody& body) override {
    for (size_t i = 0; i < bodies_.size(); ++i) {
      if (bodies_[i].Get() != &body) continue;
      // The list may hold the last reference; without this one, the erase could destroy the body
      // before LeaveWorld runs on it.
      KitRef<KitBody> keep = bodies_[i];
      bodies_.erase(bodies_.begin() + long(i));
      static_cast<RecordingBody&>(body).LeaveWorld();
      return true;
    }
    return false;
  }
  int GetBodyCount() const override { return int(bodies_.size()); }
  void GetBodies(std::vector<KitBody*>& out) const override {
    out.clear();
    for (const auto& b : bodies_) out.push_back(b.Get());
  }
  bool AddAction(KitAction& action) override {
    kit_.Log("AddAction");
    // An action belongs to one world at a time, so adding it again without removing it fails.
    if (action.GetWorld()) return false;
    actions_.emplace_back(&action);
    SetActionWorld(action, this);
    return true;
  }
  bool RemoveAction(KitAction& action) override {
    for (size_t i = 0; i < actions_.size(); ++i) {
      if (actions_[i].Get() != &action) continue;
      // The link back is cleared before the erase, since the erase may drop the last reference to
      // the action.
      SetActionWorld(action, nullptr);
      actions_.erase(actions_.begin() + long(i));
      return true;
    }
    return false;
  }
  bool AddConstraint(KitConstraint& constraint) override {
    // The type is written as its number in the enumeration, and before the check, so refused
    // constraints show too.
    kit_.Log("AddConstraint %g", double(constraint.GetType()));
    if (constraint.GetWorld()) return false;
    constraints_.emplace_back(&constraint);
    SetConstraintWorld(constraint, this);
    return true;
  }
  bool RemoveConstraint(KitConstraint& constraint) override {
    for (size_t i = 0; i < constraints_.size(); ++i) {
      if (constraints_[i].Get() != &constraint) continue;
      // As with actions, the constraint is used for the last time before the list lets go of it.
      SetConstraintWorld(constraint, nullptr);
      constraints_.erase(constraints_.begin() + long(i));
      return true;
    }
    return false;
  }
  int GetConstraintCount() const override { return int(constraints_.size()); }
  void GetConstraints(std::vector<KitConstraint*>& out) const override {
    out.clear();
    for (const auto& c : constraints_) out.push_back(c.Get());
  }
  Vector GetGravity() const override { return desc_.gravity; }
  void SetGravity(const Vector& g) override {
    kit_.Log("SetGravity %g %g %g", g.x, g.y, g.z);
    // Changes the world's own copy of the description, so the one passed to CreateWorld is
    // untouched.
    desc_.gravity = g;
  }
  float GetExtent() const override { return desc_.extent; }
  float GetCollisionTolerance() const override { return desc_.collisionTolerance; }
  void SetCollisionFilter(KitCollisionFilter* filter) override {
    kit_.Log("SetCollisionFilter");
    // The world shares ownership of the filter; null takes the filter away. The log line is the
    // same in both cases.
    filter_ = KitRef<KitCollisionFilter>(filter);
  }
  KitCollisionFilter* GetCollisionFilter() const override { return filter_.Get(); }
  bool IsCollisionEnabled(const KitBody& a, const KitBody& b) const override {
    // Without a filter every pair may collide; with one, its answer is passed on unchanged.
    return !filter_ || filter_->IsCollisionEnabled(a, b);
  }
  void RefilterBody(KitBody& body) override { kit_.LogBody("RefilterBody", body); }
  bool Step(float) override { return false; }
  bool IsStepping() const override { return false; }
  void CastRay(const Vector&, const Vector&, KitRayCollector&) const override {}
  // The list is emptied rather than left alone, so results of an earlier query cannot be taken for
  // this one's.
  void QueryAabb(const KitAabb&, std::vector<KitBody*>& out) const override { out.clear(); }
  // The recording world makes no phantoms.
  KitRef<KitPhantom> AddPhantom(const KitShape&, const KitTransform&) override {
    kit_.Log("AddPhantom");
    return nullptr;
  }
  bool RemovePhantom(KitPhantom&) override { return false; }
  bool AreTouching(const KitBody&, const KitBody&, float) const override { return false; }
  bool OverlapsBox(const KitBody&, const KitAabb&) const override { return false; }
  void GetIsland(const KitBody&, std::vector<KitBody*>& out) const override { out.clear(); }
  void GetIslands(const std::vector<KitBody*>&,
                  std::vector<std::vector<KitBody*>>& out) const override {
    out.clear();
  }
  // No event arises without steps, so the caller gets an empty list each time.
  void DrainEvents(std::vector<KitEvent>& out) override { out.clear(); }

 private:
  RecordingKit& kit_;
  KitWorldDesc desc_;
  std::vector<KitRef<KitBody>> bodies_;
  std::vector<KitRef<KitAction>> actions_;
  std::vector<KitRef<KitConstraint>> constraints_;
  KitRef<KitCollisionFilter> filter_;
};

inline void RecordingKit::LogBody(const char* what, const KitBody& body) {
  if (!recording) return;
  // Reads the number through a cast, so the body must be a RecordingBody. Body 3 with "AddBody"
  // gives "AddBody 3".
  calls.push_back(std::string(what) + " " +
                  std::to_string(static_cast<const RecordingBody&>(body).number));
}

inline KitRef<KitWorld> RecordingKit::CreateWorld(const KitWorldDesc& desc) {
  Log("CreateWorld");
  return KitRef<KitWorld>::Adopt(new RecordingWorld(*this, desc));
}

inline KitRef<KitBody> RecordingKit::CreateBody(const KitBodyDesc& desc) {
  // A body needs its shape for GetAabb and GetShape, which follow it unchecked. A refusal has its
  // own line and uses up no number.
  if (!desc.shape) {
    Log("CreateBody refused");
    return nullptr;
  }
  // The number is fixed before the line is written, so the first accepted body logs "CreateBody
  // 1".
  auto* body = new RecordingBody(*this, ++bodyCount_, desc);
  LogBody("CreateBody", *body);
  return KitRef<KitBody>::Adopt(body);
}

inline KitRef<KitConstraint> RecordingKit::CreateConstraint(const KitConstraintDesc& desc) {
  // Writes which alternative params holds, counted from 0, before the check, so a refused
  // description leaves the same line as an accepted one.
  Log("CreateConstraint %g", double(desc.params.index()));
  if (!KitCheckConstraint(desc)) return nullptr;
  return KitRef<KitConstraint>::Adopt(new RecordingConstraint(*this, desc));
}

inline KitRef<KitBreakableConstraint> RecordingKit::CreateBreakableConstraint(
    KitConstraint& joint) {
  Log("CreateBreakableConstraint");
  // Refuses a joint that is itself breakable, so wrappers do not nest, and one that has already
  // been added to a world.
  if (joint.GetType() == KitConstraintType::Breakable || joint.GetWorld()) return nullptr;
  return KitRef<KitBreakableConstraint>::Adopt(new RecordingBreakable(*this, joint));
}
