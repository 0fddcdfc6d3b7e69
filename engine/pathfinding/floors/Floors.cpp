// Contours, floors and floor sets: the tests in the x-z plane, the editing
// operations and the floor-set record.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "pathfinding/floors/Pathfinder2FloorSet.h"

namespace {

constexpr float kPi = 3.1415927f;

// Whether the test segment p -> f crosses the edge a -> b in the x-z plane;
// both ends count (a segment through a contour point counts both edges
// that meet there), parallel edges never do.
bool Crosses(const Vector& p, const Vector& f, const Vector& a, const Vector& b) {
  const float dx = f.x - p.x, dz = f.z - p.z;
  const float ex = b.x - a.x, ez = b.z - a.z;
  const float wx = a.x - p.x, wz = a.z - p.z;
  const float den = dz * ex - dx * ez;
  if (den == 0.0f) return false;
  const float s = (ex * wz - ez * wx) / den;
  if (!(s >= 0.0f && s <= 1.0f)) return false;
  const float t = (dx * wz - dz * wx) / den;
  return t >= 0.0f && t <= 1.0f;
}

}  // namespace

// ---------------------------------------------------------------- contours

bool FloorContour::Accepts(const Vector& point) const {
  const Vector far(point.x, 0.0f, 1000000.0f);
  const size_t n = points.size();
  int crossings = 0;
  for (size_t i = 0; i + 1 < n; ++i)
    if (Crosses(point, far, points[i], points[i + 1])) ++crossings;
  if (n > 0 && Crosses(point, far, points[n - 1], points[0])) ++crossings;
  const bool inside = (crossings & 1) != 0;
  return inside ? orientation : !orientation;
}

bool FloorContour::ComputeOrientation() {
  const size_t n = points.size();
  if (n < 3) return false;
  const auto edge = [this, n](size_t i) {
    const Vector& a = points[i];
    const Vector& b = points[i + 1 < n ? i + 1 : 0];
    Vector d(b.x - a.x, 0.0f, b.z - a.z);
    d.Normalize();
    return d;
  };
  const auto turn = [](const Vector& a, const Vector& b) {
    float s = a.z * b.x - a.x * b.z;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    float angle = std::asin(s);
    if (a.Dot(b) < 0.0f) angle = angle > 0.0f ? kPi - angle : -kPi - angle;
    return angle;
  };
  // The turns at every corner: edge i to edge i + 1, the last one from the
  // closing edge to the first. Each edge is worked out once, as the end of
  // one turn and the start of the next.
  float sum = 0.0f;
  const Vector first = edge(0);
  Vector from = first;
  for (size_t i = 0; i + 1 < n; ++i) {
    const Vector to = edge(i + 1);
    sum += turn(from, to);
    from = to;
  }
  sum += turn(from, first);
  if (!(std::fabs(sum) >= 0.3f)) return false;
  orientation = sum > 0.0f;
  return true;
}

void FloorContour::Scale(float factor) {
  for (Vector& p : points) p *= factor;
}

void FloorContour::FlipZ() {
  for (Vector& p : points) p.z = -p.z;
}

// ---------------------------------------------------------------- floors

bool Pathfinder2Floor::ContainsPoint(const Vector& point) const {
  for (const FloorContour& contour : contours)
    if (!contour.Accepts(point)) return false;
  return true;
}

bool Pathfinder2Floor::PlaceOnTriangles(Vector& point) const {
  const size_t whole = vertices.size() / 3 * 3;
  for (size_t k = 0; k < whole; k += 3) {
    const Vector& v0 = vertices[k];
    const Vector& v1 = vertices[k + 1];
    const Vector& v2 = vertices[k + 2];
    const float e1x = v1.x - v0.x, e1z = v1.z - v0.z;
    const float e2x = v2.x - v0.x, e2z = v2.z - v0.z;
    const float qx = point.x - v0.x, qz = point.z - v0.z;
    const float den = e1x * e2z - e2x * e1z;
    if (den == 0.0f) continue;
    const float u = (qx * e2z - qz * e2x) / den;
    const float w = (e1x * qz - e1z * qx) / den;
    if (u >= 0.0f && w >= 0.0f && u + w <= 1.0f) {
      point.y = v0.y + u * (v1.y - v0.y) + w * (v2.y - v0.y);
      return true;
    }
  }
  return false;
}

float Pathfinder2Floor::GetArea() const {
  float area = 0.0f;
  const size_t whole = vertices.size() / 3 * 3;
  for (size_t k = 0; k < whole; k += 3)
    area += 0.5f * (vertices[k + 1] - vertices[k]).Cross(vertices[k + 2] - vertices[k]).Length();
  return area;
}

void Pathfinder2Floor::AddGridPoints(float step, std::vector<Vector>& out) const {
  if (vertices.empty() || !(step > 0.0f)) return;
  float minX = FLT_MAX, maxX = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;
  for (const Vector& v : vertices) {
    minX = std::fmin(minX, v.x);
    maxX = std::fmax(maxX, v.x);
    minZ = std::fmin(minZ, v.z);
    maxZ = std::fmax(maxZ, v.z);
  }
  const float cx = (minX + maxX) * 0.5f, cz = (minZ + maxZ) * 0.5f;
  const float inverse = 1.0f / step;
  const double columns = std::floor(double((maxX - cx) * inverse));
  const double rows = std::floor(double((maxZ - cz) * inverse));
  // Bounds that are not numbers, or a grid too large to hold, give none.
  if (!(columns >= 0 && rows >= 0) ||
      (2 * columns + 1) * (2 * rows + 1) > double(kMaxGridPoints))
    return;
  const int nx = int(columns), nz = int(rows);
  for (int i = -nz; i <= nz; ++i)
    for (int j = -nx; j <= nx; ++j) {
      Vector candidate(cx + step * float(j), 0.0f, cz + step * float(i));
      if (!ContainsPoint(candidate)) continue;
      if (!PlaceOnTriangles(candidate)) {
        // The height of the vertex nearest in the x-z plane.
        float best = FLT_MAX;
        for (const Vector& v : vertices) {
          const float dx = v.x - candidate.x, dz = v.z - candidate.z;
          const float d = dx * dx + dz * dz;
          if (d < best) {
            best = d;
            candidate.y = v.y;
          }
        }
      }
      out.push_back(candidate);
    }
}

void Pathfinder2Floor::Scale(float factor) {
  for (Vector& v : vertices) v *= factor;
  for (FloorContour& contour : contours) contour.Scale(factor);
}

void Pathfinder2Floor::FlipZ() {
  for (Vector& v : vertices) v.z = -v.z;
  for (FloorContour& contour : contours) contour.FlipZ();
}

void Pathfinder2Floor::Clear() {
  contours.clear();
  vertices.clear();
}

// ---------------------------------------------------------------- floor sets

void Pathfinder2FloorSet::Clear() {
  floors.clear();
  selection.clear();
}

bool Pathfinder2FloorSet::IsSelected(int index) const {
  for (int32_t s : selection)
    if (s == index) return true;
  return false;
}

void Pathfinder2FloorSet::SetSelected(int index, bool select) {
  if (index < 0 || index >= Count()) return;
  for (size_t k = 0; k < selection.size(); ++k)
    if (selection[k] == index) {
      if (!select) {
        selection[k] = selection.back();
        selection.pop_back();
      }
      return;
    }
  if (select) selection.push_back(index);
}

void Pathfinder2FloorSet::SelectAll(bool select) {
  selection.clear();
  if (select)
    for (int i = 0; i < Count(); ++i) selection.push_back(i);
}

void Pathfinder2FloorSet::SelectByArea(bool select, bool lower, float limit) {
  for (int i = 0; i < Count(); ++i) {
    const float area = floors[size_t(i)].GetArea();
    if (lower ? area < limit : area > limit) SetSelected(i, select);
  }
}

void Pathfinder2FloorSet::RemoveSelected() {
  // From the last index down, so that the floor moved into a freed slot
  // (the last one) has already been looked at: every selected floor goes
  // and the selection ends empty.
  std::vector<bool> marked(floors.size(), false);
  for (int32_t index : selection)
    if (index >= 0 && index < Count()) marked[size_t(index)] = true;
  for (int i = Count() - 1; i >= 0; --i) {
    if (!marked[size_t(i)]) continue;
    if (size_t(i) + 1 != floors.size()) floors[size_t(i)] = std::move(floors.back());
    floors.pop_back();
  }
  selection.clear();
}

void Pathfinder2FloorSet::AddGridOnSelected(float step, std::vector<Vector>& out) const {
  for (int32_t index : selection)
    if (index >= 0 && index < Count()) floors[size_t(index)].AddGridPoints(step, out);
}

void Pathfinder2FloorSet::Scale(float factor) {
  for (Pathfinder2Floor& floor : floors) floor.Scale(factor);
}

void Pathfinder2FloorSet::FlipZ() {
  for (Pathfinder2Floor& floor : floors) floor.FlipZ();
}
