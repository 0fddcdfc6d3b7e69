#pragma once
// The plain side of the benchmarks that build convex hulls: Bullet's hull
// computation as it comes, its face planes written plainly and the exact
// mass properties of the polyhedron, as a game maker would write them over
// Bullet without the kit.

#include <LinearMath/btConvexHullComputer.h>

#include <cstdint>
#include <map>
#include <vector>

#include "core/math/Plane.h"

// The mass properties of a convex polyhedron of uniform density, exactly:
// each face fanned into triangles, each triangle with the first vertex into
// a tetrahedron, whose volume, first and second moments are summed (the
// second by the closed form for a tetrahedron with a vertex at the origin:
// det / 120 (sum of p p^T over its vertices + s s^T, s their sum)).
struct PolyhedronMass {
  double volume = 0;
  double centre[3] = {};
  double inertia[3][3] = {};
};

inline PolyhedronMass IntegrateHull(const btConvexHullComputer& hull, double mass) {
  double volume = 0, first[3] = {}, second[3][3] = {};
  const btVector3& origin = hull.vertices[0];
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btVector3& a = hull.vertices[start->getSourceVertex()];
    const btConvexHullComputer::Edge* edge = start->getNextEdgeOfFace();
    for (; edge->getNextEdgeOfFace() != start; edge = edge->getNextEdgeOfFace()) {
      const btVector3& b = hull.vertices[edge->getSourceVertex()];
      const btVector3& c = hull.vertices[edge->getTargetVertex()];
      const double p[3][3] = {{a.x() - origin.x(), a.y() - origin.y(), a.z() - origin.z()},
                              {b.x() - origin.x(), b.y() - origin.y(), b.z() - origin.z()},
                              {c.x() - origin.x(), c.y() - origin.y(), c.z() - origin.z()}};
      const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                         p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                         p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
      volume += det / 6;
      double sum[3];
      for (int i = 0; i < 3; ++i) {
        sum[i] = p[0][i] + p[1][i] + p[2][i];
        first[i] += det / 24 * sum[i];
      }
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          second[i][j] += det / 120 *
                          (p[0][i] * p[0][j] + p[1][i] * p[1][j] + p[2][i] * p[2][j] + sum[i] * sum[j]);
    }
  }
  PolyhedronMass out;
  out.volume = volume;
  const double density = mass / volume;
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = first[i] / volume;
  out.centre[0] = c[0] + origin.x();
  out.centre[1] = c[1] + origin.y();
  out.centre[2] = c[2] + origin.z();
  // Second moments about the centre, then the inertia tensor.
  double central[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) central[i][j] = density * (second[i][j] - volume * c[i] * c[j]);
  const double trace = central[0][0] + central[1][1] + central[2][2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.inertia[i][j] = (i == j ? trace : 0) - central[i][j];
  return out;
}

// The hull's face planes, plainly: each face's plane (Newell's normal of its
// corners, through their mean; Bullet winds every face counter-clockwise
// seen from outside), kept unless it equals (Plane::Equals) a plane kept
// before it, looked for among the kept planes whose normals' x lies near.
inline void FacePlanes(const btConvexHullComputer& hull, std::vector<Plane>& planes) {
  planes.clear();
  std::multimap<float, uint32_t> byX;
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* edge = start;
    btVector3 normal(0, 0, 0), sum(0, 0, 0);
    int corners = 0;
    do {
      const btVector3& a = hull.vertices[edge->getSourceVertex()];
      const btVector3& b = hull.vertices[edge->getTargetVertex()];
      normal += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                          (a.x() - b.x()) * (a.y() + b.y()));
      sum += a;
      ++corners;
      edge = edge->getNextEdgeOfFace();
    } while (edge != start);
    if (normal.length2() <= 0) continue;
    normal.normalize();
    const Plane plane(Vector(normal.x(), normal.y(), normal.z()),
                      normal.dot(sum / btScalar(corners)));
    bool kept = false;
    const float x = plane.normal.x;
    for (auto it = byX.lower_bound(x - 0.0002f); it != byX.end() && it->first <= x + 0.0002f; ++it)
      if (planes[it->second].Equals(plane)) {
        kept = true;
        break;
      }
    if (kept) continue;
    byX.emplace(x, uint32_t(planes.size()));
    planes.push_back(plane);
  }
}
