#pragma once
// Small graphs for the second pathfinder's tests, and a byte-level ".wps"
// builder that states exactly what a file claims (hostile files included).
// Well-formed files come from Pathfinder2::SaveContents; this is for the
// rest, and for lengths no operation would compute.

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"

inline int AddAt(Pathfinder2& graph, float x, float y, float z, int set = 0,
                 uint8_t flags = kWaypointAllMonsters) {
  return graph.AddWaypoint(Waypoint2(Vector(x, y, z), set, flags));
}

inline void Link(Pathfinder2& graph, int a, int b) {
  graph.AddConnection(a, b);
  graph.AddConnection(b, a);
}

// The targets of i's connections in storage order.
inline std::vector<int> TargetsOf(const Pathfinder2& graph, int i) {
  std::vector<int> out;
  for (int n = 0; n < graph.GetWaypointPaths(i); ++n) {
    int target;
    float length;
    graph.GetWaypointPath(i, n, target, length);
    out.push_back(target);
  }
  return out;
}

// side x side waypoints one unit apart in the x-z plane (index = row * side
// + column, x = column, z = row), each joined both ways to its eight
// neighbours.
inline void MakeGrid(Pathfinder2& graph, int side) {
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column) AddAt(graph, float(column), 0, float(row));
  DynamicArray<int> from, to;
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column)
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = row + dr, c = column + dc;
          if ((dr || dc) && r >= 0 && c >= 0 && r < side && c < side) {
            from.Add(row * side + column);
            to.Add(r * side + c);
          }
        }
  graph.MassAddConnection(from, to);
}

// What a ".wps" file says, field by field.
struct WpsSpec {
  struct Record {
    float x, y, z;
    uint16_t set;
    uint8_t flag;
    int32_t first, count;
  };
  struct Set {
    std::vector<int32_t> waypoints, portals;
    std::vector<float> matrix;
  };
  struct Portal {
    std::vector<int32_t> waypoints;
    int32_t setA, setB;
    float centre[3];
    float width;
    int32_t end1, end2;
  };

  std::vector<Record> records;
  std::vector<float> lengths;
  std::vector<int32_t> targets;
  uint8_t flag = 0;
  std::vector<Set> sets;
  std::vector<Portal> portals;
  // Overrides of the counts the file claims.
  std::optional<int32_t> waypointCount, connectionCount, portalCount;

  std::string Bytes() const {
    std::string out;
    I32(out, waypointCount.value_or(int32_t(records.size())));
    for (const Record& r : records) {
      F32(out, r.x);
      F32(out, r.y);
      F32(out, r.z);
      out += char(r.set & 0xFF);
      out += char(r.set >> 8);
      out += char(r.flag);
      I32(out, r.first);
      I32(out, r.count);
    }
    I32(out, connectionCount.value_or(int32_t(targets.size())));
    for (const float length : lengths) F32(out, length);
    for (const int32_t target : targets) I32(out, target);
    out += char(flag);
    if (flag == 0) return out;
    I32(out, int32_t(sets.size()));
    for (const Set& s : sets) {
      List(out, s.waypoints);
      List(out, s.portals);
      for (const float cost : s.matrix) F32(out, cost);
    }
    I32(out, portalCount.value_or(int32_t(portals.size())));
    for (const Portal& p : portals) {
      List(out, p.waypoints);
      I32(out, p.setA);
      I32(out, p.setB);
      for (const float c : p.centre) F32(out, c);
      F32(out, p.width);
      I32(out, p.end1);
      I32(out, p.end2);
    }
    return out;
  }

  static void I32(std::string& out, int32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
  }
  static void F32(std::string& out, float value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
  }
  static void List(std::string& out, const std::vector<int32_t>& list) {
    I32(out, int32_t(list.size()));
    for (const int32_t v : list) I32(out, v);
  }
};

// Two waypoints, A (0, 0, 0) in set 0 and B (1, 0, 0) in set 1, joined both
// ways, with the automatic structures that describe them: one portal {A, B}.
inline WpsSpec TwoSetSpec() {
  WpsSpec spec;
  spec.records = {{0, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 1, 1, 1}};
  spec.lengths = {1, 1};
  spec.targets = {1, 0};
  spec.flag = 1;
  spec.sets = {{{0}, {0}, {FLT_MAX}}, {{1}, {0}, {FLT_MAX}}};
  spec.portals = {{{0, 1}, 0, 1, {0.5f, 0, 0}, 1, 0, 1}};
  return spec;
}
