/*
 * Draws random unit directions by rejection from a cube, settling for the second draw either way.
 */
#include "core/math/Vector.h"

#include "core/base/EngineRand.h"

void Vector::SetRandomDirection() {
  const auto draw = [] { return float(EngineRand()) * (2.0f / 32767.0f) - 1.0f; };
  for (int attempt = 0; attempt < 2; ++attempt) {
    x = draw();
    y = draw();
    z = draw();
    if (LengthSq() < 1.0f) break;
  }
  Normalize();
}
