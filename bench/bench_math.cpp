// Matrix products and polygon splits, each beside a straightforward version
// of the same work: a textbook triple loop for the product, and a
// std::vector-based Sutherland-Hodgman clip for the split.
#include <cmath>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/math/ConvexPolygon.h"
#include "core/math/Matrix.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("MatrixMultiply", 1.3);
VEX_BENCH_GOAL("PolygonSplit", 1.3);

namespace {

Matrix SomeMatrix(float seed) {
  Matrix m;
  m.RotationY(seed) *= Matrix().RotationX(seed * 0.5f);
  m *= Matrix().Translation(Vector(seed, 2 * seed, -seed));
  return m;
}

void MatrixMultiply_ours(benchmark::State& state) {
  Matrix a = SomeMatrix(0.3f), b = SomeMatrix(0.7f);
  for (auto _ : state) {
    // Makes the compiler assume the inputs may have changed, so it cannot compute the product once
    // and reuse it for every iteration.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    Matrix r = a * b;
    benchmark::DoNotOptimize(r);
  }
}

void MatrixMultiply_baseline(benchmark::State& state) {
  Matrix a = SomeMatrix(0.3f), b = SomeMatrix(0.7f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    float r[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // Starting from the first product instead of zero saves an addition: four multiplications
        // and three additions per element.
        float sum = a.m[i][0] * b.m[0][j];
        for (int k = 1; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
        r[i][j] = sum;
      }
    benchmark::DoNotOptimize(r);
  }
}

// Spaces n points evenly around the unit circle, with a small wave in z. For n = 4 they are about
// (1, 0, 0.1), (0, 1, 0), (-1, 0, -0.1) and (0, -1, 0).
ConvexPolygon Ngon(int n) {
  ConvexPolygon p;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * float(i) / float(n);
    p += Vector(std::cos(a), std::sin(a), 0.1f * std::cos(3 * a));
  }
  return p;
}

// The normal has no z part, so the wave in z does not affect the distances. An offset of 0.2 is
// less than the circle's radius of 1, so the plane passes through the polygon.
const Plane kCut(Vector(0.6f, 0.8f, 0).GetNormalized(), 0.2f);

void PolygonSplit_ours(benchmark::State& state) {
  const ConvexPolygon polygon = Ngon(int(state.range(0)));
  ConvexPolygon front, back;
  for (auto _ : state) {
    benchmark::DoNotOptimize(polygon);
    const int result = polygon.Split(kCut, front, back, 0.001f);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(front);
    benchmark::DoNotOptimize(back);
  }
}

void PolygonSplit_baseline(benchmark::State& state) {
  const ConvexPolygon polygon = Ngon(int(state.range(0)));
  std::vector<Vector> points(polygon.points, polygon.points + polygon.count);
  // Declared outside the loop because clear keeps the capacity, so later iterations reuse the
  // memory.
  std::vector<Vector> front, back;
  for (auto _ : state) {
    benchmark::DoNotOptimize(points);
    front.clear();
    back.clear();
    // Each vertex's distance is computed once; the edge into a vertex is
    // cut before the vertex is kept, starting with the closing edge.
    const Vector* a = &points.back();
    float da = kCut.Distance(*a);
    for (const Vector& b : points) {
      const float db = kCut.Distance(b);
      // Strict signs on both ends: an edge that merely touches the plane with an endpoint adds no
      // cut point, and da - db cannot be zero below.
      if ((da > 0 && db < 0) || (da < 0 && db > 0)) {
        // With da = 0.3 and db = -0.1 the factor is 0.3 / 0.4 = 0.75, three quarters of the way
        // from a to b.
        const Vector cut = *a + (b - *a) * (da / (da - db));
        front.push_back(cut);
        back.push_back(cut);
      }
      // A vertex exactly on the plane goes into both lists.
      if (db >= 0) front.push_back(b);
      if (db <= 0) back.push_back(b);
      a = &b;
      da = db;
    }
    benchmark::DoNotOptimize(front.data());
    benchmark::DoNotOptimize(back.data());
  }
}

}  // namespace

BENCHMARK(MatrixMultiply_ours)->Name("MatrixMultiply/ours");
BENCHMARK(MatrixMultiply_baseline)->Name("MatrixMultiply/baseline");
BENCHMARK(PolygonSplit_ours)->Name("PolygonSplit/ours")->Arg(4)->Arg(16)->Arg(31);
BENCHMARK(PolygonSplit_baseline)->Name("PolygonSplit/baseline")->Arg(4)->Arg(16)->Arg(31);

VEX_BENCH_MAIN();
