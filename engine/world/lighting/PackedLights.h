#pragma once
// PackedLights: a frame's list of lights packed once for the entities'
// light lists (Entity::AddLights). What the strength of a plain point
// light (no lit-parent flag, listed by no environment) at a point needs
// lies field by field in arrays: position, the square of its reach,
// radius, falloff and intensity. An entity of the plain light mode tests
// four lights' reach at a time against them and takes only the lights in
// reach further, without reading the lights themselves.
//
// Every other light (directional, spot, no light, lit-parent or listed by
// an environment) is kept by its pointer alone: the entity offers it as
// AddLight does, reading the light as it is then. A packed light is seen
// as it was at Pack: pack again after changing any light of the list (one
// pack serves every entity lit against the list while no light changes).
// The pack does not own its lights; a deleted light must not be offered.
//
// Pack allocates only when the list grows past what it held before.
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class Light;

class PackedLights {
 public:
  // Lights per mask word.
  static constexpr int kMaskBits = 64;

  // Packs count lights in list order; null entries are kept as gaps
  // that nothing is offered from.
  void Pack(Light* const* list, int count);
  int Count() const { return count; }
  Light* LightAt(int i) const { return lights[size_t(i)]; }
  Light* const* Lights() const { return lights.data(); }

  // Of the 64 lights from block * 64 on: the strength of each plain point
  // light at point into strength[bit] (Light::AttIntensityAt with the
  // packed values, four lights at a time); returns the mask of those with
  // a positive strength. The entries of other lights hold no strength.
  uint64_t Strengths(int block, const Vector& point, float strength[kMaskBits]) const;
  // Of the same 64 lights, those offered by their pointer (see above).
  uint64_t Others(int block) const { return others[size_t(block)]; }

 private:
  int count = 0;
  std::vector<Light*> lights;
  // Per light, padded to a multiple of four; a light not packed as a
  // plain point light has a reach square of -1.
  std::vector<float> x, y, z, reachSq, radius, falloff, intensity;
  // Per block of 64 lights.
  std::vector<uint64_t> plainPoints, others;
};
