/*
 * Manages an emitter's state between simulation steps: taking over parameters, scaling them, and
 * starting, stopping and emptying the particle list. CopyParameters overwrites scaled ranges with
 * the other emitter's, so a scaled instance needs SetScale again afterwards. Particles leave the
 * list through Release, which keeps the links, liveCount and the shared pool's count in step, so
 * an emitter holding particles must have its system set. The gentle form of Deactivate only sets
 * state; Tick then lets the particles die and clears the active flag.
 */
#include "render/particles/ParticleEmitter.h"

#include "render/particles/ParticleSystem.h"

namespace {

// The flags a master hands its instances; active and dying are the
// instance's own state.
constexpr uint32_t kParameterFlags = kEmitterRandomNormal | kEmitterSpare | kEmitterEvolve |
                                     kEmitterColorRange | kEmitterDepthTest | kEmitterWarp;

}  // namespace

void ParticleEmitter::CopyParameters(const ParticleEmitter& other) {
  particleLimit = other.particleLimit;
  spawnInterval = other.spawnInterval;
  spawnTimer = other.spawnInterval;
  spawnMin = other.spawnMin;
  spawnMax = other.spawnMax;
  velocityMin = other.velocityMin;
  velocityMax = other.velocityMax;
  endVelocityMin = other.endVelocityMin;
  endVelocityMax = other.endVelocityMax;
  accelerationMin = other.accelerationMin;
  accelerationMax = other.accelerationMax;
  for (int i = 0; i < 3; ++i) {
    colorMin[i] = other.colorMin[i];
    colorMax[i] = other.colorMax[i];
  }
  startSizeMin = other.startSizeMin;
  startSizeMax = other.startSizeMax;
  endSizeMin = other.endSizeMin;
  endSizeMax = other.endSizeMax;
  lifeTimeMin = other.lifeTimeMin;
  lifeTimeMax = other.lifeTimeMax;
  alphaBirth = other.alphaBirth;
  alphaDeath = other.alphaDeath;
  alphaMiddle = other.alphaMiddle;
  fadeInEnd = other.fadeInEnd;
  fadeOutStart = other.fadeOutStart;
  velocityBlendStart = other.velocityBlendStart;
  velocityBlendEnd = other.velocityBlendEnd;
  rotationSpeedMin = other.rotationSpeedMin;
  rotationSpeedMax = other.rotationSpeedMax;
  immortal = other.immortal;
  thicknessMin = other.thicknessMin;
  thicknessMax = other.thicknessMax;
  lengthMin = other.lengthMin;
  lengthMax = other.lengthMax;
  // Own flags 0x41 (active, dying) and other flags 0x39 give 0x79: the other's active bit is
  // masked out and both own state bits survive.
  flags = (flags & ~kParameterFlags) | (other.flags & kParameterFlags);
  type = other.type;
  blendMode = other.blendMode;
  rotation = other.rotation;
  textureAnimationRate = other.textureAnimationRate;
  textureName = other.textureName;
  texture = other.texture;
  warpTextureName = other.warpTextureName;
  warpTexture = other.warpTexture;
  materialName = other.materialName;
  material = other.material;
  killDistanceSquared = other.killDistanceSquared;
}

ParticleEmitter& ParticleEmitter::operator=(const ParticleEmitter& other) {
  if (this == &other) return *this;
  // Particles still held would never go back to the pool once the list is
  // emptied below.
  ReleaseAll();
  CopyParameters(other);
  flags = (flags & ~(kEmitterActive | kEmitterDying)) | (other.flags & kEmitterActive);
  position = other.position;
  previousPosition = other.previousPosition;
  name = other.name;
  // Replaced only after ReleaseAll, which needs the previous system to reach the pool the old
  // particles came from.
  system = other.system;
  firstParticle = lastParticle = nullptr;
  liveCount = spawnedCount = 0;
  bounds.Reset();
  return *this;
}

// Works from the master's values, not the current ones, so repeated calls do not compound: a
// master size of 4 at factor 2 gives 8 every time.
void ParticleEmitter::SetScale(float factor) {
  if (!master) return;
  spawnMin = master->spawnMin * factor;
  spawnMax = master->spawnMax * factor;
  velocityMin = master->velocityMin * factor;
  velocityMax = master->velocityMax * factor;
  endVelocityMin = master->endVelocityMin * factor;
  endVelocityMax = master->endVelocityMax * factor;
  accelerationMin = master->accelerationMin * factor;
  accelerationMax = master->accelerationMax * factor;
  startSizeMin = master->startSizeMin * factor;
  startSizeMax = master->startSizeMax * factor;
  endSizeMin = master->endSizeMin * factor;
  endSizeMax = master->endSizeMax * factor;
  thicknessMin = master->thicknessMin * factor;
  thicknessMax = master->thicknessMax * factor;
  lengthMin = master->lengthMin * factor;
  lengthMax = master->lengthMax * factor;
}

int ParticleEmitter::DetailLevel() const { return system ? system->detailLevel : 2; }

// Integer halving turns 5 into 2; a limit of 1 is kept, since its half would be 0 and nothing
// could be born.
int ParticleEmitter::EffectiveLimit() const {
  return DetailLevel() == 1 && particleLimit > 1 ? particleLimit / 2 : particleLimit;
}

void ParticleEmitter::Release(Particle* particle) {
  if (particle->prev)
    particle->prev->next = particle->next;
  else
    firstParticle = particle->next;
  if (particle->next)
    particle->next->prev = particle->prev;
  else
    lastParticle = particle->prev;
  ParticlePool& pool = system->Pool();
  pool.Free(particle);
  --pool.count;
  --liveCount;
}

void ParticleEmitter::ReleaseAll() {
  while (firstParticle) Release(firstParticle);
}

void ParticleEmitter::Restart() {
  // A full interval makes the next Tick spawn at once: interval 0.1 and dt 0.02 give 0.12, which
  // rounds to one birth.
  spawnTimer = spawnInterval;
  // Must precede the zeroing of the counts, because each Release lowers liveCount.
  ReleaseAll();
  liveCount = spawnedCount = 0;
  flags = (flags & ~kEmitterDying) | kEmitterActive;
}

void ParticleEmitter::Deactivate(int now) {
  if (now) {
    Restart();
    // Cleared after Restart, which sets it.
    flags &= ~kEmitterActive;
    return;
  }
  // Tick pins an immortal emitter's particles to its owner's position; with 0 they move by their
  // velocity while they finish.
  immortal = 0;
  flags = (flags & ~kEmitterEvolve) | kEmitterDying;
}
