// Pathfinder2: the tools that reshape a whole walk map: merging waypoints
// closer than a distance, removing connections through level geometry, and
// importing the first pathfinder's sets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "pathfinding/graph/FloatKeyOrder.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/RaySegment.h"
#include "pathfinding/graph/WaypointSet.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

// ---------------------------------------------------------------- merging

namespace {

// The waypoints (sorted by x) cut into slabs along x, each no wider than
// the merge distance, each slab's finite waypoints ordered by z: a merge
// meets a waypoint's neighbours by looking up the z band around it in the
// few slabs its x window covers, instead of walking the whole window (a
// column of a grid-like map lies in one window). A waypoint with a
// coordinate that is not finite is at no finite distance from any other
// and is left out.
class ZSlabs {
 public:
  ZSlabs(const DynamicArray<Waypoint2>& waypoints, float d) {
    const int n = waypoints.Size();
    slabOf_.resize(size_t(n));
    entryOf_.assign(size_t(n), -1);
    std::vector<floatkey::Keyed> byZ, scratch;
    byZ.reserve(size_t(n));
    for (int i = 0, start = 0; i < n; ++i) {
      const Vector& p = waypoints[i].pos;
      if (i == 0 || !(p.x - waypoints[start].pos.x < d)) {
        start = i;
        begin_.push_back(0);
      }
      slabOf_[size_t(i)] = int(begin_.size()) - 1;
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
        byZ.push_back({floatkey::Bits(p.z), i});
    }
    begin_.push_back(0);
    // All entries by z, then spread over their slabs keeping that order.
    floatkey::Sort(byZ, scratch);
    for (const floatkey::Keyed& k : byZ) ++begin_[size_t(slabOf_[size_t(k.index)]) + 1];
    for (size_t s = 1; s < begin_.size(); ++s) begin_[s] += begin_[s - 1];
    std::vector<int> fill(begin_.begin(), begin_.end() - 1);
    entries_.resize(byZ.size());
    for (const floatkey::Keyed& k : byZ) {
      const int at = fill[size_t(slabOf_[size_t(k.index)])]++;
      entries_[size_t(at)] = {waypoints[k.index].pos.z, k.index};
      entryOf_[size_t(k.index)] = at;
    }
  }

  // Calls take(j) for the finite j in (i, e) of the slabs that range
  // covers whose z differs from i's by less than d: every j of the range
  // closer than d to i is among them, as a squared distance below d * d
  // has each coordinate's difference below d.
  template <class Take>
  void Gather(const DynamicArray<Waypoint2>& waypoints, int i, int e, float d, Take take) const {
    const float z = waypoints[i].pos.z;
    const int own = entryOf_[size_t(i)];
    if (e <= i + 1 || own < 0) return;
    // Rounding keeps the differences in the order of the entries' z, so
    // each slab's band is one run of it. In i's own slab the run is walked
    // out from i's entry both ways: no search.
    const Entry* first = entries_.data() + begin_[size_t(slabOf_[size_t(i)])];
    const Entry* last = entries_.data() + begin_[size_t(slabOf_[size_t(i)]) + 1];
    for (const Entry* k = entries_.data() + own; k-- != first && z - k->z < d;)
      if (k->index > i && k->index < e) take(k->index);
    for (const Entry* k = entries_.data() + own + 1; k != last && k->z - z < d; ++k)
      if (k->index > i && k->index < e) take(k->index);
    for (int s = slabOf_[size_t(i)] + 1; s <= slabOf_[size_t(e - 1)]; ++s) {
      const Entry* from = entries_.data() + begin_[size_t(s)];
      const Entry* to = entries_.data() + begin_[size_t(s) + 1];
      const Entry* k =
          std::partition_point(from, to, [&](const Entry& a) { return !(z - a.z < d); });
      for (; k != to && k->z - z < d; ++k)
        if (k->index > i && k->index < e) take(k->index);
    }
  }

 private:
  struct Entry {
    float z;
    int index;
  };

  std::vector<int> slabOf_, begin_;  // begin_ ends with the entries' count
  std::vector<int> entryOf_;         // each waypoint's entry, -1 for none
  std::vector<Entry> entries_;       // by slab, then by z
};

}  // namespace

void Pathfinder2::MergeWaypointsBelowDistance(float d) {
  const int n = waypoints.Size();
  if (n == 0 || !(d > 0.0f)) return;
  ClearAutomaticStructures();
  SortWaypoints();
  const float d2 = d * d;
  bool anySelected = false;
  for (int i = 0; i < n && !anySelected; ++i) anySelected = waypoints[i].Has(kWaypointSelected);
  const auto takesPart = [&](int i) { return !anySelected || waypoints[i].Has(kWaypointSelected); };

  // Grouping: a sliding window over the x order, each waypoint meeting
  // the later ones of its window that lie closer than d. A group's value
  // is its lowest index (its root), and group[root] == root.
  std::vector<int> group(size_t(n), -1);
  const ZSlabs slabs(waypoints, d);
  std::vector<int> near;
  for (int i = 0, e = 0; i < n; ++i) {
    while (e < n && waypoints[e].pos.x - waypoints[i].pos.x < d) ++e;
    if (!takesPart(i)) continue;
    near.clear();
    slabs.Gather(waypoints, i, e, d, [&](int j) {
      if (takesPart(j) && waypoints[i].DistSquared(waypoints[j]) < d2) near.push_back(j);
    });
    if (near.empty()) continue;
    int root = group[size_t(i)] >= 0 && group[size_t(i)] < i ? group[size_t(i)] : i;
    for (const int j : near)
      if (group[size_t(j)] >= 0 && group[size_t(j)] < root) root = group[size_t(j)];
    for (const int j : near) group[size_t(j)] = root;
    group[size_t(i)] = root;
  }

  // Each group's members, ascending, from members[memberStart[g]] on (its
  // root first).
  std::vector<int> memberStart(size_t(n) + 1, 0), members;
  for (int a = 0; a < n; ++a)
    if (group[size_t(a)] >= 0) ++memberStart[size_t(group[size_t(a)]) + 1];
  for (int g = 0; g < n; ++g) memberStart[size_t(g) + 1] += memberStart[size_t(g)];
  members.resize(size_t(memberStart[size_t(n)]));
  {
    std::vector<int> fill(memberStart.begin(), memberStart.end() - 1);
    for (int a = 0; a < n; ++a)
      if (group[size_t(a)] >= 0) members[size_t(fill[size_t(group[size_t(a)])]++)] = a;
  }

  // Summaries by group value, from the highest member down.
  std::vector<Vector> centroid(static_cast<size_t>(n));
  std::vector<int> majority(size_t(n), -1);
  std::vector<int> setCounts(size_t(kMaxSets), 0);
  std::vector<int> touched;
  for (int g = 0; g < n; ++g) {
    if (group[size_t(g)] != g) continue;
    const int* first = members.data() + memberStart[size_t(g)];
    const int* k = members.data() + memberStart[size_t(g) + 1] - 1;
    Vector sum = waypoints[*k].pos;
    int count = 1, best = waypoints[*k].set, bestCount = 1;
    setCounts[size_t(best)] = 1;
    touched.assign(1, best);
    while (k-- != first) {
      sum = sum + waypoints[*k].pos;
      ++count;
      const int s = waypoints[*k].set;
      if (setCounts[size_t(s)]++ == 0) touched.push_back(s);
      if (setCounts[size_t(s)] > bestCount) {
        bestCount = setCounts[size_t(s)];
        best = s;
      }
    }
    for (const int s : touched) setCounts[size_t(s)] = 0;
    centroid[size_t(g)] = sum * (1.0f / float(count));
    majority[size_t(g)] = best;
  }

  std::vector<int> newIndex(static_cast<size_t>(n));
  int kept = 0;
  for (int a = 0; a < n; ++a) {
    const int g = group[size_t(a)];
    newIndex[size_t(a)] = g < 0 || g == a ? kept++ : newIndex[size_t(g)];
  }
  // Where a connection to t ends: t itself, or its group's centroid.
  const auto endOf = [&](int t) {
    const int g = group[size_t(t)];
    return g >= 0 ? centroid[size_t(g)] : waypoints[t].pos;
  };

  const uint8_t keptFlags = kWaypointDisabled | kWaypointAllMonsters | kWaypointBorder;
  DynamicArray<Waypoint2> merged(kept);
  // A merged waypoint's connections come from its members' and never
  // outnumber them: room for all at once, so the lists never move.
  DynamicArray<int32_t> newTargets(targets.Size());
  DynamicArray<float> newLengths(lengths.Size());
  newTargets.FastClear();
  newLengths.FastClear();
  for (int a = 0; a < n; ++a) {
    const int g = group[size_t(a)];
    if (g >= 0 && g != a) continue;
    const Waypoint2& old = waypoints[a];
    Waypoint2& w = merged[newIndex[size_t(a)]];
    w = old;
    w.flags = uint8_t(old.flags & keptFlags);
    w.first = newTargets.Size();
    if (g < 0) {
      for (int c = old.first; c < RangeEnd(a); ++c) {
        const int t = targets[c];
        newTargets.Add(newIndex[size_t(t)]);
        newLengths.Add(group[size_t(t)] < 0 ? lengths[c] : (endOf(t) - old.pos).Length());
      }
    } else {
      w.pos = centroid[size_t(g)];
      w.set = uint16_t(majority[size_t(g)]);
      w.SetFlag(kWaypointSelected, true);
      for (int c = old.first; c < RangeEnd(a); ++c) {
        const int t = targets[c];
        if (group[size_t(t)] == g) continue;
        newTargets.Add(newIndex[size_t(t)]);
        newLengths.Add((endOf(t) - w.pos).Length());
      }
      for (int m = memberStart[size_t(g)] + 1; m < memberStart[size_t(g) + 1]; ++m) {
        const int b = members[size_t(m)];
        for (int c = waypoints[b].first; c < RangeEnd(b); ++c) {
          const int t = targets[c];
          if (group[size_t(t)] == g) continue;
          const int target = newIndex[size_t(t)];
          bool present = false;
          for (int k = w.first; k < newTargets.Size() && !present; ++k)
            present = newTargets[k] == target;
          if (present) continue;
          newTargets.Add(target);
          newLengths.Add((endOf(t) - w.pos).Length());
        }
      }
    }
    w.count = newTargets.Size() - w.first;
  }
  waypoints = std::move(merged);
  targets = std::move(newTargets);
  lengths = std::move(newLengths);
  FreeConnectionsIfEmpty();
  // Indices changed: recorded positions name other waypoints now.
  undo.Clear();
  bordersValid = false;
  AssertTwoWayPaths();
  ValidateSets();
  sorted = false;
  SortWaypoints();
  // Splitting sets may have moved waypoints after the flags were computed.
  bordersValid = false;
  CalculateBorders();
}

// ---------------------------------------------------------------- geometry

namespace {

// A level mesh and its box, side by side in one array: a corridor line
// is tested against every box.
struct MeshBox {
  BoundingBox box;
  const WorldMesh* mesh;
};

// The world's level meshes, in its mesh table's order.
std::vector<MeshBox> LevelMeshes(const World* world) {
  std::vector<MeshBox> out;
  const DynamicArray<Entity*>* table = world ? world->KindTable(kEntityMesh) : nullptr;
  for (int i = 0; table && i < table->Size(); ++i)
    if (const WorldMesh* mesh = (*table)[i] ? (*table)[i]->AsMesh() : nullptr)
      out.push_back({mesh->worldBox, mesh});
  return out;
}

// Whether the segment passes through a triangle of one of the meshes; its
// direction and length are worked out once for all of them, and the boxes
// are looked at before the meshes.
bool SegmentHitsAny(const Vector& a, const Vector& b, const std::vector<MeshBox>& meshes) {
  const Vector along = b - a;
  const float length = along.Length();
  if (!(length > 0.0f)) return false;
  const Vector direction = along * (1.0f / length);
  for (const MeshBox& m : meshes)
    if (raysegment::SegmentMeetsBox(a, direction, length, m.box) &&
        SegmentHitsMesh(a, direction, length, *m.mesh))
      return true;
  return false;
}

// The meshes a corridor's lines may meet, picked by box: a line of the
// corridor lies inside the box around the connection's ends widened by the
// corridor's half width along x and z, so a mesh whose box is apart from
// that box by more than rounding can move a segment-box test cannot pass
// that test. A box with a coordinate that is not a number is always picked
// (the segment-box test passes over such a coordinate), and so is every
// mesh when a position or the width is not finite.
class CorridorReach {
 public:
  explicit CorridorReach(const std::vector<MeshBox>& meshes) : meshes_(meshes) {
    for (const MeshBox& m : meshes) {
      const BoundingBox& b = m.box;
      const float c[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
      Box box;
      box.always = false;
      for (int k = 0; k < 6; ++k) box.always = box.always || std::isnan(c[k]);
      for (int axis = 0; axis < 3; ++axis) {
        box.lo[axis] = std::min(c[axis], c[axis + 3]);
        box.hi[axis] = std::max(c[axis], c[axis + 3]);
      }
      boxes_.push_back(box);
    }
  }

  // The meshes the corridor of half width offset around a to b may meet,
  // in the meshes' order; false when there is none.
  bool Near(const Vector& a, const Vector& b, float offset, std::vector<MeshBox>& near) const {
    near.clear();
    const float w = std::fabs(offset);
    const float ends[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
    float lo[3], hi[3], size = w;
    bool finite = std::isfinite(w);
    for (int axis = 0; axis < 3; ++axis) {
      finite = finite && std::isfinite(ends[axis]) && std::isfinite(ends[axis + 3]);
      lo[axis] = std::min(ends[axis], ends[axis + 3]);
      hi[axis] = std::max(ends[axis], ends[axis + 3]);
      size = std::max(size, std::max(std::fabs(lo[axis]), std::fabs(hi[axis])));
    }
    if (!finite) {
      near = meshes_;
      return !near.empty();
    }
    // Far more than the rounding of the lines' shifted ends, directions and
    // slab parameters.
    const float margin = 1e-4f * (1.0f + 2.0f * size);
    const float widen[3] = {w + margin, margin, w + margin};
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] -= widen[axis];
      hi[axis] += widen[axis];
    }
    for (size_t m = 0; m < boxes_.size(); ++m) {
      const Box& box = boxes_[m];
      if (box.always || (box.hi[0] >= lo[0] && box.lo[0] <= hi[0] && box.hi[1] >= lo[1] &&
                         box.lo[1] <= hi[1] && box.hi[2] >= lo[2] && box.lo[2] <= hi[2]))
        near.push_back(meshes_[m]);
    }
    return !near.empty();
  }

 private:
  struct Box {
    float lo[3], hi[3];
    bool always;
  };

  const std::vector<MeshBox>& meshes_;
  std::vector<Box> boxes_;
};

}  // namespace

int Pathfinder2::ConnectionCollidingWithGeometry(const Vector& a, const Vector& b) const {
  return SegmentHitsAny(a, b, LevelMeshes(world)) ? 1 : 0;
}

void Pathfinder2::Selected_RemoveConnectionsCollidingWithGeometry(float offset) {
  const int n = waypoints.Size();
  if (targets.Size() == 0) return;
  // Every pair of selected waypoints joined either way, once, in (i, j)
  // order: the tests do not depend on each other, so collecting them first
  // gives what a walk over all pairs would.
  std::vector<std::pair<int, int>> pairs;
  for (int s = 0; s < n; ++s) {
    if (!waypoints[s].Has(kWaypointSelected)) continue;
    for (int c = waypoints[s].first; c < RangeEnd(s); ++c) {
      const int t = targets[c];
      if (t != s && waypoints[t].Has(kWaypointSelected))
        pairs.emplace_back(std::min(s, t), std::max(s, t));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  const Vector shifts[5] = {Vector(0, 0, 0), Vector(offset, 0, 0), Vector(-offset, 0, 0),
                            Vector(0, 0, offset), Vector(0, 0, -offset)};
  const std::vector<MeshBox> meshes = LevelMeshes(world);
  const CorridorReach reach(meshes);
  std::vector<MeshBox> near;
  std::vector<std::pair<int, int>> blocked;
  for (const auto& [i, j] : pairs) {
    // Only the meshes whose boxes the corridor can reach are tested; most
    // connections have none near.
    if (!reach.Near(waypoints[i].pos, waypoints[j].pos, offset, near)) continue;
    for (const Vector& shift : shifts)
      if (SegmentHitsAny(waypoints[i].pos + shift, waypoints[j].pos + shift, near)) {
        blocked.emplace_back(i, j);
        blocked.emplace_back(j, i);
        break;
      }
  }
  if (blocked.empty()) return;
  std::sort(blocked.begin(), blocked.end());
  // The remaining connections keep their order.
  std::vector<std::vector<int32_t>> rowsT(static_cast<size_t>(n));
  std::vector<std::vector<float>> rowsL(static_cast<size_t>(n));
  for (int s = 0; s < n; ++s)
    for (int c = waypoints[s].first; c < RangeEnd(s); ++c) {
      if (std::binary_search(blocked.begin(), blocked.end(), std::make_pair(s, int(targets[c]))))
        continue;
      rowsT[size_t(s)].push_back(targets[c]);
      rowsL[size_t(s)].push_back(lengths[c]);
    }
  ReplaceConnections(rowsT, rowsL);
  CalculateBorders();
}

// ---------------------------------------------------------------- import

void Pathfinder2::ImportFromOldPathfinder() {
  if (!world || !world->pathfinder) return;
  Pathfinder& old = *world->pathfinder;
  const int zoneSets = old.ZoneSetCount();
  if (zoneSets + 1 > kMaxSets) {
    GEngineLog.Print("walk map: not imported: %d zone sets and the default set pass the %d sets",
                     zoneSets, kMaxSets);
    return;
  }
  ClearContents();
  undo.Clear();
  ImportFromOldPathfinderFromWpSet(old.GetWaypointsInZone(-1), 0);
  for (int z = 0; z < zoneSets; ++z) ImportFromOldPathfinderFromWpSet(old.GetWaypointsInZone(z), z + 1);
  setCount = uint16_t(zoneSets + 1);
  enableFlags.Clear();
  for (int s = 0; s < setCount; ++s) enableFlags.Add(1);
  sorted = false;
  bordersValid = false;
  AssertTwoWayPaths();
  CalculateBorders();
  ClearAutomaticStructures();
  ValidateSets();
}

namespace {

// Exact-position lookup: the key is the coordinates' bits, -0 read as 0
// (they compare equal); a coordinate that is not a number matches nothing.
struct PositionKey {
  uint32_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};

struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    return (size_t(k.x) * 0x9E3779B1u) ^ (size_t(k.y) * 0x85EBCA77u) ^ (size_t(k.z) * 0xC2B2AE3Du);
  }
};

bool KeyOf(const Vector& p, PositionKey& key) {
  if (p.x != p.x || p.y != p.y || p.z != p.z) return false;
  const auto bits = [](float f) {
    if (f == 0.0f) f = 0.0f;
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  key = {bits(p.x), bits(p.y), bits(p.z)};
  return true;
}

}  // namespace

bool Pathfinder2::ImportFromOldPathfinderFromWpSet(const WaypointSet* s, int set) {
  if (set < 0 || set >= kMaxSets) {
    GEngineLog.Print("walk map: set %d not imported: set numbers run from 0 to %d", set,
                     kMaxSets - 1);
    return false;
  }
  if (!s || s->NumberOfWaypoints() == 0) return true;
  std::unordered_map<PositionKey, int, PositionHash> at;
  PositionKey key;
  for (int i = 0; i < waypoints.Size(); ++i)
    if (KeyOf(waypoints[i].pos, key)) at.emplace(key, i);
  const int count = s->NumberOfWaypoints();
  std::vector<int> newOf(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Vector& p = (*s)[i];
    const bool keyed = KeyOf(p, key);
    const auto found = keyed ? at.find(key) : at.end();
    if (found != at.end()) {
      newOf[size_t(i)] = found->second;
      continue;
    }
    uint8_t flags = 0;
    if (s->IsDisabled(i)) flags |= kWaypointDisabled;
    if (s->IsAllMonsters(i)) flags |= kWaypointAllMonsters;
    const int added = AddWaypoint(Waypoint2(p, set, flags));
    newOf[size_t(i)] = added;
    if (keyed) at.emplace(key, added);
  }
  // Sources ascending: the new indices in order, each listing its old
  // waypoint's neighbours (a waypoint standing for several old ones lists
  // each of theirs, in old order).
  std::vector<std::vector<int>> oldBehind(static_cast<size_t>(waypoints.Size()));
  for (int i = 0; i < count; ++i) oldBehind[size_t(newOf[size_t(i)])].push_back(i);
  DynamicArray<int> sources, pairTargets;
  for (int w = 0; w < waypoints.Size(); ++w)
    for (const int i : oldBehind[size_t(w)]) {
      int cursor = 0;
      float length;
      for (int next = s->GetNextAvailableFrom(i, cursor, length); next >= 0;
           next = s->GetNextAvailableFrom(i, cursor, length))
        if (next < count) {
          sources.Add(w);
          pairTargets.Add(newOf[size_t(next)]);
        }
    }
  MassAddConnection(sources, pairTargets);
  return true;
}
