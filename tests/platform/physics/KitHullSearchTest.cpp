#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/physics/KitHullSearch.h"
#include "tests/platform/physics/KitTestSupport.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The scans the search structures replace, kept here as the reference.
std::vector<Plane> DistinctByScan(const std::vector<Plane>& planes) {
  std::vector<Plane> kept;
  for (const Plane& plane : planes) {
    bool known = false;
    for (const Plane& p : kept) known = known || p.Equals(plane);
    if (!known) kept.push_back(plane);
  }
  return kept;
}

std::vector<uint32_t> NearByScan(std::span<const Vector> points, const Plane& plane,
                                 double tolerance) {
  std::vector<uint32_t> near;
  for (uint32_t i = 0; i < points.size(); ++i) {
    const Vector& p = points[i];
    const double dot = double(plane.normal.x) * p.x + double(plane.normal.y) * p.y +
                       double(plane.normal.z) * p.z;
    if (std::fabs(dot - plane.d) <= tolerance) near.push_back(i);
  }
  return near;
}

bool SameBits(const Plane& a, const Plane& b) { return std::memcmp(&a, &b, sizeof(Plane)) == 0; }

std::vector<Plane> Distinct(const std::vector<Plane>& planes) {
  KitPlaneSet set;
  for (const Plane& p : planes) set.Insert(p);
  return set.TakePlanes();
}

void ExpectSamePlanes(const std::vector<Plane>& planes, const std::string& what) {
  const std::vector<Plane> expected = DistinctByScan(planes);
  const std::vector<Plane> found = Distinct(planes);
  ASSERT_EQ(found.size(), expected.size()) << what;
  for (size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(SameBits(found[i], expected[i])) << what << i;
}

TEST(KitHullSearch, PlaneSetKeepsWhatAScanOfAllKeptPlanesKeeps) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_int_distribution<int> pick(0, 7);

  // Clusters of planes around a few, moved by up to two tolerances: each
  // coefficient often within Equals' tolerance of another, often not.
  std::vector<Plane> clustered;
  std::vector<Plane> bases;
  for (int i = 0; i < 8; ++i) bases.push_back(Plane(unit(rng), unit(rng), unit(rng), unit(rng)));
  for (int i = 0; i < 3000; ++i) {
    const Plane& b = bases[pick(rng)];
    clustered.push_back(Plane(b.normal.x + 2e-4f * unit(rng), b.normal.y + 2e-4f * unit(rng),
                              b.normal.z + 2e-4f * unit(rng), b.d + 0.02f * unit(rng)));
  }
  ExpectSamePlanes(clustered, "clustered");

  // Steps of just under and just over a tolerance, straddling the grid's
  // cell edges (multiples of three tolerances) and zero.
  std::vector<Plane> steps;
  for (float base : {0.0f, -0.0f, 3e-4f, -3e-4f, 6e-4f, 0.5f}) {
    for (float step : {0.99e-4f, 1e-4f, 1.01e-4f, 1.49e-4f, 1.5e-4f, 2.99e-4f}) {
      for (int k = -3; k <= 3; ++k) {
        const float v = base + float(k) * step;
        steps.push_back(Plane(v, base, -v, 0.03f * float(k)));
        steps.push_back(Plane(base, v, base, 0.01f * float(k)));
      }
    }
  }
  ExpectSamePlanes(steps, "steps");

  // Large distances, where neighbouring floats lie farther apart than the
  // tolerance, and coefficients that are not finite (they equal nothing,
  // themselves included).
  const std::vector<Plane> odd = {
      Plane(1, 0, 0, 3e38f),  Plane(1, 0, 0, 3e38f),    Plane(1, 0, 0, -3e38f),
      Plane(1, 0, 0, 2e5f),   Plane(1, 0, 0, 2e5f),     Plane(1, 0, 0, std::nextafter(2e5f, 1e6f)),
      Plane(1e30f, 0, 0, 0),  Plane(1e30f, 0, 0, 0),    Plane(kNaN, 0, 0, 1),
      Plane(kNaN, 0, 0, 1),   Plane(0, 1, 0, kInf),     Plane(0, 1, 0, kInf),
      Plane(0, kInf, 0, 1),   Plane(0, 1, 0, 1),        Plane(0, 1, 0, 1.005f)};
  ExpectSamePlanes(odd, "odd");

  // The set scans its first kept planes and buckets them once more are
  // kept: every length of a run of distinct planes, near repeats and planes
  // that are not finite, on both sides of that switch and across it.
  std::vector<Plane> growing;
  for (int i = 0; i < 3 * int(KitPlaneSet::kScanned); ++i) {
    growing.push_back(Plane(unit(rng), unit(rng), unit(rng), unit(rng)));
    const Plane& b = growing[size_t(pick(rng)) * growing.size() / 8];
    if (i % 3 == 0) growing.push_back(Plane(b.normal + Vector(5e-5f, 0, -5e-5f), b.d + 0.005f));
    if (i % 7 == 0) growing.push_back(Plane(0, i % 2 ? kInf : kNaN, 0, 1));
  }
  for (size_t n = 1; n <= growing.size(); ++n) {
    ExpectSamePlanes({growing.begin(), growing.begin() + ptrdiff_t(n)},
                     "first " + std::to_string(n) + " of the growing run");
  }
}

TEST(KitHullSearch, PlaneSetKeepsTheFacesOfAHull) {
  // Through the kit: a cube of many points, whose faces Bullet may split.
  std::vector<Vector> points;
  for (int x = 0; x <= 6; ++x)
    for (int y = 0; y <= 6; ++y)
      for (int z = 0; z <= 6; ++z) points.push_back(Vector(x, y, z) * 0.25f);
  std::vector<Plane> planes;
  ASSERT_TRUE(Kit().BuildHullPlanes(points, planes));
  EXPECT_EQ(planes.size(), 6u);
}

struct PointSet {
  const char* name;
  std::vector<Vector> points;
};

std::vector<PointSet> PointSets() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<PointSet> sets;
  auto sphere = [](int count, float radius) {
    std::vector<Vector> points;
    for (int i = 0; i < count; ++i) {
      const float z = 1 - 2 * (i + 0.5f) / float(count), r = std::sqrt(1 - z * z);
      const float a = float(i) * 2.39996323f;
      points.push_back(Vector(r * std::cos(a), r * std::sin(a), z) * radius);
    }
    return points;
  };
  sets.push_back({"sphere", sphere(3000, 1)});
  sets.push_back({"small sphere", sphere(500, 1e-3f)});
  sets.push_back({"huge sphere", sphere(300, 1e20f)});
  PointSet cloud{"cloud", {}};
  for (int i = 0; i < 2000; ++i) cloud.points.push_back(Vector(unit(rng), unit(rng), unit(rng)));
  sets.push_back(cloud);
  // Grid faces with noise below and above the slab's width, and repeats.
  for (float noise : {0.0f, 3e-5f, 3e-4f}) {
    PointSet grid{"grid", {}};
    for (int x = 0; x <= 12; ++x)
      for (int y = 0; y <= 12; ++y)
        for (int z = 0; z <= 12; ++z)
          if (x % 12 == 0 || y % 12 == 0 || z % 12 == 0)
            grid.points.push_back(Vector(x + noise * unit(rng), y + noise * unit(rng),
                                         z + noise * unit(rng)) *
                                  0.3f);
    grid.points.insert(grid.points.end(), grid.points.begin(), grid.points.begin() + 50);
    sets.push_back(grid);
  }
  sets.push_back({"one point many times", std::vector<Vector>(40, Vector(1, 2, 3))});
  sets.push_back({"a line", {}});
  for (int i = 0; i < 100; ++i) sets.back().points.push_back(Vector(float(i) * 0.01f, 0, 0));
  return sets;
}

TEST(KitHullSearch, PointTreeFindsWhatAScanOfAllPointsFinds) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_int_distribution<size_t> any(0, 1u << 30);
  std::vector<uint32_t> found;
  for (const PointSet& set : PointSets()) {
    std::vector<Plane> planes;
    Kit().BuildHullPlanes(set.points, planes);
    float scale = 1;
    for (const Vector& p : set.points) scale = std::max(scale, std::fabs(p.x));
    for (int i = 0; i < 200; ++i) {
      // Planes through points (slabs holding many), and anywhere.
      const Vector& on = set.points[any(rng) % set.points.size()];
      Vector n(unit(rng), unit(rng), unit(rng));
      if (i % 4 == 0) n = Vector(0, 0, 1);
      n.Normalize();
      planes.push_back(Plane(n, n.Dot(on)));
      planes.push_back(Plane(n * 3, unit(rng) * scale));
    }
    planes.push_back(Plane(kNaN, 0, 0, 0));
    planes.push_back(Plane(0, 0, 1, kInf));
    const KitPointTree tree(set.points);
    for (double tolerance : {1e-4 * scale, 0.0, 0.05 * scale}) {
      for (const Plane& plane : planes) {
        tree.Near(plane, tolerance, found);
        ASSERT_EQ(found, NearByScan(set.points, plane, tolerance))
            << set.name << " plane " << plane.normal.x << " " << plane.normal.y << " "
            << plane.normal.z << " " << plane.d << " tolerance " << tolerance;
      }
    }
    // A tolerance that is not finite takes every point whose distance is a
    // number, or none.
    for (double tolerance : {std::numeric_limits<double>::infinity(), std::nan("")})
      for (size_t i = 0; i < planes.size(); i += 97) {
        tree.Near(planes[i], tolerance, found);
        ASSERT_EQ(found, NearByScan(set.points, planes[i], tolerance)) << set.name << " " << i;
      }
  }
  std::vector<uint32_t> none{7};
  KitPointTree({}).Near(Plane(0, 0, 1, 0), 1, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
