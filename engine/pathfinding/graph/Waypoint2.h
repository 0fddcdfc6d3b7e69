#pragma once
// Waypoint2: one node of the second pathfinder's graph (Pathfinder2).
//
// A waypoint's identity is its index in the pathfinder's list; its
// connections are the range [first, first + count) of the pathfinder's two
// connection arrays. The set number is a 12-bit field (0..4095), so a set
// can never name more than 4,096 sets; the flags byte holds the four bits
// below. The record is plain data, copied as bytes; a default-made record
// is uninitialised.

#include <cmath>
#include <cstdint>

#include "core/math/BoundingBox.h"
#include "core/math/Vector.h"

enum Waypoint2Flag : uint8_t {
  kWaypointDisabled = 1,
  kWaypointSelected = 2,
  // Usable by every monster; without it the waypoint is for small ones only.
  kWaypointAllMonsters = 4,
  // One of its connections leads into another set.
  kWaypointBorder = 8,
};

// Whether p can be a waypoint's place or a route's end: every coordinate
// finite. A save game's route records hold no other point, so the setters
// refuse the rest.
inline bool RoutablePoint(const Vector& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct Waypoint2 {
  static constexpr int kSetMask = 0xFFF;

  Vector pos;
  uint16_t set : 12;
  uint8_t flags;
  int32_t first;
  int32_t count;

  Waypoint2() = default;
  explicit Waypoint2(const Vector& position, int setIndex = 0, uint8_t flagBits = 0)
      : pos(position), set(uint16_t(setIndex & kSetMask)), flags(flagBits), first(0), count(0) {}

  // Equal when the three coordinates are equal.
  bool operator==(const Waypoint2& other) const { return pos == other.pos; }

  bool Has(uint8_t flag) const { return (flags & flag) != 0; }
  void SetFlag(uint8_t flag, bool on) { flags = uint8_t(on ? flags | flag : flags & ~flag); }

  float DistSquared(const Waypoint2& other) const { return (pos - other.pos).LengthSq(); }
  float Dist(const Waypoint2& other) const { return (pos - other.pos).Length(); }
  void MakeBox(BoundingBox& box, float h) const {
    box = BoundingBox(pos - Vector(h, h, h), pos + Vector(h, h, h));
  }
  bool InBox(const BoundingBox& box) const { return box.Contains(pos); }
};
