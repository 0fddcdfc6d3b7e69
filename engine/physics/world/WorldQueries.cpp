// The physics world's spatial questions and area effects: monsters' sight
// tests, explosions and the collision-reporting switches (PhysicsWorld.h).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/math/BoundingBox.h"
#include "core/math/Finite.h"
#include "core/math/WorldLimits.h"
#include "core/script/Script.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLink.h"
#include "physics/actions/PhysicsActions.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/MissileFlight.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"
#include "world/registry/PhysicsWorldListener.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

// Angles in the sight tests are radians. A sight limit of kRightAngle or more switches its test
// off, and Explode uses the same constant to shape single-player damage.
constexpr float kPi = 3.14159265f;
constexpr float kRightAngle = kPi / 2;

// The segment from -> to crosses the triangle (either side).
bool SegmentCrossesTriangle(const Vector& from, const Vector& to, const Vector& a,
                            const Vector& b, const Vector& c) {
  // Solves for the crossing in the triangle's own coordinates: u and v are the weights of b and c,
  // and t is the fraction of the way from start to end. Each is tested as soon as it is known, so
  // most misses stop early.
  const Vector d = to - from;
  const Vector e1 = b - a, e2 = c - a;
  const Vector p = d.Cross(e2);
  const float det = e1.Dot(p);
  // A determinant near zero means the segment runs parallel to the triangle or the triangle has no
  // area. Both count as no crossing, and the division below stays finite. The sign is not tested,
  // which is what lets either side be hit.
  if (std::fabs(det) < 1e-12f) return false;
  const float inverse = 1.0f / det;
  const Vector s = from - a;
  const float u = s.Dot(p) * inverse;
  if (u < 0 || u > 1) return false;
  const Vector q = s.Cross(e1);
  const float v = d.Dot(q) * inverse;
  if (v < 0 || u + v > 1) return false;
  const float t = e2.Dot(q) * inverse;
  // Without the bounds on t the whole infinite line would count, and a portal behind the viewer or
  // beyond the target would seem crossed.
  return t >= 0 && t <= 1;
}

// Splits the polygon into a fan around its first point: four points give the triangles 0-1-2 and
// 0-2-3. This covers the polygon exactly only because it is convex. Fewer than three points are
// never crossed.
bool SegmentCrossesPolygon(const Vector& from, const Vector& to, const ConvexPolygon& polygon) {
  for (int i = 1; i + 1 < polygon.count; ++i)
    if (SegmentCrossesTriangle(from, to, polygon.points[0], polygon.points[i],
                               polygon.points[i + 1]))
      return true;
  return false;
}

// Whether zone `to` is reached from zone `from` through portals the
// segment crosses, each portal tried once.
bool PortalsConnect(const World& level, const Zone* from, const Zone* to, const Vector& start,
                    const Vector& end, std::vector<const Portal*>& visited) {
  if (from == to) return true;
  for (int i = 0; i < from->portals.Size(); ++i) {
    const Portal* portal = from->portals[i];
    if (!portal) continue;
    bool seen = false;
    for (const Portal* v : visited) seen = seen || v == portal;
    if (seen) continue;
    // Marked before the crossing test, since a portal the segment misses will be missed from its
    // other zone too. The list is shared by the whole recursion, which ends even where zones form
    // a ring.
    visited.push_back(portal);
    if (!SegmentCrossesPolygon(start, end, portal->polygon)) continue;
    for (int z = 0; z < portal->zones.Size(); ++z) {
      const Zone* next = portal->zones[z];
      if (next && next != from && PortalsConnect(level, next, to, start, end, visited))
        return true;
    }
  }
  return false;
}

// Null stands for an unknown zone: no level, or a point for which FindZone gives a negative index.
// ZonesConnect lets such points pass and leaves the decision to the ray trace.
const Zone* ZoneAt(const World* level, const Vector& point) {
  if (!level) return nullptr;
  const int index = level->FindZone(point);
  return index >= 0 ? level->NormalZones()[index] : nullptr;
}

// The zones of the two points, when both are known and differ, must
// connect through portals along the segment.
bool ZonesConnect(const World* level, const Vector& start, const Vector& end) {
  // A cheap test made before the ray traces: two points in different zones with no chain of
  // crossed portals between them cannot see each other.
  const Zone* a = ZoneAt(level, start);
  const Zone* b = ZoneAt(level, end);
  if (!a || !b || a == b) return true;
  std::vector<const Portal*> visited;
  return PortalsConnect(*level, a, b, start, end, visited);
}

// Maps the generator's 0 to EngineRandMax onto -range to range: a draw at three quarters of the
// maximum with range 2 gives (1.5 - 1) * 2 = 1.
float RandomIn(float range) { return (float(EngineRand()) / EngineRandMax * 2 - 1) * range; }

Entity* HitOwner(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

}  // namespace

// Tests the ray against this one mesh's body alone, so nothing else in the level can block it.
// Passing false to the lookup also accepts a body outside the kit world. When there is no body or
// no hit, the caller's HitData stays as it was.
bool PhysicsWorld::LineTraceStaticMesh(Entity* mesh, const Vector& from, const Vector& to,
                                       HitData& hit) const {
  const KitBody* body = impl->FindStaticMeshBody(mesh, false);
  KitRayHit found;
  if (!body || !body->CastRay(from, to, found)) return false;
  hit.point = from + (to - from) * found.fraction;
  hit.distance = (hit.point - from).Length();
  hit.normal = found.normal.GetNormalized();
  hit.body = const_cast<KitBody*>(body);
  hit.entity = HitOwner(*body);
  return true;
}

// --- Sight tests -------------------------------------------------------------------

bool PhysicsWorld::CalculatePawnToPointVisibility(const PhysicsObject& pawn,
                                                  const Vector& point) const {
  const KitBody* body = pawn.GetHavokBody();
  if (!body) return false;
  // A margin kept clear at both ends of the ray, in proportion to the pawn's size, so that what
  // lies right at the head or at the point does not block the view.
  const float near = 0.22f * pawn.GetSize();
  const Vector head = pawn.GetPawnHeadPos();
  Vector d = head - point;
  const float dist = d.Length();
  if (dist > pawn.SightParameters()[0]) return false;
  d.Normalize();
  // d runs from the point to the head, against the line of sight, so it is compared with the
  // rotated -Z axis: the pawn looks along its body's +Z. The limit 0.5 is the cosine of 60
  // degrees, a cone of 60 degrees to each side.
  const Vector facing = body->GetRotation().Rotate(Vector(0, 0, -1));
  if (facing.Dot(d) < 0.5f) return false;
  if (!ZonesConnect(level, point, head)) return false;
  // With the two margins overlapping, the trimmed ray would run backwards, so the point counts as
  // seen. For a size of 2 the margin is 0.44, and points nearer than 0.88 need no trace.
  if (2 * near > dist) return true;
  HitData hit;
  return !LineTraceFirstHit(point + d * near, head - d * near, hit);
}

bool PhysicsWorld::CalculatePawnToEntityVisibility(const PhysicsObject& pawn,
                                                   const PhysicsObject& other) const {
  const KitBody* body = pawn.GetHavokBody();
  if (!body || !other.GetHavokBody()) return false;
  // As used here, entry 0 is the greatest distance, 1 the distance up to which the facing does not
  // matter, 2 the half angle of the view cone and 3 the greatest angle up or down. The angles are
  // radians.
  const float* sight = pawn.SightParameters();
  const Vector target = other.GetPawnHeadPos();
  const Vector head = pawn.GetPawnHeadPos();
  Vector d = head - target;
  const float dist = d.Length();
  if (dist > sight[0]) return false;
  // The elevation from atan2 with a non-negative second argument never passes a right angle, so a
  // limit that large could reject nothing and the work is skipped. It is measured from the
  // horizontal, not from the body's tilt.
  if (sight[3] < kRightAngle) {
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    if (std::fabs(std::atan2(target.y - head.y, horizontal)) > sight[3]) return false;
  }
  d.Normalize();
  const Vector facing = body->GetRotation().Rotate(Vector(0, 0, -1));
  // A target within sight[1] is noticed even from behind. Beyond it, a half angle of pi/3 asks for
  // a cosine of at least 0.5. As in the point test, d points back towards the head, hence the -Z
  // axis.
  if (sight[2] < kRightAngle && dist > sight[1] && facing.Dot(d) < std::cos(sight[2])) return false;
  if (!ZonesConnect(level, target, head)) return false;
  HitData hit;
  // Unlike the point test, the ray runs the full way between the two head positions, with no
  // margin at its ends.
  return !LineTraceFirstHit(target, head, hit);
}

// --- Explosions ----------------------------------------------------------------------

void PhysicsWorld::SelfExplosion(const Vector& centre, float radius, float strength,
                                 const DynamicArray<PhysicsObject*>& list) {
  // Written as a negated comparison so that a radius that is not a number is refused along with
  // zero and negative ones.
  if (!(radius > 0) || !std::isfinite(strength)) return;
  for (int i = 0; i < list.Size(); ++i) {
    PhysicsObject* object = list[i];
    const KitBody* body = object ? object->GetHavokBody() : nullptr;
    if (!body) continue;
    const Vector c = body->GetCentreOfMassInWorld();
    const Vector away = c - centre;
    const float d = away.Length();
    // The lower limit keeps a body sitting on the centre out of the division by d, where it would
    // have no direction anyway.
    if (!(radius > d) || !(d > 0.001f)) continue;
    // Dividing by d turns away into a unit direction, so the force falls linearly to zero at the
    // radius: strength 100, radius 10 and distance 4 give 60. It is passed with the centre of mass
    // as its point.
    object->EffectForce(away * (strength * (1 - d / radius) / d), &c);
  }
}

namespace {

// The objects the throwing explosions move: enabled, moved by explosions,
// not players, resting vertically, within the radius.
template <class Apply>
void ForRestingObjectsNear(const DynamicArray<PhysicsObject*>& objects, const Vector& centre,
                           float radius, Apply apply) {
  // The objects are gathered first and moved after, so the loop over the world's list is finished
  // before apply touches any body.
  std::vector<PhysicsObject*> chosen;
  for (int i = 0; i < objects.Size(); ++i) {
    PhysicsObject* object = objects[i];
    KitBody* body = object->GetHavokBody();
    if (!body || !object->IsEnabled() || !object->IsMovedByExplosions() || object->IsPlayer())
      continue;
    const Vector c = body->GetCentreOfMassInWorld();
    const float d = (c - centre).Length();
    // Only the vertical speed counts as resting: an object sliding sideways is still thrown, one
    // falling or rising at 0.5 or faster is not. The comparisons also drop a speed that is not a
    // number.
    const float vy = body->GetLinearVelocity().y;
    if (!(d < radius) || !(vy > -0.5f && vy < 0.5f)) continue;
    chosen.push_back(object);
  }
  for (PhysicsObject* object : chosen) apply(*object, *object->GetHavokBody());
}

}  // namespace

// Sets velocities outright instead of adding an impulse, so mass plays no part and whatever motion
// the object had is replaced.
void PhysicsWorld::ExplosionUp(const Vector& centre, float strength, float radius, float maximum,
                               float spread) {
  if (!(radius > 0) || !std::isfinite(strength) || !std::isfinite(maximum)) return;
  ForRestingObjectsNear(impl->Objects(), centre, radius, [&](PhysicsObject&, KitBody& body) {
    const float d = (body.GetCentreOfMassInWorld() - centre).Length();
    // The speed falls linearly with distance and is then capped: strength 20, radius 10 and
    // distance 5 give 10, which a maximum of 8 cuts to 8.
    const float m = std::min(strength * (1 - d / radius), maximum);
    const float r1 = RandomIn(spread), r2 = RandomIn(0.05f), r3 = RandomIn(0.05f);
    WakeBody(body);
    // The main direction is straight up, with sideways parts of at most 5 percent of it. A spread
    // of 0.1 varies the whole speed by up to a tenth, so 8 becomes 7.2 to 8.8.
    body.SetLinearVelocity(Vector(r3, 1, r2) * (m * (1 + r1)));
    body.SetAngularVelocity(Vector(RandomIn(1), RandomIn(1), RandomIn(1)));
  });
}

void PhysicsWorld::ExplosionParabolic(const Vector& centre, float time, float radius,
                                      const Vector& target) {
  // Both are divided by, time here and radius as the reach of the search, so neither may be zero
  // or negative.
  if (!(time > 0) || !(radius > 0)) return;
  const float g = impl->GetKitWorld().GetGravity().y;
  ForRestingObjectsNear(impl->Objects(), centre, radius, [&](PhysicsObject&, KitBody& body) {
    const Vector c = body.GetCentreOfMassInWorld();
    // The vertical speed solves height = v * time + g * time² / 2 for v. With gravity -10, time 2
    // and a target at the same height it is 10. The horizontal speed is a quarter more than the
    // straight distance over time: 8 units in 2 seconds give 5, not 4.
    Vector v((target.x - c.x) / time * 1.25f, (target.y - c.y) / time - 0.5f * g * time,
             (target.z - c.z) / time * 1.25f);
    // Up to 15 percent is added to the vertical speed, differently for each object, so they do not
    // all fly the same arc.
    v.y *= 1 + float(EngineRand()) / EngineRandMax * 0.15f;
    WakeBody(body);
    body.SetLinearVelocity(v);
    body.SetAngularVelocity(Vector(RandomIn(1), RandomIn(1), RandomIn(1)));
  });
}

namespace {

// The alternate rocket jump: an impulse against the character's horizontal
// way loses the part that would brake it.
Vector RocketJump(const Vector& impulse, const Vector& velocity) {
  const float v = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  const float i = std::sqrt(impulse.x * impulse.x + impulse.z * impulse.z);
  // With no horizontal way on either side there is no angle to speak of, and the division below
  // would be by almost zero.
  if (!(v > 0.001f) || !(i > 0.001f)) return impulse;
  const float cosine = (velocity.x * impulse.x + velocity.z * impulse.z) / (i * v);
  if (!(cosine < 0)) return impulse;
  // The cosine is negative here, so the subtraction adds a share of the velocity: velocity (4, 0,
  // 0) and impulse (-3, 5, 0) have cosine -1 and give (1, 5, 0). The vertical part is not touched.
  return Vector(impulse.x - cosine * velocity.x, impulse.y, impulse.z - cosine * velocity.z);
}

// The joints a multiplayer explosion looks for on a player's model, in
// this order; the first one its blast sees exposes the player.
const char* const kCoverJoints[] = {"k_head", "r_l_lok", "r_p_lok", "K_ogo", "n_p_kol", "n_l_kol"};

}  // namespace

// The single-player blast. a and b take no part in the physics and are only passed on with the
// messages and to the active meshes.
void PhysicsWorld::Explosion(const Vector& centre, float strength, float radius, int a, int b,
                             float value) {
  Explode({centre, strength, radius, a, b, value, false, 1.0f});
}

void PhysicsWorld::MultiplayerExplosion(const Vector& centre, float strength, float radius,
                                        int shooter, int b, float value, float upwardFactor) {
  Explode({centre, strength, radius, shooter, b, value, true, upwardFactor});
}

bool PhysicsWorld::BlastSeesPlayer(PhysicsObject& object, Entity* entity,
                                   const Vector& centre) const {
  // Cover protects only players with a model. Everything else counts as exposed, so its push and
  // damage depend on distance alone.
  if (object.GetType() != PhysicsObject::kPlayerKind || !entity) return true;
  ModelJoints& joints = GetModelJoints();
  if (!joints.IsModel(*entity)) return true;
  // The player's own body and ragdoll do not hide its joints.
  const bool bodyTraced = object.CanLineTraceCollision();
  // Tracing is switched off here and restored after the loop, so every way out of the loop has to
  // reach the two lines that restore it. Each is turned back on only if it was on before.
  if (bodyTraced) object.EnableLineTraceCollision(false);
  const bool ragdollTraced = joints.EnableRagdollLineTraces(*entity, false);
  bool exposed = false;
  for (const char* name : kCoverJoints) {
    Vector joint;
    // A joint the model lacks is passed over. If none of the names is found, the player counts as
    // covered.
    if (!joints.JointPosition(*entity, name, joint) || !Finite(joint)) continue;
    const Vector toJoint = joint - centre;
    const float length = toJoint.Length();
    HitData hit;
    // The ray starts 0.1 from the centre towards the joint, to get clear of the surface the blast
    // went off on. A joint practically at the centre counts as seen, which also avoids dividing by
    // a length near zero.
    exposed = length < 0.001f || !LineTrace(centre + toJoint * (0.1f / length), joint, hit);
    if (exposed) break;
  }
  if (ragdollTraced) joints.EnableRagdollLineTraces(*entity, true);
  if (bodyTraced) object.EnableLineTraceCollision(true);
  return exposed;
}

// Every object is pushed before the scripts hear of any: a script that
// removes an object while it is told of the explosion cannot pull it from
// under the pushes.
void PhysicsWorld::Explode(const Blast& blast) {
  const Vector& centre = blast.centre;
  const float radius = blast.radius;
  // Each mode numbers its own blasts, and the number goes out with every message so that scripts
  // can tell which ones belong to the same explosion. A blast refused below uses up a number too.
  const int number = blast.multiplayer ? ++multiplayerExplosionSerial : ++explosionSerial;
  // The message list is shared by nested explosions. This count tells an outer call, when control
  // returns to it, that the list is no longer its own.
  const int call = ++explosionCalls;
  explosionMessages.clear();
  if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(blast.strength) ||
      !Finite(centre) || !std::isfinite(blast.upwardFactor))
    return;
  const PhysicsTweaks& tweaks = impl->Tweaks();
  const TweakMultiPlayerMove& mp = tweaks.multiPlayerMove;
  const float shockSeconds =
      blast.multiplayer ? mp.shockedTime - mp.explosionShockedTime
                        : tweaks.playerMove.shockedTime - tweaks.playerMove.explosionShockedTime;
  // A multiplayer blast falls off linearly to MinimalExplosionImpulse at its
  // edge.
  const float falloff = blast.multiplayer ? 1 - mp.minimalExplosionImpulse : 1.0f;
  // Looked up only when the tweaks limit the alternate rocket jump to the player's own rockets. If
  // it stays null, no entity matches it below.
  const Entity* shooter = nullptr;
  if (blast.multiplayer && mp.alternateRocketJump && mp.alternateRocketJumpOnlyMyRockets &&
      EngineNetwork())
    shooter = GetNetworkLink().GetPlayerByIndex(EngineNetwork(), blast.a);

  const DynamicArray<PhysicsObject*>& objects = impl->Objects();
  explosionMessages.reserve(size_t(objects.Size()));
  for (int i = 0; i < objects.Size(); ++i) {
    PhysicsObject* object = objects[i];
    KitBody* body = object->GetHavokBody();
    if (!body) continue;
    const Vector c = body->GetCentreOfMassInWorld();
    Vector point = c;
    float d = (c - centre).Length();
    // Out of reach even at its nearest vertex, were it a level mesh.
    if (!(d < 3 * radius)) continue;
    Entity* entity = object->GetEntity();
    // A level mesh is as near as its nearest vertex.
    if (entity && entity->kind == kEntityMesh) {
      if (const WorldMesh* mesh = entity->AsMesh()) {
        float nearest = 0;
        Vector closest;
        // The vertex replaces the centre of mass only when it is nearer, so d can only shrink and
        // a mesh the blast goes off inside is not pushed further away.
        if (mesh->GetClosestPoint(centre, nearest, closest) && nearest < d) {
          d = nearest;
          point = closest;
        }
      }
    }
    if (!(d < radius)) continue;
    // A multiplayer blast also reaches a listed object whose body has left
    // the kit world.
    if (!blast.multiplayer && !object->IsEnabled()) continue;
    if (!entity && (object->GetType() == 7 || object->GetType() == 12)) continue;
    const float share = 1 - falloff * d / radius;
    const float force = share * blast.strength;
    // In single player the sine keeps damage high further out: at half the radius a value of 100
    // gives about 71, where the linear multiplayer rule with no minimal impulse would give 50.
    const float damage =
        blast.multiplayer ? share * blast.value : blast.value * std::sin(share * kRightAngle);
    // Left until after the distance tests because it may trace a ray for each joint. A covered
    // player gets no shock, no push and no message.
    if (blast.multiplayer && !BlastSeesPlayer(*object, entity, centre)) continue;

    PlayerController* player = object->Controller();
    MPPlayerController* character = object->CharacterController();
    if (character) {
      // Stops at the top of the range, since one more step would overflow a signed integer.
      if (character->influenceCount < INT32_MAX) ++character->influenceCount;
      // Clamped before the cast, because converting a float outside the range of uint16_t is
      // undefined, and the difference of two tweaks can be negative. A shock of 0.4 seconds is
      // stored as 400.
      character->shockTimeMs = uint16_t(std::clamp(shockSeconds * 1000.0f, 0.0f, 65535.0f));
    } else if (player) {
      player->shockTimer = shockSeconds;
    }
    // No direction when the point is the centre itself.
    const Vector direction = d > 0.0001f ? (point - centre) / d : Vector(0, 0, 0);
    if (!object->IsPinned() && d > 0.0001f) {
      Vector push = direction * force;
      if (blast.multiplayer) {
        // Only the upward part is scaled, so a blast from above does not press harder because of
        // the factor.
        if (push.y > 0) push.y *= blast.upwardFactor;
      } else {
        const bool airborne = character ? character->inAir != 0
                                        : player && (player->stateBits & PlayerController::kInAir);
        const float rising = object->GetVel().y;
        // A player already rising has the push scaled by its speed: at 2 the factor is 0.56, at 5
        // it is 1.4. Slow risers are pushed less and fast ones more.
        if (player && airborne && rising > 1) push = push * (0.28f * rising);
      }
      if (object->IsMovedByExplosions()) {
        // A missile in multiplayer takes the push as a change of its flight velocity, and its body
        // gets no force.
        if (MissileFlight* flight = blast.multiplayer ? object->Flight() : nullptr) {
          flight->AddVelocity(push);
        } else {
          WakeBody(*body);
          const Vector offset = point - c;
          // The point differs from the centre of mass only for a mesh pushed at its nearest
          // vertex. Other objects get a null point, so rounding cannot give them an off-centre
          // push.
          const bool atPoint = std::fabs(offset.x) > 0.001f || std::fabs(offset.y) > 0.001f ||
                               std::fabs(offset.z) > 0.001f;
          object->EffectForce(push, atPoint ? &point : nullptr);
        }
      }
    } else if (character) {
      // Reached by characters that are pinned or practically at the centre. In the second case the
      // direction is zero and so is the impulse. A force of 800 becomes an added velocity of 5.
      Vector impulse = direction * (force * 0.00625f);
      const Vector velocity = character->state.velocity.Xyz();
      if (!blast.multiplayer) {
        if (character->inAir && velocity.y > 1) impulse = impulse * (0.28f * velocity.y);
      } else {
        if (impulse.y > 0) impulse.y *= blast.upwardFactor;
        // With the restriction off, every blast qualifies. With it on, only the character whose
        // entity is the shooter gets the alternate jump.
        const bool mine = !mp.alternateRocketJumpOnlyMyRockets || (entity && entity == shooter);
        // The threshold is compared with the strength before the upward factor, so that factor
        // cannot switch the alternate jump on.
        if (mp.alternateRocketJump && mine &&
            force * 0.00625f > mp.alternateRocketJumpWorkAboveThisStrength)
          impulse = RocketJump(impulse, velocity);
      }
      character->AddVelocity(Vec4(impulse.x, impulse.y, impulse.z, 0));
    }
    // Stored even when nothing was pushed: a pinned object still hears of its damage. Objects
    // without an entity have nobody to tell.
    if (entity) explosionMessages.push_back({entity, damage});
  }
  // The ragdolls' limbs; a model whose limbs took a share is told once.
  for (RagdollPhysics* ragdoll : impl->Ragdolls()) {
    // The value returned by the ragdoll goes into the message in place of damage, so a model can
    // be told once as an object and once for its limbs.
    const float share = ragdoll->Explode(centre, blast.strength, radius, blast.value, true);
    if (share != 0 && ragdoll->model.entity)
      explosionMessages.push_back({ragdoll->model.entity, share});
  }
  // By index: a script's explosion in Game_GetMsg starts a list of its own,
  // which ends this one.
  for (size_t i = 0; i < explosionMessages.size() && call == explosionCalls; ++i) {
    // A copy, because an explosion started by a script clears the vector and a reference into it
    // would dangle.
    const ExplosionMessage message = explosionMessages[i];
    GScript.QueueMessage("EXPLOSION", "%e,%f,%f,%f,%d,%d,%d,%f", message.entity, centre.x,
                         centre.y, centre.z, number, blast.a, blast.b, message.value);
  }
  // Skipped when a nested explosion took over the message list, while the active meshes below are
  // handled either way.
  if (level && call == explosionCalls)
    GetPhysicsWorldListener().ExplosionNearGlass(*level, centre, radius);
  // The active meshes within reach, then those touching them, whatever the
  // scripts did on hearing of the objects; they hear of the meshes after.
  ActiveMeshTable& activeMeshes = impl->ActiveMeshes();
  // The meshes get the same number as the messages above, so scripts can match both to one blast.
  activeMeshes.Explode(centre, radius, blast.strength, blast.a, blast.b, blast.value, number);
  activeMeshes.SendMessages();
}

bool PhysicsWorld::CheckStartGlass(const KitBody* body, const Vector& point, float radius,
                                   const Vector& direction) {
  if (!body) return false;
  const uintptr_t glass = GetBodyProperty(*body, BodyPropertyKey::Glass);
  if (!glass) return false;
  // A fixed body is reported without a shard. A body that moves passes itself, so the listener can
  // tell a loose piece from the pane.
  const KitBody* shard = body->GetMotion() != KitMotion::Fixed ? body : nullptr;
  return GetPhysicsWorldListener().GlassStrike(glass, point, radius, direction, shard);
}

void PhysicsWorld::HitEntity(KitBody* body, const Vector& at, const Vector& push) {
  Vector point;
  if (!body || !body->GetWorld() || body->GetMotion() != KitMotion::Dynamic) return;
  // A point far past the world's range, or a push that would give the body
  // a speed past kMaxHitSpeed, would make its motion numbers that are not
  // finite: the point is held to the range, the push to that speed.
  if (!HoldPlace(at, point) || !Finite(push)) return;
  // An impulse changes the speed by its length over the mass, so the longest one allowed is the
  // top speed times the mass. A longer push is shortened but keeps its direction.
  const float most = kMaxHitSpeed * body->GetMassProperties().mass;
  const float length = push.Length();
  const Vector impulse = length > most ? push * (most / length) : push;
  WakeBody(*body);
  body->ApplyImpulseAt(impulse, point);
  WakeBody(*body);
}

// --- Collision reporting switches ---------------------------------------------------

int PhysicsWorld::SetCollisionToAll(bool on, float interval, float minSpeed, float minimum,
                                    float maximum, float chance, int group) {
  int count = 0;
  std::vector<PhysicsObject*> chosen;
  const DynamicArray<PhysicsObject*>& objects = impl->Objects();
  // Works on a copy, so switching callbacks cannot disturb the loop if the world's list changes.
  for (int i = 0; i < objects.Size(); ++i) chosen.push_back(objects[i]);
  for (PhysicsObject* object : chosen) {
    if (!object->IsEnabled()) continue;
    // The group restricts only world meshes: for any group other than -1 and 0 they are left out,
    // while other objects are still considered.
    if (group != -1) {
      const Entity* entity = object->GetEntity();
      const WorldMesh* mesh = entity ? entity->AsMesh() : nullptr;
      // A world mesh's group number belongs to the level's active meshes,
      // which are not built: every mesh is in group 0.
      if (mesh && group != 0) continue;
    }
    const float m = object->GetMass();
    if (!(minimum < m && m < maximum)) continue;
    // The roll is 0 to 99 and heavier objects are likelier to be chosen: with chance 30 and
    // maximum 100, a mass of 50 is compared with 45, and one near 100 with almost 60.
    if (!(float(EngineRand() % 100) < chance * (m / maximum + 1))) continue;
    object->SetCollisionCallbacks(on, interval, minSpeed, 0);
    ++count;
  }
  return count;
}

// Switches the first listed object whose entity has exactly this name, case included, and stops
// there. Others of the same name stay as they were, and false means none was found.
bool PhysicsWorld::EnableCollisionToMesh(bool on, const char* name, float interval,
                                         float minSpeed) {
  if (!name) return false;
  const DynamicArray<PhysicsObject*>& objects = impl->Objects();
  for (int i = 0; i < objects.Size(); ++i) {
    PhysicsObject* object = objects[i];
    const Entity* entity = object->GetEntity();
    const char* own = entity ? entity->name.AsChar() : nullptr;
    if (!own || std::strcmp(own, name) != 0) continue;
    object->SetCollisionCallbacks(on, interval, minSpeed, 0);
    return true;
  }
  return false;
}

void PhysicsWorld::GetIntersectingEntities(const BoundingBox& box, DynamicArray<Entity*>& out,
                                           int group) const {
  std::vector<KitBody*> bodies;
  impl->GetKitWorld().QueryAabb(KitAabb{box.min, box.max}, bodies);
  for (const KitBody* body : bodies) {
    // The whole filter word is compared with the group, so a body with anything more than the
    // group number in its word does not match.
    if (group != -1 && int(body->GetFilterWord()) != group) continue;
    // Entities are appended to what out already holds, and one that owns several bodies in the box
    // appears once for each. Bodies without an owner are left out.
    if (Entity* owner = HitOwner(*body)) out.Add(owner);
  }
}
