#pragma once
// What the PARTICLE library asks of the world's particle effect entities,
// behind one link: the library finds an effect by entity id and steers it
// through ParticleEffectControl. The effect entity installs the lookup when
// it exists; until then the link's base finds no effect, so every PARTICLE
// entry does nothing (and AddEmitter answers 0). Tests install recording
// fakes. Links are not owned and must outlive their use. Main thread only.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class ParticleEmitter;

class ParticleEffectControl {
 public:
  // Puts the emitter in the next free slot (it becomes the emitter's
  // owner); the slot index 0..14, or -1 when all 15 are in use (the
  // emitter is then left as it was).
  virtual int AddEmitter(ParticleEmitter* emitter) = 0;
  virtual int EmitterCount() const = 0;
  // The emitter of a slot below EmitterCount().
  virtual ParticleEmitter* Emitter(int slot) = 0;
  // The slot's scale, offset and angles (degrees), then its transform is
  // built again (the emitter placed and scaled).
  virtual void SetupEmitter(int slot, float scale, const Vector& offset, const Vector& angles) = 0;
  // Leaves the parent entity's child list, if it has a parent.
  virtual void DetachFromParent() = 0;
  // The joint of that name of the parent model; -1 when the parent is not a
  // model or has no such joint.
  virtual int ParentJointIndex(const char* jointName) = 0;
  virtual void SetParentOffset(const Vector& offset, int joint, const Vector& rotationOffset) = 0;
  // Sets the own-rotation switch and the rotation.
  virtual void SetOwnRotation(const Quaternion& rotation) = 0;
  // A kept effect is not deleted when all its emitters have gone inactive.
  virtual void SetKeepWhenFinished(bool keep) = 0;
  // Places every emitter again, restarts each, marks the effect active.
  virtual void Restart() = 0;
  // Emitters placed in effect space; the position applied when drawing.
  virtual void SetFixedTransform(bool fixed) = 0;

 protected:
  ~ParticleEffectControl() = default;
};

class ParticleEffectLink {
 public:
  virtual ~ParticleEffectLink() = default;
  // The particle effect of that id (above 0, inside the world's id table,
  // naming a particle effect), else null.
  virtual ParticleEffectControl* FindEffect(int /*id*/) { return nullptr; }
};

// The link in use; never null.
ParticleEffectLink& GetParticleEffectLink();
// Installs a link (null: the base) and returns the one in use before.
ParticleEffectLink* SetParticleEffectLink(ParticleEffectLink* link);
