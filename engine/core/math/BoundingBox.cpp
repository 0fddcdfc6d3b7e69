#include "core/math/BoundingBox.h"

#include "core/math/Matrix.h"

BoundingBox BoundingBox::Transform(const Matrix& m) const {
  BoundingBox out;
  out.Reset();
  for (int corner = 0; corner < 8; ++corner) {
    const Vector p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y,
                   (corner & 4) ? max.z : min.z);
    out.AddPoint(m.TransformPoint(p));
  }
  return out;
}
