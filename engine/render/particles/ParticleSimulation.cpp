// The life of particles: spawning, the curves of velocity, opacity, size
// and colour, death and rebirth, warp and the bounds.
//
// Random values come from the engine's 15-bit generator: a value between a
// and b is a when they are equal, else b + r * (1/32767) * (a - b) (so r = 0
// gives b); a vector in a box draws its components in the order z, y, x.
//
// Curves divide by spans of the particle's life. A life of 0 (or less), or a
// fade-out or velocity blend that starts where the life ends, makes a span
// of 0; such a curve takes its end value instead of dividing, so no alpha,
// size or bound ever becomes NaN.
#include <cstdint>

#include "core/base/EngineRand.h"
#include "core/math/VertexTypes.h"
#include "render/materials/MaterialSystem.h"
#include "render/particles/ParticleEmitter.h"
#include "render/particles/ParticleSystem.h"

namespace {

constexpr float kRandScale = 3.0518509e-05f;  // 1 / 32767

float Between(float a, float b) {
  if (a == b) return a;
  return b + float(EngineRand()) * kRandScale * (a - b);
}

Vector InBox(const Vector& lo, const Vector& hi) {
  Vector v;
  v.z = Between(lo.z, hi.z);
  v.y = Between(lo.y, hi.y);
  v.x = Between(lo.x, hi.x);
  return v;
}

// part / span, or 1 (the end of the curve) when the span is empty.
float Fraction(float part, float span) { return span > 0 ? part / span : 1.0f; }

float WrapAxis(float value, float origin, float lo, float hi) {
  if (value > origin + hi) return value - (hi - lo);
  if (value < origin + lo) return value + (hi - lo);
  return value;
}

}  // namespace

void ParticleEmitter::InitParticle(Particle* p) {
  const Vector end = InBox(endVelocityMin, endVelocityMax);
  const Vector start = InBox(velocityMin, velocityMax);
  p->startVelocity = rotation.Rotate(start);
  p->endVelocity = rotation.Rotate(end);
  p->velocity = p->startVelocity;
  p->acceleration = InBox(accelerationMin, accelerationMax);
  p->accelerationVelocity = Vector(0, 0, 0);
  if (!(flags & kEmitterColorRange)) {
    const Vector color = InBox(Vector(colorMin[0], colorMin[1], colorMin[2]),
                               Vector(colorMax[0], colorMax[1], colorMax[2]));
    p->color[0] = color.x;
    p->color[1] = color.y;
    p->color[2] = color.z;
  }
  p->rotationSpeed = Between(rotationSpeedMin, rotationSpeedMax);
  p->rotation = 0;
  p->lifeTime = Between(lifeTimeMin, lifeTimeMax);
  p->age = 0;
  p->animationTime = 0;
  p->endSize = Between(endSizeMin, endSizeMax);
  p->startSize = Between(startSizeMin, startSizeMax);
  p->frame = 0;
  if (type == kEmitterSparks) {
    p->thickness = Between(thicknessMin, thicknessMax);
    p->length = Between(lengthMin, lengthMax);
  }
}

void ParticleEmitter::Tick(float dt) {
  bounds.Reset();
  spawnTimer += dt;
  const int detail = DetailLevel();
  const int64_t limit = EffectiveLimit();

  // How many are born this tick. In 64 bits: a wild spawn rate or limit from
  // a file must not overflow the sums below.
  int64_t n = 0;
  if (system && detail != 0 && spawnTimer >= spawnInterval) {
    ParticlePool& pool = system->Pool();
    n = vertex_detail::Trunc(spawnTimer / spawnInterval + 0.5f);
    if (liveCount + n >= limit) n = limit - liveCount;
    if (pool.count + n >= ParticlePool::MaxParticleCount)
      n = ParticlePool::MaxParticleCount - pool.count;
    spawnTimer -= float(n) * spawnInterval;
  }
  if ((flags & kEmitterDying) || (!(flags & kEmitterEvolve) && spawnedCount >= limit)) n = 0;

  for (int64_t i = 0; i < n; ++i) {
    ParticlePool& pool = system->Pool();
    Particle* p = pool.Alloc();
    p->prev = lastParticle;
    if (lastParticle)
      lastParticle->next = p;
    else
      firstParticle = p;
    lastParticle = p;
    p->position = previousPosition + (position - previousPosition) * (float(i + 1) / float(n)) +
                  rotation.Rotate(InBox(spawnMin, spawnMax));
    InitParticle(p);
    ++pool.count;
    ++liveCount;
    ++spawnedCount;
    p->firstStep = float(i) * dt / float(n);
  }

  const bool rebirth = immortal != 0 && !(flags & kEmitterDying) && detail != 0;
  const int frames = texture ? texture->frameCount : 0;
  for (Particle* p = firstParticle; p;) {
    Particle* next = p->next;
    const float step = p->firstStep > -1 ? p->firstStep : dt;
    p->age += step;
    if (p->age > p->lifeTime) {
      if (!rebirth) {
        Release(p);
        p = next;
        continue;
      }
      p->age = 0;
    }
    const float life = p->lifeTime;
    const float t = Fraction(p->age, life);
    const float percent = 100 * t;

    if (percent < velocityBlendStart) {
      p->velocity = p->startVelocity;
    } else if (percent < velocityBlendEnd) {
      const float blend = Fraction(p->age - velocityBlendStart * life * 0.01f,
                                   (velocityBlendEnd - velocityBlendStart) * life * 0.01f);
      p->velocity = p->startVelocity + (p->endVelocity - p->startVelocity) * blend;
    } else {
      p->velocity = p->endVelocity;
    }
    p->accelerationVelocity += p->acceleration * step;
    p->velocity += p->accelerationVelocity;

    if (percent < fadeInEnd) {
      p->alpha = alphaBirth + (alphaMiddle - alphaBirth) * Fraction(p->age, fadeInEnd * life * 0.01f);
    } else if (percent < fadeOutStart) {
      p->alpha = alphaMiddle;
    } else {
      const float q = fadeOutStart * life * 0.01f;
      // An empty fade-out keeps the plateau: the fade-in ends there.
      p->alpha = life - q > 0 ? alphaMiddle + (alphaDeath - alphaMiddle) * (p->age - q) / (life - q)
                              : alphaMiddle;
    }

    if (immortal != 0 && owner)
      p->position = owner->OwnerPosition();
    else
      p->position += p->velocity * step;

    if (flags & kEmitterWarp) {
      p->position.x = WrapAxis(p->position.x, position.x, spawnMin.x, spawnMax.x);
      p->position.y = WrapAxis(p->position.y, position.y, spawnMin.y, spawnMax.y);
      p->position.z = WrapAxis(p->position.z, position.z, spawnMin.z, spawnMax.z);
    }
    p->size = p->startSize + (p->endSize - p->startSize) * t;
    if (p->rotationSpeed != 0) p->rotation += step * p->rotationSpeed;
    if (flags & kEmitterColorRange)
      for (int c = 0; c < 3; ++c) p->color[c] = colorMin[c] + (colorMax[c] - colorMin[c]) * t;
    if (p->alpha > 0.001f) {
      const Vector extent(p->size, p->size, p->size);
      bounds.AddPoint(p->position + extent);
      bounds.AddPoint(p->position - extent);
    }
    if (frames > 0) {
      p->animationTime += step;
      // Kept inside the frame table whatever the rate's sign.
      const int32_t frame = vertex_detail::Trunc(p->animationTime * textureAnimationRate) % frames;
      p->frame = frame < 0 ? frame + frames : frame;
    }
    p->firstStep = -2;
    p = next;
  }

  if (liveCount <= 0 &&
      ((flags & kEmitterDying) || (!(flags & kEmitterEvolve) && spawnedCount >= limit)))
    flags &= ~kEmitterActive;
}
