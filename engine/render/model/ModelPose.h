#pragma once
// ModelPose: what a skinned mesh and its clips ask of the model that draws
// them. The model entity lives on a floor above rendering; it implements
// this interface, and the mesh (AnimatedMesh.h) and the clips
// (SkeletalAnimation.h) reach it only through it. Tests hand in a recording
// pose of their own.
//
// Joint indices are the mesh skeleton's (depth-first order). Main thread
// only.

#include "core/base/DynamicArray.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"

class ModelPose {
 public:
  virtual ~ModelPose() = default;

  // The rotation the model puts in front of the clip's rotation of that
  // joint (its first override for the joint); false when it has none.
  virtual bool GetJointRotation(int joint, Quaternion& rotation) const = 0;
  // The model's ragdoll record of the joint: its matrix, and whether the
  // ragdoll drives it (the matrix is then taken as it is, else it hangs
  // from the parent's). False when the model keeps no record of the joint.
  virtual bool GetRagdollJoint(int joint, Matrix& matrix, bool& inRagdoll) const = 0;
  // The model's skinning matrices, one per skeleton joint.
  virtual DynamicArray<Matrix>& SkinningMatrices() = 0;
  // The model's world matrix.
  virtual const Matrix& WorldMatrix() const = 0;
};
