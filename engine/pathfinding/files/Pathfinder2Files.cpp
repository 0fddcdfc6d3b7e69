// ".wps" walk maps: reading, writing and merging.
//
// Layout (little-endian, no magic, no version). Positions and connection
// lengths are multiplied by the scale argument when written and when read;
// everything else is stored as it is.
//
//   offset        field
//   0             int32 N, number of waypoints
//   4             N waypoint records of 23 bytes:
//                   +0  float32 x, y, z
//                   +12 uint16 set (AND 0xFFF)
//                   +14 uint8 all-monsters flag, 0 or 1 (only bit 0 is read)
//                   +15 int32 first connection
//                   +19 int32 connection count
//   4 + 23N       int32 M, number of connections
//   8 + 23N       M x float32 connection lengths
//   8 + 23N + 4M  M x int32 connection targets
//   8 + 23N + 8M  uint8 automatic-structures flag (0 or 1)
//   9 + 23N + 8M  only with the flag 1, the automatic structures, unscaled:
//                   int32 S, the number of set records (not trusted; the
//                     reader takes one record per set in use)
//                   per set: int32 W, W x int32 waypoint indices, int32 P,
//                     and when P > 0: P x int32 portal indices and P x P
//                     float32 route costs (row-major, row = from)
//                   int32 Q, the number of portals
//                   per portal: int32 K, K x int32 waypoint indices,
//                     int32 set A, int32 set B, float32 centre x, y, z,
//                     float32 width, int32 end 1, int32 end 2
//
// What the reader trusts: nothing. Every count is checked against the bytes
// left before anything is allocated; connection ranges must lie within the
// M connections, targets and waypoint indices within the N waypoints, portal
// indices within the Q portals, portal sets below the set count. Ranges out
// of waypoint order are repacked (never grown past M). The graph changes
// only once the whole file has passed.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "pathfinding/files/ByteCursor.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "platform/files/DiskFiles.h"

namespace {

constexpr int kRecordBytes = 23;

using WpsCursor = ByteCursor;

int32_t LoadI32(const unsigned char* p) {
  int32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

float LoadF32(const unsigned char* p) {
  float value;
  std::memcpy(&value, p, 4);
  return value;
}

// The graph part of a file: waypoints and their connections.
struct WpsGraph {
  DynamicArray<Waypoint2> waypoints;
  DynamicArray<float> lengths;
  DynamicArray<int32_t> targets;
  int highestSet = -1;
};

// Reads N and the records. False when the file is cut short or N is
// negative.
bool ReadWaypoints(WpsCursor& in, float scale, WpsGraph& graph) {
  int32_t n;
  if (in.Count(n, kRecordBytes) != WpsCursor::kCountOk) return false;
  graph.waypoints.Resize(n);
  for (int i = 0; i < n; ++i) {
    const unsigned char* record = in.Take(kRecordBytes);
    Waypoint2& w = graph.waypoints[i];
    w.pos = Vector(LoadF32(record), LoadF32(record + 4), LoadF32(record + 8)) * scale;
    w.set = uint16_t((record[12] | record[13] << 8) & Waypoint2::kSetMask);
    // The disabled, selected and border flags are never taken from a file.
    w.flags = (record[14] & 1) ? kWaypointAllMonsters : 0;
    w.first = LoadI32(record + 15);
    w.count = LoadI32(record + 19);
    if (w.set > graph.highestSet) graph.highestSet = w.set;
  }
  return true;
}

// Reads M and both connection arrays, then checks every range and target.
bool ReadConnections(WpsCursor& in, float scale, WpsGraph& graph) {
  int32_t m;
  if (in.Count(m, 8) != WpsCursor::kCountOk) return false;
  if (m > 0) {
    graph.lengths.Resize(m);
    graph.targets.Resize(m);
    in.Raw(graph.lengths.Elements(), size_t(m) * 4);
    in.Raw(graph.targets.Elements(), size_t(m) * 4);
    if (scale != 1.0f)
      for (int c = 0; c < m; ++c) graph.lengths[c] *= scale;
  }
  // The largest target taken as unsigned (a negative one is huge), in one
  // pass without early exit, so it runs as vector code.
  const int n = graph.waypoints.Size();
  const int32_t* read = graph.targets.Elements();
  uint32_t largest = 0;
  for (int c = 0; c < m; ++c) largest = std::max(largest, uint32_t(read[c]));
  if (m > 0 && largest >= uint32_t(n)) return false;

  int64_t total = 0;
  bool packed = true;
  for (int i = 0; i < n; ++i) {
    Waypoint2& w = graph.waypoints[i];
    if (w.count < 0) return false;
    if (w.count == 0) {
      w.first = int32_t(total);  // unused; keeps the ranges packed
      continue;
    }
    if (w.first < 0 || int64_t(w.first) + w.count > m) return false;
    packed = packed && w.first == total;
    total += w.count;
  }
  if (packed) return true;
  if (total > m) return false;  // overlapping ranges: refused, never grown
  DynamicArray<float> lengths(static_cast<int>(total));
  DynamicArray<int32_t> targets(static_cast<int>(total));
  int running = 0;
  for (int i = 0; i < n; ++i) {
    Waypoint2& w = graph.waypoints[i];
    for (int c = w.first; c < w.first + w.count; ++c) {
      lengths[running] = graph.lengths[c];
      targets[running++] = graph.targets[c];
    }
    w.first = running - w.count;
  }
  graph.lengths = std::move(lengths);
  graph.targets = std::move(targets);
  return true;
}

// Connections the ranges do not use are dropped, so the arrays hold exactly
// what the waypoints name.
void TrimConnections(WpsGraph& graph) {
  int used = 0;
  for (int i = 0; i < graph.waypoints.Size(); ++i) used += graph.waypoints[i].count;
  if (used == graph.targets.Size()) return;
  graph.targets.Shrink(used);
  graph.lengths.Shrink(used);
  if (used == 0) {
    graph.targets.Clear();
    graph.lengths.Clear();
  }
}

enum class Automatic { kRead, kCutShort, kRefused };

// Reads the automatic structures after the flag byte.
Automatic ReadAutomatic(WpsCursor& in, int waypointCount, int setCount,
                        DynamicArray<Pathfinder2Set>& sets,
                        DynamicArray<Pathfinder2Portal>& portals) {
  // A count the rest of the file cannot hold means the file was cut short;
  // a negative one is refused.
  Automatic outcome = Automatic::kRead;
  const auto countOf = [&in, &outcome](int32_t& n, uint64_t itemBytes) {
    switch (in.Count(n, itemBytes)) {
      case WpsCursor::kCountOk:
        return true;
      case WpsCursor::kCountShort:
        outcome = Automatic::kCutShort;
        return false;
      case WpsCursor::kCountBad:
        break;
    }
    outcome = Automatic::kRefused;
    return false;
  };
  // A counted list of indices; with waypoints, each must name one.
  const auto readList = [&](DynamicArray<int32_t>& list, bool waypoints) {
    int32_t n;
    if (!countOf(n, 4)) return false;
    list.Resize(n);
    in.Raw(list.Elements(), size_t(n) * 4);
    for (int k = 0; waypoints && k < n; ++k)
      if (list[k] < 0 || list[k] >= waypointCount) {
        outcome = Automatic::kRefused;
        return false;
      }
    return true;
  };

  int32_t unusedSetRecords;
  if (!in.I32(unusedSetRecords)) return Automatic::kCutShort;
  sets.Resize(setCount);
  for (int s = 0; s < setCount; ++s) {
    Pathfinder2Set& set = sets[s];
    if (!readList(set.waypoints, true) || !readList(set.portals, false)) return outcome;
    const int p = set.portals.Size();
    if (p > 0) {
      // A matrix cut short fails the whole load.
      if (!in.Has(uint64_t(p) * uint64_t(p) * 4)) return Automatic::kRefused;
      set.matrix.Resize(p * p);
      in.Raw(set.matrix.Elements(), size_t(p) * size_t(p) * 4);
    }
  }

  int32_t portalCount;
  // The smallest portal record is 36 bytes.
  if (!countOf(portalCount, 36)) return outcome;
  portals.Resize(portalCount);
  for (int p = 0; p < portalCount; ++p) {
    Pathfinder2Portal& portal = portals[p];
    if (!readList(portal.waypoints, true)) return outcome;
    if (!in.I32(portal.setA) || !in.I32(portal.setB) || !in.F32(portal.centre.x) ||
        !in.F32(portal.centre.y) || !in.F32(portal.centre.z) || !in.F32(portal.width) ||
        !in.I32(portal.end1) || !in.I32(portal.end2))
      return Automatic::kCutShort;
    if (portal.setA < 0 || portal.setA >= setCount || portal.setB < 0 || portal.setB >= setCount ||
        portal.end1 < 0 || portal.end1 >= waypointCount || portal.end2 < 0 ||
        portal.end2 >= waypointCount)
      return Automatic::kRefused;
  }
  for (int s = 0; s < setCount; ++s)
    for (int k = 0; k < sets[s].portals.Size(); ++k)
      if (sets[s].portals[k] < 0 || sets[s].portals[k] >= portalCount) return Automatic::kRefused;
  return Automatic::kRead;
}

bool IsSortedByX(const DynamicArray<Waypoint2>& waypoints) {
  for (int i = 1; i < waypoints.Size(); ++i)
    if (!(waypoints[i - 1].pos.x <= waypoints[i].pos.x)) return false;
  return true;
}

// Little-endian byte image of a file being written, of a size known in
// advance; Complete() tells whether exactly that many bytes were put.
class WpsImage {
 public:
  explicit WpsImage(size_t size) : bytes_(new unsigned char[size]), size_(size) {}

  void I32(int32_t value) { Raw(&value, 4); }
  void F32(float value) { Raw(&value, 4); }
  void U16(uint16_t value) { Raw(&value, 2); }
  void U8(uint8_t value) { Raw(&value, 1); }
  void Raw(const void* data, size_t n) {
    if (n > size_ - at_) {
      at_ = size_ + 1;
      return;
    }
    if (n > 0) std::memcpy(bytes_.get() + at_, data, n);
    at_ += n;
  }
  void Indices(const DynamicArray<int32_t>& list) {
    I32(list.Size());
    Raw(list.Elements(), size_t(list.Size()) * 4);
  }
  bool Complete() const { return at_ == size_; }
  const unsigned char* Bytes() const { return bytes_.get(); }
  size_t Size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

bool Pathfinder2::LoadContents(const char* name, float scale, bool skipAutomatic) {
  // Only a file without even a waypoint count leaves the graph as it was.
  bool started = false;
  const bool loaded = WithFileBytes(name, [&](WpsCursor in) {
    if (!in.Has(4)) return false;
    started = true;
    WpsGraph graph;
    if (!ReadWaypoints(in, scale, graph) || !ReadConnections(in, scale, graph)) return false;
    TrimConnections(graph);
    uint8_t flag;
    if (!in.U8(flag)) return false;

    const int newSetCount = graph.highestSet + 1 > 0 ? graph.highestSet + 1 : 1;
    DynamicArray<Pathfinder2Set> newSets;
    DynamicArray<Pathfinder2Portal> newPortals;
    bool withStructures = false;
    if (flag != 0 && !skipAutomatic) {
      switch (ReadAutomatic(in, graph.waypoints.Size(), newSetCount, newSets, newPortals)) {
        case Automatic::kRefused:
          return false;
        case Automatic::kCutShort:
          break;
        case Automatic::kRead:
          withStructures = true;
          break;
      }
    }

    ResetToEmptyGraph();
    waypoints = std::move(graph.waypoints);
    lengths = std::move(graph.lengths);
    targets = std::move(graph.targets);
    setCount = uint16_t(newSetCount);
    enableFlags.Clear();
    PadEnableFlags();
    sorted = false;
    if (withStructures) {
      sets = std::move(newSets);
      portals = std::move(newPortals);
      FindPortalAnchors();
      automaticPresent = true;
      // The structures were made on a sorted list; a file that claims them
      // on an unsorted one gets sorted again on demand.
      sorted = IsSortedByX(waypoints);
    }
    return true;
  });
  if (!loaded && started) ResetToEmptyGraph();
  return loaded;
}

bool Pathfinder2::MergeContents(const char* name, float scale) {
  return WithFileBytes(name, [&](WpsCursor in) {
    WpsGraph graph;
    if (!ReadWaypoints(in, scale, graph) || !ReadConnections(in, scale, graph)) return false;
    TrimConnections(graph);

    int offset = 0;
    for (int i = 0; i < waypoints.Size(); ++i)
      if (waypoints[i].set >= offset) offset = waypoints[i].set + 1;
    // The merged sets follow the highest set in use; past 4,095 their
    // numbers would wrap onto existing sets.
    if (graph.highestSet + offset >= kMaxSets) return false;
    if (int64_t(waypoints.Size()) + graph.waypoints.Size() > INT32_MAX / 2 ||
        int64_t(targets.Size()) + graph.targets.Size() > INT32_MAX / 2)
      return false;

    ClearAutomaticStructures();
    sorted = false;
    bordersValid = false;
    undo.Clear();
    const int oldWaypoints = waypoints.Size(), oldConnections = targets.Size();
    for (int c = 0; c < graph.targets.Size(); ++c) {
      targets.Add(graph.targets[c] + oldWaypoints);
      lengths.Add(graph.lengths[c]);
    }
    for (int i = 0; i < graph.waypoints.Size(); ++i) {
      Waypoint2 w = graph.waypoints[i];
      w.set = uint16_t(w.set + offset);
      w.first += oldConnections;
      w.SetFlag(kWaypointSelected, true);
      waypoints.Add(w);
    }
    // Every set in use, old and merged, keeps a number and an enable flag.
    int highest = -1;
    for (int i = 0; i < waypoints.Size(); ++i)
      if (waypoints[i].set > highest) highest = waypoints[i].set;
    setCount = uint16_t(highest >= 0 ? highest + 1 : 1);
    enableFlags.Clear();
    PadEnableFlags();
    return true;
  });
}

bool Pathfinder2::SaveContents(const char* name, float scale, bool generate) {
  if (generate) {
    ClearAutomaticStructures();
    GenerateAutomaticStructures();
  }
  if (!name || !*name) return false;

  const int n = waypoints.Size(), m = targets.Size();
  size_t size = 4 + size_t(n) * kRecordBytes + 4 + size_t(m) * 8 + 1;
  if (automaticPresent) {
    size += 4 + 4;
    for (int s = 0; s < sets.Size(); ++s)
      size += 8 + size_t(sets[s].waypoints.Size()) * 4 +
              (size_t(sets[s].portals.Size()) + size_t(sets[s].matrix.Size())) * 4;
    for (int p = 0; p < portals.Size(); ++p) size += 36 + size_t(portals[p].waypoints.Size()) * 4;
  }
  WpsImage out(size);
  out.I32(n);
  for (int i = 0; i < n; ++i) {
    const Waypoint2& w = waypoints[i];
    const Vector p = w.pos * scale;
    out.F32(p.x);
    out.F32(p.y);
    out.F32(p.z);
    out.U16(uint16_t(w.set & Waypoint2::kSetMask));
    out.U8(w.Has(kWaypointAllMonsters) ? 1 : 0);
    out.I32(w.first);
    out.I32(w.count);
  }
  out.I32(m);
  if (scale == 1.0f)
    out.Raw(lengths.Elements(), size_t(m) * 4);
  else
    for (int c = 0; c < m; ++c) out.F32(lengths[c] * scale);
  out.Raw(targets.Elements(), size_t(m) * 4);
  out.U8(automaticPresent ? 1 : 0);
  if (automaticPresent) {
    out.I32(sets.Size());
    for (int s = 0; s < sets.Size(); ++s) {
      const Pathfinder2Set& set = sets[s];
      out.Indices(set.waypoints);
      out.Indices(set.portals);
      if (set.portals.Size() > 0) out.Raw(set.matrix.Elements(), size_t(set.matrix.Size()) * 4);
    }
    out.I32(portals.Size());
    for (int p = 0; p < portals.Size(); ++p) {
      const Pathfinder2Portal& portal = portals[p];
      out.Indices(portal.waypoints);
      out.I32(portal.setA);
      out.I32(portal.setB);
      out.F32(portal.centre.x);
      out.F32(portal.centre.y);
      out.F32(portal.centre.z);
      out.F32(portal.width);
      out.I32(portal.end1);
      out.I32(portal.end2);
    }
  }
  if (!out.Complete()) return false;
  return walkmapfiles::ReplaceDiskFile(name, out.Bytes(), out.Size());
}
