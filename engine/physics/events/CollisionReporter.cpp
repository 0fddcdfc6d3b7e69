/*
 * Turns the kit's contacts of one body into glass breaks or script messages. OnContact is a chain
 * of early returns whose order matters: malformed contacts drop out first, then slow ones, then
 * glass is handled, and only what is left reaches the entity, interval and flag tests. The
 * reporter hangs on its body as a property holding a raw pointer, which is how ReporterOf finds it
 * again. The break mass and the last message time change as contacts arrive, so one contact can
 * decide what happens to the next.
 */
#include "physics/events/CollisionReporter.h"

#include <cmath>

#include "core/script/Script.h"
#include "physicskit/CollisionGroups.h"
#include "world/registry/PhysicsWorldListener.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "world/entities/Entity.h"

namespace {

// After a pane broke, only a body heavier than this breaks it again.
constexpr double kBrokenGlassMass = 10000.0;
constexpr float kGlassHitStrength = 3.0f;
constexpr uint32_t kReportingFlag = 8;

Entity* ReportedEntityOf(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

}  // namespace

CollisionReporter* ReporterOf(const KitBody& body) {
  return reinterpret_cast<CollisionReporter*>(GetBodyProperty(body, BodyPropertyKey::Reporter));
}

void SetBodyReporter(KitBody& body, CollisionReporter* reporter) {
  if (reporter)
    SetBodyProperty(body, BodyPropertyKey::Reporter, reinterpret_cast<uintptr_t>(reporter));
  else
    RemoveBodyProperty(body, BodyPropertyKey::Reporter);
}

// The last message time starts one interval in the past, so a contact right after creation can
// already send. Glass is looked up only here; a Glass property set later goes unnoticed.
CollisionReporter::CollisionReporter(KitBody& reported, float interval, float speed,
                                     float glassMass, double now)
    : body(reported),
      lastMessageTime(now - double(interval)),
      messageInterval(interval),
      minSpeed(speed),
      glassBreakMass(glassMass),
      hasGlass(GetBodyProperty(reported, BodyPropertyKey::Glass) != 0) {}

void CollisionReporter::GetSettings(float& interval, float& speed, float& glassMass) const {
  interval = float(messageInterval);
  speed = float(minSpeed);
  glassMass = float(glassBreakMass);
}

void CollisionReporter::OnContact(const KitEvent& contact, double now, PhysicsWorldImpl* world) {
  const int points = contact.pointCount;
  if (points <= 0) return;
  if (points > kMaxContactPoints) {
    rejectContacts = true;
    return;
  }
  rejectContacts = false;
  const Vector point = contact.position;
  const Vector normal = contact.normal;  // from b towards a
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(normal.x >= -1.0f && normal.x <= 1.0f)) return;
  const bool ownIsA = contact.a.Get() == &body;
  KitBody* other = ownIsA ? contact.b.Get() : contact.a.Get();
  if (!other) return;
  // Turned from the reporting body towards the other one.
  const Vector towardsOther = ownIsA ? -normal : normal;

  // The velocities the bodies met with, before the step's solver.
  const Vector ownVelocity = ownIsA ? contact.velocityA : contact.velocityB;
  const Vector otherVelocity = ownIsA ? contact.velocityB : contact.velocityA;
  const float speed = other->GetMotion() == KitMotion::Fixed
                          ? ownVelocity.Length()
                          : (ownVelocity - otherVelocity).Length();
  if (double(speed) < minSpeed) return;

  const float inverse = other->GetInverseMass();
  // Inverse mass 0 counts as mass 0, not as infinite, so such a body can't exceed a limit of 0 or
  // more. An inverse of 0.02 gives 50, which breaks a pane whose limit is 20.
  const double otherMass = inverse == 0 ? 0.0 : 1.0 / double(inverse);
  if (hasGlass && otherMass > glassBreakMass) {
    // Raised before the listener runs, so a contact handled from inside that call would already
    // meet the new limit.
    glassBreakMass = kBrokenGlassMass;
    GetPhysicsWorldListener().GlassHit(GetBodyProperty(body, BodyPropertyKey::Glass), point,
                                       kGlassHitStrength, otherVelocity);
    if (body.GetMotion() == KitMotion::Fixed && world) world->RemoveStaticMesh(body);
    return;
  }

  Entity* own = ReportedEntityOf(body);
  Entity* otherEntity = ReportedEntityOf(*other);
  if (!own || !otherEntity) return;
  // With an interval of 0.5, a contact at 10.0 stamps the time, one at 10.3 is dropped and one at
  // 10.5 passes.
  if (now - lastMessageTime < messageInterval) return;
  lastMessageTime = now;
  PhysicsObjectLink& link = GetPhysicsObjectLink();
  PhysicsObject* object = own->GetPhysicsObject();
  if (object && link.IsEnabled(object)) {
    if (!(link.Flags(object) & kReportingFlag)) return;
  } else if (own->kind != kEntityModel) {
    return;
  }
  KitBody* ownBody = &body;
  // script message COLLISION_WITH_OTHER_ENTITY(entity, x, y, z, nx, ny, nz, other, body,
  //   otherBody): An entity whose collisions are reported (ENTITY.PO_SetReportCollisions ...)
  //   touched another or the level (other 0): the point, the direction towards the other, and both
  //   bodies.
  GScript.QueueMessage("COLLISION_WITH_OTHER_ENTITY", "%e,%f,%f,%f,%f,%f,%f,%e,%p,%p", own,
                       point.x, point.y, point.z, towardsOther.x, towardsOther.y, towardsOther.z,
                       otherEntity, ownBody, other);
}
