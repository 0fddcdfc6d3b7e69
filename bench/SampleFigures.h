#pragma once
// The crowd of sample figures the model benchmarks pose: 64 of them on an
// 8 x 8 grid two units apart, each turned a little further than the one
// before and at its own moment of its clip.

#include "core/math/Matrix.h"

namespace figures {

constexpr int kFigures = 64;

inline float TimeOf(int figure) { return 0.37f * float(figure) + 0.01f; }

inline Matrix PlaceOf(int figure) {
  Matrix place;
  place.RotationY(0.1f * float(figure));
  place.SetRow(3, Vector(float(figure % 8) * 2.0f, 0, float(figure / 8) * 2.0f), 1.0f);
  return place;
}

}  // namespace figures
