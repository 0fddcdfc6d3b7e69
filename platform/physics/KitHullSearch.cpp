#include "platform/physics/KitHullSearch.h"

#include <algorithm>
#include <cmath>

namespace {

// Equals' tolerances: on each normal component, and on the distance.
constexpr double kNormalTolerance = 0.0001;
constexpr double kDistanceTolerance = 0.01;
constexpr uint32_t kNone = ~uint32_t(0);
constexpr uint32_t kLeafSize = 8;

bool Finite(const Plane& p) {
  return std::isfinite(p.normal.x) && std::isfinite(p.normal.y) && std::isfinite(p.normal.z) &&
         std::isfinite(p.d);
}

// The cell of value on a line of cells of the given width, saturated so that
// any finite value has one. Saturation keeps the order of cells, so values
// within a tolerance still land in the same or neighbouring cells.
int64_t CellOf(double value, double width) {
  const double cell = std::floor(value / width);
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return int64_t(std::clamp(cell, -kLimit, kLimit));
}

double Dot(const Vector& n, double x, double y, double z) {
  return double(n.x) * x + double(n.y) * y + double(n.z) * z;
}

// The eigenvectors of a symmetric matrix by Jacobi rotations, as the columns
// of axes. Any orthonormal axes make valid bounds; good ones make thin bounds.
void PrincipalAxes(double a[3][3], double axes[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes[i][j] = i == j;
  for (int sweep = 0; sweep < 16; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (!(off > diagonal * 1e-30)) return;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double kp = a[k][p], kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = s * kp + c * kq;
        }
        for (int k = 0; k < 3; ++k) {
          const double pk = a[p][k], qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = s * pk + c * qk;
        }
        for (int k = 0; k < 3; ++k) {
          const double kp = axes[k][p], kq = axes[k][q];
          axes[k][p] = c * kp - s * kq;
          axes[k][q] = s * kp + c * kq;
        }
      }
  }
}

}  // namespace

size_t KitPlaneSet::CellHash::operator()(const Cell& cell) const {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (int64_t c : cell.c) {
    h ^= uint64_t(c) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
  }
  return size_t(h ^ (h >> 32));
}

void KitPlaneSet::Reserve(size_t count) {
  planes_.reserve(count);
  next_.reserve(count);
  heads_.reserve(count);
}

bool KitPlaneSet::Insert(const Plane& plane) {
  if (!Finite(plane)) {
    planes_.push_back(plane);
    next_.push_back(kNone);
    return true;
  }
  const double values[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
  const double tolerances[4] = {kNormalTolerance, kNormalTolerance, kNormalTolerance,
                                kDistanceTolerance};
  // A plane equal to this one lies within one tolerance on every
  // coefficient, so inside [value - 1.5 tolerance, value + 1.5 tolerance]
  // (the extra half tolerance covers rounding), which spans one or two
  // cells. Cells twelve tolerances wide make that one cell three times in
  // four, so most planes look in one or two cells of the sixteen a
  // narrower cell could ask for.
  int64_t lo[4], hi[4];
  Cell own;
  for (int i = 0; i < 4; ++i) {
    const double width = 12 * tolerances[i];
    lo[i] = CellOf(values[i] - 1.5 * tolerances[i], width);
    hi[i] = CellOf(values[i] + 1.5 * tolerances[i], width);
    own.c[i] = CellOf(values[i], width);
  }
  Cell probe;
  for (probe.c[0] = lo[0]; probe.c[0] <= hi[0]; ++probe.c[0])
    for (probe.c[1] = lo[1]; probe.c[1] <= hi[1]; ++probe.c[1])
      for (probe.c[2] = lo[2]; probe.c[2] <= hi[2]; ++probe.c[2])
        for (probe.c[3] = lo[3]; probe.c[3] <= hi[3]; ++probe.c[3]) {
          auto found = heads_.find(probe);
          if (found == heads_.end()) continue;
          for (uint32_t k = found->second; k != kNone; k = next_[k])
            if (planes_[k].Equals(plane)) return false;
        }
  const uint32_t index = uint32_t(planes_.size());
  planes_.push_back(plane);
  auto [head, added] = heads_.try_emplace(own, index);
  next_.push_back(added ? kNone : head->second);
  head->second = index;
  return true;
}

std::vector<Plane> KitPlaneSet::TakePlanes() {
  std::vector<Plane> planes = std::move(planes_);
  planes_.clear();
  next_.clear();
  heads_.clear();
  return planes;
}

KitPointTree::KitPointTree(std::span<const Vector> points) : points_(points) {
  if (points.empty()) return;
  order_.resize(points.size());
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
  nodes_.reserve(2 * (points.size() / kLeafSize + 1));
  nodes_.emplace_back();
  Build(0, 0, uint32_t(points.size()));
}

void KitPointTree::Build(uint32_t index, uint32_t begin, uint32_t end) {
  Node node{};
  node.lo = node.hi = points_[order_[begin]];
  node.begin = begin;
  node.end = end;
  for (uint32_t i = begin + 1; i < end; ++i) {
    const Vector& p = points_[order_[i]];
    node.lo = Vector(std::min(node.lo.x, p.x), std::min(node.lo.y, p.y), std::min(node.lo.z, p.z));
    node.hi = Vector(std::max(node.hi.x, p.x), std::max(node.hi.y, p.y), std::max(node.hi.z, p.z));
  }
  node.reach = std::max({std::fabs(node.lo.x), std::fabs(node.lo.y), std::fabs(node.lo.z),
                         std::fabs(node.hi.x), std::fabs(node.hi.y), std::fabs(node.hi.z)});
  double mean[3] = {0, 0, 0}, spread[3][3] = {};
  for (uint32_t i = begin; i < end; ++i) {
    const Vector& p = points_[order_[i]];
    mean[0] += p.x;
    mean[1] += p.y;
    mean[2] += p.z;
  }
  for (double& m : mean) m /= double(end - begin);
  for (uint32_t i = begin; i < end; ++i) {
    const Vector& p = points_[order_[i]];
    const double o[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) spread[r][c] += o[r] * o[c];
  }
  double axes[3][3];  // in columns
  PrincipalAxes(spread, axes);
  for (int k = 0; k < 3; ++k) {
    node.centre[k] = mean[k];
    node.extent[k] = 0;
    for (int j = 0; j < 3; ++j) node.axes[k][j] = axes[j][k];
  }
  for (uint32_t i = begin; i < end; ++i) {
    const Vector& p = points_[order_[i]];
    const double o[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
    for (int k = 0; k < 3; ++k) {
      const double* a = node.axes[k];
      node.extent[k] = std::max(node.extent[k], std::fabs(a[0] * o[0] + a[1] * o[1] + a[2] * o[2]));
    }
  }
  if (end - begin > kLeafSize) {
    // Halve at the median of the widest extent.
    const Vector size = node.hi - node.lo;
    const float Vector::*axis = size.x >= size.y && size.x >= size.z ? &Vector::x
                                : size.y >= size.z                  ? &Vector::y
                                                                    : &Vector::z;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](uint32_t a, uint32_t b) { return points_[a].*axis < points_[b].*axis; });
    node.children = uint32_t(nodes_.size());
    nodes_.resize(nodes_.size() + 2);
    Build(node.children, begin, middle);
    Build(node.children + 1, middle, end);
  }
  nodes_[index] = node;
}

void KitPointTree::Near(const Plane& plane, double tolerance, std::vector<uint32_t>& out) const {
  out.clear();
  const Vector& n = plane.normal;
  const double d = plane.d;
  // A number that is not a number fails every comparison: no point is near.
  if (nodes_.empty() || std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z) || std::isnan(d) ||
      std::isnan(tolerance))
    return;
  // Depth-first; the tree halves its nodes, so its depth stays below 33.
  uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    // The products are exact and rounding keeps order, so the box's corner
    // farthest along n bounds n . p of every point in the box from above,
    // as computed, and the nearest one from below: a box skipped holds no
    // point the scan would take.
    const double highest = Dot(n, n.x >= 0 ? node.hi.x : node.lo.x,
                               n.y >= 0 ? node.hi.y : node.lo.y, n.z >= 0 ? node.hi.z : node.lo.z);
    const double lowest = Dot(n, n.x >= 0 ? node.lo.x : node.hi.x,
                              n.y >= 0 ? node.lo.y : node.hi.y, n.z >= 0 ? node.lo.z : node.hi.z);
    if (highest - d < -tolerance || lowest - d > tolerance) continue;
    // The same along the node's own axes. These sums round differently from
    // the scan's, so the bounds are widened by far more than any rounding:
    // a relative 1e-9 of the largest n . p the node's points can give.
    const double centre = Dot(n, node.centre[0], node.centre[1], node.centre[2]);
    double reach = 0;
    for (int k = 0; k < 3; ++k)
      reach += std::fabs(Dot(n, node.axes[k][0], node.axes[k][1], node.axes[k][2])) * node.extent[k];
    const double margin =
        1e-9 * (std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z)) * node.reach;
    if (centre + reach + margin - d < -tolerance || centre - reach - margin - d > tolerance)
      continue;
    if (node.children) {
      stack[top++] = node.children;
      stack[top++] = node.children + 1;
      continue;
    }
    for (uint32_t i = node.begin; i < node.end; ++i) {
      const Vector& p = points_[order_[i]];
      if (std::fabs(Dot(n, p.x, p.y, p.z) - d) <= tolerance) out.push_back(order_[i]);
    }
  }
  std::sort(out.begin(), out.end());
}
