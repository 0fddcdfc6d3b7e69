// A kit world over btDiscreteDynamicsWorld: one step per call, actions in
// the pre-tick callback, the kit's collision filter in the broadphase, and
// the events of each step gathered and sorted after it.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <LinearMath/btPoolAllocator.h>

#include "platform/physics/BulletInternal.h"

namespace {

bool ById(const KitBody* a, const KitBody* b) { return a->GetId() < b->GetId(); }

uint64_t IdOf(const KitRef<KitBody>& body) { return body ? body->GetId() : 0; }
uint64_t IdOf(const KitRef<KitConstraint>& c) { return c ? c->GetId() : 0; }

// The Bullet joint behind a constraint of this kit (a wrapper's joint), or
// null.
BulletConstraint* JointOf(KitConstraint& constraint) {
  if (BulletBreakable* wrapper = BulletBreakable::Of(constraint)) return &wrapper->Joint();
  return BulletConstraint::Of(constraint);
}

// A new collision configuration allocates and writes its pools (4096
// contact manifolds and 4096 collision agents, some megabytes): much of what
// making a world costs, and a level load makes one. A world that goes hands
// its configuration on to the next world made, once every slot of its pools
// is free again (one is kept for the life of the process); a configuration
// holds nothing else a world changes.
std::mutex spareMutex;
std::unique_ptr<btDefaultCollisionConfiguration> spareConfiguration;

std::unique_ptr<btDefaultCollisionConfiguration> TakeConfiguration() {
  {
    std::lock_guard<std::mutex> lock(spareMutex);
    if (spareConfiguration) return std::move(spareConfiguration);
  }
  return std::make_unique<btDefaultCollisionConfiguration>();
}

void GiveBackConfiguration(std::unique_ptr<btDefaultCollisionConfiguration> configuration) {
  const auto unused = [](const btPoolAllocator* pool) {
    return pool && pool->getFreeCount() == pool->getMaxCount();
  };
  if (!unused(configuration->getPersistentManifoldPool()) ||
      !unused(configuration->getCollisionAlgorithmPool()))
    return;
  LayFreeSlotsInOrder(*configuration->getPersistentManifoldPool());
  LayFreeSlotsInOrder(*configuration->getCollisionAlgorithmPool());
  std::lock_guard<std::mutex> lock(spareMutex);
  if (!spareConfiguration) spareConfiguration = std::move(configuration);
}

// Leaves the pairs of phantoms out of collision detection: a phantom tests
// its candidates itself (BulletPhantom::GetOverlapping).
class KitDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    return !BulletPhantom::Of(a) && !BulletPhantom::Of(b) &&
           btCollisionDispatcher::needsCollision(a, b);
  }
};

// Bullet tags the dynamic bodies of one island alike after a step; fixed
// and keyframed bodies carry -1. The tag of a body's island, -1 for none.
int IslandTag(const btRigidBody& rigid) {
  return rigid.isStaticOrKinematicObject() ? -1 : rigid.getIslandTag();
}

}  // namespace

void LayFreeSlotsInOrder(btPoolAllocator& pool) {
  if (pool.getFreeCount() != pool.getMaxCount()) return;
  while (pool.allocate(pool.getElementSize())) {
  }
  unsigned char* const first = pool.getPoolAddress();
  for (int i = pool.getMaxCount(); i-- > 0;)
    pool.freeMemory(first + ptrdiff_t(i) * pool.getElementSize());
}

BulletWorld::BulletWorld(const KitWorldDesc& desc) : desc_(desc) {
  configuration_ = TakeConfiguration();
  dispatcher_ = std::make_unique<KitDispatcher>(configuration_.get());
  RegisterSphereTriangleAgents(*dispatcher_);
  RegisterShellMeshAgents(*dispatcher_);
  RegisterRayAgents(*dispatcher_);
  broadphase_ = std::make_unique<BulletBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  dynamics_ = MakeContinuousWorld(*dispatcher_, *broadphase_, *solver_, *configuration_);
  dynamics_->setGravity(ToBullet(desc.gravity));
  dynamics_->setInternalTickCallback(PreTick, this, true);
  dynamics_->getPairCache()->setOverlapFilterCallback(&overlapFilter_);
  // Keeps each phantom's list of the objects it pairs with.
  dynamics_->getPairCache()->setInternalGhostPairCallback(&ghostPairs_);
  dynamics_->setDebugDrawer(&drawer_);
  // Bodies that do not move keep their bounds; the kit updates them itself
  // whenever it places a body.
  dynamics_->setForceUpdateAllAabbs(false);
}

BulletWorld::~BulletWorld() {
  stepping_ = false;
  for (KitRef<KitAction>& action : actions_) SetActionWorld(*action, nullptr);
  actions_.clear();
  // Bullet finds a joint to remove by a search from the front of its list:
  // taking the front each time keeps this linear.
  for (KitRef<KitConstraint>& constraint : constraints_) {
    if (BulletBreakable* wrapper = BulletBreakable::Of(*constraint)) wrapper->Arm(false);
    JointOf(*constraint)->inWorld = false;
    SetConstraintWorld(*constraint, nullptr);
  }
  while (dynamics_->getNumConstraints() > 0)
    dynamics_->removeConstraint(dynamics_->getConstraint(0));
  constraints_.clear();
  while (!phantoms_.empty()) RemovePhantom(*phantoms_.back());
  while (!bodies_.empty()) RemoveBody(*bodies_.back());
  events_.clear();
  // Everything that draws on the configuration's pools goes first.
  dynamics_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  GiveBackConfiguration(std::move(configuration_));
}

BulletBody* BulletWorld::Member(KitBody& body) const {
  BulletBody* b = BulletBody::Of(body);
  return b && b->World() == this ? b : nullptr;
}

bool BulletWorld::AddBody(KitBody& body) {
  BulletBody* b = BulletBody::Of(body);
  if (!b || b->World() || stepping_) return false;
  dynamics_->addRigidBody(&b->Rigid());
  b->AddReference();
  bodies_.push_back(b);
  b->EnterWorld(this, bodies_.size() - 1);
  return true;
}

int BulletWorld::AddBodies(std::span<KitBody* const> bodies) {
  if (stepping_) return 0;
  broadphase_->BeginBatch();
  int added = 0;
  for (KitBody* body : bodies) added += body && AddBody(*body) ? 1 : 0;
  broadphase_->EndBatch();
  return added;
}

bool BulletWorld::RemoveBody(KitBody& body) {
  BulletBody* b = Member(body);
  if (!b || stepping_) return false;
  RemoveActionsOn(*b);
  RemoveConstraintsOn(*b);
  dynamics_->removeRigidBody(&b->Rigid());
  BulletBody* last = bodies_.back();
  bodies_[b->worldIndex] = last;
  last->worldIndex = b->worldIndex;
  bodies_.pop_back();
  b->LeaveWorld();
  b->RemoveReference();
  return true;
}

void BulletWorld::GetBodies(std::vector<KitBody*>& out) const {
  out.assign(bodies_.begin(), bodies_.end());
  std::sort(out.begin(), out.end(), ById);
}

bool BulletWorld::AddAction(KitAction& action) {
  if (action.GetWorld() || stepping_) return false;
  for (int i = 0; i < 2; ++i) {
    KitBody* body = action.GetBody(i);
    if (body && body->GetWorld() != this) return false;
  }
  SetActionWorld(action, this);
  actions_.emplace_back(&action);
  return true;
}

bool BulletWorld::RemoveAction(KitAction& action) {
  if (action.GetWorld() != this || stepping_) return false;
  SetActionWorld(action, nullptr);
  actions_.erase(std::find(actions_.begin(), actions_.end(), KitRef<KitAction>(&action)));
  return true;
}

void BulletWorld::RemoveActionsOn(const KitBody& body) {
  std::erase_if(actions_, [&](KitRef<KitAction>& action) {
    if (action->GetBody(0) != &body && action->GetBody(1) != &body) return false;
    SetActionWorld(*action, nullptr);
    return true;
  });
}

bool BulletWorld::AddConstraint(KitConstraint& constraint) {
  BulletConstraint* joint = JointOf(constraint);
  if (!joint || joint->inWorld || constraint.GetWorld() || stepping_) return false;
  for (int i = 0; i < 2; ++i) {
    KitBody* body = constraint.GetBody(i);
    if (body && body->GetWorld() != this) return false;
  }
  // Frames follow the bodies as they are now (a motion may have changed).
  joint->Place();
  if (BulletBreakable* wrapper = BulletBreakable::Of(constraint)) wrapper->Arm(true);
  dynamics_->addConstraint(&joint->Joint(), false);
  joint->inWorld = true;
  SetConstraintWorld(constraint, this);
  constraints_.emplace_back(&constraint);
  for (int i = 0; i < 2; ++i)
    if (KitBody* body = constraint.GetBody(i)) body->Activate();
  return true;
}

void BulletWorld::DetachConstraint(KitConstraint& constraint) {
  BulletConstraint* joint = JointOf(constraint);
  dynamics_->removeConstraint(&joint->Joint());
  if (BulletBreakable* wrapper = BulletBreakable::Of(constraint)) wrapper->Arm(false);
  joint->inWorld = false;
  SetConstraintWorld(constraint, nullptr);
}

bool BulletWorld::RemoveConstraint(KitConstraint& constraint) {
  if (constraint.GetWorld() != this || stepping_) return false;
  const KitRef<KitConstraint> keep(&constraint);
  DetachConstraint(constraint);
  std::erase(constraints_, keep);
  return true;
}

void BulletWorld::RemoveConstraintsOn(const KitBody& body) {
  std::erase_if(constraints_, [&](KitRef<KitConstraint>& constraint) {
    if (constraint->GetBody(0) != &body && constraint->GetBody(1) != &body) return false;
    DetachConstraint(*constraint);
    return true;
  });
}

void BulletWorld::GetConstraints(std::vector<KitConstraint*>& out) const {
  out.clear();
  for (const KitRef<KitConstraint>& c : constraints_) out.push_back(c.Get());
  std::sort(out.begin(), out.end(),
            [](const KitConstraint* a, const KitConstraint* b) { return a->GetId() < b->GetId(); });
}

void BulletWorld::BodyFrameChanged(const BulletBody& body) {
  for (KitRef<KitConstraint>& constraint : constraints_)
    if (constraint->GetBody(0) == &body || constraint->GetBody(1) == &body)
      JointOf(*constraint)->Place();
}

void BulletWorld::CollectBrokenConstraints() {
  for (KitRef<KitConstraint>& constraint : constraints_) {
    BulletBreakable* wrapper = BulletBreakable::Of(*constraint);
    if (!wrapper || !wrapper->PollBroken()) continue;
    KitEvent e{KitEventType::ConstraintBroken, KitRef<KitBody>(constraint->GetBody(0)),
               KitRef<KitBody>(constraint->GetBody(1))};
    e.constraint = constraint;
    stepEvents_.push_back(std::move(e));
  }
}

Vector BulletWorld::GetGravity() const { return FromBullet(dynamics_->getGravity()); }

void BulletWorld::SetGravity(const Vector& gravity) {
  if (!Finite(gravity)) return;
  dynamics_->setGravity(ToBullet(gravity));
  // Bullet gives the new gravity only to awake bodies; sleeping ones would
  // wake up with the old.
  for (BulletBody* b : bodies_)
    if (b->GetMotion() == KitMotion::Dynamic) b->Rigid().setGravity(ToBullet(gravity));
}

bool BulletWorld::Allows(const btCollisionObject* a, const btCollisionObject* b) const {
  if (!filter_) return true;
  const BulletBody* ba = BulletBody::Of(a);
  const BulletBody* bb = BulletBody::Of(b);
  return !ba || !bb || filter_->IsCollisionEnabled(*ba, *bb);
}

bool BulletWorld::OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                         btBroadphaseProxy* b) const {
  // Bullet's own rule first (fixed and keyframed bodies never pair up).
  if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
      !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
    return false;
  const auto* first = static_cast<const btCollisionObject*>(a->m_clientObject);
  const auto* second = static_cast<const btCollisionObject*>(b->m_clientObject);
  // A phantom pairs with movable bodies only (its own groups keep it from
  // other phantoms), whatever the world's filter says.
  if (BulletPhantom::Of(first) || BulletPhantom::Of(second)) {
    const BulletBody* body = BulletBody::Of(BulletPhantom::Of(first) ? second : first);
    return body && body->GetMotion() != KitMotion::Fixed;
  }
  return world_.Allows(first, second);
}

void BulletWorld::DropRefusedPairs(const btBroadphaseProxy* only) {
  struct Drop : btOverlapCallback {
    const BulletWorld& world;
    const btBroadphaseProxy* only;
    Drop(const BulletWorld& w, const btBroadphaseProxy* o) : world(w), only(o) {}
    bool processOverlap(btBroadphasePair& pair) override {
      if (only && pair.m_pProxy0 != only && pair.m_pProxy1 != only) return false;
      return !world.overlapFilter_.needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
    }
  } drop(*this, only);
  dynamics_->getPairCache()->processAllOverlappingPairs(&drop, dispatcher_.get());
}

void BulletWorld::AdmitPairs(BulletBody& body) {
  btRigidBody& rigid = body.Rigid();
  btBroadphaseProxy* proxy = rigid.getBroadphaseHandle();
  if (!proxy) return;
  dynamics_->updateSingleAabb(&rigid);
  // A forced update collides the body's bounds against the whole tree
  // again; the pair cache admits each overlap through the filter.
  broadphase_->setAabbForceUpdate(proxy, proxy->m_aabbMin, proxy->m_aabbMax, dispatcher_.get());
}

void BulletWorld::SetCollisionFilter(KitCollisionFilter* filter) {
  filter_ = KitRef<KitCollisionFilter>(filter);
  DropRefusedPairs(nullptr);
  for (BulletBody* b : bodies_) {
    AdmitPairs(*b);
    b->Activate();
  }
}

void BulletWorld::RefilterBody(KitBody& body) {
  BulletBody* b = Member(body);
  if (!b || stepping_) return;
  DropRefusedPairs(b->Rigid().getBroadphaseHandle());
  AdmitPairs(*b);
  b->Activate();
}

bool BulletWorld::Step(float dt) {
  if (stepping_ || !(dt > 0) || !std::isfinite(dt)) return false;
  stepping_ = true;
  for (BulletBody* b : bodies_) {
    b->stepStartCentre = b->Rigid().getCenterOfMassPosition();
    b->PrepareKeyframedStep(dt);
  }
  dynamics_->stepSimulation(dt, 0, dt);
  KeepBodiesInside();
  CollectEvents();
  stepping_ = false;
  return true;
}

namespace {

// The nearest fixed body a body collides with along a ray.
class FixedSurfaceCallback : public btCollisionWorld::ClosestRayResultCallback {
 public:
  FixedSurfaceCallback(const btVector3& from, const btVector3& to, const BulletBody& body,
                       const BulletWorld& world)
      : ClosestRayResultCallback(from, to), body_(body), world_(world) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!object || !object->isStaticObject()) return false;
    const BulletBody* other = BulletBody::Of(object);
    return other && other != &body_ && world_.IsCollisionEnabled(body_, *other);
  }

 private:
  const BulletBody& body_;
  const BulletWorld& world_;
};

}  // namespace

void BulletWorld::KeepBodiesInside() {
  // Keyframed bodies the step carried on at their own velocity; and no
  // body yet put back this step.
  for (BulletBody* b : bodies_) {
    b->keptThisStep = false;
    if (b->carriedThisStep && b->GetSweptRadius() > 0) KeepOnItsSide(*b, b->stepStartCentre);
  }
  // Dynamic bodies whose step, however short, went as far as their centre
  // lay from a fixed surface they touched: squeezed into it by a heap or a
  // push, their centre may have crossed it. (A body not that deep in one
  // lies farther from it than its radius, and a step longer than that was
  // swept.) Their contacts as the step began tell.
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0 || m->getBody0()->isStaticObject() == m->getBody1()->isStaticObject())
      continue;
    BulletBody* b = BulletBody::Of(m->getBody0()->isStaticObject() ? m->getBody1() : m->getBody0());
    if (!b || b->GetMotion() != KitMotion::Dynamic || !b->Rigid().isActive() || b->keptThisStep)
      continue;
    const btScalar radius = b->GetSweptRadius();
    if (!(radius > 0)) continue;
    btScalar deepest = 0;
    int deepestPoint = 0;
    for (int p = 0; p < points; ++p)
      if (m->getContactPoint(p).getDistance() < deepest) {
        deepest = m->getContactPoint(p).getDistance();
        deepestPoint = p;
      }
    // The centre lay about two radii less the depth from the surface: a
    // step that went as far (half a radius spare) may have crossed it. A
    // body less deep than that stepped farther than its radius to reach
    // the surface, and was swept.
    const btScalar depth = -deepest;
    if (depth < radius / 2) continue;
    // A body with a side anchor belongs on the anchor's side, wherever its
    // step began (a limb made behind a wall, or coming back from there).
    const BulletBody* anchor = b->GetSideAnchor() ? BulletBody::Of(*b->GetSideAnchor()) : nullptr;
    if (anchor && anchor->World() == this) {
      // Only one whose centre lies beyond the surface it touches, as seen
      // from the anchor's, may be on the wrong side of a surface (a limb
      // pressed into the floor under a heap is not: no ray for it).
      const btManifoldPoint& touch = m->getContactPoint(deepestPoint);
      const bool bodyFirst = m->getBody0() == &b->Rigid();
      const btVector3 out = bodyFirst ? touch.m_normalWorldOnB : -touch.m_normalWorldOnB;
      const btVector3 surface =
          bodyFirst ? touch.getPositionWorldOnB() : touch.getPositionWorldOnA();
      const btVector3 anchorCentre = anchor->Rigid().getCenterOfMassPosition();
      if ((anchorCentre - surface).dot(out) > 0 &&
          (b->Rigid().getCenterOfMassPosition() - surface).dot(out) > 0)
        continue;
      b->keptThisStep = true;
      KeepOnItsSide(*b, anchorCentre);
      continue;
    }
    const btScalar moved = (b->Rigid().getCenterOfMassPosition() - b->stepStartCentre).length();
    if (moved + radius / 2 < 2 * radius - depth) continue;
    b->keptThisStep = true;
    KeepOnItsSide(*b, b->stepStartCentre);
  }
}

void BulletWorld::KeepOnItsSide(BulletBody& b, const btVector3& from) {
  const btScalar radius = b.GetSweptRadius();
  btRigidBody& rigid = b.Rigid();
  const btVector3 to = rigid.getCenterOfMassPosition();
  const btVector3 path = to - from;
  const btScalar length = path.length();
  if (!(length > 0) || !std::isfinite(length)) return;
  FixedSurfaceCallback hit(from, to, b, *this);
  dynamics_->rayTest(from, to, hit);
  if (!hit.hasHit()) return;
  // Back along the way to the radius short of the surface, without its
  // velocity into it.
  btTransform t = rigid.getCenterOfMassTransform();
  t.setOrigin(from.lerp(to, std::max<btScalar>(hit.m_closestHitFraction - radius / length, 0)));
  btVector3 normal = hit.m_hitNormalWorld;
  if (normal.dot(path) > 0) normal = -normal;
  if (b.GetMotion() == KitMotion::Dynamic) {
    rigid.setCenterOfMassTransform(t);
    const btVector3 v = rigid.getLinearVelocity();
    const btScalar into = v.dot(normal);
    if (into < 0) rigid.setLinearVelocity(v - normal * into);
  } else {
    // Carried on at the velocity it was given, it stops at the surface
    // and goes on along it.
    rigid.setWorldTransform(t);
    const Vector v = b.GetKeyframedVelocity();
    const float into = v.x * normal.x() + v.y * normal.y() + v.z * normal.z();
    if (into < 0)
      b.SetLinearVelocity(
          Vector(v.x - normal.x() * into, v.y - normal.y() * into, v.z - normal.z() * into));
  }
  UpdateAabb(b);
}

void BulletWorld::PreTick(btDynamicsWorld* world, btScalar dt) {
  BulletWorld& self = *static_cast<BulletWorld*>(world->getWorldUserInfo());
  for (KitRef<KitAction>& action : self.actions_) action->Apply(self, float(dt));
  // Contacts report the velocities the bodies met each other with.
  if (self.contactReporters_ > 0)
    for (BulletBody* b : self.bodies_) b->stepStartVelocity = b->Rigid().getLinearVelocity();
}

void BulletWorld::CollectEvents() {
  stepEvents_.clear();
  if (contactReporters_ > 0) CollectContacts();
  CollectBrokenConstraints();
  const btVector3 extent(desc_.extent, desc_.extent, desc_.extent);
  for (BulletBody* b : bodies_) {
    if (b->GetReportActivation()) {
      const bool active = b->IsActive();
      if (active != b->wasActive) {
        KitEvent e{active ? KitEventType::Activated : KitEventType::Deactivated, KitRef<KitBody>(b),
                   nullptr};
        stepEvents_.push_back(std::move(e));
        b->wasActive = active;
      }
    }
    if (b->GetMotion() == KitMotion::Fixed || !b->Rigid().isActive()) continue;
    const btBroadphaseProxy* proxy = b->Rigid().getBroadphaseHandle();
    const bool inside = proxy && proxy->m_aabbMin.x() >= -extent.x() &&
                        proxy->m_aabbMin.y() >= -extent.y() &&
                        proxy->m_aabbMin.z() >= -extent.z() && proxy->m_aabbMax.x() <= extent.x() &&
                        proxy->m_aabbMax.y() <= extent.y() && proxy->m_aabbMax.z() <= extent.z();
    if (!inside && !b->outsideWorld) {
      KitEvent e{KitEventType::LeftWorld, KitRef<KitBody>(b), nullptr};
      stepEvents_.push_back(std::move(e));
    }
    b->outsideWorld = !inside;
  }
  std::sort(stepEvents_.begin(), stepEvents_.end(), [](const KitEvent& x, const KitEvent& y) {
    if (x.type != y.type) return x.type < y.type;
    if (IdOf(x.a) != IdOf(y.a)) return IdOf(x.a) < IdOf(y.a);
    if (IdOf(x.b) != IdOf(y.b)) return IdOf(x.b) < IdOf(y.b);
    return IdOf(x.constraint) < IdOf(y.constraint);
  });
  for (KitEvent& e : stepEvents_) events_.push_back(std::move(e));
  stepEvents_.clear();
}

void BulletWorld::CollectContacts() {
  contacts_.clear();
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    BulletBody* b0 = BulletBody::Of(m->getBody0());
    BulletBody* b1 = BulletBody::Of(m->getBody1());
    if (!b0 || !b1 || (!b0->GetReportContacts() && !b1->GetReportContacts())) continue;
    // Sleeping pairs are not processed, so they report nothing.
    if (!b0->IsActive() && !b1->IsActive()) continue;
    int deepest = 0;
    for (int p = 1; p < points; ++p)
      if (m->getContactPoint(p).getDistance() < m->getContactPoint(deepest).getDistance())
        deepest = p;
    const btManifoldPoint& p = m->getContactPoint(deepest);
    const bool swap = b1->GetId() < b0->GetId();
    // Bullet's normal points from body 1 towards body 0.
    contacts_.push_back({swap ? b1 : b0, swap ? b0 : b1, points, p.getDistance(),
                         (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * btScalar(0.5),
                         swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB});
  }
  // Several manifolds of one pair (parts of compound shapes) make one event;
  // stable sorting keeps Bullet's manifold order among them, so the deepest
  // point is chosen the same way every run.
  std::stable_sort(contacts_.begin(), contacts_.end(),
                   [](const PairContact& x, const PairContact& y) {
                     if (x.a->GetId() != y.a->GetId()) return x.a->GetId() < y.a->GetId();
                     return x.b->GetId() < y.b->GetId();
                   });
  for (size_t i = 0; i < contacts_.size();) {
    PairContact merged = contacts_[i];
    size_t j = i + 1;
    for (; j < contacts_.size() && contacts_[j].a == merged.a && contacts_[j].b == merged.b; ++j) {
      merged.points += contacts_[j].points;
      if (contacts_[j].distance < merged.distance) {
        merged.distance = contacts_[j].distance;
        merged.position = contacts_[j].position;
        merged.normal = contacts_[j].normal;
      }
    }
    KitEvent e{KitEventType::Contact, KitRef<KitBody>(merged.a), KitRef<KitBody>(merged.b)};
    e.pointCount = merged.points;
    e.position = FromBullet(merged.position);
    e.normal = FromBullet(merged.normal);
    e.distance = float(merged.distance);
    e.velocityA = FromBullet(merged.a->stepStartVelocity);
    e.velocityB = FromBullet(merged.b->stepStartVelocity);
    stepEvents_.push_back(std::move(e));
    i = j;
  }
}

void BulletWorld::DrainEvents(std::vector<KitEvent>& out) {
  out.clear();
  std::swap(out, events_);
}

void BulletWorld::CastRay(const Vector& from, const Vector& to, KitRayCollector& collector) const {
  if (!Finite(from) || !Finite(to) || from == to || !(collector.hit.fraction > 0)) return;
  BulletRayCallback callback(ToBullet(from), ToBullet(to), collector.hit, &collector);
  dynamics_->rayTest(ToBullet(from), ToBullet(to), callback);
}

void BulletWorld::QueryAabb(const KitAabb& box, std::vector<KitBody*>& out) const {
  out.clear();
  if (!Finite(box.min) || !Finite(box.max)) return;
  struct Collect : btBroadphaseAabbCallback {
    std::vector<KitBody*>& out;
    const KitAabb& box;
    Collect(std::vector<KitBody*>& o, const KitAabb& b) : out(o), box(b) {}
    bool process(const btBroadphaseProxy* proxy) override {
      BulletBody* b = BulletBody::Of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      // The broadphase keeps bounds a little larger than the bodies.
      if (b && b->GetAabb().Overlaps(box)) out.push_back(b);
      return true;
    }
  } collect(out, box);
  broadphase_->aabbTest(ToBullet(box.min), ToBullet(box.max), collect);
  std::sort(out.begin(), out.end(), ById);
}

void BulletWorld::ReportDrawer::reportErrorWarning(const char* text) {
  KitReport(KitReportKind::Warning, "Bullet", text, "Bullet", 0);
}

BulletRayCallback::BulletRayCallback(const btVector3& from, const btVector3& to, KitRayHit& hit,
                                     KitRayCollector* collector)
    : from_(from), to_(to), out_(hit), collector_(collector) {
  m_closestHitFraction = hit.fraction;
}

bool BulletRayCallback::needsCollision(btBroadphaseProxy* proxy) const {
  if (stopped_) return false;
  const BulletBody* body =
      BulletBody::Of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  return body && (!collector_ || collector_->Admit(*body));
}

btScalar BulletRayCallback::addSingleResult(btCollisionWorld::LocalRayResult& result,
                                            bool normalInWorld) {
  if (stopped_ || !(result.m_hitFraction < m_closestHitFraction)) return m_closestHitFraction;
  BulletBody* body = BulletBody::Of(result.m_collisionObject);
  if (!body) return m_closestHitFraction;
  m_closestHitFraction = result.m_hitFraction;
  m_collisionObject = result.m_collisionObject;
  btVector3 normal = normalInWorld ? result.m_hitNormalLocal
                                   : result.m_collisionObject->getWorldTransform().getBasis() *
                                         result.m_hitNormalLocal;
  if (normal.length2() > 0) normal.normalize();
  if (normal.dot(to_ - from_) > 0) normal = -normal;
  out_.body = body;
  out_.fraction = float(result.m_hitFraction);
  out_.normal = FromBullet(normal);
  out_.point = FromBullet(from_.lerp(to_, result.m_hitFraction));
  out_.shapeKey = body->ShapeKeyOf(result.m_localShapeInfo);
  hit_ = true;
  if (collector_ && !collector_->OnHit()) {
    stopped_ = true;
    m_closestHitFraction = 0;
  }
  return m_closestHitFraction;
}

bool BulletWorld::AreTouching(const KitBody& a, const KitBody& b, float distance) const {
  const BulletBody* first = BulletBody::Of(const_cast<KitBody&>(a));
  const BulletBody* second = BulletBody::Of(const_cast<KitBody&>(b));
  if (!first || !second || first == second || !(distance >= 0) || !Finite(distance)) return false;
  struct Closest : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (point.getDistance() < m_closestDistanceThreshold) touching = true;
      return 0;
    }
  } closest;
  closest.m_closestDistanceThreshold = distance;
  dynamics_->contactPairTest(&first->Rigid(), &second->Rigid(), closest);
  return closest.touching;
}

void BulletWorld::GetIsland(const KitBody& body, std::vector<KitBody*>& out) const {
  std::vector<std::vector<KitBody*>> islands;
  GetIslands({const_cast<KitBody*>(&body)}, islands);
  out.clear();
  if (!islands.empty()) out.swap(islands.front());
}

void BulletWorld::GetIslands(const std::vector<KitBody*>& bodies,
                             std::vector<std::vector<KitBody*>>& out) const {
  out.clear();
  std::unordered_map<int, size_t> slots;  // island tag -> its place in out
  for (KitBody* body : bodies) {
    const BulletBody* member = body ? BulletBody::Of(*body) : nullptr;
    if (!member || member->World() != this) continue;
    const int tag = IslandTag(member->Rigid());
    if (tag >= 0 && slots.emplace(tag, out.size()).second) out.emplace_back();
  }
  if (slots.empty()) return;
  for (BulletBody* b : bodies_) {
    const auto slot = slots.find(IslandTag(b->Rigid()));
    if (slot != slots.end()) out[slot->second].push_back(b);
  }
  for (std::vector<KitBody*>& island : out) std::sort(island.begin(), island.end(), ById);
}
