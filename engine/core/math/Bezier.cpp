#include "core/math/Bezier.h"

#include <cmath>

namespace {

struct Sum {
  double x = 0, y = 0, z = 0, weight = 0;
  void Add(const Vector& p, double w) {
    x += w * p.x;
    y += w * p.y;
    z += w * p.z;
    weight += w;
  }
};

// Inside [0, 1): relative weights w(i) / w(m) from the index m of the
// largest, walking up with w(i+1) = w(i) (n - i) / (i + 1) r and down with
// the inverse step, where r = t / (1 - t). Every weight is at most 1 and
// underflows only where it no longer counts.
Vector InsideCurve(const Vector* points, int n, double t) {
  const double r = t / (1.0 - t);
  int m = int(std::floor((n + 1) * t));
  if (m > n) m = n;
  Sum sum;
  sum.Add(points[m], 1.0);
  double w = 1.0;
  for (int i = m; i < n && w != 0.0; ++i) {
    w *= double(n - i) / double(i + 1) * r;
    sum.Add(points[i + 1], w);
  }
  w = 1.0;
  for (int i = m; i > 0 && w != 0.0; --i) {
    w *= double(i) / (double(n - i + 1) * r);
    sum.Add(points[i - 1], w);
  }
  return Vector(float(sum.x / sum.weight), float(sum.y / sum.weight), float(sum.z / sum.weight));
}

// Below 0 (and NaN): the polynomial itself, the weight of P0 being
// (1 - t)^n and each next one C(n, i+1)/C(n, i) t / (1 - t) times the last.
Vector Extrapolated(const Vector* points, int n, double t) {
  const double r = t / (1.0 - t);
  double w = std::pow(1.0 - t, n);
  Sum sum;
  sum.Add(points[0], w);
  for (int i = 0; i < n; ++i) {
    w *= double(n - i) / double(i + 1) * r;
    sum.Add(points[i + 1], w);
  }
  return Vector(float(sum.x), float(sum.y), float(sum.z));
}

}  // namespace

Vector BezierPoint(const Vector* points, int count, float t) {
  if (!points || count <= 0) return Vector(0, 0, 0);
  const int n = count - 1;
  if (t >= 1.0f) return points[n];
  if (n == 0) return points[0];
  if (t >= 0.0f) return InsideCurve(points, n, t);
  return Extrapolated(points, n, t);
}
