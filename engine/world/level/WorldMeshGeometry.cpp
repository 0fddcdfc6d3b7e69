// The level mesh's name tags, geometry and per-frame clock.
#include <cmath>
#include <cstring>

#include "core/base/EngineRand.h"
#include "core/math/Matrix.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

// A null name holds no tag, and strstr must not be given one. The match is case-sensitive and
// takes the tag anywhere, so "transport" carries "trans" too.
bool MeshNameHas(const String& text, const char* tag) {
  return text.AsChar() && std::strstr(text.AsChar(), tag) != nullptr;
}

// The point carried into the space of transform. A transform that only
// turns, scales and moves (its last column 0, 0, 0, 1) is undone through its
// 3 x 3 part, as the general inverse would (a flat one leaves the point as
// it is); others take the general inverse.
Vector IntoSpaceOf(const Matrix& transform, const Vector& point) {
  const float(&m)[4][4] = transform.m;
  if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0 || m[3][3] != 1)
    return transform.Inverse().TransformCoord(point);
  const Vector r0 = transform.GetRow(0), r1 = transform.GetRow(1), r2 = transform.GetRow(2);
  // The columns of the 3 x 3 part's inverse, times its determinant.
  const Vector c0 = r1.Cross(r2), c1 = r2.Cross(r0), c2 = r0.Cross(r1);
  const float det = r0.Dot(c0);
  if (det == 0) return point;
  const Vector moved = point - transform.GetRow(3);
  // With a scale of 2 and a move of (10, 0, 0), the point (14, 0, 0) gives moved (4, 0, 0), c0 (4,
  // 0, 0) and det 8, so x is 16 / 8 = 2.
  return Vector(moved.Dot(c0) / det, moved.Dot(c1) / det, moved.Dot(c2) / det);
}

}  // namespace

void WorldMesh::SetupFlags() {
  if (MeshNameHas(name, "trans")) {
    flags |= kMeshTranslucent;
    gunPass = 4;
  }
  if (MeshNameHas(name, "phys")) flags |= kMeshDynamic | kMeshPhysical;
  if (MeshNameHas(name, "water")) {
    flags |= kMeshWater;
    if (World* owner = GetWorld() ? GetWorld() : GetRegistry()) owner->waterMesh = this;
  }
  if (MeshNameHas(name, "tele")) flags |= kMeshTeleporter;
  if (MeshNameHas(name, "noclip")) flags |= kMeshNoCollision;
  if (MeshNameHas(name, "2sided")) flags |= kMeshTwoSided;
  if (MeshNameHas(name, "atest")) flags |= kMeshAlphaTested;
  // Tested after "trans", so a name with both tags ends with gunPass 2 while keeping the
  // translucent flag.
  if (MeshNameHas(name, "decal")) gunPass = 2;
  if (MeshNameHas(name, "nolight")) flags |= kMeshUnlit;
  const char* blend = alphaSlot.name.AsChar();
  if (blend && blend[0] && !IsNtu()) flags |= kMeshBlended;
}

void WorldMesh::RecomputeBox() {
  worldBox.Reset();
  for (int i = 0; i < vertices.Size(); ++i) worldBox.AddPoint(vertices[i].position);
  localBox = worldBox;
}

void WorldMesh::TransformToObjectSpace() {
  const Matrix inverse = worldMatrix.Inverse();
  worldBox.Reset();
  for (int i = 0; i < vertices.Size(); ++i) {
    vertices[i].position = inverse.TransformCoord(vertices[i].position);
    worldBox.AddPoint(vertices[i].position);
  }
}

void WorldMesh::PreScale(float factor) {
  if (factor == 1.0f) return;
  for (int i = 0; i < vertices.Size(); ++i) vertices[i].position *= factor;
  RecomputeBox();
}

// The box's middle becomes the origin: x running from 2 to 6 gives a centre of 4 and then runs
// from -2 to 2. The shift is returned because the vertices no longer hold it; a caller that wants
// the mesh to stay in place must put it in the transform.
Vector WorldMesh::CenterGeometry() {
  RecomputeBox();
  const Vector centre = worldBox.Max() - (worldBox.Max() - worldBox.Min()) * 0.5f;
  for (int i = 0; i < vertices.Size(); ++i) vertices[i].position -= centre;
  RecomputeBox();
  flags |= kEntityCentred;
  return centre;
}

// Finds the nearest vertex, not the nearest point on a face. The search runs in the mesh's space,
// so distance is in the mesh's units while closest comes back through the world matrix. Without
// vertices it returns false and leaves both outputs alone.
bool WorldMesh::GetClosestPoint(const Vector& point, float& distance, Vector& closest) const {
  if (vertices.Size() == 0) return false;
  const Vector local = IntoSpaceOf(worldMatrix, point);
  int best = 0;
  float bestSquared = (vertices[0].position - local).LengthSq();
  for (int i = 1; i < vertices.Size(); ++i) {
    const float squared = (vertices[i].position - local).LengthSq();
    if (squared < bestSquared) {
      bestSquared = squared;
      best = i;
    }
  }
  closest = worldMatrix.TransformCoord(vertices[best].position);
  distance = std::sqrt(bestSquared);
  return true;
}

Vector WorldMesh::GetRandomPoint() const {
  if (vertices.Size() == 0) return Vector(0, 0, 0);
  return vertices[EngineRand() % vertices.Size()].position * scale;
}

Plane WorldMesh::GetReflectionPlane() const {
  if (indices.Size() < 3) return Plane(0.0f, 0.0f, 0.0f, 0.0f);
  // Taking the corners last to first turns the normal to the opposite side from the one their own
  // order would give.
  return Plane(vertices[indices[2]].position, vertices[indices[1]].position,
               vertices[indices[0]].position);
}

void WorldMesh::Tick(float seconds) {
  Entity::Tick(seconds);
  // Wrapping at 256 keeps the float small enough for fine steps: 255.5 plus 1 second gives 0.5.
  time = std::fmod(time + seconds, 256.0f);
}

void WorldMesh::UpdateVolEntity() {
  World* owner = GetWorld();
  const World::VolumeMemberAdder add = World::GetVolumeMemberAdder();
  if (!owner || !(flags & kMeshDynamic) || !add) return;
  const DynamicArray<Entity*>& volumes = *owner->KindTable(kEntityVolume);
  for (int i = 0; i < volumes.Size(); ++i)
    if (volumes[i] && volumes[i]->worldBox.Intersects(worldBox)) add(volumes[i], this);
}
