#include "physics/events/WorldListeners.h"

#include <algorithm>

#include "core/base/EngineRand.h"
#include "core/script/Script.h"
#include "physicskit/CollisionGroups.h"
#include "physics/events/CollisionReporter.h"
#include "world/registry/PhysicsWorldListener.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "world/entities/Entity.h"

namespace {

Entity* EntityOf(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

bool InWorld(const KitBody* body, const PhysicsWorldImpl& world) {
  return body && body->GetWorld() == &world.GetKitWorld();
}

void OnContact(PhysicsWorldImpl& world, const KitEvent& event, double now) {
  for (KitBody* body : {event.a.Get(), event.b.Get()}) {
    // Checked again for each side: the first side's message may have run a
    // script that removed either body.
    if (!InWorld(event.a.Get(), world) || !InWorld(event.b.Get(), world)) return;
    if (CollisionReporter* reporter = ReporterOf(*body)) reporter->OnContact(event, now, &world);
  }
}

void OnActivated(const KitBody& body) {
  if (!GetBodyProperty(body, BodyPropertyKey::AutoDelete)) return;
  Entity* entity = EntityOf(body);
  if (!entity || entity->timeToDie != -1.0f) return;
  entity->timeToDie = float(EngineRand() % 10 + 10);
}

void OnConstraintBroken(KitConstraint& constraint) {
  auto* model = reinterpret_cast<Entity*>(constraint.userData);
  if (!model) return;
  int a = -1, b = -1;
  if (!GetPhysicsWorldListener().ConstraintJoints(model, constraint, a, b)) a = b = -1;
  // script message BREAKABLE_BROKEN(entity, jointA, jointB): A joint of a breakable model gave way
  //   (-1, -1 when the joints are not known).
  GScript.QueueMessage("BREAKABLE_BROKEN", "%e,%d,%d", model, a, b);
}

void OnLeftWorld(PhysicsWorldImpl& world, KitBody& body) {
  if (Entity* entity = EntityOf(body)) {
    const Vector p = body.GetPosition();
    // script message IN_DEATH_ZONE(entity, x, y, z, source): An entity left the world's bounds or
    //   entered a death zone.
    GScript.QueueMessage("IN_DEATH_ZONE", "%e,%f,%f,%f,%s", entity, p.x, p.y, p.z, "havok2");
    // The message may have run a script that removed the body with its
    // entity: then the entity is not touched again.
    if (!InWorld(&body, world)) return;
    entity->deathZoneTest = false;
  }
  world.AddOutOfWorldBody(body);
}

bool ById(const KitBody* a, const KitBody* b) { return a->GetId() < b->GetId(); }

}  // namespace

void WatchAutoDelete(KitBody& body) {
  SetBodyProperty(body, BodyPropertyKey::AutoDelete, 1);
  body.SetReportActivation(true);
}

void DispatchWorldEvents(PhysicsWorldImpl& world, const std::vector<KitEvent>& events,
                         double now) {
  for (const KitEvent& event : events) {
    switch (event.type) {
      case KitEventType::Contact: OnContact(world, event, now); break;
      case KitEventType::Activated:
        if (InWorld(event.a.Get(), world)) OnActivated(*event.a);
        break;
      case KitEventType::LeftWorld:
        if (InWorld(event.a.Get(), world)) OnLeftWorld(world, *event.a);
        break;
      case KitEventType::ConstraintBroken:
        if (event.constraint) OnConstraintBroken(*event.constraint);
        break;
      case KitEventType::Deactivated: break;
    }
  }
}

// --- Region phantoms -----------------------------------------------------------

RegionPhantom::RegionPhantom(Entity* region, KitBody& volume, KitWorld& world)
    : region(region), volume(&volume), placed(volume.GetTransform()),
      phantom(world.AddPhantom(volume.GetShape(), placed)) {}

RegionPhantom::~RegionPhantom() {
  if (phantom && phantom->GetWorld()) phantom->GetWorld()->RemovePhantom(*phantom);
}

void RegionPhantom::Update(const KitWorld& world) {
  scratch.clear();
  if (phantom) {
    // A volume placed anew takes the phantom along.
    const KitTransform place = volume->GetTransform();
    if (!(place.translation == placed.translation && place.rotation == placed.rotation)) {
      phantom->SetTransform(place);
      placed = place;
    }
    phantom->GetOverlapping(scratch);
  }
  std::vector<KitRef<KitBody>> now(scratch.begin(), scratch.end());  // by id
  // Every body compared is alive here: the lists hold references.
  auto byId = [](const KitRef<KitBody>& a, const KitRef<KitBody>& b) { return ById(a.Get(), b.Get()); };
  std::vector<KitRef<KitBody>> left, entered;
  for (const KitRef<KitBody>& body : inside)
    if (!std::binary_search(now.begin(), now.end(), body, byId)) left.push_back(body);
  for (const KitRef<KitBody>& body : now)
    if (!std::binary_search(inside.begin(), inside.end(), body, byId)) entered.push_back(body);
  inside = std::move(now);
  // The listener may run scripts that remove bodies: each is checked when
  // its turn comes. A body out of the kit world may have lost its entity.
  PhysicsWorldListener& listener = GetPhysicsWorldListener();
  for (const KitRef<KitBody>& body : left)
    if (body->GetWorld() == &world) listener.RegionEvent(region, false, EntityOf(*body));
  for (const KitRef<KitBody>& body : entered)
    if (body->GetWorld() == &world) listener.RegionEvent(region, true, EntityOf(*body));
}
