#pragma once
// What a model asks of the layers beside it: the ragdoll (the physics
// layer) and the network game's notices of animation changes. Those layers
// install their answers at library load with SetModelSeams; until then
// every call does nothing (a model has no ragdoll and nobody is told).
// Tests install recording fakes the same way and put the previous seams
// back.
//
// Main thread only.

#include "core/base/DynamicArray.h"
#include "core/math/Matrix.h"

class Model;

class ModelSeams {
 public:
  virtual ~ModelSeams() = default;
  // Makes the model's ragdoll when it has none (its ragdoll pointer).
  virtual void CreateRagdollIfNone(Model&) {}
  // Deletes the model's ragdoll, if any, and clears the pointer.
  virtual void DeleteRagdoll(Model&) {}
  // Moves the ragdoll's bodies to the pose.
  virtual void AnimateRagdoll(Model&, const DynamicArray<Matrix>& /*frames*/) {}
  // Told before the model changes its layers or loads a clip, on a server
  // for a synchronised model.
  virtual void OnActivateAnimation(Model&, int /*clip*/, bool /*loop*/, float /*speed*/,
                                   float /*fadeLength*/, bool /*wait*/, bool /*hasCurve*/) {}
  virtual void OnLoadAnimation(Model&, const char* /*clip*/, bool /*loop*/, int /*index*/) {}
};

// The installed seams (never null); SetModelSeams returns the previous
// ones, null puts the do-nothing seams back.
ModelSeams& GetModelSeams();
ModelSeams* SetModelSeams(ModelSeams* seams);
