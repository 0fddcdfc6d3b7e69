#pragma once
// ModelRagdolls: models get their ragdolls here, where the model entity
// (scene) and the ragdoll (physics) meet. The engine's wiring installs
// from here the answers to the model's seams (ModelSeams: making and deleting a
// model's ragdoll, keying it to the pose, switching it on and off, its save
// records, the scripts' handle, gibs) and to the
// physics world's (ModelJoints: a player model's joints for the cover test
// of a multiplayer explosion, its ragdoll hidden from that test's lines and
// from the player's own floor rays, and the ragdolls of entities).
//
// A model's ragdoll is built from "../Data/Models/<mesh name>.hke" at the
// mesh's scale in the physics world of the model's world (else the current
// world), and lives until the model is deleted or loads another mesh. The
// model's ragdoll pointer then names a ModelRagdoll (below), which owns the
// Ragdoll and answers for the model's joint records.
//
// Main thread only.

#include "physics/ragdoll/Ragdoll.h"

class Model;
class PhysicsWorld;

// The model's ragdoll, or null.
Ragdoll* ModelRagdollOf(const Model& model);

// Gibs (World::GibModel's work, which needs both floors): a model of
// fileName made at the source's place and scale, posed like it, its ragdoll
// activated with mode and given the source's velocities (its physics
// object's, else the velocities of the named joint of its simulating
// ragdoll, else none). Null when the file makes no model or the model has
// no ragdoll (such a gib is queued for deletion).
Model* GibModel(Model& source, const char* fileName, int mode, const char* joint);

class ModelSeams;
class ModelJoints;

// The models' ragdolls and the joints the physics layer reads of them (SetModelSeams,
// SetModelJoints). The engine's wiring installs it (system/wiring/EngineWiring.cpp).
ModelSeams* RagdollModelSeams();
ModelJoints* RagdollModelJoints();
