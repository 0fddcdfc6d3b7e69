// The prediction batch and the ragdoll snapshots of a physics world (see
// PhysicsWorldImpl.h and PredictionSnapshots.h).

#include <algorithm>

#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physics/world/PredictionSnapshots.h"
#include "physicskit/CollisionGroups.h"

namespace {

// Filters in place with remove_if, which keeps the order GetBodies gave. TakeRagdollSnapshots
// relies on that order being by id, because the slots it fills are later binary-searched.
void AwakeBodies(const KitWorld& world, std::vector<KitBody*>& out) {
  world.GetBodies(out);
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](const KitBody* body) {
                             return body->GetMotion() != KitMotion::Dynamic || !body->IsActive();
                           }),
            out.end());
}

bool IsRagdollMember(const KitBody& body) {
  return HasBodyProperty(body, BodyPropertyKey::RagdollMember);
}

float Squared(const Vector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

// Clearing first drops the batch's references without putting any body back, so an earlier batch
// has to be returned before the next pass starts.
void PhysicsWorldImpl::RemoveAllFromWorldForPrediction() {
  predictionBatch.clear();
  AwakeBodies(*kitWorld, awake);
  for (KitBody* body : awake)
    if (!IsRagdollMember(*body)) predictionBatch.emplace_back(body);
  // Bodies leave only after the whole batch holds its references, so a body that just the kit
  // world kept alive survives its removal.
  for (const KitRef<KitBody>& body : predictionBatch) kitWorld->RemoveBody(*body);
}

// A body already in a world is left alone, and its object's actions are not added a second time.
void PhysicsWorldImpl::PutBack(KitBody& body) {
  if (body.GetWorld()) return;
  if (!kitWorld->AddBody(body)) return;
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  // The search runs over members rather than the enabled objects, so a disabled object's body also
  // gets its actions back.
  for (PhysicsObject* object : members)
    if (link.Body(object) == &body) {
      link.AddActionsToWorld(object);
      break;
    }
}

void PhysicsWorldImpl::RemoveFromPredictionBatch(KitBody& body, bool putBack) {
  const auto at = std::find_if(predictionBatch.begin(), predictionBatch.end(),
                               [&](const KitRef<KitBody>& b) { return b.Get() == &body; });
  if (at == predictionBatch.end()) return;
  // This reference keeps the body alive after its entry is gone, so PutBack can still use it.
  KitRef<KitBody> kept = std::move(*at);
  *at = std::move(predictionBatch.back());
  predictionBatch.pop_back();
  if (putBack) PutBack(body);
}

void PhysicsWorldImpl::AddPredictionBatchToWorld() {
  for (const KitRef<KitBody>& body : predictionBatch) PutBack(*body);
  predictionBatch.clear();
}

void PhysicsWorldImpl::TakeRagdollSnapshots() {
  if (!snapshots) snapshots = std::make_unique<PredictionSnapshots>();
  PredictionSnapshots& store = *snapshots;
  store.count = 0;
  AwakeBodies(*kitWorld, awake);
  for (KitBody* body : awake) {
    if (!IsRagdollMember(*body)) continue;
    const Vector v = body->GetLinearVelocity();
    const Vector w = body->GetAngularVelocity();
    // Skipped only when both are slow: a limb at rest but turning at 0.2 rad/s has a squared spin
    // of 0.04 and is kept.
    if (Squared(v) < 0.0001f && Squared(w) < 0.010000001f) continue;
    // The store is full: the rest are skipped.
    if (store.count == kSnapshotSlots) break;
    PredictionSnapshots::Slot& slot = store.slots[size_t(store.count++)];
    slot.id = body->GetId();
    slot.transform = body->GetTransform();
    slot.linearVelocity = v;
    slot.angularVelocity = w;
  }
}

int PhysicsWorldImpl::SnapshotCount() const { return snapshots ? snapshots->count : 0; }

void PhysicsWorldImpl::RestorePredictionSnapshots() {
  if (!snapshots || snapshots->count == 0) return;
  AwakeBodies(*kitWorld, awake);
  for (KitBody* body : awake) {
    // Ids are compared, so a body that woke after the snapshots were taken finds no slot and keeps
    // its present motion.
    const PredictionSnapshots::Slot* slot = snapshots->Find(*body);
    if (!slot) continue;
    if (!body->IsActive()) body->Activate();
    if (body->GetMotion() != KitMotion::Fixed) body->SetTransform(slot->transform);
    body->Activate();
    body->SetLinearVelocity(slot->linearVelocity);
    body->Activate();
    body->SetAngularVelocity(slot->angularVelocity);
  }
}
