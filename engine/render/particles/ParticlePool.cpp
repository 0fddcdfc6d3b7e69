/*
 * A last-in, first-out chain of free records: the record freed last is handed out next.
 */
#include "render/particles/ParticlePool.h"

ParticlePool::ParticlePool() : particles(new Particle[MaxParticleCount]()) {
  for (int i = 0; i < MaxParticleCount - 1; ++i) particles[i].freeNext = &particles[i + 1];
  particles[MaxParticleCount - 1].freeNext = nullptr;
  freeHead = &particles[0];
}

Particle* ParticlePool::Alloc() {
  Particle* particle = freeHead;
  freeHead = particle->freeNext;
  // Tick appends the record as the last, so next must be null.
  particle->next = particle->prev = nullptr;
  return particle;
}

void ParticlePool::Free(Particle* particle) {
  particle->freeNext = freeHead;
  freeHead = particle;
}
