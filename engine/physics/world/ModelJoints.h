#pragma once
// ModelJoints: what the physics layer asks of an entity's model. A
// multiplayer explosion reaches a player only when its blast sees one of
// the player model's joints, so it needs the joints' places in the world
// and a way to keep the model's ragdoll out of its own line test; the
// physics objects reach the ragdoll of their entity's model (a player's
// floor rays pass through its own ragdoll, a transporter carries a limp
// model), and the world's tick parks the ragdolls of models at rest.
//
// Models live beside physics: the layer above both installs the source
// that knows them (worldlib's ModelRagdolls). The base class knows no
// model: no entity counts as one, none has a ragdoll, and a multiplayer
// explosion tests no player for cover. Tests install recording sources
// (SetModelJoints).
//
// Main thread only.

#include "core/math/Vector.h"

class Entity;
class Ragdoll;

class ModelJoints {
 public:
  virtual ~ModelJoints() = default;
  // The entity is a model.
  virtual bool IsModel(const Entity&) { return false; }
  // The named joint's place in the world; false when the model has no
  // joint of that name.
  virtual bool JointPosition(const Entity&, const char* /*joint*/, Vector& /*position*/) {
    return false;
  }
  // Lets line traces hit the model's ragdoll bodies (on) or not. Answers
  // whether the model had a ragdoll that traces could hit before the call.
  virtual bool EnableRagdollLineTraces(Entity&, bool /*on*/) { return false; }
  // The ragdoll of the entity's model, or null.
  virtual Ragdoll* RagdollOf(Entity&) { return nullptr; }
  // Deletes the ragdoll of the entity's model, if any: the model has none
  // from then on (a player's model is made without one).
  virtual void DropRagdoll(Entity&) {}
  // Builds the ragdoll of the entity's model when it has none (and its
  // mesh's ragdoll data and the physics world allow one).
  virtual void RecreateRagdollIfNone(Entity&) {}
  // The entity is a model driven by its ragdoll (ragdoll mode).
  virtual bool IsRagdoll(const Entity&) { return false; }
  // The model's inactive ragdoll may leave the simulation's collisions
  // (parked) until the model's next pose keys it again.
  virtual bool RagdollRests(const Entity&) { return false; }
};

// The source in use; never null.
ModelJoints& GetModelJoints();
// Installs a source (null: the one that knows no model) and returns the one
// in use before. Not owned.
ModelJoints* SetModelJoints(ModelJoints* source);
