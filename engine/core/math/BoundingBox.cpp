#include "core/math/BoundingBox.h"

#include <cmath>

#include "core/math/Matrix.h"

namespace {

// The box around the eight carried corners, from one corner at a time.
BoundingBox CornerByCorner(const BoundingBox& box, const Matrix& m) {
  BoundingBox out;
  out.Reset();
  for (int corner = 0; corner < 8; ++corner) {
    const Vector p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                   (corner & 4) ? box.max.z : box.min.z);
    out.AddPoint(m.TransformPoint(p));
  }
  return out;
}

}  // namespace

// A carried corner's coordinate is a sum of one term per box axis (plus the
// translation), each term taking the box's min or max on that axis. The
// least corner takes the lesser term in every place and the greatest the
// greater, and as rounded addition never decreases when a term grows, the
// sums added in TransformPoint's order are exactly the least and greatest
// of the eight corners' (no corner needs carrying whole). Where a term is
// not a number the corners are carried one by one after all.
BoundingBox BoundingBox::Transform(const Matrix& m) const {
  BoundingBox out;
  out.Reset();
  float* const least = &out.min.x;
  float* const most = &out.max.x;
  for (int axis = 0; axis < 3; ++axis) {
    float low[3], high[3];
    const float* const from = &min.x;
    const float* const to = &max.x;
    for (int i = 0; i < 3; ++i) {
      const float a = from[i] * m.m[i][axis];
      const float b = to[i] * m.m[i][axis];
      low[i] = a < b ? a : b;
      high[i] = a < b ? b : a;
    }
    const float lo = low[0] + low[1] + low[2] + m.m[3][axis];
    const float hi = high[0] + high[1] + high[2] + m.m[3][axis];
    if (std::isnan(lo) || std::isnan(hi)) return CornerByCorner(*this, m);
    // As AddPoint from a reset box: a value past the reset bounds leaves them.
    if (lo < least[axis]) least[axis] = lo;
    if (hi > most[axis]) most[axis] = hi;
  }
  return out;
}
