// Breaking an item into the pieces of an object package, and swapping a
// world mesh for its damaged version (World.h). The pieces and the
// replacement are ordinary run-time world meshes made by CreateEntity; their
// physics objects and the push come through the world's physics link.

#include <cstring>

#include "core/objects/ObjectPackage.h"
#include "core/objects/ObjectPackageCache.h"
#include "core/system/engine/EngineContext.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// The physics kind of a piece and of a damaged mesh (a convex hull and the
// hull's C variant), and the collision group of pieces that collide.
constexpr uint32_t kPieceKind = 7;
constexpr uint32_t kReplacementKind = 4;
constexpr int kCollidingPieceGroup = 26;

}  // namespace

int World::ExplodeItem(Entity* item, const char* package, float force, float radius, float lifetime,
                       float scaleFactor, bool collide, const char* keyPiece,
                       const Vector& offset) {
  PhysicsObject* source = item ? item->GetPhysicsObject() : nullptr;
  if (!source || !package || !Engine() || !Engine()->packageCache) return 0;
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  const float pieceScale = item->GetScale() * scaleFactor;
  const Vector linear = link.ObjectVelocity(source);
  const Vector angular = link.ObjectAngularVelocity(source);
  const float volumeMass = link.ObjectVolumeMass(source);
  const float density = volumeMass > 0 ? link.ObjectMass(source) / volumeMass : 1.0f;
  const Vector place = item->GetPosition();
  const Quaternion turn = item->GetRotation();

  ObjectPackage* pieces = Engine()->packageCache->Get(package);
  ClearLastExploded();
  DynamicArray<PhysicsObject*> pushed;
  int result = 0;
  for (int i = 0; pieces && i < pieces->GetEntryCount(); ++i) {
    // Objects that are no world mesh make no piece (and no missing-mesh box).
    if (!(pieces->GetEntryClassName(i) == String(WorldMesh::ClassName))) continue;
    const String objectName = pieces->GetObjectName(i);
    Entity* piece = CreateEntity(kEntityMesh, package, objectName.AsChar(), pieceScale, false);
    if (!piece) continue;
    piece->flags |= kEntityMadeAtRunTime;
    piece->SetPositionAndRotation(place, turn);
    AddEntity(piece);
    piece->CreatePhysicsObject(kPieceKind, pieceScale, collide ? kCollidingPieceGroup : -1, false);
    PhysicsObject* object = piece->GetPhysicsObject();
    if (!object || lifetime == 0) {
      DeleteEntity(piece);
      continue;
    }
    link.SetObjectMass(object, link.ObjectVolumeMass(object) * density);
    link.ActivateObject(object);
    link.SetObjectVelocity(object, linear);
    link.SetObjectAngularVelocity(object, angular);
    link.SetObjectFriction(object, 1.0f);
    link.SetObjectHardDeactivator(object);
    pushed.Add(object);
    const char* name = objectName.AsChar() ? objectName.AsChar() : "";
    if (std::strstr(name, "pinned"))
      link.SetObjectPinned(object, true);
    else
      piece->timeToDie = lifetime;
    if (keyPiece && std::strcmp(keyPiece, name) == 0) result = piece->id;
    AddLastExploded(piece);
  }
  link.SelfExplosion(physicsWorld, link.ObjectCenterOfMass(source) + offset, radius, force, pushed);
  return result;
}

WorldMesh* World::DamageItem(WorldMesh* mesh, const char* package, const char* name) {
  PhysicsObject* source = mesh ? mesh->GetPhysicsObject() : nullptr;
  if (!source || !package || !name) return nullptr;
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  const Vector linear = link.ObjectVelocity(source);
  const Vector angular = link.ObjectAngularVelocity(source);
  const float meshScale = mesh->GetScale();
  Entity* made = CreateEntity(kEntityMesh, package, name, meshScale, false);
  WorldMesh* replacement = made ? made->AsMesh() : nullptr;
  if (!replacement) {
    if (made) DeleteEntity(made);
    return nullptr;
  }
  replacement->localBox.Reset();
  replacement->flags |= kEntityMadeAtRunTime;
  replacement->SetPositionAndRotation(mesh->GetPosition(), mesh->GetRotation());
  DeleteEntityDelayed(mesh);
  link.EnableObject(source, false);
  AddEntity(replacement);
  replacement->CreatePhysicsObject(kReplacementKind, meshScale, -1, false);
  if (PhysicsObject* object = replacement->GetPhysicsObject()) {
    link.ActivateObject(object);
    link.SetObjectVelocity(object, linear);
    link.SetObjectAngularVelocity(object, angular);
    link.SetObjectHardDeactivator(object);
  }
  replacement->RecomputeBox();
  replacement->localBox = replacement->worldBox;
  return replacement;
}
