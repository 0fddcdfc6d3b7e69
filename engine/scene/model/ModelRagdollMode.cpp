// The model's joints by index and its ragdoll mode. The ragdoll itself is
// the physics layer's, reached through ModelSeams; without one the mode
// and the clips switch all the same.
#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "scene/model/ModelSeams.h"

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
    if (ragdoll) GetModelSeams().ActivateRagdoll(*this, frameMatrices, mode);
    // The ragdoll's clip alone, at once; a mesh without clips shows none.
    ActivateAnimation(0, false, 1.0f, 0.0f, false);
    RecomputeLocalBB();
    UpdateTransform(true);
    return;
  }
  ActivateAnimation(1, false, 1.0f, 0.5f, false);
  if (ragdoll && mesh) {
    GetModelSeams().DeactivateRagdoll(*this);
    localBox = mesh->boundingBox;
    UpdateTransform(true);
  }
}
