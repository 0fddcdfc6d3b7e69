#pragma once
// RagdollModel: what ragdoll loading and building ask of the model a
// ragdoll is made for. The model entity lives on the scene floor, beside
// physics, so physics takes it as this view: the entity itself (the owner
// its bodies and constraints name, whose creation name keys the ragdoll
// description), the mesh the render floor gives (its name and scale, its
// bind skeleton's joint names and bind poses) and the model's own joint
// records (RagdollJoints), whose ragdoll flags the build sets and whose
// matrices the ragdoll writes while it simulates. Whoever makes a model's
// ragdoll fills the view from the model.
//
// Main thread only.

#include <string>

#include "core/math/Matrix.h"

class AnimatedMesh;
class Entity;

// The model's per-joint records shared with its ragdoll.
class RagdollJoints {
 public:
  virtual int JointCount() const = 0;
  // Marks the joint as driven by the ragdoll; joint is below JointCount.
  virtual void SetInRagdoll(int joint) = 0;
  // The joint's matrix in the world, which the ragdoll writes while it
  // simulates and the model draws; joint is below JointCount.
  virtual void SetJointMatrix(int joint, const Matrix& matrix) = 0;

 protected:
  ~RagdollJoints() = default;
};

struct RagdollModel {
  Entity* entity = nullptr;            // the model; never null
  const AnimatedMesh* mesh = nullptr;  // null: the model has no mesh, so no ragdoll
  RagdollJoints* joints = nullptr;     // null: the build marks no joint

  // The entity's creation name (the first half of the description's key).
  std::string CreationName() const;
  // The mesh's name ("" without a mesh).
  std::string MeshName() const;
  // "../Data/Models/" + the mesh's name + the extension (".hke", ".rde").
  std::string ModelFile(const char* extension) const;
};
