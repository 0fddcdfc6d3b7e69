// A kit body over a Bullet rigid body. Bullet keeps the body in its
// principal frame (centre of mass, principal axes of inertia); everything the
// kit answers is turned back into the body origin's frame here.

#include <algorithm>
#include <cmath>

#include "platform/physics/BulletInternal.h"

namespace {

// The comparison is exact on purpose: callers leave out the multiplication by the principal frame
// when it holds, which is right only if that frame changes nothing at all.
bool IsIdentity(const btTransform& t) {
  return t.getOrigin() == btVector3(0, 0, 0) && t.getBasis() == btMatrix3x3::getIdentity();
}

}  // namespace

// Finds the frame in which the inertia tensor is diagonal. A tensor with 2, 3, 4 on the diagonal
// and zeros elsewhere keeps the identity rotation and gives the moments (2, 3, 4). Both outputs
// are filled even when the result is false, which means that the mass or a moment is not positive.
bool PrincipalFrame(const KitMassProperties& m, btTransform& frame, btVector3& moments) {
  btMatrix3x3 tensor(m.inertia[0][0], m.inertia[0][1], m.inertia[0][2], m.inertia[1][0],
                     m.inertia[1][1], m.inertia[1][2], m.inertia[2][0], m.inertia[2][1],
                     m.inertia[2][2]);
  btMatrix3x3 rotation = btMatrix3x3::getIdentity();
  // diagonalize works in place: the tensor keeps the moments on its diagonal, and rotation
  // receives the turn from the principal axes to the body's axes. It gives up after 32 rounds at
  // most.
  tensor.diagonalize(rotation, btScalar(1e-7), 32);
  frame = btTransform(rotation, ToBullet(m.centreOfMass));
  moments = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
  return m.mass > 0 && moments.x() > 0 && moments.y() > 0 && moments.z() > 0;
}

// Returns the text of the first fault, or null when there is none. Finiteness is tested first
// because the later comparisons and the diagonalisation mean nothing with a NaN in them.
const char* MassPropertiesFault(const KitMassProperties& m) {
  if (!Finite(m.mass) || !Finite(m.centreOfMass))
    return "body: mass or centre of mass is not a finite number";
  // The largest entry makes the symmetry test relative: when it is 100, mirrored entries may
  // differ by 0.001. A tensor of zeros passes that test and is refused by PrincipalFrame.
  float scale = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      if (!Finite(m.inertia[r][c])) return "body: inertia tensor is not finite";
      scale = std::max(scale, std::fabs(m.inertia[r][c]));
    }
  for (int r = 0; r < 3; ++r)
    for (int c = r + 1; c < 3; ++c)
      if (std::fabs(m.inertia[r][c] - m.inertia[c][r]) > 1e-5f * scale)
        return "body: inertia tensor is not symmetric";
  btTransform frame;
  btVector3 moments;
  if (!PrincipalFrame(m, frame, moments))
    return "body: a dynamic body needs a positive mass and a positive inertia tensor";
  return nullptr;
}

BulletBody::BulletBody(const KitBodyDesc& desc, const BulletShapeData& shape)
    : KitBody(desc), shape_(desc.shape), userShape_(shape.GetBulletShape()), motion_(desc.motion) {
  // The body is built without mass or motion state; Configure then sets mass, flags, shape and
  // placement from the fields, the same way as after a later change.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, userShape_);
  info.m_friction = std::max(desc.friction, 0.0f);
  info.m_restitution = std::clamp(desc.restitution, 0.0f, 1.0f);
  info.m_linearDamping = desc.linearDamping;
  info.m_angularDamping = desc.angularDamping;
  rigid_ = std::make_unique<btRigidBody>(info);
  rigid_->setUserPointer(this);
  rigid_->setUserIndex(kKitBodyTag);
  // Continuous collision: a step that carries the centre farther than the
  // swept radius sweeps a sphere of that radius along it (the world's
  // MakeContinuousWorld).
  if (GetSweptRadius() > 0) {
    rigid_->setCcdMotionThreshold(GetSweptRadius());
    rigid_->setCcdSweptSphereRadius(GetSweptRadius());
  }
  // This has to come before the velocities, because setting the pose and mass belongs to the frame
  // that they are then applied in.
  Configure(desc.transform);
  if (Movable()) {
    keyframedLinear_ = ToBullet(desc.linearVelocity);
    keyframedAngular_ = ToBullet(desc.angularVelocity);
    rigid_->setLinearVelocity(keyframedLinear_);
    rigid_->setAngularVelocity(keyframedAngular_);
  }
}

BulletBody::~BulletBody() = default;

// Rebuilds all that depends on the motion and the mass properties: principal frame, shape, flags,
// moments and pose. SetMotion and SetMassProperties take the body out of the world around this
// call, since Bullet must not hold it under its old shape and flags. The pose passed in is that of
// the body origin and has to be read before the call, while the old principal frame still applies.
void BulletBody::Configure(const KitTransform& transform) {
  btVector3 moments(0, 0, 0);
  principal_.setIdentity();
  // A Fixed body keeps the identity, so Bullet's frame is then the body origin's. A Keyframed body
  // gets the real frame although its moments go unused, and so turns about its centre of mass.
  if (Movable()) PrincipalFrame(massProperties_, principal_, moments);
  principalIsIdentity_ = IsIdentity(principal_);
  principalInverse_ = principal_.inverse();

  std::unique_ptr<btCompoundShape> offset;
  if (!principalIsIdentity_) {
    // A compound's children are placed around the centre of mass directly
    // (one compound where a wrapper would make two, which Bullet's collision
    // pass walks at every step); their indices, and so the parts that ray
    // hits name, stay the same.
    const auto* compound = userShape_->isCompound() ? static_cast<btCompoundShape*>(userShape_)
                                                    : nullptr;
    const int children = compound ? compound->getNumChildShapes() : 1;
    offset = std::make_unique<btCompoundShape>(false, children);
    if (compound) {
      // Bullet's pose is T * P, with T the body's pose and P the principal frame. A child at C is
      // stored as inverse(P) * C, so it ends up at T * P * inverse(P) * C = T * C, where the
      // user's shape has it.
      for (int i = 0; i < children; ++i)
        offset->addChildShape(principalInverse_ * compound->getChildTransform(i),
                              const_cast<btCollisionShape*>(compound->getChildShape(i)));
      offset->setMargin(compound->getMargin());
    } else {
      offset->addChildShape(principalInverse_, userShape_);
    }
  }
  rigid_->setCollisionShape(offset ? offset.get() : userShape_);
  // The old offset shape is destroyed by this assignment, so Bullet must have been given the new
  // shape first.
  offsetShape_ = std::move(offset);

  int flags = rigid_->getCollisionFlags() &
              ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (motion_ == KitMotion::Dynamic) {
    // A moment near the float range is how the engine locks an axis. Bullet
    // multiplies moments by the spin (gyroscopic forces), which would
    // overflow: such moments are held at kLockedMoment, whose inverse is as
    // good as zero, and the body gets no gyroscopic forces.
    constexpr btScalar kLockedMoment = btScalar(1e18);
    constexpr int kGyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT |
                                BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD |
                                BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    // The default flags are taken only once, before a locked axis can clear them. Reading them
    // again later could find them cleared, and a body whose axes are freed would never get its
    // gyroscopic forces back.
    if (!gyroscopicFlagsKept_) {
      gyroscopicFlags_ = rigid_->getFlags() & kGyroscopic;
      gyroscopicFlagsKept_ = true;
    }
    bool locked = false;
    // Moments of (5, 1e30, 7) become (5, 1e18, 7), and the body counts as locked.
    for (int axis = 0; axis < 3; ++axis)
      if (moments[axis] > kLockedMoment) {
        moments[axis] = kLockedMoment;
        locked = true;
      }
    rigid_->setFlags((rigid_->getFlags() & ~kGyroscopic) | (locked ? 0 : gyroscopicFlags_));
    rigid_->setMassProps(massProperties_.mass, moments);
  } else {
    rigid_->setMassProps(0, btVector3(0, 0, 0));
    flags |= motion_ == KitMotion::Fixed ? btCollisionObject::CF_STATIC_OBJECT
                                         : btCollisionObject::CF_KINEMATIC_OBJECT;
  }
  // setMassProps sets or clears Bullet's static flag by itself, and a mass of 0 would mark a
  // Keyframed body as static. Writing the flags prepared above after it puts that right.
  rigid_->setCollisionFlags(flags);
  rigid_->updateInertiaTensor();
  // GetTransform undoes this product with the inverse of the principal frame.
  rigid_->setCenterOfMassTransform(ToBullet(transform) * principal_);
  if (!Movable()) {
    rigid_->setLinearVelocity(btVector3(0, 0, 0));
    rigid_->setAngularVelocity(btVector3(0, 0, 0));
  }
}

KitWorld* BulletBody::GetWorld() const { return world_; }

// Asking for the present motion succeeds even during a step; a real change during a step is
// refused without a report.
bool BulletBody::SetMotion(KitMotion motion) {
  if (motion == motion_) return true;
  if (motion != KitMotion::Fixed && motion != KitMotion::Keyframed && motion != KitMotion::Dynamic)
    return false;
  if (world_ && world_->IsStepping()) return false;
  btTransform frame;
  btVector3 moments;
  // Tested before anything is touched, so a refusal leaves the body as it was. The results are
  // dropped, because Configure works them out again.
  if (motion == KitMotion::Dynamic && !PrincipalFrame(massProperties_, frame, moments)) {
    KIT_REPORT_ERROR("Bullet kit", "body: cannot turn dynamic without a positive mass and inertia");
    return false;
  }
  // The pose is taken in the body origin's frame because the principal frame may change with the
  // motion: Fixed uses the identity, the others their own. Bullet's transform can therefore differ
  // afterwards while the body stays in place.
  const KitTransform transform = GetTransform();
  const btVector3 linear = rigid_->getLinearVelocity();
  const btVector3 angular = rigid_->getAngularVelocity();
  BulletWorld* world = world_;
  // Bullet files a body by its static flag when it is added, so it has to leave under the old
  // motion and come back under the new one.
  if (world) world->Dynamics().removeRigidBody(rigid_.get());
  motion_ = motion;
  Configure(transform);
  if (Movable()) {
    rigid_->setLinearVelocity(linear);
    rigid_->setAngularVelocity(angular);
    keyframedLinear_ = linear;
    keyframedAngular_ = angular;
  }
  if (world) {
    world->Dynamics().addRigidBody(rigid_.get());
    world->BodyFrameChanged(*this);
    // Bullet puts a static body to sleep when it is added, so one that was Fixed until now must be
    // woken to move.
    if (Movable()) rigid_->activate(true);
    // Bullet derives a kinematic body's velocity from the interpolation transform. One left from
    // the old principal frame would look like a movement.
    rigid_->setInterpolationWorldTransform(rigid_->getWorldTransform());
  }
  placedSinceStep_ = false;
  return true;
}

// The check applies to any motion, so even a Fixed body refuses a mass that could not serve a
// Dynamic one.
bool BulletBody::SetMassProperties(const KitMassProperties& mass) {
  if (const char* fault = MassPropertiesFault(mass)) {
    KIT_REPORT_ERROR("Bullet kit", fault);
    return false;
  }
  if (world_ && world_->IsStepping()) return false;
  if (motion_ != KitMotion::Dynamic) {
    // Only stored for now: Bullet's frame and shape stay as they are until SetMotion runs
    // Configure, and GetTransform goes on using the frame that matches them.
    massProperties_ = mass;
    return true;
  }
  // The principal frame, and so the shape Bullet holds, may change: the
  // body leaves the broadphase while it is rebuilt, as a change of motion
  // does.
  const KitTransform transform = GetTransform();
  const btVector3 linear = rigid_->getLinearVelocity();
  const btVector3 angular = rigid_->getAngularVelocity();
  // Activation and sleep time are kept so that a change of mass does not wake a resting body.
  const int activation = rigid_->getActivationState();
  const btScalar sleepTime = rigid_->getDeactivationTime();
  BulletWorld* world = world_;
  if (world) world->Dynamics().removeRigidBody(rigid_.get());
  massProperties_ = mass;
  Configure(transform);
  rigid_->setLinearVelocity(linear);
  rigid_->setAngularVelocity(angular);
  if (world) {
    world->Dynamics().addRigidBody(rigid_.get());
    world->BodyFrameChanged(*this);
    rigid_->setInterpolationWorldTransform(rigid_->getWorldTransform());
  }
  // The forced form is needed because setActivationState does not replace every state. It runs
  // after the body is back in the world, so nothing done by adding it remains.
  rigid_->forceActivationState(activation);
  rigid_->setDeactivationTime(sleepTime);
  return true;
}

float BulletBody::GetMass() const {
  return motion_ == KitMotion::Dynamic ? massProperties_.mass : 0.0f;
}

// Bullet holds a mass of 0 for Fixed and Keyframed bodies, so both give 0 here.
float BulletBody::GetInverseMass() const { return float(rigid_->getInvMass()); }

KitTransform BulletBody::GetTransform() const {
  if (principalIsIdentity_) return FromBullet(rigid_->getWorldTransform());
  return FromBullet(rigid_->getWorldTransform() * principalInverse_);
}

// GetTransform's translation to the bit (a product's origin is its first
// transform applied to the second's), without the rotation's conversion.
Vector BulletBody::GetPosition() const {
  const btTransform& world = rigid_->getWorldTransform();
  if (principalIsIdentity_) return FromBullet(world.getOrigin());
  return FromBullet(world(principalInverse_.getOrigin()));
}

// Places the body by its origin; an unusable transform is ignored. A Keyframed body in a world
// gets a velocity from the move, while for other bodies the place simply changes.
void BulletBody::SetTransform(const KitTransform& transform) {
  // Bullet takes a body whose bounds are not finite out of the simulation
  // for good.
  if (!Usable(transform)) return;
  const btTransform t =
      principalIsIdentity_ ? ToBullet(transform) : ToBullet(transform) * principal_;
  if (motion_ == KitMotion::Keyframed && world_) {
    // Bullet derives the velocity of the step from the last transform of
    // the previous step (the interpolation transform) to this one.
    rigid_->setWorldTransform(t);
    rigid_->activate(true);
    // Tells PrepareKeyframedStep not to move the body further by its keyframed velocity in the
    // next step.
    placedSinceStep_ = true;
  } else {
    // For a body that is not kinematic this moves the interpolation transform as well, so the jump
    // leaves no trace of motion. It does not wake a sleeping body.
    rigid_->setCenterOfMassTransform(t);
  }
  // Refreshes the bounds at once instead of leaving them at the old place until the next step.
  if (world_) world_->UpdateAabb(*this);
}

void BulletBody::Teleport(const KitTransform& transform) {
  if (motion_ != KitMotion::Keyframed || !world_) {
    SetTransform(transform);
    return;
  }
  if (!Usable(transform)) return;
  const btTransform t =
      principalIsIdentity_ ? ToBullet(transform) : ToBullet(transform) * principal_;
  // The step's velocity comes from the last transform to this one: the same.
  rigid_->setWorldTransform(t);
  rigid_->setInterpolationWorldTransform(t);
  rigid_->activate(true);
  // Holds off the keyframed velocity too, so the body stays where it was put for the next step.
  placedSinceStep_ = true;
  world_->UpdateAabb(*this);
}

Vector BulletBody::GetCentreOfMassInWorld() const {
  return FromBullet(rigid_->getCenterOfMassPosition());
}

Vector BulletBody::GetLinearVelocity() const { return FromBullet(rigid_->getLinearVelocity()); }
Vector BulletBody::GetAngularVelocity() const { return FromBullet(rigid_->getAngularVelocity()); }

void BulletBody::SetLinearVelocity(const Vector& v) {
  if (!Movable() || !Finite(v)) return;
  // Bullet overwrites a kinematic body's velocity with the one it derives from the movement, so
  // the wanted velocity is kept apart for PrepareKeyframedStep.
  if (motion_ == KitMotion::Keyframed) keyframedLinear_ = ToBullet(v);
  rigid_->setLinearVelocity(ToBullet(v));
}

void BulletBody::SetAngularVelocity(const Vector& w) {
  if (!Movable() || !Finite(w)) return;
  if (motion_ == KitMotion::Keyframed) keyframedAngular_ = ToBullet(w);
  rigid_->setAngularVelocity(ToBullet(w));
}

// Like the other impulse and force calls, this acts on Dynamic bodies only and does not wake a
// sleeping one; Activate does that.
void BulletBody::ApplyLinearImpulse(const Vector& impulse) {
  if (motion_ == KitMotion::Dynamic && Finite(impulse))
    rigid_->applyCentralImpulse(ToBullet(impulse));
}

void BulletBody::ApplyAngularImpulse(const Vector& impulse) {
  if (motion_ == KitMotion::Dynamic && Finite(impulse))
    rigid_->applyTorqueImpulse(ToBullet(impulse));
}

void BulletBody::ApplyImpulseAt(const Vector& impulse, const Vector& point) {
  if (motion_ != KitMotion::Dynamic || !Finite(impulse) || !Finite(point)) return;
  // Bullet wants the lever arm from the centre of mass in world axes, not the point itself. With
  // the centre at (1, 0, 0) and the point at (3, 0, 0), the arm is (2, 0, 0).
  rigid_->applyImpulse(ToBullet(impulse), ToBullet(point) - rigid_->getCenterOfMassPosition());
}

void BulletBody::ApplyForce(const Vector& force) {
  if (motion_ == KitMotion::Dynamic && Finite(force)) rigid_->applyCentralForce(ToBullet(force));
}

void BulletBody::ApplyForceAt(const Vector& force, const Vector& point) {
  if (motion_ != KitMotion::Dynamic || !Finite(force) || !Finite(point)) return;
  rigid_->applyForce(ToBullet(force), ToBullet(point) - rigid_->getCenterOfMassPosition());
}

void BulletBody::ApplyTorque(const Vector& torque) {
  if (motion_ == KitMotion::Dynamic && Finite(torque)) rigid_->applyTorque(ToBullet(torque));
}

float BulletBody::GetLinearDamping() const { return float(rigid_->getLinearDamping()); }
float BulletBody::GetAngularDamping() const { return float(rigid_->getAngularDamping()); }

void BulletBody::SetDamping(float linear, float angular) {
  // Bullet itself holds both values to 0..1, so GetLinearDamping can give back less than was
  // passed.
  if (std::isfinite(linear) && std::isfinite(angular)) rigid_->setDamping(linear, angular);
}

float BulletBody::GetFriction() const { return float(rigid_->getFriction()); }
void BulletBody::SetFriction(float friction) {
  // A negative friction is ignored and the old one stays, whereas the constructor raises it to 0.
  // A NaN fails the first comparison.
  if (friction >= 0 && std::isfinite(friction)) rigid_->setFriction(friction);
}

float BulletBody::GetRestitution() const { return float(rigid_->getRestitution()); }
void BulletBody::SetRestitution(float restitution) {
  if (std::isfinite(restitution)) rigid_->setRestitution(std::clamp(restitution, 0.0f, 1.0f));
}

bool BulletBody::IsActive() const { return rigid_->isActive(); }

void BulletBody::Activate() {
  if (Movable()) rigid_->activate(true);
}

void BulletBody::Deactivate() {
  if (Movable()) rigid_->setActivationState(ISLAND_SLEEPING);
}

// Bullet's own state for it: setActivationState (Deactivate, the island
// manager's rest test) and activate leave DISABLE_DEACTIVATION in place.
void BulletBody::SetNeverSleeps(bool on) {
  if (on && Movable())
    rigid_->forceActivationState(DISABLE_DEACTIVATION);
  else if (NeverSleeps())
    rigid_->forceActivationState(ACTIVE_TAG);
}

bool BulletBody::NeverSleeps() const {
  return rigid_->getActivationState() == DISABLE_DEACTIVATION;
}

KitAabb BulletBody::GetAabb() const {
  btVector3 min, max;
  // Worked out from the present pose and the shape Bullet holds, so the result does not depend on
  // the broadphase and is right outside a world too.
  rigid_->getCollisionShape()->getAabb(rigid_->getWorldTransform(), min, max);
  return {FromBullet(min), FromBullet(max)};
}

bool BulletBody::CastRay(const Vector& from, const Vector& to, KitRayHit& hit) const {
  // hit.fraction has to be positive on entry, and the negated comparison refuses a NaN as well. A
  // ray without length has no direction and misses.
  if (!Finite(from) || !Finite(to) || from == to || !(hit.fraction > 0)) return false;
  BulletRayCallback callback(ToBullet(from), ToBullet(to), hit, nullptr);
  // Tests this one body without any world, with the offset shape and Bullet's own pose, which
  // belong together.
  btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), ToBullet(from)),
                                  btTransform(btQuaternion::getIdentity(), ToBullet(to)),
                                  rigid_.get(), rigid_->getCollisionShape(),
                                  rigid_->getWorldTransform(), callback);
  return callback.Hit();
}

void BulletBody::SetReportContacts(bool on) {
  // The world keeps a count, so setting the same value twice must not change it. EnterWorld and
  // LeaveWorld add and take away this body's share.
  if (on == reportContacts_) return;
  reportContacts_ = on;
  if (world_) world_->ContactReportersChanged(on ? 1 : -1);
}

void BulletBody::SetReportActivation(bool on) {
  reportActivation_ = on;
  // Starts again from the present state, so a change from before the switch is not taken for a new
  // one.
  wasActive = IsActive();
}

// Sets the body's side of joining a world. NotifyAdded comes last, when the world and the index
// are already in place.
void BulletBody::EnterWorld(BulletWorld* world, size_t index) {
  world_ = world;
  worldIndex = index;
  outsideWorld = false;
  placedSinceStep_ = false;
  // The body may have been moved while outside; levelling the two transforms keeps that from
  // becoming a velocity in the first step.
  rigid_->setInterpolationWorldTransform(rigid_->getWorldTransform());
  wasActive = IsActive();
  if (reportContacts_) world_->ContactReportersChanged(1);
  NotifyAdded();
}

void BulletBody::LeaveWorld() {
  // Needs world_, so it has to come before the pointer is cleared. By the time of NotifyRemoved,
  // GetWorld already gives null.
  if (reportContacts_) world_->ContactReportersChanged(-1);
  world_ = nullptr;
  NotifyRemoved();
}

// Has to run before Bullet's step of length dt. A Keyframed body that nobody placed since the last
// step is carried on by its own velocity: at 2 units a second and a dt of 0.5, its centre moves 1
// unit, from which Bullet derives the 2 again. A body at rest is not touched and so may sleep.
void BulletBody::PrepareKeyframedStep(float dt) {
  carriedThisStep = false;
  if (motion_ == KitMotion::Keyframed && !placedSinceStep_ &&
      (!keyframedLinear_.isZero() || !keyframedAngular_.isZero())) {
    carriedThisStep = true;
    btTransform next;
    btTransformUtil::integrateTransform(rigid_->getWorldTransform(), keyframedLinear_,
                                        keyframedAngular_, dt, next);
    rigid_->setWorldTransform(next);
    rigid_->activate(true);
  }
  // A placement counts for one step only; after it the keyframed velocity carries the body again.
  placedSinceStep_ = false;
}

int BulletBody::ShapeKeyOf(const btCollisionWorld::LocalShapeInfo* info) const {
  if (!info) return -1;
  switch (shape_->GetType()) {
    case KitShapeType::BvTree:
    case KitShapeType::List:
    case KitShapeType::MultiSphere:
      // For these types Bullet gives the child's or triangle's number here, which names the part
      // that was hit.
      return info->m_triangleIndex;
    default:
      // A convex shape has no parts: an index here is the kit's own wrapper.
      return -1;
  }
}
