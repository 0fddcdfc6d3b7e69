/*
 * Copies the plain point lights of a list into parallel float arrays, then works out, a block of
 * 64 at a time, how strongly each reaches a given point. Pack sets a light's bit in one of two
 * masks, or in neither for a null entry, and Strengths answers only for the first mask. An index
 * means the same light in the pointer list, the arrays and the masks: light 70 is bit 6 of block
 * 1. Strengths therefore needs a Pack before it, and a block that Pack made.
 */
#include "world/lighting/PackedLights.h"

#include <algorithm>
#include <cmath>

#include "world/lighting/Light.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void PackedLights::Pack(Light* const* list, int newCount) {
  count = std::max(newCount, 0);
  // Both counts round up: 5 lights pad the arrays to 8 entries, so a load of four never runs past
  // the end, and 65 lights take 2 mask blocks.
  const size_t padded = (size_t(count) + 3) / 4 * 4;
  const size_t blocks = (size_t(count) + kMaskBits - 1) / kMaskBits;
  lights.assign(list, list + count);
  for (std::vector<float>* field : {&x, &y, &z, &radius, &falloff, &intensity})
    field->assign(padded, 0.0f);
  // A squared distance is never negative, so -1 leaves gaps, padding and lights kept by pointer
  // out of reach at any finite point.
  reachSq.assign(padded, -1.0f);
  plainPoints.assign(blocks, 0);
  others.assign(blocks, 0);
  for (int i = 0; i < count; ++i) {
    const Light* light = lights[size_t(i)];
    if (!light) continue;
    const uint64_t bit = uint64_t(1) << (i % kMaskBits);
    if (light->GetType() != Light::kPoint || (light->flags & Light::kLitParent) ||
        light->environmentCount != 0) {
      others[size_t(i / kMaskBits)] |= bit;
      continue;
    }
    plainPoints[size_t(i / kMaskBits)] |= bit;
    x[size_t(i)] = light->worldPosition.x;
    y[size_t(i)] = light->worldPosition.y;
    z[size_t(i)] = light->worldPosition.z;
    reachSq[size_t(i)] = light->ReachSq();
    radius[size_t(i)] = light->GetRadius();
    falloff[size_t(i)] = light->GetFalloff();
    intensity[size_t(i)] = light->intensity;
  }
}

uint64_t PackedLights::Strengths(int block, const Vector& point, float* strength) const {
  const int begin = block * kMaskBits;
  const int end = std::min(int(x.size()), begin + kMaskBits);
  uint64_t positive = 0;
#if defined(__SSE2__)
  // Four lights at a time, each lane computed as AttIntensityAt computes
  // it: the sum in Vector::LengthSq's order; 0 clearly beyond the reach
  // (not for a distance that is not a number); the distance factor's three
  // cases chosen lane by lane (the ramp's quotient is used only where the
  // falloff is below the distance and the distance within the radius, so
  // never divides by zero), times the intensity.
  const __m128 px = _mm_set1_ps(point.x), py = _mm_set1_ps(point.y), pz = _mm_set1_ps(point.z);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  for (int i = begin; i < end; i += 4) {
    const size_t at = size_t(i);
    const __m128 dx = _mm_sub_ps(px, _mm_loadu_ps(&x[at]));
    const __m128 dy = _mm_sub_ps(py, _mm_loadu_ps(&y[at]));
    const __m128 dz = _mm_sub_ps(pz, _mm_loadu_ps(&z[at]));
    const __m128 distanceSq =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 beyondReach = _mm_cmpgt_ps(distanceSq, _mm_loadu_ps(&reachSq[at]));
    const __m128 distance = _mm_sqrt_ps(distanceSq);
    const __m128 r = _mm_loadu_ps(&radius[at]), f = _mm_loadu_ps(&falloff[at]);
    // With radius 10 and falloff 6, a distance of 8 gives (8 - 10) / (6 - 10) = 0.5; at 4 the
    // factor is 1, at 12 it is 0.
    const __m128 ramp = _mm_div_ps(_mm_sub_ps(distance, r), _mm_sub_ps(f, r));
    const __m128 onRamp = _mm_cmplt_ps(f, distance);
    __m128 factor = _mm_or_ps(_mm_and_ps(onRamp, ramp), _mm_andnot_ps(onRamp, one));
    factor = _mm_andnot_ps(_mm_cmpgt_ps(distance, r), factor);
    const __m128 value =
        _mm_andnot_ps(beyondReach, _mm_mul_ps(factor, _mm_loadu_ps(&intensity[at])));
    _mm_storeu_ps(&strength[i - begin], value);
    // The four lane bits are widened to 64 before the shift, which reaches 60 for the last group
    // of a full block.
    positive |= uint64_t(unsigned(_mm_movemask_ps(_mm_cmpgt_ps(value, zero)))) << (i - begin);
  }
#else
  for (int i = begin; i < end; ++i) {
    const size_t at = size_t(i);
    const Vector toPoint = point - Vector(x[at], y[at], z[at]);
    const float distanceSq = toPoint.LengthSq();
    const float value = distanceSq > reachSq[at]
                            ? 0.0f
                            : Light::FactorAtDistance(std::sqrt(distanceSq), radius[at],
                                                      falloff[at]) * intensity[at];
    strength[i - begin] = value;
    if (value > 0.0f) positive |= uint64_t(1) << (i - begin);
  }
#endif
  return positive & plainPoints[size_t(block)];
}
