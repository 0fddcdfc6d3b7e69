#pragma once
// Particle and ParticlePool: the one store of particle records every
// emitter of the engine draws from.
//
// The pool holds MaxParticleCount records, allocated once when it is made
// (several megabytes, so never on a stack), and a free chain threaded
// through the records' free links: at construction record k links to record
// k + 1 and the head is record 0. Alloc and Free are O(1) and never
// allocate. Alloc does not check for an empty chain and neither of them
// touches count: the emitters bound their requests by count (they never ask
// for more than MaxParticleCount - count) and keep count themselves.
// Main thread only.

#include <cstdint>
#include <memory>

#include "core/math/Vector.h"

// The fields a batch of quads reads (ParticleSystem::DrawQuads: the first
// 48 bytes, a spark's the first 68) come first, so that drawing reads the
// front of each record; the rest of the particle's life follows.
struct Particle {
  Vector position;
  float size;  // half-width and half-height of its quad
  float alpha;
  float color[3];  // red, green, blue, 0..1
  float rotation;  // radians
  Particle* next;
  Vector velocity;  // units per second
  float thickness;  // spark half-width
  float length;     // spark length factor

  // Velocity gathered from the acceleration since birth.
  Vector accelerationVelocity;
  Vector acceleration;
  // The step of the particle's first update (set at spawn so that the
  // particles of one tick spread along it); -2 after it. At or below -1 the
  // frame step is used.
  float firstStep;
  float lifeTime;  // seconds
  float age;       // seconds since birth (or rebirth of an immortal one)
  float startSize, endSize;
  float animationTime;  // seconds of texture animation
  float rotationSpeed;  // radians per second about the view axis
  // Already turned into the emitter's orientation.
  Vector startVelocity, endVelocity;
  int32_t frame;  // of an animated texture
  Particle* prev;
  Particle* freeNext;
};

class ParticlePool {
 public:
  static constexpr int MaxParticleCount = 40960;

  ParticlePool();
  ParticlePool(const ParticlePool&) = delete;
  ParticlePool& operator=(const ParticlePool&) = delete;

  // The free head, its links cleared; the chain must not be empty.
  Particle* Alloc();
  // Back on the front of the free chain.
  void Free(Particle* particle);

  Particle* Records() { return particles.get(); }
  Particle* FreeHead() const { return freeHead; }

  int32_t count = 0;  // records handed out

 private:
  std::unique_ptr<Particle[]> particles;
  Particle* freeHead = nullptr;
};
