#pragma once
// What a model asks of the layers beside it: the ragdoll (the physics
// layer: its switching, its records, the scripts' handle on it, gibs) and
// the network game's notices of
// animation changes. The engine's wiring installs those layers' answers
// (system/wiring/EngineWiring.cpp) with SetModelLinks; until then
// every call does nothing (a model has no ragdoll and nobody is told).
// Tests install recording fakes the same way and put the previous links
// back.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/files/RecordPass.h"
#include "core/math/Matrix.h"

class GFile;
class Model;
class RagdollControl;

class ModelLinks {
 public:
  virtual ~ModelLinks() = default;
  // Makes the model's ragdoll when it has none (its ragdoll pointer).
  virtual void CreateRagdollIfNone(Model&) {}
  // Deletes the model's ragdoll, if any, and clears the pointer.
  virtual void DeleteRagdoll(Model&) {}
  // Moves the ragdoll's bodies to the pose.
  virtual void AnimateRagdoll(Model&, const DynamicArray<Matrix>& /*frames*/) {}
  // The ragdoll's bodies that still await their first pose enter the
  // physics world at this one, at rest (a load that placed the model).
  virtual void PlaceRagdoll(Model&, const DynamicArray<Matrix>& /*frames*/) {}
  // Told before the model changes its layers or loads a clip, on a server
  // for a synchronised model.
  virtual void OnActivateAnimation(Model&, int /*clip*/, bool /*loop*/, float /*speed*/,
                                   float /*fadeLength*/, bool /*wait*/, bool /*hasCurve*/) {}
  virtual void OnLoadAnimation(Model&, const char* /*clip*/, bool /*loop*/, int /*index*/) {}

  // Ragdoll mode switched on (the bodies keyed to the pose, then activated
  // with the mode) or off; only for a model that has a ragdoll.
  virtual void ActivateRagdoll(Model&, const DynamicArray<Matrix>& /*frames*/, int /*mode*/) {}
  virtual void DeactivateRagdoll(Model&) {}
  // The ragdoll's records inside the model's save-game record: its whole
  // state (in ragdoll mode) or its collision settings. Asked only for a
  // model that has a ragdoll; false when nothing was written or read whole.
  // A read with RecordPass::kCheck only checks the record (RecordPass.h).
  virtual bool SaveRagdoll(Model&, GFile*) { return false; }
  virtual bool LoadRagdoll(Model&, GFile*, RecordPass) { return false; }
  virtual bool SaveRagdollCollisionGroups(Model&, GFile*) { return false; }
  virtual bool LoadRagdollCollisionGroups(Model&, GFile*, RecordPass) { return false; }
  // The scripts' handle on the model's ragdoll (RagdollControl.h); null
  // while it has none.
  virtual RagdollControl* Ragdoll(Model&) { return nullptr; }
  // A gib of the model's "<file name>_gib" posed like it, its ragdoll
  // activated with the mode and moving as the model's physics object, else
  // as the named joint of its ragdoll: its id, 0 when none is made.
  virtual int MakeGib(Model&, int /*mode*/, const char* /*joint*/) { return 0; }
};

// The installed links (never null); SetModelLinks returns the previous
// ones, null puts the do-nothing links back.
ModelLinks& GetModelLinks();
ModelLinks* SetModelLinks(ModelLinks* links);
