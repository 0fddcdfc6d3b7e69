// The physics world's making of physics objects and region volumes, and
// its accessors of raw kit bodies (PhysicsWorld.h).

#include <cmath>
#include <vector>

#include "core/math/Matrix.h"
#include "core/math/WorldLimits.h"
#include "core/system/engine/EngineContext.h"
#include "physics/actions/PhysicsActions.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/events/WorldListeners.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/ragdoll/RagdollModel.h"
#include "physics/world/MeshGeometry.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

namespace {

// Kinds whose body is shaped from the entity's mesh. 9 and 10 lie between the two ranges because
// they are sphere shapes (ShapeOfKind).
bool IsMeshKind(uint32_t kind) { return (kind >= 4 && kind <= 8) || (kind >= 11 && kind <= 13); }
// Mesh kinds whose body origin stays on the mesh's own origin. The other mesh kinds are placed
// about the centre of the mesh's local box.
bool KeepsMeshOrigin(uint32_t kind) {
  return kind == 6 || kind == 7 || kind == 8 || kind == 12 || kind == 13;
}
// CreatePhysicsObject refuses this kind, since it has no RagdollModel to shape the body from;
// CreatePhysicsObjectFromRagdoll stamps it on the objects it makes.
constexpr uint32_t kRagdollKind = 15;
constexpr int kRegionGroup = 2;

Vector BoxCentre(const BoundingBox& box) { return (box.min + box.max) * 0.5f; }

// An empty array gives a null pointer, as it has no element 0 to point at. A null name becomes an
// empty string, so neither name is ever null.
MeshBodySource SourceOf(const WorldMesh& mesh) {
  MeshBodySource source;
  source.geometry.vertices = mesh.vertices.Size() > 0 ? &mesh.vertices[0] : nullptr;
  source.geometry.vertexCount = mesh.vertices.Size();
  source.geometry.vertexStride = int(sizeof(MeshVertex));
  source.geometry.indices = mesh.indices.Size() > 0 ? &mesh.indices[0] : nullptr;
  source.geometry.indexCount = mesh.indices.Size();
  source.scale = mesh.scale;
  source.levelMesh = mesh.IsLevelMesh();
  source.name = mesh.name.AsChar() ? mesh.name.AsChar() : "";
  source.creationName = mesh.fileName.AsChar() ? mesh.fileName.AsChar() : "";
  return source;
}

}  // namespace

// --- Physics objects --------------------------------------------------------------

PhysicsObject* PhysicsWorld::CreatePhysicsObject(const Vector& position,
                                                 const Quaternion& rotation, uint32_t kind,
                                                 Entity* entity, float size, int group,
                                                 bool keepOut) {
  // A mesh kind goes to the mesh path, which takes no size. If the entity is no mesh, the call
  // carries on below and the kind gets the default sphere stack.
  if (entity && IsMeshKind(kind))
    if (WorldMesh* mesh = entity->AsMesh())
      return CreatePhysicsObjectFromMesh(position, rotation, kind, mesh, group, keepOut);
  if (kind == kRagdollKind) return nullptr;
  // The comparisons further down would let an infinite size through, and a place that is not
  // finite would go straight into the body's transform.
  if (!std::isfinite(size) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
      !std::isfinite(position.z))
    return nullptr;

  const bool player = kind == uint32_t(PhysicsObject::kPlayerKind);
  Vector pivot(0, 0, 0);
  float bodySize = size;
  KitRef<KitBody> body;
  // The size is used as given when it is positive or when there is no entity box to derive one
  // from. In the latter case a size of 0 or less makes CreateObjectBody answer null, and so does
  // this method.
  if (size > 0 || !entity || entity->kind == kEntityBase) {
    body = impl->CreateObjectBody(pivot, size, kind, group);
  } else {
    // With no size given, the body is fitted to the entity's local box. When the model has the
    // root joint, its offset from the entity's place replaces the box centre in x and z, while the
    // height still comes from the box.
    Vector centre = BoxCentre(entity->localBox);
    const int root = entity->GetJointIndex("ROOOT");
    Matrix joint;
    if (root >= 0 && entity->GetJointWorldMatrix(root, joint)) {
      const Vector at = joint.GetRow(3) - entity->GetWorldPosition();
      centre.x = at.x;
      centre.z = at.z;
    }
    // 0.9090909 is 1 / 1.1: the foot ray ends 5.5 x 0.2 x size = 1.1 x size below the body's
    // centre. A box whose centre is 1.1 above its bottom gives size 1, and the ray then ends
    // exactly at the bottom of the box.
    bodySize = (centre.y - entity->localBox.min.y) * 0.9090909f;
    body = impl->CreateObjectBody(pivot, bodySize, kind, group);
    // Replaces the offset CreateObjectBody wrote, so it must come after that call: the centre
    // found above counts here, not the foot ray's end.
    pivot = -centre;
  }
  if (!body) return nullptr;
  if (entity) SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(entity));
  const KitQuat kitRotation = ToKitRotation(rotation);
  // The pivot is the entity's origin as seen from the body's centre, so subtracting the turned
  // pivot puts that origin on the asked position. With pivot (0, -1.1, 0), no rotation and
  // position (0, 0, 0), the body's centre goes to y = 1.1.
  body->SetTransform(KitTransform(kitRotation, position - kitRotation.Rotate(pivot)));
  // Only a player keeps the friction and restitution of its kind's shape; these two values replace
  // them for every other object made here.
  if (!player) {
    body->SetFriction(0.1f);
    body->SetRestitution(0.001f);
  }
  auto* object = new PhysicsObject(*impl, *body);
  object->pivotOffset = pivot;
  object->kind = int32_t(kind);
  object->size = bodySize;
  if (player) {
    object->flags |= PhysicsObject::kPlayer;
    object->controller = std::make_unique<PlayerController>();
    object->controller->storedPosition = object->GetPosition();
    // Outside the single-player state commands move the character.
    if (::Engine() && ::Engine()->state != kStateSinglePlayer) {
      // The controller starts at the body's centre, which differs from the position argument by
      // the turned pivot, and its extents come from the size the body was really built with.
      MPPlayerControllerInfo info;
      info.position = Vec4(body->GetPosition());
      info.halfExtents = MPPlayerController::HalfExtentsForSize(bodySize);
      object->controller->mpController = std::make_unique<MPPlayerController>(
          info, impl->GetKitWorld(), body.Get(), GetCharacterEnvironment());
    }
  }
  // Tests the size asked for, not bodySize. A body made without a positive size can only have come
  // from the entity's box, since CreateObjectBody refuses such a size.
  if (!(size > 0)) object->flags |= PhysicsObject::kSizeFromEntity;
  object->SetFreedomOfRotation(1, 1.0f);
  // With keepOut the object is complete but not enabled; enabling it is left to the caller.
  if (!keepOut) object->Enable(true);
  if (player && impl->IsUnderwater()) object->EnableGravity(false);
  return object;
}

// Makes the body from the mesh's triangles and links the new object to the mesh. Null when there
// is no mesh or no body can be made from it.
PhysicsObject* PhysicsWorld::CreatePhysicsObjectFromMesh(const Vector& position,
                                                         const Quaternion& rotation,
                                                         uint32_t kind, WorldMesh* mesh,
                                                         int group, bool keepOut) {
  if (!mesh) return nullptr;
  // For a box from (0, 0, 0) to (2, 2, 2) the pivot is (-1, -1, -1), so an unrotated body is
  // placed at position + (1, 1, 1), the middle of the mesh.
  const Vector pivot = KeepsMeshOrigin(kind) ? Vector(0, 0, 0) : -BoxCentre(mesh->localBox);
  // Stays -1 on the object if CreateMeshBody gives no value.
  float volumeMass = -1.0f;
  KitRef<KitBody> body = impl->CreateMeshBody(SourceOf(*mesh), volumeMass, kind, group);
  if (!body) return nullptr;
  SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(mesh));
  const KitQuat kitRotation = ToKitRotation(rotation);
  body->SetTransform(KitTransform(kitRotation, position - kitRotation.Rotate(pivot)));
  // These replace whatever friction and restitution the body was created with, so they must follow
  // CreateMeshBody.
  body->SetFriction(0.5f);
  body->SetRestitution(0.1f);
  auto* object = new PhysicsObject(*impl, *body);
  object->volumeMass = volumeMass;
  object->pivotOffset = pivot;
  object->kind = int32_t(kind);
  // The mesh itself sets the dimensions, so the size is a constant here.
  object->size = 1.0f;
  object->SetFreedomOfRotation(1, 1.0f);
  if (!keepOut) object->Enable(true);
  // A subset of the kinds that keep the mesh's origin: 6 and 13 do not get the hard deactivator.
  if (kind == 7 || kind == 8 || kind == 12) object->SetHardDeactivator();
  // Linked last, so a failed creation above leaves the mesh's present object as it was.
  mesh->SetPhysicsObject(object);
  return object;
}

// There is no pivot here: the body's origin goes straight to the given position.
PhysicsObject* PhysicsWorld::CreatePhysicsObjectFromRagdoll(const Vector& position,
                                                            const Quaternion& rotation,
                                                            const RagdollModel& model, float size,
                                                            int group, bool keepOut) {
  // The model's entity is required because the body is tagged with it below.
  if (!model.entity || !std::isfinite(size)) return nullptr;
  float totalMass = -1.0f;
  // The shape is built with a tenth of the size (size 10 gives 1.0), while the object keeps the
  // full value.
  KitRef<KitBody> body = impl->CreateRagdollShapedBody(model, totalMass, 0.1f * size, group);
  if (!body) return nullptr;
  SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(model.entity));
  body->SetTransform(KitTransform(ToKitRotation(rotation), position));
  body->SetFriction(0.5f);
  body->SetRestitution(0.1f);
  auto* object = new PhysicsObject(*impl, *body);
  object->volumeMass = totalMass;
  object->kind = int32_t(kRagdollKind);
  object->size = size;
  if (!keepOut) object->Enable(true);
  return object;
}

void PhysicsWorld::PrecacheRagdoll(const RagdollModel& model, const char* scenePath) {
  impl->PrecacheRagdollDescription(model, scenePath);
}

// --- Regions ----------------------------------------------------------------------

KitBody* PhysicsWorld::CreateRegionFromPoints(const DynamicArray<Vector>& points, Entity* owner,
                                              float mass) {
  // A solid needs at least four corners. Writing the test as !(mass > 0) turns away NaN as well as
  // zero and negative masses.
  if (!owner || points.Size() <= 3 || !(mass > 0) || !std::isfinite(mass)) return nullptr;
  std::vector<Vector> input(points.Size());
  for (int i = 0; i < points.Size(); ++i) input[size_t(i)] = points[i];
  PhysicsKit& kit = impl->Kit();
  std::vector<Vector> corners;
  std::vector<Plane> planes;
  // The hull can have fewer corners than there were points, for example when points repeat, so the
  // count is checked again on the result.
  if (!kit.BuildHull(input, corners, planes) || corners.size() <= 3) return nullptr;
  KitRef<KitConvexHullShape> shape = kit.CreateConvexHull(corners, planes, 0.0f);
  if (!shape) return nullptr;
  KitBodyDesc desc;
  desc.shape = shape.Get();
  // Keyframed, so the region goes where SetRegionPos puts it instead of being carried by gravity
  // and contacts.
  desc.motion = KitMotion::Keyframed;
  desc.mass = KitShapeMass(*shape, mass);
  desc.friction = 0;
  desc.restitution = 0.001f;
  desc.filterWord = kRegionGroup;
  KitRef<KitBody> body = kit.CreateBody(desc);
  if (!body) return nullptr;
  SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(owner));
  SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
  // Registers the region under its owner. DestroyRegion finds it again through the owner, which it
  // reads back from the body's Entity property.
  impl->AddRegion(owner, *body);
  // The caller receives the reference this KitRef held and must give it back through
  // DestroyRegion.
  return body.Release();
}

// Undoes CreateRegionFromPoints. The body is read in every step, so its reference is dropped last.
void PhysicsWorld::DestroyRegion(KitBody* region) {
  if (!region) return;
  if (KitWorld* world = region->GetWorld()) world->RemoveBody(*region);
  auto* owner = reinterpret_cast<Entity*>(GetBodyProperty(*region, BodyPropertyKey::Entity));
  // The lookup is by owner, so the volume is compared as well: if the owner's registered region is
  // another body, that one stays.
  if (RegionPhantom* phantom = impl->FindRegion(owner))
    if (&phantom->Volume() == region) impl->RemoveRegion(owner);
  // May delete the body; the caller's pointer must not be used afterwards.
  region->RemoveReference();
}

void PhysicsWorld::SetRegionPos(KitBody* region, const Vector& position) {
  // A fixed body that is in a world stays where it is; outside a world it may still be placed.
  if (!region || (region->GetWorld() && region->GetMotion() == KitMotion::Fixed)) return;
  WakeBody(*region);
  region->SetPosition(position);
}

Vector PhysicsWorld::GetRegionPos(const KitBody* region) {
  return region ? region->GetPosition() : Vector(0, 0, 0);
}

// --- Raw bodies ---------------------------------------------------------------------

namespace {
// Both conditions matter: a fixed body not yet in a world can still be moved by the setters below.
bool FixedInWorld(const KitBody& body) {
  return body.GetWorld() && body.GetMotion() == KitMotion::Fixed;
}
}  // namespace

Vector PhysicsWorld::GetHavokBodyPosition(const KitBody* body) {
  return body ? body->GetPosition() : Vector(0, 0, 0);
}

void PhysicsWorld::SetHavokBodyPosition(KitBody* body, const Vector& place) {
  Vector position;
  // HoldPlace fills in the position to use; when it answers false, the body is neither woken nor
  // moved.
  if (!body || !HoldPlace(place, position)) return;
  WakeBody(*body);
  if (!FixedInWorld(*body)) body->SetPosition(position);
  WakeBody(*body);
}

Quaternion PhysicsWorld::GetHavokBodyRotation(const KitBody* body) {
  return body ? FromKitRotation(body->GetRotation()) : Quaternion(1, 0, 0, 0);
}

void PhysicsWorld::SetHavokBodyRotation(KitBody* body, const Quaternion& rotation) {
  if (!body) return;
  WakeBody(*body);
  // A fixed body in a world has been woken by now but keeps its rotation, as with the position
  // above.
  if (!FixedInWorld(*body)) body->SetRotation(ToKitRotation(rotation));
}

Vector PhysicsWorld::GetHavokBodyVelocity(const KitBody* body) {
  return body ? body->GetLinearVelocity() : Vector(0, 0, 0);
}

void PhysicsWorld::SetHavokBodyVelocity(KitBody* body, const Vector& velocity) {
  // Keyframed and fixed bodies ignore this call, so a pinned body must be unpinned before it can
  // be given a velocity here.
  if (!body || body->GetMotion() != KitMotion::Dynamic) return;
  WakeBody(*body);
  body->SetLinearVelocity(velocity);
  WakeBody(*body);
}

// Fixed bodies are left out because unpinning would otherwise turn them dynamic and set them
// moving.
void PhysicsWorld::PinHavokBody(KitBody* body, bool pin) {
  if (!body || body->GetMotion() == KitMotion::Fixed) return;
  body->SetMotion(pin ? KitMotion::Keyframed : KitMotion::Dynamic);
}

// Whatever is not dynamic counts as pinned, null and fixed bodies included, though PinHavokBody
// cannot release a fixed one.
bool PhysicsWorld::IsHavokBodyPinned(const KitBody* body) {
  return !body || body->GetMotion() != KitMotion::Dynamic;
}

bool PhysicsWorld::IsHavokBodyInWorld(const KitBody* body) { return body && body->GetWorld(); }

void PhysicsWorld::RemoveHavokBodyFromIS(KitBody* body, bool remove) {
  if (!body) return;
  // The presence of the property is what counts, not its value. Asking for the state the body
  // already has changes nothing.
  const bool hidden = HasBodyProperty(*body, BodyPropertyKey::NoLineTrace);
  if (remove && !hidden) SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
  if (!remove && hidden) RemoveBodyProperty(*body, BodyPropertyKey::NoLineTrace);
}

uint8_t PhysicsWorld::GetHavokBodyActiveGroup(const KitBody* body) const {
  const int group = impl->ActiveMeshes().GroupOfBody(body);
  // A negative answer means no group and becomes 0, as the result is unsigned.
  return group < 0 ? 0 : uint8_t(group);
}

Vector PhysicsWorld::GetGravity() const { return impl->GetKitWorld().GetGravity(); }

// The search compares addresses and does not read through the argument. Bodies that are not in the
// kit world's list get a second chance with OwnsOutsideBody.
bool PhysicsWorld::OwnsBody(const void* body) const {
  if (!body) return false;
  std::vector<KitBody*> bodies;
  impl->GetKitWorld().GetBodies(bodies);
  for (const KitBody* b : bodies)
    if (b == body) return true;
  return impl->OwnsOutsideBody(body);
}
