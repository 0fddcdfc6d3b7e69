// The primitive queries and changes of the waypoint graph.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "pathfinding/graph/FirstMinimumTree.h"
#include "pathfinding/graph/FloatKeyOrder.h"
#include "pathfinding/graph/Pathfinder2.h"

namespace {

// Whether the connections are packed in waypoint order and every one has
// its reverse: a graph AssertTwoWayPaths would leave as it is. Linear in
// the connections (their reverses gathered by target once).
bool PackedAndTwoWay(const DynamicArray<Waypoint2>& waypoints, const DynamicArray<int32_t>& targets) {
  const int n = waypoints.Size();
  std::vector<int32_t> start(size_t(n) + 1, 0);
  int running = 0;
  for (int i = 0; i < n; ++i) {
    if (waypoints[i].first != running) return false;
    running += waypoints[i].count;
  }
  if (running != targets.Size()) return false;
  for (int c = 0; c < running; ++c) ++start[size_t(targets[c]) + 1];
  for (int t = 0; t < n; ++t) start[size_t(t) + 1] += start[size_t(t)];
  // incoming[start[t] .. start[t + 1]) holds the sources leading to t.
  std::vector<int32_t> incoming(static_cast<size_t>(running)), fill(start.begin(), start.end() - 1);
  for (int i = 0; i < n; ++i)
    for (int c = waypoints[i].first; c < waypoints[i].first + waypoints[i].count; ++c)
      incoming[size_t(fill[size_t(targets[c])]++)] = i;
  std::vector<int32_t> leadsFrom(size_t(n), -1);
  for (int i = 0; i < n; ++i) {
    for (int c = waypoints[i].first; c < waypoints[i].first + waypoints[i].count; ++c)
      leadsFrom[size_t(targets[c])] = i;
    for (int32_t k = start[size_t(i)]; k < start[size_t(i) + 1]; ++k)
      if (leadsFrom[size_t(incoming[size_t(k)])] != i) return false;
  }
  return true;
}

// Whether every x is below the next (x that is not a number counting as
// infinite, equal to an infinite x) and the connections are packed in
// waypoint order: a graph the sort by x leaves as it is.
bool InStrictXOrderAndPacked(const DynamicArray<Waypoint2>& waypoints) {
  const auto key = [](float x) { return std::isnan(x) ? std::numeric_limits<float>::infinity() : x; };
  int running = 0;
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (i > 0 && !(key(waypoints[i - 1].pos.x) < key(waypoints[i].pos.x))) return false;
    if (waypoints[i].first != running) return false;
    running += waypoints[i].count;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- queries

int Pathfinder2::GetWaypointByPosition(const Vector& p) const {
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].pos == p) return i;
  return -1;
}

void Pathfinder2::GetWaypointPath(int i, int n, int& target, float& length) const {
  const int c = waypoints[i].first + n;
  target = targets[c];
  length = lengths[c];
}

Waypoint2* Pathfinder2::GetNextAvailableFrom(int i, int& n, int& target, float& length) {
  if (n >= waypoints[i].count) return nullptr;
  GetWaypointPath(i, n, target, length);
  ++n;
  return &waypoints[target];
}

bool Pathfinder2::Connected(int a, int b) const {
  if (targets.Size() == 0) return false;
  for (int c = waypoints[a].first; c < RangeEnd(a); ++c)
    if (targets[c] == b) return true;
  return false;
}

int Pathfinder2::GetIndexOfWaypointClosestTo(const Vector& query, float maxDist) {
  // Sorting moves the list: a query naming one of its waypoints is copied
  // first.
  const Vector p = query;
  SortWaypoints();
  const int n = waypoints.Size();
  if (n == 0) return -1;
  // The last waypoint whose x is below p's (the first when there is none).
  int low = 0, high = n;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (waypoints[middle].pos.x < p.x)
      low = middle + 1;
    else
      high = middle;
  }
  const int start = low > 0 ? low - 1 : 0;
  int best = start;
  float bestSq = (waypoints[start].pos - p).LengthSq();
  // One step down, then one step up, per round; a direction ends once no
  // waypoint beyond it can be nearer along x alone.
  int down = start - 1, up = start + 1;
  bool goDown = down >= 0, goUp = up < n;
  const auto visit = [&](int i) {
    const float d = (waypoints[i].pos - p).LengthSq();
    if (d < bestSq) {
      bestSq = d;
      best = i;
    }
    const float gap = waypoints[i].pos.x - p.x;
    return !(bestSq < gap * gap);
  };
  while (goDown || goUp) {
    if (goDown) goDown = visit(down) && --down >= 0;
    if (goUp) goUp = visit(up) && ++up < n;
  }
  return bestSq < maxDist * maxDist ? best : -1;
}

void Pathfinder2::GetClosestWaypoint(const Vector& p, int& index, float& dist) const {
  const int n = waypoints.Size();
  if (n == 0) {
    index = -1;
    return;
  }
  int best = 0;
  float bestSq = (waypoints[0].pos - p).LengthSq();
  for (int i = 1; i < n; ++i) {
    const float d = (waypoints[i].pos - p).LengthSq();
    if (d < bestSq) {
      bestSq = d;
      best = i;
    }
  }
  index = best;
  dist = std::sqrt(bestSq);
}

// ---------------------------------------------------------------- waypoints

int Pathfinder2::AddWaypoint(const Waypoint2& w) {
  Waypoint2 copy = w;
  copy.first = targets.Size();
  copy.count = 0;
  const int at = waypoints.Add(copy);
  sorted = false;
  ClearAutomaticStructures();
  return at;
}

void Pathfinder2::RemoveWaypoint(int i) {
  const int n = waypoints.Size();
  if (i < 0 || i >= n) return;
  undo.Clear();
  if (targets.Size() > 0) {
    int kept = 0;
    for (int j = 0; j < n; ++j)
      if (j != i)
        for (int c = waypoints[j].first; c < RangeEnd(j); ++c) kept += targets[c] != i;
    if (kept == 0) {
      targets.Clear();
      lengths.Clear();
      for (int j = 0; j < n; ++j) waypoints[j].first = waypoints[j].count = 0;
    } else {
      DynamicArray<int32_t> newTargets(kept);
      DynamicArray<float> newLengths(kept);
      int filled = 0;
      for (int j = 0; j < n; ++j) {
        Waypoint2& w = waypoints[j];
        const int start = filled;
        if (j != i)
          for (int c = w.first; c < w.first + w.count; ++c) {
            const int t = targets[c];
            if (t == i) continue;
            newTargets[filled] = t > i ? t - 1 : t;
            newLengths[filled++] = lengths[c];
          }
        w.first = start;
        w.count = filled - start;
      }
      targets = std::move(newTargets);
      lengths = std::move(newLengths);
    }
  }
  waypoints.Remove(i);
  sorted = false;
  bordersValid = false;
  ClearAutomaticStructures();
}

int Pathfinder2::IndexOf(const Waypoint2& w) const {
  const Waypoint2* base = waypoints.Elements();
  if (&w >= base && &w < base + waypoints.Size()) return FastGetWaypointIndex(&w);
  return GetWaypointIndex(w);
}

void Pathfinder2::RemoveWaypoint(Waypoint2& w) { RemoveWaypoint(IndexOf(w)); }

void Pathfinder2::MoveWaypoint(int i, const Vector& p, bool recalc) {
  if (!RoutablePoint(p)) return;
  waypoints[i].pos = p;
  if (recalc) RecalculateDistances(i);
  sorted = false;
  ClearAutomaticStructures();
}

void Pathfinder2::MoveWaypoint(Waypoint2& w, const Vector& p, bool recalc) {
  const int i = IndexOf(w);
  if (i >= 0) MoveWaypoint(i, p, recalc);
}

// ---------------------------------------------------------------- connections

void Pathfinder2::AddConnection(int a, int b) {
  const int n = waypoints.Size();
  if (a < 0 || b < 0 || a >= n || b >= n || Connected(a, b)) return;
  const int at = RangeEnd(a);
  targets.Insert(b, at);
  lengths.Insert(Dist(a, b), at);
  ++waypoints[a].count;
  for (int j = a + 1; j < n; ++j) ++waypoints[j].first;
  CalculateBorder(a);
  CalculateBorder(b);
  ClearAutomaticStructures();
}

void Pathfinder2::RemoveConnection(int a, int b) {
  const int n = waypoints.Size();
  if (targets.Size() == 0 || a < 0 || a >= n) return;
  int at = -1;
  for (int c = waypoints[a].first; c < RangeEnd(a) && at < 0; ++c)
    if (targets[c] == b) at = c;
  if (at < 0) return;
  targets.Remove(at);
  lengths.Remove(at);
  --waypoints[a].count;
  for (int j = a + 1; j < n; ++j) --waypoints[j].first;
  FreeConnectionsIfEmpty();
  CalculateBorder(a);
  if (b >= 0 && b < n) CalculateBorder(b);
  ClearAutomaticStructures();
}

void Pathfinder2::MassAddConnection(const DynamicArray<int>& sources,
                                    const DynamicArray<int>& pairTargets) {
  const int pairs = std::min(sources.Size(), pairTargets.Size());
  if (pairs == 0) return;
  const int n = waypoints.Size();
  DynamicArray<int32_t> newTargets(targets.Size() + pairs);
  DynamicArray<float> newLengths(targets.Size() + pairs);
  // leadsFrom[t] == i while i already has a connection to t: a waypoint
  // many pairs lead to is checked in constant time, not by a scan.
  std::vector<int> leadsFrom(size_t(n), -1);
  int filled = 0, k = 0;
  for (int i = 0; i < n; ++i) {
    Waypoint2& w = waypoints[i];
    const int start = filled;
    for (int c = w.first; c < w.first + w.count; ++c) {
      leadsFrom[size_t(targets[c])] = i;
      newTargets[filled] = targets[c];
      newLengths[filled++] = lengths[c];
    }
    for (; k < pairs && sources[k] == i; ++k) {
      const int t = pairTargets[k];
      if (t < 0 || t >= n || leadsFrom[size_t(t)] == i) continue;
      leadsFrom[size_t(t)] = i;
      newTargets[filled] = t;
      newLengths[filled++] = w.Dist(waypoints[t]);
    }
    w.first = start;
    w.count = filled - start;
  }
  newTargets.Shrink(filled);
  newLengths.Shrink(filled);
  targets = std::move(newTargets);
  lengths = std::move(newLengths);
  FreeConnectionsIfEmpty();
  // New connections may cross sets: every flag is recomputed, not only the
  // ones already known to be stale.
  bordersValid = false;
  CalculateBorders();
  ClearAutomaticStructures();
}

void Pathfinder2::MassRemoveConnection(const DynamicArray<int>& sources,
                                       const DynamicArray<int>& pairTargets) {
  const int pairs = std::min(sources.Size(), pairTargets.Size());
  if (pairs == 0 || targets.Size() == 0) return;
  const int n = waypoints.Size();
  int running = 0, k = 0;
  for (int i = 0; i < n; ++i) {
    Waypoint2& w = waypoints[i];
    int count = w.count;
    for (; k < pairs && sources[k] == i; ++k) {
      for (int c = w.first; c < w.first + count; ++c) {
        if (targets[c] != pairTargets[k]) continue;
        const int last = w.first + count - 1;
        targets[c] = targets[last];
        lengths[c] = lengths[last];
        --count;
        break;
      }
    }
    // Earlier waypoints only shrank, so running <= first: a forward copy.
    for (int c = 0; c < count; ++c) {
      targets[running + c] = targets[w.first + c];
      lengths[running + c] = lengths[w.first + c];
    }
    w.first = running;
    w.count = count;
    running += count;
  }
  if (running != targets.Size()) {
    targets.Shrink(running);
    lengths.Shrink(running);
    FreeConnectionsIfEmpty();
  }
  bordersValid = false;
  CalculateBorders();
  ClearAutomaticStructures();
}

void Pathfinder2::AssertTwoWayPaths() {
  const int m = targets.Size();
  if (m == 0) return;
  if (PackedAndTwoWay(waypoints, targets)) {
    // Nothing to add: what the mass add below would still do, without
    // ordering every connection first.
    bordersValid = false;
    CalculateBorders();
    ClearAutomaticStructures();
    return;
  }
  DynamicArray<int> sources(m), reverse(m);
  int k = 0;
  for (int i = 0; i < waypoints.Size(); ++i)
    for (int c = waypoints[i].first; c < RangeEnd(i); ++c) {
      sources[k] = targets[c];
      reverse[k++] = i;
    }
  // A selection sort by source that swaps the first strictly smallest later
  // entry into place; the order it leaves among equal sources decides the
  // order of the added connections, so it is reproduced exactly.
  const int none = std::numeric_limits<int>::max();
  FirstMinimumTree<int> tree(m, none);
  tree.Fill(std::vector<int>(sources.Elements(), sources.Elements() + m));
  for (int p = 0; p < m; ++p) {
    tree.Set(p, none);
    const int smallest = tree.First();
    if (tree.At(smallest) >= sources[p]) continue;
    sources.Swap(p, smallest);
    reverse.Swap(p, smallest);
    tree.Set(smallest, sources[smallest]);
  }
  MassAddConnection(sources, reverse);
}

void Pathfinder2::RecalculateDistances(int i) {
  if (targets.Size() == 0) return;
  for (int c = waypoints[i].first; c < RangeEnd(i); ++c) lengths[c] = Dist(i, targets[c]);
  for (int j = 0; j < waypoints.Size(); ++j)
    for (int c = waypoints[j].first; c < RangeEnd(j); ++c)
      if (targets[c] == i) lengths[c] = Dist(j, i);
  ClearAutomaticStructures();
}

void Pathfinder2::RecalculateAllDistances() {
  if (targets.Size() == 0) return;
  for (int j = 0; j < waypoints.Size(); ++j)
    for (int c = waypoints[j].first; c < RangeEnd(j); ++c) lengths[c] = Dist(j, targets[c]);
  ClearAutomaticStructures();
}

// ---------------------------------------------------------------- order

void Pathfinder2::SortWaypoints() {
  if (sorted) return;
  const int n = waypoints.Size();
  if (n == 0) {
    sorted = true;
    return;
  }
  undo.Clear();
  ClearAutomaticStructures();
  if (InStrictXOrderAndPacked(waypoints)) {
    // Every pick is the list's first smallest x, its next entry in index
    // order: nothing would move.
    sorted = true;
    return;
  }

  // The order of a selection by x over a list of the indices not yet
  // placed, the picked entry replaced by the list's last: the first
  // smallest x of the list in its current order is taken each time; x that
  // is not a number sorts last. The keys come out in ascending order, so
  // only the order within each run of equal keys needs the list: it is
  // replayed with every index's place in it, one run at a time, in
  // O(n log n) instead of a search per pick.
  std::vector<floatkey::Keyed> byKey(n), scratch;
  std::vector<int> place(n), at(n);
  for (int i = 0; i < n; ++i) {
    byKey[i] = {floatkey::Bits(waypoints[i].pos.x), i};
    place[i] = at[i] = i;
  }
  floatkey::Sort(byKey, scratch);
  std::vector<int> order(n), newIndex(n), run;
  int out = 0;
  // Takes the index at place `picked`; the list's last moves there.
  const auto pick = [&](int picked) {
    const int last = n - 1 - out;
    order[out] = at[picked];
    newIndex[at[picked]] = out;
    ++out;
    const int moved = at[last];
    at[picked] = moved;
    place[moved] = picked;
    return last;
  };
  for (int begin = 0; begin < n;) {
    int end = begin + 1;
    while (end < n && byKey[end].bits == byKey[begin].bits) ++end;
    if (end == begin + 1) {
      pick(place[byKey[begin].index]);
      begin = end;
      continue;
    }
    // The run's places, ascending: the first is the next pick. When the
    // list's last entry belongs to the run (the run's highest place is the
    // last one), it moves into the picked place and becomes the run's first.
    run.clear();
    for (int k = begin; k < end; ++k) run.push_back(place[byKey[k].index]);
    std::sort(run.begin(), run.end());
    size_t head = 0, tail = run.size();
    while (head < tail) {
      const int picked = run[head++];
      const int last = pick(picked);
      if (head < tail && run[tail - 1] == last) {
        --tail;
        run[--head] = picked;
      }
    }
    begin = end;
  }

  // The waypoints move in place, cycle by cycle of the permutation (a
  // second array of them is as large as the map and new to the cache).
  for (int start = 0; start < n; ++start) {
    if (order[start] < 0) continue;
    const Waypoint2 first = waypoints[start];
    int p = start;
    while (order[p] != start) {
      const int from = order[p];
      waypoints[p] = waypoints[from];
      order[p] = -1;
      p = from;
    }
    waypoints[p] = first;
    order[p] = -1;
  }
  DynamicArray<Waypoint2>& placed = waypoints;
  if (targets.Size() > 0) {
    DynamicArray<int32_t> newTargets(targets.Size());
    DynamicArray<float> newLengths(targets.Size());
    int running = 0;
    for (int p = 0; p < n; ++p) {
      Waypoint2& w = placed[p];
      const int start = running;
      for (int c = w.first; c < w.first + w.count; ++c) {
        newTargets[running] = newIndex[targets[c]];
        newLengths[running++] = lengths[c];
      }
      w.first = start;
    }
    targets = std::move(newTargets);
    lengths = std::move(newLengths);
  }
  sorted = true;
}

// ---------------------------------------------------------------- flags

void Pathfinder2::CalculateBorder(int i) {
  Waypoint2& w = waypoints[i];
  bool border = false;
  for (int c = w.first; c < RangeEnd(i) && !border; ++c)
    border = waypoints[targets[c]].set != w.set;
  w.SetFlag(kWaypointBorder, border);
}

void Pathfinder2::CalculateBorders() {
  if (bordersValid) return;
  for (int i = 0; i < waypoints.Size(); ++i) CalculateBorder(i);
  bordersValid = true;
}

void Pathfinder2::EnableWaypoint(int i, bool on) { waypoints[i].SetFlag(kWaypointDisabled, !on); }

void Pathfinder2::EnableAllWaypoints(bool on) {
  for (int i = 0; i < waypoints.Size(); ++i) EnableWaypoint(i, on);
}

void Pathfinder2::EnableInBox(const BoundingBox& box, bool on) {
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].InBox(box)) EnableWaypoint(i, on);
}

// ---------------------------------------------------------------- geometry

void Pathfinder2::ScaleContents(float f) {
  for (int i = 0; i < waypoints.Size(); ++i) waypoints[i].pos *= f;
  for (int c = 0; c < lengths.Size(); ++c) lengths[c] *= f;
  // Only a positive factor keeps the order by x.
  if (!(f > 0)) sorted = false;
  ClearAutomaticStructures();
}

void Pathfinder2::FlipZ() {
  for (int i = 0; i < waypoints.Size(); ++i) waypoints[i].pos.z = -waypoints[i].pos.z;
  for (int p = 0; p < portals.Size(); ++p) {
    portals[p].centre.z = -portals[p].centre.z;
    portals[p].anchorPosition.z = -portals[p].anchorPosition.z;
  }
}
