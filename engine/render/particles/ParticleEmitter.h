#pragma once
// ParticleEmitter: one stream of particles, how they are born and how they
// evolve (where they appear, how fast they move, their colours, sizes,
// opacity curve, life span, rotation and texture).
//
// Emitters are defined by text files (ParticleSystem::LoadEmitter has the
// format). The particle system loads each file once into a master and hands
// out instances: copies of the master that simulate particles from the
// system's pool. A master has no master of its own; an instance keeps its
// master. The system owns both; nobody else deletes an emitter.
//
// An instance is in use while it has an owner: the particle effect that
// holds it, which places it every frame (position, previous position,
// rotation, SetScale) and ticks it. The owner lets an instance go by
// clearing its owner and its active flag; the next CreateEmitter of the
// same name may then hand it out again.
//
// Texture, warp texture and material point into the material system, which
// outlives every use of them; an emitter takes no reference of its own.
// Main thread only.

#include <cfloat>
#include <cstdint>

#include "core/base/String.h"
#include "core/math/BoundingBox.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/particles/ParticlePool.h"

class Material;
class ParticleEmitter;
class ParticleSystem;
class Texture;

// What an emitter asks of the effect that holds it (the world's particle
// effect entity derives from it).
class ParticleEmitterOwner {
 public:
  // Where the particles of an immortal emitter stay.
  virtual Vector OwnerPosition() const = 0;
  // The master's parameters were copied into this held instance
  // (ParticleSystem::UpdateAllEmittersWithMaster): the effect takes the warp
  // drawing pass when warpMaterial is set, else the translucent one, and
  // places all its emitters again.
  virtual void OnEmitterUpdated(ParticleEmitter& emitter, bool warpMaterial) = 0;

 protected:
  ~ParticleEmitterOwner() = default;
};

enum ParticleEmitterType : int32_t {
  kEmitterBillboards = 1,  // camera-facing quads
  kEmitterSparks = 2,      // stretched along their velocity
};

enum ParticleEmitterFlags : uint32_t {
  kEmitterActive = 0x01,        // ticks, spawns and draws
  kEmitterRandomNormal = 0x02,  // loaded, saved and copied; read by nothing
  kEmitterSpare = 0x04,         // copied (the effect's level record keeps it)
  kEmitterEvolve = 0x08,        // keeps spawning; else a burst of the limit per restart
  kEmitterColorRange = 0x10,    // colour runs from minimum at birth to maximum at death
  kEmitterDepthTest = 0x20,
  kEmitterDying = 0x40,  // no more births; inactive once the last particle dies
  kEmitterWarp = 0x80,   // particles leaving the spawn box wrap to its other side
};

class ParticleEmitter {
 public:
  // The defaults of a new emitter; attached to no system.
  ParticleEmitter() = default;
  // Every field as it is (particles and links included).
  ParticleEmitter(const ParticleEmitter&) = default;
  // Takes another emitter's parameters (see the .cpp): the particles,
  // counts, owner, master and system stay this emitter's own concern.
  ParticleEmitter& operator=(const ParticleEmitter& other);
  ~ParticleEmitter() = default;

  // With a master: the spawn box, the four velocity and acceleration
  // ranges, the sizes and the spark ranges become the master's times the
  // factor. Without one nothing changes.
  void SetScale(float factor);

  // One simulation step of dt seconds (ParticleSimulation.cpp).
  void Tick(float dt);
  // A freshly spawned particle's random start state; its position is set.
  void InitParticle(Particle* particle);
  // Spawn timer to the interval, counts to 0, dying cleared, active set,
  // every particle back to the pool.
  void Restart();
  // now != 0: Restart, then inactive. now == 0: immortal 0, evolve cleared,
  // dying set: the live particles finish their lives.
  void Deactivate(int now);
  int IsActive() const { return (flags & kEmitterActive) ? 1 : 0; }

  // What a master hands a running instance: every parameter (limit, spawn
  // interval also into the timer, ranges, curves, type, blend, rotation,
  // textures, material, kill distance) and the flags other than active and
  // dying. Particles, counts, position and owner stay.
  void CopyParameters(const ParticleEmitter& other);

  // The particle limit after the system's detail level (halved at level 1).
  int EffectiveLimit() const;
  int DetailLevel() const;

  int32_t type = kEmitterBillboards;
  Vector position{0, 0, 0};
  Vector previousPosition{0, 0, 0};
  Vector spawnMin{-1, -1, -1}, spawnMax{1, 1, 1};
  Vector velocityMin{-80, -6, 0}, velocityMax{-64, 6, 0};
  Vector endVelocityMin{-80, -6, 0}, endVelocityMax{-64, 6, 0};
  Vector accelerationMin{0, -0.1f, 0}, accelerationMax{0, -0.1f, 0};
  ParticleEmitter* master = nullptr;
  float colorMin[3] = {0.5f, 0.1f, 0.0f};
  float colorMax[3] = {1.0f, 0.5f, 0.0f};
  float startSizeMin = 2, startSizeMax = 4;
  float endSizeMin = 8, endSizeMax = 12;
  float lifeTimeMin = 0.5f, lifeTimeMax = 0.8f;
  float alphaBirth = 0.8f, alphaDeath = 0.0f;
  float alphaMiddle = 0.0f;
  float fadeInEnd = 100, fadeOutStart = 100;  // percent of life
  float velocityBlendStart = 100, velocityBlendEnd = 100;
  float rotationSpeedMin = -1, rotationSpeedMax = 1;
  int32_t immortal = 0;
  float thicknessMin = 0.3f, thicknessMax = 0.5f;
  float lengthMin = 0.3f, lengthMax = 0.5f;
  ParticleSystem* system = nullptr;  // gives the pool and the detail level
  Particle* firstParticle = nullptr;  // oldest
  Particle* lastParticle = nullptr;
  float spawnInterval = 0.01f;  // 1 / SpawnRate
  float spawnTimer = 0.01f;
  int32_t particleLimit = 128;
  int32_t liveCount = 0;
  int32_t spawnedCount = 0;  // since the last restart
  String name;
  String textureName;  // under "Particles/" in the texture folder
  Texture* texture = nullptr;
  String warpTextureName;
  Texture* warpTexture = nullptr;
  String materialName;
  Material* material = nullptr;  // drawn through its passes when set
  float textureAnimationRate = 10;  // frames a second
  float killDistanceSquared = 0;
  int32_t blendMode = 1;  // RenderStateBlock's blend numbering
  // Of the visible particles, rebuilt every tick; empty before the first.
  BoundingBox bounds{Vector(FLT_MAX, FLT_MAX, FLT_MAX), Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
  ParticleEmitterOwner* owner = nullptr;
  Quaternion rotation{1, 0, 0, 0};
  uint32_t flags = kEmitterActive | kEmitterEvolve | kEmitterColorRange | kEmitterDepthTest;

 private:
  // Gives the particle back to the pool and unlinks it.
  void Release(Particle* particle);
  void ReleaseAll();
};
