#pragma once
// ParticleEffect: the entity (kind 3) that groups up to 15 emitters of the
// particle system, places them every frame (following its parent, or one
// joint of a parent model), ticks them, keeps its boxes, draws their live
// particles and deletes itself once every emitter has finished. The world
// makes it by kind (World::CreateEntity(3, ...)); the PARTICLE library
// reaches it through the effect link this class installs.
//
// Emitters are the particle system's: an effect holds them (it is their
// owner) and hands them back (no owner, inactive) when it lets one go or is
// destroyed; it never frees one. The particle system comes from the render
// script link's graphics device; without one no emitter can be made, so
// records read on a machine without graphics bring the effect without
// emitters.
//
// Life. An effect with no emitter counts as active and is never deleted by
// its Tick; once every emitter has gone inactive the next Tick queues it
// for deletion unless it is kept (immortal). Unseen, unattached effects
// whose emitters all spawn without end stop ticking 5 seconds after
// creation or Restart and 2 seconds after they were last drawn.
//
// Drawing. In the second pass of the view's translucent category (4; the
// warp category 8 for an emitter whose material warps the screen) and only
// when the pass's demon bit equals the effect's: every active emitter with
// live particles through DrawParticleSlots (ParticleSpriteRenderer.h), with
// the effect's render-state block (below), depth writes off and alpha
// tested.
//
// Records (all little-endian; strings as int32 count with the terminator,
// then the bytes). Level and save-game record: the head of every saveable
// entity (kind 3, file name, name, scale, byte 0), tag 0x5E93, the base
// record, uint32 flags, position, rotation x y z w, parentOffset, uint8
// useParentRotation, offsetRotation x y z w, cameraPull, uint8 active,
// immortal, fixedTransform, int32 emitter count (0 to 15), then per
// emitter: its name, its rotation x y z w, position, previous position,
// five bytes (active, bit 2, evolve, immortal, fading), offset, angles and
// float scale. Demo creation record: the base creation part, then
// parentOffset, useParentRotation, offsetRotation, cameraPull, active,
// immortal, the count and the emitters as above.
//
// Readers read and check the whole record before changing anything: a
// short record, a wrong tag, a count outside 0..15, an oversized or unsafe
// name or a value that is not finite refuses the record and leaves the
// effect as it was. An emitter whose name the particle system cannot make,
// or that the effect has no room for, is skipped: its bytes are read and
// dropped and the effect goes on with the next.
//
// Main thread only.

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/device/RenderDevice.h"
#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSpriteRenderer.h"
#include "scene/lib/ParticleEffectLink.h"
#include "world/entities/Entity.h"

class ParticleSystem;

class ParticleEffect final : public Entity,
                             public ParticleEmitterOwner,
                             public ParticleEffectControl,
                             public ParticleRenderSource {
 public:
  static constexpr int MaxEmitters = 16;
  // AddEmitter refuses while this many are held.
  static constexpr int kEmitterLimit = MaxEmitters - 1;
  static constexpr uint16_t kRecordTag = 0x5E93;
  // The longest emitter name a record may hold (terminator included).
  static constexpr int kMaxEmitterName = 256;
  // Draw-flag bits the effect reads.
  static constexpr uint32_t kDrawDemon = 0x04000000;
  static constexpr uint32_t kDrawSecondPass = 0x40000000;
  // The draw categories (Entity::gunPass).
  static constexpr int32_t kTranslucentCategory = 4;
  static constexpr int32_t kWarpCategory = 8;

  struct EmitterDef {
    ParticleEmitter* emitter = nullptr;  // not owned
    Vector offset{0, 0, 0};
    Vector angles{0, 0, 0};  // degrees
    float scale = 1.0f;
    Matrix transform = render_detail::kIdentity;

    // Places the emitter relative to its owner (the effect), or alone at
    // the offset when it has none.
    void SetupTransform();
  };

  ParticleEffect();
  // Restart, then every emitter is handed back to the particle system.
  ~ParticleEffect() override;
  ParticleEffect(const ParticleEffect&) = delete;
  ParticleEffect& operator=(const ParticleEffect&) = delete;

  // --- Emitters -----------------------------------------------------------
  // ParticleEffectControl: the new slot, -1 (nothing changed) while 15 are
  // held or for null.
  int AddEmitter(ParticleEmitter* emitter) override;
  // A slot outside 0..EmitterCount()-1 is ignored; else the emitter is
  // handed back and the later slots move down.
  void RemoveEmitter(int slot);
  int EmitterCount() const override { return emitterCount; }
  ParticleEmitter* Emitter(int slot) override;
  const EmitterDef& Def(int slot) const { return emitterDefs[slot]; }
  // 1 with no emitters or any emitter active, else 0.
  int IsActive() const;
  // Every emitter's Deactivate(now); the effect is marked inactive.
  void Deactivate(int now);
  // Copies each emitter's position into its previous position, places it,
  // and copies the new position again when reseed is set or the previous
  // one was exactly the origin.
  void SetupEmitters(bool reseed);

  // --- ParticleEffectControl ----------------------------------------------
  // These keep what the record can hold: a number that is not finite
  // changes nothing; offsets and pulls are held to the world's coordinate
  // range and an emitter's scale to +-kEntityScaleMax
  // (core/math/WorldLimits.h).
  void SetupEmitter(int slot, float scale, const Vector& offset, const Vector& angles) override;
  void DetachFromParent() override;
  int ParentJointIndex(const char* jointName) override;
  // The joint is taken only while the parent is a model.
  void SetParentOffset(const Vector& offset, int joint, const Vector& pull) override;
  void SetOwnRotation(const Quaternion& rotation) override;
  void SetKeepWhenFinished(bool keep) override { immortal = keep; }
  void Restart() override;
  void SetFixedTransform(bool fixed) override { fixedTransform = fixed; }

  // --- ParticleEmitterOwner -----------------------------------------------
  Vector OwnerPosition() const override { return position; }
  void OnEmitterUpdated(ParticleEmitter& emitter, bool warpMaterial) override;

  // --- ParticleRenderSource -----------------------------------------------
  int RenderSlotCount() const override { return emitterCount; }
  ParticleEmitter* RenderSlotEmitter(int slot) const override {
    return emitterDefs[slot].emitter;
  }
  const Matrix& RenderSlotTransform(int slot) const override {
    return emitterDefs[slot].transform;
  }
  bool RenderFixedTransform() const override { return fixedTransform; }
  Vector RenderPosition() const override { return position; }

  // --- Entity -------------------------------------------------------------
  void RenderInitialize(RenderDevice* device, MaterialSystem* materials,
                        const char* folder) override;
  void Draw(RenderDevice* device, int flags) override;
  void Tick(float dt) override;
  bool OnUnregister() override;
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool SaveEntity(GFile* file) override;
  // The emitters follow the recorded transform once a frame.
  bool DemoReadEntity(GFile* file) override;
  bool DemoReadsFieldsOnly() const override { return false; }
  bool DemoWriteEntity(GFile* file) override { return Entity::DemoWriteEntity(file); }
  bool DemoReadFull(GFile* file) override;
  bool DemoWriteFull(GFile* file) override;
  void SetPosition(const Vector& newPosition) override;
  void SetRotation(const Quaternion& newRotation) override;
  void SetScale(float newScale) override;

  // The render-state block the effect draws its emitters with, for the
  // draw flags given (the demon bit turns alpha writes on).
  static RenderStateBlock States(int flags);

  // The effect's own fields (the entity's come first).
  EmitterDef emitterDefs[MaxEmitters];
  int32_t emitterCount = 0;
  float visibleTime = 5.0f;
  Vector parentOffset{0, 0, 0};
  bool useParentRotation = false;
  Quaternion offsetRotation{1, 0, 0, 0};
  Vector cameraPull{0, 0, 0};
  bool active = true;
  bool fixedTransform = false;
  bool immortal = false;
  bool reseedOnMove = false;

 protected:
  ParticleEffect* ParticleFxSelf() override { return this; }
  void RequestReseed() override { reseedOnMove = true; }

 private:
  struct RecordEmitter;
  struct RecordTail;
  bool WriteTail(GFile* file, bool withFixedTransform);
  static bool ReadTail(GFile* file, bool withFixedTransform, RecordTail& out);
  void ApplyTail(const RecordTail& tail, bool withFixedTransform);
  // Hands one emitter back to the particle system.
  static void Release(ParticleEmitter* emitter);
  // The effect's place from its parent (or joint) for this frame.
  void FollowParent();
};

// The particle system effects take their emitters from (the render script
// link's graphics device), or null.
ParticleSystem* EffectParticleSystem();

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of particle effects (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeParticleEffect(World& world, EntityCreateArgs& args);

class ParticleEffectLink;

// The PARTICLE library's effects, found by id in the scripts' world (SetParticleEffectLink). The
// engine's wiring installs it (system/wiring/EngineWiring.cpp).
ParticleEffectLink* WorldParticleEffects();
