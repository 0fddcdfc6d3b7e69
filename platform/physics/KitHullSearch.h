#pragma once
// Search structures that keep the work on a large convex hull near n log n.
// A scene file may give a hull of many thousand points; scanning every plane
// against every other plane, or every point against every plane, grows with
// the square of that and stalls an import for minutes.
//
// KitPlaneSet keeps planes in the order they come, dropping each plane that
// Plane::Equals one already kept: the same planes, in the same order, as a
// scan of all kept planes would leave. Kept planes are bucketed on a grid of
// their four coefficients with cells three times Equals' tolerances, so two
// equal planes always lie in the same or neighbouring cells; Equals still
// decides. A plane with a coefficient that is not finite equals no plane, not
// even itself, and is always kept.
//
// KitPointTree is a k-d tree over a span of points, which must outlive it.
// Near lists the points within a slab around a plane, found as a scan would
// find them (see there); nodes of the tree whose bounds lie wholly outside
// the slab, with a margin for rounding, are skipped.
//
// Both allocate as they grow; nothing fails.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/math/Plane.h"

class KitPlaneSet {
 public:
  // Room for count planes kept, made at once.
  void Reserve(size_t count);
  // Keeps plane unless it equals a plane kept; true when it was kept.
  bool Insert(const Plane& plane);
  const std::vector<Plane>& GetPlanes() const { return planes_; }
  std::vector<Plane> TakePlanes();

 private:
  struct Cell {
    int64_t c[4];
    bool operator==(const Cell& o) const {
      return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2] && c[3] == o.c[3];
    }
  };
  struct CellHash {
    size_t operator()(const Cell& cell) const;
  };

  std::vector<Plane> planes_;
  std::vector<uint32_t> next_;  // per kept plane: the next kept plane of its cell, or ~0
  std::unordered_map<Cell, uint32_t, CellHash> heads_;  // cell -> its last kept plane
};

class KitPointTree {
 public:
  explicit KitPointTree(std::span<const Vector> points);

  // Fills out with the indices, in increasing order, of the points p for
  // which |n . p - d| <= tolerance, where n . p is the sum
  // n.x p.x + n.y p.y + n.z p.z taken in double precision in that order.
  void Near(const Plane& plane, double tolerance, std::vector<uint32_t>& out) const;

 private:
  struct Node {
    Vector lo, hi;          // bounds of the node's points
    uint32_t begin, end;    // its points: order_[begin, end)
    uint32_t children = 0;  // index of the first of two children; 0 for a leaf
    // A box along the node's own principal axes (orthonormal): every point p
    // of the node has |axes[i] . (p - centre)| <= extent[i]. Points on a
    // curved surface make a node that is thin across the surface, where an
    // axis-aligned box is as thick as it is wide.
    double centre[3], axes[3][3], extent[3];
    double reach;  // the largest coordinate magnitude, for rounding margins
  };
  void Build(uint32_t index, uint32_t begin, uint32_t end);

  std::span<const Vector> points_;
  std::vector<uint32_t> order_;
  std::vector<Node> nodes_;
};
