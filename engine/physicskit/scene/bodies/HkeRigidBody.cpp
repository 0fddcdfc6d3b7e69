/*
 * Turns the rigid body blocks of a scene file into kit bodies and puts the usable ones into the
 * kit world. RigidBody::Import reads a block's keys, lets ReadPrimitives gather shapes, masses and
 * filter bits into Parts, and makes one kit body from them. RigidBodyCollection::Import keeps the
 * bodies that got a kit body, reads the disabled pairs and then adds the kept bodies to the world.
 * Within an object, token_ carries control from step to step: a loop or check looks at the token
 * read before it, so reading must follow the file's order.
 */
#include "physicskit/scene/bodies/HkeRigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "platform/physics/PhysicsKit.h"

namespace {

constexpr uint32_t kGroup32 = HkeGroupCollisionFilter::kCollidesWithNothing;

// A placement within 0.001 of the identity, value by value.
bool IsNearIdentity(const KitTransform& t) {
  const Vector axes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    const Vector column = t.Rotate(axes[c]);
    const float values[3] = {column.x, column.y, column.z};
    // The test is written as "not within the tolerance", so a NaN makes the placement count as
    // away from the identity. A diagonal value of 0.9995 passes, 0.998 does not.
    for (int r = 0; r < 3; ++r)
      if (!(std::fabs(values[r] - (r == c ? 1.0f : 0.0f)) <= 0.001f)) return false;
  }
  const Vector& d = t.translation;
  return std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f;
}

bool IsUsableInertia(const KitMassProperties& mass) {
  for (const auto& row : mass.inertia)
    for (float v : row)
      if (std::isnan(v)) return false;
  return mass.inertia[0][0] > 0;
}

}  // namespace

// What the primitives of one body block add up to.
struct RigidBody::Parts {
  std::vector<KitCompoundChild> children;  // shapes held by their primitives
  std::vector<KitPlacedMass> masses;
  float totalMass = 0;
  uint32_t filterWord = 0;
};

RigidBody::RigidBody(RigidBodyCollection& owner) : owner_(owner) { MakeDefaultName(instances_); }

// Defined here, where HkePrimitive is complete: the header only declares it, and destroying the
// unique_ptr list needs the full type.
RigidBody::~RigidBody() = default;

HkeWorld& RigidBody::GetWorld() const { return owner_.GetOwner().GetWorld(); }

bool RigidBody::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("RIGIDBODY", GetName().c_str());

  float restitution = 0;
  float friction = 0;
  float dynamicFriction = 0;
  KitQuat rotation;
  Vector translation{0, 0, 0};
  Vector linearVelocity{0, 0, 0};
  Vector angularVelocity{0, 0, 0};
  Vector displacement{0, 0, 0};
  bool active = true;
  reader.ReadKey(hke::ELLASTICITY, restitution);
  reader.ReadKey(hke::STATIC_FRICTION, friction);
  reader.ReadKey(hke::DYNAMIC_FRICTION, dynamicFriction);
  reader.ReadKey(hke::ROTATION, rotation);
  reader.ReadKey(hke::TRANSLATION, translation);
  reader.ReadKey(hke::LINEAR_VELOCITY, linearVelocity);
  reader.ReadKey(hke::ANGULAR_VELOCITY, angularVelocity);
  reader.ReadKey(hke::COLLISIONS_DISABLED, collisionsDisabled_);
  reader.ReadKey(hke::ACTIVE, active);
  reader.ReadKey(hke::DISPLACEMENT, displacement);
  startsInactive_ = !active;

  // The kit body's origin is the scene body's origin moved by DISPLACEMENT.
  frameAdjustment_ = KitTransform(KitQuat(), displacement);
  KitBodyDesc desc;
  // A scene point p becomes p + displacement in the kit frame, so the kit origin moves back by the
  // rotated displacement to leave p in place in the world. Unrotated, with translation (10, 0, 0)
  // and displacement (2, 0, 0), the kit body stands at (8, 0, 0), and the scene origin, now (2, 0,
  // 0), is still at (10, 0, 0).
  desc.transform = KitTransform(rotation, translation - rotation.Rotate(displacement));
  desc.friction = friction;
  desc.restitution = restitution;

  reader.ReadToken(token_);
  if (token_.Is(hke::DISPLAY_BODY)) {
    reader.ReadString(nameBuffer_);
    if (reader.GetVersion() >= 160) {
      bool castsShadows = false;
      reader.ReadKey(hke::CASTS_SHADOWS, castsShadows);
    }
    reader.ReadToken(token_);
  }

  // One body's parts at a time: their lists keep their room from body to
  // body instead of being made again for each.
  thread_local Parts parts;
  // The thread_local is initialised once per thread, so these four resets are what keeps the last
  // body's shapes, masses and filter bits out of this one.
  parts.children.clear();
  parts.masses.clear();
  parts.totalMass = 0;
  parts.filterWord = 0;
  ReadPrimitives(reader, report, parts);
  // Looked at before collisionsDisabled_ adds the same bit below, so the warning is about masks
  // that came from the primitives.
  if (parts.filterWord & kGroup32) {
    report.AddMessage(
        "You are using collision group 32 for one or more of your rigid bodies. This has been "
        "reserved for havok 2 import of disable all collisions.");
    report.AddMessage("This could cause some unexpected behavior.");
  }
  if (collisionsDisabled_) {
    report.AddMessage(
        "In hkexport2, the disable all collions option is handled using bit 32 of the group "
        "collision filter.");
    parts.filterWord |= kGroup32;
  }
  if (parts.children.empty()) {
    Refuse("No primitives found, this body will be ignored.", reader, report);
    GetWorld().LeaveOut("body", GetName(),
                        primitives_.empty()
                            ? "it has no primitive the reader knows"
                            : "none of its primitives made a shape (a geometry that is missing or "
                              "unreadable, or values the physics kit refused)");
    return report.EndSection();
  }

  PhysicsKit& kit = GetWorld().GetKit();
  KitRef<KitShape> shape;
  // The placement already includes the frame adjustment: a primitive at the identity in a body
  // with displacement (2, 0, 0) still needs the compound to carry that offset.
  if (parts.children.size() == 1 && IsNearIdentity(parts.children[0].placement)) {
    shape = KitRef<KitShape>(parts.children[0].shape);
  } else {
    // A list of several shapes places only those away from the identity.
    if (parts.children.size() > 1)
      for (KitCompoundChild& child : parts.children)
        if (IsNearIdentity(child.placement)) child.placement = KitTransform();
    shape = kit.CreateCompound(parts.children);
  }
  desc.shape = shape.Get();
  desc.filterWord = parts.filterWord;
  // Masses are added only when above zero, so the sum is 0 just when no primitive has one. Masses
  // 2 and 0 make a dynamic body of mass 2.
  desc.motion = parts.totalMass == 0 ? KitMotion::Fixed : KitMotion::Dynamic;
  if (parts.totalMass != 0) desc.mass = KitCombineMass(parts.masses);
  if (desc.motion != KitMotion::Fixed && !IsUsableInertia(desc.mass)) {
    Refuse("Invalid inertial tensor for rigid body, this body will be ignored.", reader, report);
    GetWorld().LeaveOut("body", GetName(),
                        "its masses give no usable inertia (a mass too large for a float, or a "
                        "shape without volume)");
    return report.EndSection();
  }
  if (shape) body_ = kit.CreateBody(desc);
  if (!body_) {
    report.AddMessage("The physics kit refused the body's values; it is not built.");
    GetWorld().LeaveOut("body", GetName(), "the physics kit refused its values");
  }

  if (!token_.Is(hke::END_RIGID_BODY)) HkePrintError("Unexpected token importing rigidbody");
  // The first test keeps the division away from zero; the second leaves out an infinite inverse
  // mass, whose reciprocal is 0.
  if (body_ && body_->GetInverseMass() != 0 && 1.0f / body_->GetInverseMass() != 0) {
    if (!body_->IsActive() && body_->GetWorld()) body_->Activate();
    body_->SetLinearVelocity(linearVelocity);
    body_->SetAngularVelocity(angularVelocity);
  }
  return report.EndSection();
}

// Starts on the token the caller read and leaves in token_ the first one that does not begin a
// primitive, which Import then compares with END_RIGID_BODY.
void RigidBody::ReadPrimitives(HkeTokenReader& reader, HkeReport& report, Parts& parts) {
  while (token_.Is(hke::BEGIN_PRIMITIVE)) {
    HkeToken kind;
    reader.ReadToken(kind);
    std::unique_ptr<HkePrimitive> primitive = HkePrimitiveRegistry().Create(kind, *this, &report);
    if (!primitive) {
      report.AddMessage("Primitive not imported.");
      HkeReportAndRecover("Unknown primitive type in rigid body", reader, hke::END_PRIMITIVE,
                          report, true);
    } else {
      primitive->Import(reader, report);
      if (KitShape* shape = primitive->GetShape()) {
        const KitTransform placement = frameAdjustment_ * primitive->GetTransform();
        parts.children.push_back({shape, placement});
        const float mass = primitive->GetMass();
        if (mass > 0) {
          parts.masses.push_back({KitShapeMass(*shape, mass), placement});
          parts.totalMass += mass;
        }
      }
      parts.filterWord |= uint32_t(primitive->GetCollisionMask());
      // The raw shape pointers in parts rely on this list: the move hands over the primitive
      // without relocating it.
      primitives_.push_back(std::move(primitive));
    }
    reader.ReadToken(token_);
  }
}

// If the block's end token has been read already, recovery would search on into what follows the
// block, so then just the message is added.
void RigidBody::Refuse(const char* text, HkeTokenReader& reader, HkeReport& report) {
  if (token_.Is(hke::END_RIGID_BODY))
    report.AddMessage(text);
  else
    HkeReportAndRecover(text, reader, hke::END_RIGID_BODY, report, true);
}

RigidBodyCollection::RigidBodyCollection(Subspace& owner) : owner_(owner) {
  MakeDefaultName(instances_);
}

RigidBodyCollection::~RigidBodyCollection() = default;

bool RigidBodyCollection::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("RIGIDBODY COLLECTION", GetName().c_str());
  float refreshRate = 0;
  reader.ReadKey(hke::ODE_SOLVER, token_);
  reader.ReadKey(hke::REFRESH_RATE, refreshRate);

  reader.ReadToken(token_);
  while (token_.Is(hke::BEGIN_RIGID_BODY)) {
    auto body = std::make_unique<RigidBody>(*this);
    body->Import(reader, report);
    if (body->GetKitBody()) {
      // Done before push_back, so size() is the index this body is about to get. A later body of
      // the same name leaves the entry alone: with "box" at 0 and again at 3, the name stays with
      // 0.
      bodyIndex_.try_emplace(body->GetName(), bodies_.size());
      bodies_.push_back(std::move(body));
    }
    reader.ReadToken(token_);
  }
  ReadDisabledPairs(reader, report);

  HkeWorld& world = owner_.GetWorld();
  for (const auto& body : bodies_) {
    KitBody& kitBody = *body->GetKitBody();
    if (world.AddBody(kitBody) && body->StartsInactive()) kitBody.Deactivate();
  }
  if (!token_.Is(hke::END_COLLECTION)) HkePrintError("Unexpected token in RIGIDBODY COLLECTION");
  return report.EndSection();
}

void RigidBodyCollection::ReadDisabledPairs(HkeTokenReader& reader, HkeReport& report) {
  while (token_.Is(hke::NO_COLLISION)) {
    RigidBody* bodies[2];
    // Both names are read even if the first is unknown, since the second still stands in the file.
    // One unknown name gives a message and drops the pair.
    for (RigidBody*& body : bodies) {
      reader.ReadString(nameBuffer_);
      body = FindRigidBody(nameBuffer_);
      if (!body) {
        char text[300];
        std::snprintf(text, sizeof text, "Unknown rigidbody: %s in disabled collision pair.",
                      nameBuffer_);
        report.AddMessage(text);
      }
    }
    reader.ReadToken(token_);
    if (bodies[0] && bodies[1])
      owner_.GetWorld().GetPairFilter().DisablePair(*bodies[0]->GetKitBody(),
                                                    *bodies[1]->GetKitBody());
  }
}

// Looks up the name as given and, if it holds capitals, lower-cased too, and takes the lower
// index. With "box" at 0 and "Box" at 2, asking for "Box" gives body 0; asking for "box" never
// reaches a body stored as "Box".
RigidBody* RigidBodyCollection::FindRigidBody(std::string_view name) const {
  std::string key(name);
  const auto exact = bodyIndex_.find(key);
  bool folded = false;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a'), folded = true;
  const auto lower = folded ? bodyIndex_.find(key) : exact;
  // The earlier of the two, as a walk through the bodies would find.
  size_t found = bodies_.size();
  if (exact != bodyIndex_.end()) found = exact->second;
  if (lower != bodyIndex_.end()) found = std::min(found, lower->second);
  return found < bodies_.size() ? bodies_[found].get() : nullptr;
}
