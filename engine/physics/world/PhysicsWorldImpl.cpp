/*
 * Runs one physics world: it owns the kit world and keeps the lists of level bodies, objects,
 * ragdolls and regions that take part in it. A frame enters through TickVariable or
 * UpdatePredictionTick, both of which call StepKit to advance the kit, dispatch its events and
 * update the regions, and then tick the objects and write the ragdolls' joints. Bodies reported as
 * out of the world during a step are queued and dealt with only after it. Level bodies, objects
 * and kit bodies are tied to entities through body properties and the object link, so lookups here
 * go by owner.
 */
#include "physics/world/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/events/CollisionReporter.h"
#include "physics/events/WorldListeners.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/CollisionCache.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PredictionSnapshots.h"
#include "physicskit/CollisionGroups.h"
#include "world/entities/Entity.h"

namespace {

// The owner is stored on the body as an integer property holding the entity's address. It must be
// removed before the entity goes away, which is what ForgetStaticMeshOwner does for level bodies.
Entity* BodyOwner(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

}  // namespace

PhysicsWorldImpl::PhysicsWorldImpl(PhysicsEngine& physicsEngine, PhysicsKit& physicsKit,
                                   float period, float threshold)
    : deactivatorPeriod(period),
      deactivatorThreshold(threshold),
      deactivator(period, threshold),
      engine(physicsEngine),
      kit(physicsKit) {
  KitWorldDesc desc;
  desc.extent = kExtent;
  kitWorld = kit.CreateWorld(desc);
  KitRef<KitGroupFilter> filter = MakeWorldGroupFilter();
  kitWorld->SetCollisionFilter(filter.Get());
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
  // Each object leaves the list when it is deleted; one that does not is
  // forgotten all the same.
  activeMeshes.Clear();
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  while (objects.Size() > 0) {
    PhysicsObject* object = objects[0];
    link.Destroy(object);
    if (objects.Size() > 0 && objects[0] == object) {
      Unlist(object);
      objects.Remove(0);
    }
  }
  // Objects that were out of the kit world belong to their entities, which
  // keep them: they stay, without a world.
  while (!members.empty()) {
    PhysicsObject* object = members.back();
    link.Detach(object);
    if (!members.empty() && members.back() == object) members.pop_back();
  }
  // Ragdolls belong to their models, which keep them without a world.
  while (!ragdolls.empty()) ragdolls.back()->Detach();
  ReleaseStaticMeshes();
  regions.clear();
  outOfWorldBodies.clear();
  events.clear();
  // Bodies still in the kit world (objects' bodies that their owners keep)
  // leave it, so that none refers to a world that is gone.
  std::vector<KitBody*> left;
  // The bodies are copied out first because RemoveBody changes the set that would otherwise be
  // walked.
  kitWorld->GetBodies(left);
  for (KitBody* body : left) kitWorld->RemoveBody(*body);
}

const PhysicsTweaks& PhysicsWorldImpl::Tweaks() const { return engine.tweaks; }

// --- Fixed level bodies -------------------------------------------------------

void PhysicsWorldImpl::AddStaticMesh(KitBody& body) {
  // During a reload bodies only queue up, and AddWaitingStaticMeshes later adds them in one batch.
  // The queue holds plain pointers; the counted reference in staticMeshes, taken in both cases,
  // keeps a queued body alive.
  if (reloadingLevelBodies)
    waitingStaticMeshes.push_back(&body);
  else
    kitWorld->AddBody(body);
  staticMeshes.emplace_back(&body);
}

void PhysicsWorldImpl::AddWaitingStaticMeshes() {
  kitWorld->AddBodies(waitingStaticMeshes);
  waitingStaticMeshes.clear();
}

void PhysicsWorldImpl::RemoveStaticMesh(KitBody& body) {
  // A body may still be queued or already be in the world, so both places are handled. Its entry
  // in staticMeshes stays, which lets ForgetStaticMeshOwner call this while walking that list.
  std::erase(waitingStaticMeshes, &body);
  if (body.GetWorld() == kitWorld.Get()) kitWorld->RemoveBody(body);
}

void PhysicsWorldImpl::ReleaseStaticMeshes() {
  waitingStaticMeshes.clear();
  for (const KitRef<KitBody>& body : staticMeshes)
    if (body->GetWorld() == kitWorld.Get()) kitWorld->RemoveBody(*body);
  // Bodies point at their reporters, so the pointers are cleared before the reporters are
  // destroyed, and before staticMeshes drops its references to the bodies.
  for (const std::unique_ptr<CollisionReporter>& reporter : paneReporters)
    SetBodyReporter(reporter->Body(), nullptr);
  paneReporters.clear();
  staticMeshes.clear();
  activeMeshes.Clear();
}

void PhysicsWorldImpl::MakeGlassPane(KitBody& body, uintptr_t glass) {
  SetBodyProperty(body, BodyPropertyKey::Glass, glass);
  body.SetReportContacts(true);
  const TweakGlass& settings = Tweaks().glass;
  // The world owns the reporter and the body gets only a plain pointer. Holding each reporter by
  // unique_ptr keeps its address fixed when the vector grows.
  paneReporters.push_back(std::make_unique<CollisionReporter>(
      body, 0.0f, settings.minimalGlassBreakSpeed, settings.minimalGlassBreakMass, clock()));
  SetBodyReporter(body, paneReporters.back().get());
}

KitBody* PhysicsWorldImpl::FindStaticMeshBody(const Entity* entity, bool inWorldOnly) const {
  for (const KitRef<KitBody>& body : staticMeshes) {
    if (BodyOwner(*body) != entity) continue;
    if (inWorldOnly && !body->GetWorld()) continue;
    return body.Get();
  }
  return nullptr;
}

// Takes all bodies of the entity out of the world and cuts their tie to it, so later lookups by
// owner no longer find them. The entity must still be alive here: its flags are copied onto each
// body, where they remain readable after it is gone.
void PhysicsWorldImpl::ForgetStaticMeshOwner(const Entity* entity) {
  for (const KitRef<KitBody>& body : staticMeshes) {
    if (BodyOwner(*body) != entity) continue;
    RemoveStaticMesh(*body);
    RemoveBodyProperty(*body, BodyPropertyKey::Entity);
    SetBodyProperty(*body, BodyPropertyKey::DeletedOwnerFlags, entity->flags);
  }
}

bool PhysicsWorldImpl::SetStaticMeshCollisionGroup(const Entity* entity, bool inWorldOnly,
                                                   int group) {
  for (const KitRef<KitBody>& body : staticMeshes) {
    if (BodyOwner(*body) != entity) continue;
    // A body outside the world just has its filter word written, and the search goes on. The first
    // body found in the world ends it, so with one body outside followed by two inside, the third
    // keeps its group. The result is true only if a body in the world was changed.
    if (!body->GetWorld()) {
      if (!inWorldOnly) body->SetFilterWord(uint32_t(group));
      continue;
    }
    SetCollisionWord(*body, uint32_t(group));
    return true;
  }
  return false;
}

// --- Objects ------------------------------------------------------------------

bool PhysicsWorldImpl::List(const PhysicsObject* object) {
  // listedObjects is kept sorted by address, so membership is a binary search rather than a walk
  // through objects. std::less is used because it orders unrelated pointers consistently, which
  // the plain operator does not promise.
  const auto at = std::lower_bound(listedObjects.begin(), listedObjects.end(), object,
                                   std::less<const PhysicsObject*>());
  if (at != listedObjects.end() && *at == object) return false;
  listedObjects.insert(at, object);
  return true;
}

bool PhysicsWorldImpl::Unlist(const PhysicsObject* object) {
  const auto at = std::lower_bound(listedObjects.begin(), listedObjects.end(), object,
                                   std::less<const PhysicsObject*>());
  if (at == listedObjects.end() || *at != object) return false;
  listedObjects.erase(at);
  return true;
}

void PhysicsWorldImpl::AddObject(PhysicsObject* object) {
  if (object && List(object)) objects.Add(object);
}

void PhysicsWorldImpl::ForgetMember(PhysicsObject* object) {
  const auto at = std::find(members.begin(), members.end(), object);
  if (at != members.end()) members.erase(at);
}

void PhysicsWorldImpl::RemoveObject(PhysicsObject* object) {
  // An object that is not listed is ignored, so removing twice does no harm. Both lists must
  // change together, or a later AddObject would refuse the object or add it twice.
  if (!Unlist(object)) return;
  const int at = objects.Find(object);
  if (at >= 0) objects.Remove(at);
}

// --- Underwater -----------------------------------------------------------------

void PhysicsWorldImpl::EnableUnderwater(bool on) {
  // Switching to the state already set must do nothing, since the damping change below would
  // otherwise be applied a second time on top of the first.
  if (on == underwater) return;
  const TweakUnderwater& water = Tweaks().underwater;
  // Factors below 1 are raised to 1, so water never lowers damping and the division below cannot
  // be by zero.
  const float raiseLinear = std::max(water.raiseLinear, 1.0f);
  const float raiseAngular = std::max(water.raiseAngular, 1.0f);
  kitWorld->SetGravity(on ? Vector(0, -2 * water.gravity, 0)
                          : Vector(0, -Tweaks().globalData.gravity, 0));
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  for (int i = 0; i < objects.Size(); ++i) {
    PhysicsObject* object = objects[i];
    if (KitBody* body = link.Body(object)) {
      const float linear = body->GetLinearDamping(), angular = body->GetAngularDamping();
      // What is scaled is the share of speed kept, 1 minus the damping. With damping 0.1 and a
      // factor of 3, going under gives 1 - 0.9 / 3 = 0.7, and coming out gives 1 - 0.3 * 3 = 0.1
      // again. The way back is exact only if the factors have not changed in between.
      if (on)
        body->SetDamping(1 - (1 - linear) / raiseLinear, 1 - (1 - angular) / raiseAngular);
      else
        body->SetDamping(1 - (1 - linear) * raiseLinear, 1 - (1 - angular) * raiseAngular);
    }
    if (link.HasPlayerController(object)) link.EnableGravity(object, !on);
  }
  for (RagdollPhysics* ragdoll : ragdolls)
    ragdoll->ApplyWaterDamping(on, raiseLinear, raiseAngular);
  underwater = on;
}

// --- Stepping -------------------------------------------------------------------

double PhysicsWorldImpl::EngineClock() {
  return ::Engine() ? ::Engine()->driver.GetTickCount() : 0.0;
}

void PhysicsWorldImpl::AddRegion(Entity* region, KitBody& volume) {
  // A region has at most one phantom, so adding it again replaces the old one.
  RemoveRegion(region);
  regions.push_back(std::make_shared<RegionPhantom>(region, volume, *kitWorld));
}

void PhysicsWorldImpl::RemoveRegion(Entity* region) {
  for (auto it = regions.begin(); it != regions.end(); ++it)
    if ((*it)->Region() == region) {
      regions.erase(it);
      // The erase invalidates the iterator, so the loop must end here.
      return;
    }
}

// The pointer is only compared, never read through, so it need not point at a live body.
bool PhysicsWorldImpl::OwnsOutsideBody(const void* body) const {
  for (const std::shared_ptr<RegionPhantom>& phantom : regions)
    if (&phantom->Volume() == body) return true;
  for (const PhysicsObject* object : members)
    if (GetPhysicsObjectLink().Body(object) == body) return true;
  return false;
}

RegionPhantom* PhysicsWorldImpl::FindRegion(const Entity* region) const {
  for (const std::shared_ptr<RegionPhantom>& phantom : regions)
    if (phantom->Region() == region) return phantom.get();
  return nullptr;
}

void PhysicsWorldImpl::StepKit(float seconds) {
  kitWorld->Step(seconds);
  // The list is taken whole before anything runs: a script run by one
  // event may step nothing, but it may remove bodies and regions.
  std::vector<KitEvent> stepEvents;
  stepEvents.swap(events);
  kitWorld->DrainEvents(stepEvents);
  DispatchWorldEvents(*this, stepEvents, clock());
  // Clearing keeps the vector's capacity, and the swap hands that buffer back for the next step to
  // reuse.
  stepEvents.clear();
  events.swap(stepEvents);
  if (regions.empty()) return;
  // A region removed by a script while the regions report stays alive
  // until its turn has passed.
  const std::vector<std::shared_ptr<RegionPhantom>> reporting = regions;
  for (const std::shared_ptr<RegionPhantom>& phantom : reporting) phantom->Update(*kitWorld);
}

void PhysicsWorldImpl::AddOutOfWorldBody(KitBody& body) {
  // A body can be reported more than once before it is retired; it is kept once. The counted
  // reference holds it until then.
  for (const KitRef<KitBody>& listed : outOfWorldBodies)
    if (listed.Get() == &body) return;
  outOfWorldBodies.emplace_back(&body);
}

void PhysicsWorldImpl::TickVariable(float dt) {
  // A frame of no time (or of no number) steps nothing.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // The step follows the frame time, but changes by at most 3.5 times from
  // one step to the next.
  float h = dt;
  // If the last step was 0.01 s and the frame takes 0.1 s, this step is 0.035 s and the next can
  // reach the full 0.1 s. The lower limit is 1 / 3.5, the same ratio downwards. stepLength has to
  // start above zero, because from zero the upper limit would hold every step at zero.
  if (h > stepLength * 3.5f) h = stepLength * 3.5f;
  if (h < stepLength * 0.2857143f) h = stepLength * 0.2857143f;
  stepLength = h;

  PhysicsObjectLink& link = GetPhysicsObjectLink();
  DynamicArray<PhysicsObject*> players;
  for (int i = 0; i < objects.Size(); ++i)
    if (link.HasPlayerController(objects[i])) players.Add(objects[i]);
  StepKit(h);
  SettleLimpRagdolls(h);
  // Objects with a player controller tick with the length actually simulated, and before the
  // out-of-world bodies are retired. The others tick afterwards with the whole frame time.
  for (int i = 0; i < players.Size(); ++i) link.Tick(players[i], h);
  RetireOutOfWorldBodies();
  for (int i = 0; i < objects.Size(); ++i)
    if (!link.HasPlayerController(objects[i])) link.Tick(objects[i], dt);
  WriteSimulatedJoints();
  ParkRestingRagdolls();
}

void PhysicsWorldImpl::ParkRestingRagdolls() {
  const NetworkDevice2* network = EngineNetwork();
  // A device acting as server never parks ragdolls.
  if (network && network->GetState() == NetworkDevice2::kDeviceServer) return;
  constexpr uint8_t kLeftAlone =
      RagdollPhysics::kActive | RagdollPhysics::kParked | RagdollPhysics::kEternallyFrozen;
  ModelJoints& models = GetModelJoints();
  for (RagdollPhysics* ragdoll : ragdolls)
    if (!(ragdoll->flags & kLeftAlone) && models.RagdollRests(*ragdoll->model.entity))
      ragdoll->ParkCollisionGroups();
}

// The ragdolls that simulate, as opposed to the inactive and the frozen.
template <class Apply>
void PhysicsWorldImpl::ForSimulatedRagdolls(Apply apply) const {
  // Comparing the masked flags with kActive alone checks both that the active bit is set and that
  // the frozen bit is clear. The live list is walked, so apply must not add or remove ragdolls.
  for (RagdollPhysics* ragdoll : ragdolls)
    if ((ragdoll->flags & (RagdollPhysics::kActive | RagdollPhysics::kEternallyFrozen)) ==
        RagdollPhysics::kActive)
      apply(*ragdoll);
}

void PhysicsWorldImpl::SettleLimpRagdolls(float seconds) {
  // The free bodies of the ragdolls that are still, and whose they are.
  std::unordered_map<const KitBody*, RagdollPhysics*> stillBodies;
  std::vector<KitBody*> asked;
  ForSimulatedRagdolls([&](RagdollPhysics& ragdoll) {
    if (!ragdoll.LookForRest(seconds)) return;
    for (const RagdollBody& entry : ragdoll.bodies)
      if (entry.body->GetMotion() == KitMotion::Dynamic &&
          entry.body->GetWorld() == kitWorld.Get()) {
        // The map answers two questions later: whether an island member belongs to a still
        // ragdoll, and which ragdoll to notify once it sleeps.
        stillBodies.emplace(entry.body.Get(), &ragdoll);
        asked.push_back(entry.body.Get());
      }
  });
  if (asked.empty()) return;
  // The kit wakes and puts to sleep an island whole: one of still ragdolls
  // (and of bodies asleep already, or lying among them all but still, as
  // an item piece on a heap of figures that tremble, or spinning in place
  // as the hard deactivator saw it) goes to sleep.
  std::vector<std::vector<KitBody*>> islands;
  kitWorld->GetIslands(asked, islands);
  for (const std::vector<KitBody*>& island : islands) {
    // One unsettled member keeps the whole island awake. An active body of another ragdoll counts
    // only if that ragdoll was found still as well; the speed test is closed to ragdoll members,
    // so a slow limb cannot pass on its own. linearThreshold is compared with the squared speed.
    const bool settled = std::all_of(island.begin(), island.end(), [&](const KitBody* member) {
      return stillBodies.count(member) != 0 || !member->IsActive() ||
             (!HasBodyProperty(*member, BodyPropertyKey::RagdollMember) &&
              (member->GetLinearVelocity().LengthSq() < deactivator.linearThreshold ||
               deactivator.WasStill(*member)));
    });
    if (!settled) continue;
    for (KitBody* member : island) {
      member->Deactivate();
      const auto owner = stillBodies.find(member);
      // This runs once for each of the ragdoll's bodies in the island, so ForgetRest must bear
      // being repeated.
      if (owner != stillBodies.end()) owner->second->ForgetRest();
    }
  }
}

void PhysicsWorldImpl::WriteSimulatedJoints() {
  ForSimulatedRagdolls([](RagdollPhysics& ragdoll) { ragdoll.WriteJointMatrices(); });
}

void PhysicsWorldImpl::StoreRagdollPositions() {
  ForSimulatedRagdolls([](RagdollPhysics& ragdoll) { ragdoll.StorePreviousPositions(); });
}

void PhysicsWorldImpl::InterpolateRagdollJoints(float fraction) {
  ForSimulatedRagdolls([=](RagdollPhysics& ragdoll) { ragdoll.InterpolateJoints(fraction); });
}

void PhysicsWorldImpl::RetireOutOfWorldBodies() {
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  // The list may grow while bodies leave (a disabled object's body): walk a
  // copy.
  std::vector<KitRef<KitBody>> retiring;
  // The swap leaves the member list empty, so bodies added during the walk wait there for the next
  // call.
  retiring.swap(outOfWorldBodies);
  for (const KitRef<KitBody>& body : retiring) {
    Entity* entity = BodyOwner(*body);
    // The owner is hidden and the body regrouped even when the body has already left the world;
    // only the removal below is skipped then.
    if (entity) entity->flags |= kEntityHidden;
    SetCollisionWord(*body, uint32_t(kRetiredGroup));
    if (body->GetWorld() != kitWorld.Get()) continue;
    PhysicsObject* object = entity ? entity->GetPhysicsObject() : nullptr;
    // If this is the object's own body, the object is disabled through the link rather than having
    // its body pulled from under it. Other bodies, including those without an owner, are removed
    // directly.
    if (object && link.Body(object) == body.Get())
      link.Enable(object, false);
    else
      kitWorld->RemoveBody(*body);
  }
}

void PhysicsWorldImpl::UpdatePredictionTick(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // Prediction steps by exactly dt: it neither applies the limits of TickVariable nor changes
  // stepLength. It also leaves out settling and parking ragdolls, and ticks players together with
  // the other objects.
  StepKit(dt);
  ForgetOutOfWorldBodies();
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  for (int i = 0; i < objects.Size(); ++i) link.Tick(objects[i], dt);
  WriteSimulatedJoints();
}

void PhysicsWorldImpl::UpdateEntities(uint32_t milliseconds) {
  // Converts the time to physics steps and adds the fraction carried in tickFraction. For example,
  // 50 ms at 60 steps a second with a fraction of 0.25 gives 0.05 * 60 + 0.25 = 3.25 steps.
  const float steps = float(milliseconds) * 0.001f * float(engine.physicsFPS) + tickFraction;
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  for (int i = 0; i < objects.Size(); ++i) link.UpdateEntity(objects[i], steps);
}
