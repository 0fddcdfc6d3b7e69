// The model's joints by index, its ragdoll mode, the joints' boxes and
// gibs. The ragdoll itself is the physics layer's, reached through
// ModelLinks; without one the mode and the clips switch all the same.
#include <algorithm>
#include <vector>

#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"

String Model::GetJointName(int joint) const {
  if (!mesh || joint < 0 || joint >= mesh->skeleton.JointCount()) return String("<none>");
  return mesh->skeleton.joints[joint].name;
}

Matrix Model::GetJointTransform(int joint) {
  Matrix out;
  return GetJointWorldMatrix(joint, out) ? out : GIdentityMatrix;
}

void Model::SetRagdoll(bool on, int mode) {
  if (on == ragdollMode) return;
  ragdollMode = on;
  if (on) {
    ComputeFrameMatrix(frameMatrices, worldMatrix);
    if (ragdoll) GetModelLinks().ActivateRagdoll(*this, frameMatrices, mode);
    // The ragdoll's clip alone, at once; a mesh without clips shows none.
    ActivateAnimation(0, false, 1.0f, 0.0f, false);
    RecomputeLocalBB();
    UpdateTransform(true);
    return;
  }
  ActivateAnimation(1, false, 1.0f, 0.5f, false);
  if (ragdoll && mesh) {
    GetModelLinks().DeactivateRagdoll(*this);
    localBox = mesh->boundingBox;
    UpdateTransform(true);
  }
}

void Model::ProcessRagdoll() {
  if (!mesh) return;
  const BindSkeleton& skeleton = mesh->skeleton;
  const int count = std::min(joints.Size(), skeleton.JointCount());
  std::vector<Matrix> inverse(size_t(std::max(count, 0)));
  for (int j = 0; j < count; ++j) inverse[size_t(j)] = skeleton.joints[j].absoluteBind.Inverse();
  // The joint with a body that moves the influence's joint: itself or its
  // nearest ancestor with one; -1 past a root.
  const auto owner = [&](int j) {
    for (int steps = 0; j >= 0 && j < count && steps <= count; ++steps) {
      if (joints[j].inRagdoll) return j;
      j = skeleton.joints[j].parent;
    }
    return -1;
  };
  for (int s = 0; s < mesh->shapes.Size(); ++s) {
    const MeshShape& shape = mesh->shapes[s];
    for (int v = 0; v < shape.influences.Size() && v < shape.vertices.Size(); ++v) {
      const DynamicArray<VertexInfluence>& list = shape.influences[v];
      for (int i = 0; i < list.Size(); ++i) {
        const int j = owner(list[i].joint);
        if (j < 0) continue;
        joints[j].box.AddPoint(inverse[size_t(j)].TransformPoint(shape.vertices[v].position));
      }
    }
  }
  for (int j = 0; j < count; ++j) {
    BoundingBox& box = joints[j].box;
    if (!joints[j].inRagdoll) continue;
    if (box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) continue;
    box.AddPoint(Vector(0, 0, 0));
  }
}

void Model::SetupGib(Model* gib) {
  if (!gib) return;
  ComputeFrameMatrix(frameMatrices, worldMatrix);
  gib->ComputeFrameMatrix(gib->frameMatrices, gib->worldMatrix);
  const AnimatedMesh* other = gib->GetMesh();
  if (mesh && other) {
    for (int i = 0; i < mesh->skeleton.JointCount() && i < frameMatrices.Size(); ++i) {
      const char* name = mesh->skeleton.joints[i].name.AsChar();
      const int j = other->skeleton.JointIndex(name ? name : "");
      if (j >= 0 && j < gib->frameMatrices.Size()) gib->frameMatrices[j] = frameMatrices[i];
    }
  }
  if (gib->ragdoll) GetModelLinks().AnimateRagdoll(*gib, gib->frameMatrices);
}
