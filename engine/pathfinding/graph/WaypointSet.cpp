// WaypointSet: waypoints, the connection table in its three forms, flags,
// clean-up operations and floors.
#include "pathfinding/graph/WaypointSet.h"

#include "core/math/PointCells.h"

#include "core/system/diagnostics/EngineLog.h"
#include "pathfinding/floors/FloorBuilder.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/zones/Zone.h"

// Bits lie 32 to a word. Setting bit 70 needs word 2, bit 6, and grows the array to three words
// with the new ones zero. Clearing a bit past the end changes nothing, as a missing word counts as
// zeros, and a negative index is ignored.
void WaypointBits::Set(int64_t i, bool on) {
  if (i < 0) return;
  if (uint64_t(i / 32) >= words.size()) {
    if (!on) return;
    words.resize(size_t(i / 32 + 1), 0u);
  }
  const uint32_t bit = 1u << (i % 32);
  if (on)
    words[size_t(i / 32)] |= bit;
  else
    words[size_t(i / 32)] &= ~bit;
}

// Makes the length exactly n / 32 + 1 words, so bits 0 to n have a place; a longer array is cut to
// that length.
void WaypointBits::Grow(int64_t n) { words.resize(size_t(n / 32 + 1), 0u); }

// The factor raises the estimate above the straight line: 10 units count as 11. This draws an A*
// search towards the goal, at the price that the route found need not be the shortest.
float GAStarDistanceHeuristic(const Waypoint&, const Waypoint& goal, const Waypoint& candidate) {
  return 1.1f * (goal - candidate).Length();
}

// Compares coordinates exactly, with no tolerance, and returns the lowest index when several
// waypoints share a position.
int WaypointSet::GetWaypointIndex(const Waypoint& w) const {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (waypoints[size_t(i)].x == w.x && waypoints[size_t(i)].y == w.y &&
        waypoints[size_t(i)].z == w.z)
      return i;
  return -1;
}

// A nonzero argument leaves every waypoint selected; zero leaves none.
void WaypointSet::SelectedSetClearAll(int all) {
  selection.ClearAll();
  if (all)
    for (int i = 0; i < NumberOfWaypoints(); ++i) selection.Set(i, true);
}

// form tells how the other arrays are to be read, so it is reset together with them.
void WaypointSet::ClearDistances() {
  form = kNoTable;
  lengths.clear();
  targets.clear();
  rowStart.clear();
  rowCount.clear();
}

// Drops the portal and passability data only. The table of connection lengths is cleared by
// ClearDistances.
void WaypointSet::ClearConnections() {
  portalMatrix.clear();
  passability.words.clear();
  portals.clear();
}

// The flag bits are not cleared here; AddWaypoint clears the selection and all-monsters bits of
// each index it hands out.
void WaypointSet::ClearContents() {
  ClearConnections();
  ClearDistances();
  floors.reset();
  waypoints.clear();
}

// ---- adding and removing waypoints

int WaypointSet::AddWaypoint(const Waypoint& w) {
  const int n = NumberOfWaypoints();
  waypoints.push_back(w);
  selection.Grow(n + 1);
  selection.Set(n, false);
  allMonsters.Grow(n + 1);
  allMonsters.Set(n, false);
  disabled.Resize(n + 1);
  // The matrix is stored row by row, so a wider row moves every entry. Going from 2 to 3
  // waypoints, entry (1, 0) moves from place 2 to place 3, and the new row and column start at -1,
  // unconnected.
  if (form == kMatrixTable) {
    std::vector<float> grown(size_t(n + 1) * size_t(n + 1), -1.0f);
    for (int r = 0; r < n; ++r)
      std::copy_n(lengths.begin() + ptrdiff_t(r) * n, n, grown.begin() + ptrdiff_t(r) * (n + 1));
    lengths.swap(grown);
  } else if (form == kPackedTable) {
    // The new row is empty and starts at the end of targets, which keeps the rows contiguous and
    // in index order.
    rowStart.push_back(int32_t(targets.size()));
    rowCount.push_back(0);
  }
  return n;
}

// Moves each bit above k down by one and clears the last. n is the count before the removal.
void WaypointSet::RemoveFromBits(WaypointBits& bits, int k, int n) {
  for (int i = k; i + 1 < n; ++i) bits.Set(i, bits.Test(i + 1));
  bits.Set(n - 1, false);
}

void WaypointSet::RemoveWaypoint(int k) {
  // Taken before the erase, because the bits and the matrix are still laid out for the old count.
  const int n = NumberOfWaypoints();
  if (!Valid(k)) return;
  waypoints.erase(waypoints.begin() + k);
  RemoveFromBits(selection, k, n);
  RemoveFromBits(allMonsters, k, n);
  if (form == kMatrixTable) {
    std::vector<float> kept;
    kept.reserve(size_t(n - 1) * size_t(n - 1));
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if (r != k && c != k) kept.push_back(lengths[size_t(r) * size_t(n) + size_t(c)]);
    lengths.swap(kept);
  } else if (form == kPackedTable) {
    std::vector<int> newIndex(static_cast<size_t>(n));
    // Removing waypoint 1 of 4 gives 0, -1, 1, 2, where -1 marks the one that goes.
    for (int i = 0; i < n; ++i) newIndex[size_t(i)] = i < k ? i : i == k ? -1 : i - 1;
    KeepRows(newIndex);
  }
}

// Rebuilds the packed table after waypoints go. newIndex gives each old index its new one, or a
// negative number when it is removed; both its row and the connections leading to it are dropped.
// New indices must rise with the old ones, since rows are appended in old order and targets must
// stay ascending.
void WaypointSet::KeepRows(const std::vector<int>& newIndex) {
  std::vector<float> keptLengths;
  std::vector<int32_t> keptTargets, starts, counts;
  for (size_t r = 0; r < newIndex.size(); ++r) {
    if (newIndex[r] < 0) continue;
    starts.push_back(int32_t(keptTargets.size()));
    for (int p = rowStart[r]; p < rowStart[r] + rowCount[r]; ++p) {
      const int t = newIndex[size_t(targets[size_t(p)])];
      if (t < 0) continue;
      keptTargets.push_back(t);
      keptLengths.push_back(lengths[size_t(p)]);
    }
    counts.push_back(int32_t(keptTargets.size()) - starts.back());
  }
  lengths.swap(keptLengths);
  targets.swap(keptTargets);
  rowStart.swap(starts);
  rowCount.swap(counts);
}

// With recalculate zero, the stored lengths stay those of the old position until
// RecalculateDistances is called.
void WaypointSet::MoveWaypoint(int i, const Vector& position, int recalculate) {
  if (!Valid(i)) return;
  waypoints[size_t(i)] = position;
  if (recalculate) RecalculateDistances(i);
}

// ---- connections

bool WaypointSet::Connected(int r, int c) const {
  if (!Valid(r) || !Valid(c)) return false;
  if (form == kMatrixTable)
    return lengths[size_t(r) * waypoints.size() + size_t(c)] != -1.0f;
  if (form == kPackedTable)
    for (int p = rowStart[size_t(r)]; p < rowStart[size_t(r)] + rowCount[size_t(r)]; ++p)
      if (targets[size_t(p)] == c) return true;
  return false;
}

// Adds the one-way connection r to c, and does nothing while there is no table; EnsureTable makes
// one. If the connection exists already, the matrix form measures its length afresh, whereas the
// packed form leaves the stored length alone.
void WaypointSet::AddConnection(int r, int c) {
  if (!Valid(r) || !Valid(c) || form == kNoTable) return;
  const float length = DistanceBetween(r, c);
  if (form == kMatrixTable) {
    lengths[size_t(r) * waypoints.size() + size_t(c)] = length;
    return;
  }
  const int begin = rowStart[size_t(r)], end = begin + rowCount[size_t(r)];
  // Finds the place that keeps the row ascending, the order GetNextAvailableFrom and the merge in
  // AddConnections depend on.
  int at = begin;
  while (at < end && targets[size_t(at)] < c) ++at;
  if (at < end && targets[size_t(at)] == c) return;
  targets.insert(targets.begin() + at, c);
  lengths.insert(lengths.begin() + at, length);
  ++rowCount[size_t(r)];
  // All rows share the same two arrays, so an insertion pushes every later row one place on.
  for (size_t later = size_t(r) + 1; later < rowStart.size(); ++later) ++rowStart[later];
}

void WaypointSet::RemoveConnection(int r, int c) {
  if (!Valid(r) || !Valid(c) || form == kNoTable) return;
  if (form == kMatrixTable) {
    lengths[size_t(r) * waypoints.size() + size_t(c)] = -1.0f;
    return;
  }
  const int begin = rowStart[size_t(r)], end = begin + rowCount[size_t(r)];
  for (int at = begin; at < end; ++at)
    if (targets[size_t(at)] == c) {
      targets.erase(targets.begin() + at);
      lengths.erase(lengths.begin() + at);
      --rowCount[size_t(r)];
      // The later rows have moved one place forward with the erase, so their starts must follow.
      for (size_t later = size_t(r) + 1; later < rowStart.size(); ++later) --rowStart[later];
      return;
    }
}

// Measures the existing connections to and from waypoint i again without adding any: entries of -1
// stay as they are. The packed form walks every row, because incoming connections can be in any of
// them.
void WaypointSet::RecalculateDistances(int i) {
  if (!Valid(i) || form == kNoTable) return;
  const size_t n = waypoints.size();
  if (form == kMatrixTable) {
    for (size_t j = 0; j < n; ++j) {
      const float d = DistanceBetween(i, int(j));
      float& from = lengths[j * n + size_t(i)];
      float& to = lengths[size_t(i) * n + j];
      if (from != -1.0f) from = d;
      if (to != -1.0f) to = d;
    }
    return;
  }
  for (size_t r = 0; r < n; ++r)
    for (int p = rowStart[r]; p < rowStart[r] + rowCount[r]; ++p)
      if (int(r) == i || targets[size_t(p)] == i)
        lengths[size_t(p)] = DistanceBetween(int(r), targets[size_t(p)]);
}

// Steps through the connections of i in ascending order of target. The cursor is the lowest target
// index still wanted, not a place in the row, so it means the same in both forms. For targets 2
// and 5, starting at 0, the calls return 2 (cursor 3), 5 (cursor 6), then -1 with length -1.
int WaypointSet::GetNextAvailableFrom(int i, int& cursor, float& length) const {
  length = -1.0f;
  if (!Valid(i) || form == kNoTable) return -1;
  if (form == kPackedTable) {
    for (int p = rowStart[size_t(i)]; p < rowStart[size_t(i)] + rowCount[size_t(i)]; ++p)
      if (targets[size_t(p)] >= cursor) {
        cursor = targets[size_t(p)] + 1;
        length = lengths[size_t(p)];
        return targets[size_t(p)];
      }
    return -1;
  }
  const int n = NumberOfWaypoints();
  while (cursor >= 0 && cursor < n) {
    const int c = cursor++;
    const float entry = lengths[size_t(i) * size_t(n) + size_t(c)];
    // Steps over the -1 entries, which mark pairs that are not connected.
    if (entry > 0) {
      length = entry;
      return c;
    }
  }
  return -1;
}

// Turns the matrix into rows holding only its connections; any other form is left alone. Two
// waypoints joined both ways at length 5, stored as -1, 5, 5, -1, become targets 1, 0 with lengths
// 5, 5, row starts 0, 1 and counts 1, 1. Scanning columns upwards yields ascending targets.
void WaypointSet::PackDistances() {
  if (form != kMatrixTable || waypoints.empty()) return;
  const size_t n = waypoints.size();
  std::vector<float> packedLengths;
  targets.clear();
  rowStart.assign(n, 0);
  rowCount.assign(n, 0);
  for (size_t r = 0; r < n; ++r) {
    rowStart[r] = int32_t(targets.size());
    for (size_t c = 0; c < n; ++c)
      if (lengths[r * n + c] >= 0) {
        targets.push_back(int32_t(c));
        packedLengths.push_back(lengths[r * n + c]);
      }
    rowCount[r] = int32_t(targets.size()) - rowStart[r];
  }
  lengths.swap(packedLengths);
  form = kPackedTable;
}

void WaypointSet::UnpackDistances() {
  if (form != kPackedTable) return;
  const size_t n = waypoints.size();
  std::vector<float> matrix(n * n, -1.0f);
  for (size_t r = 0; r < n; ++r)
    for (int p = rowStart[r]; p < rowStart[r] + rowCount[r]; ++p)
      matrix[r * n + size_t(targets[size_t(p)])] = lengths[size_t(p)];
  // Must come before the swap and the new form, as it empties lengths and resets form.
  ClearDistances();
  lengths.swap(matrix);
  form = kMatrixTable;
}

void WaypointSet::ConnectDisconnectSelected(float minDistance, float maxDistance, int connect,
                                            int disconnect) {
  const int n = NumberOfWaypoints();
  if (n == 0) return;
  EnsureTable();
  // Whether the pair (r, c) of selected waypoints ends connected.
  const auto after = [&](int r, int c) {
    const bool was = Connected(r, c);
    // connect opens unconnected pairs to change and disconnect opens connected ones; other pairs
    // keep their state. With the range 100 to 300, a connected pair 350 apart is cut only when
    // disconnect is set, and an unconnected pair 200 apart is joined only when connect is set.
    // Both ends of the range are included.
    const bool updated = (connect || was) && (disconnect || !was);
    if (!updated) return was;
    const float d = DistanceBetween(r, c);
    return minDistance <= d && d <= maxDistance;
  };
  if (form == kMatrixTable) {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n && IsSelected(r); ++c)
        if (IsSelected(c))
          lengths[size_t(r) * size_t(n) + size_t(c)] = after(r, c) ? DistanceBetween(r, c) : -1.0f;
    return;
  }
  // The new rows are built aside because after and Connected still read the old ones; the swaps
  // come last.
  std::vector<float> newLengths;
  std::vector<int32_t> newTargets, starts(static_cast<size_t>(n)), counts(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    starts[size_t(r)] = int32_t(newTargets.size());
    if (!IsSelected(r)) {
      for (int p = rowStart[size_t(r)]; p < rowStart[size_t(r)] + rowCount[size_t(r)]; ++p) {
        newTargets.push_back(targets[size_t(p)]);
        newLengths.push_back(lengths[size_t(p)]);
      }
    } else {
      // A selected row keeps its connections to unselected waypoints, but all its lengths are
      // measured again. Unselected rows are copied unchanged.
      for (int c = 0; c < n; ++c)
        if (IsSelected(c) ? after(r, c) : Connected(r, c)) {
          newTargets.push_back(c);
          newLengths.push_back(DistanceBetween(r, c));
        }
    }
    counts[size_t(r)] = int32_t(newTargets.size()) - starts[size_t(r)];
  }
  lengths.swap(newLengths);
  targets.swap(newTargets);
  rowStart.swap(starts);
  rowCount.swap(counts);
}

// Starts an empty packed table with one row per waypoint, so that code indexing the rows finds one
// for each. An existing table keeps its form.
void WaypointSet::EnsureTable() {
  if (form != kNoTable) return;
  form = kPackedTable;
  rowStart.assign(waypoints.size(), 0);
  rowCount.assign(waypoints.size(), 0);
}

// Adds many one-way connections in one rebuild, where calling AddConnection for each would shift
// the arrays every time. Pairs with an invalid index are skipped, and repeated pairs are allowed.
void WaypointSet::AddConnections(const std::vector<std::pair<int, int>>& pairs) {
  const int n = NumberOfWaypoints();
  if (n == 0) return;
  EnsureTable();
  if (form == kMatrixTable) {
    for (const auto& [r, c] : pairs)
      if (Valid(r) && Valid(c)) lengths[size_t(r) * size_t(n) + size_t(c)] = DistanceBetween(r, c);
    return;
  }
  // The new targets of each row, ascending, then every row merged with
  // them in one pass (a target a row has keeps its length).
  std::vector<int32_t> added(size_t(n) + 1, 0), newTargets;
  for (const auto& [r, c] : pairs)
    if (Valid(r) && Valid(c)) ++added[size_t(r) + 1];
  // Turns the counts into row offsets. For three waypoints and the pairs (0,2), (2,1), (0,1),
  // added becomes 0, 2, 2, 3: row 0 has places 0 and 1 of byRow, row 1 has none and row 2 has
  // place 2.
  for (int r = 0; r < n; ++r) added[size_t(r) + 1] += added[size_t(r)];
  std::vector<int32_t> byRow(static_cast<size_t>(added[size_t(n)]));
  // A separate write position for each row, so that added still holds the row bounds for the
  // merge.
  std::vector<int32_t> fill(added.begin(), added.end() - 1);
  for (const auto& [r, c] : pairs)
    if (Valid(r) && Valid(c)) byRow[size_t(fill[size_t(r)]++)] = c;
  std::vector<float> newLengths;
  newTargets.reserve(targets.size() + byRow.size());
  newLengths.reserve(targets.size() + byRow.size());
  for (int r = 0; r < n; ++r) {
    const auto begin = byRow.begin() + added[size_t(r)], end = byRow.begin() + added[size_t(r) + 1];
    std::sort(begin, end);
    const int start = int(newTargets.size());
    int p = rowStart[size_t(r)];
    const int rowEnd = p + rowCount[size_t(r)];
    for (auto next = begin; p < rowEnd || next != end;) {
      if (next == end || (p < rowEnd && targets[size_t(p)] <= *next)) {
        // On a tie the existing entry wins and one copy of the new target is used up. Further
        // copies are dropped by the comparison with the last target written.
        if (next != end && targets[size_t(p)] == *next) ++next;
        newTargets.push_back(targets[size_t(p)]);
        newLengths.push_back(lengths[size_t(p)]);
        ++p;
      } else {
        const int c = *next++;
        // The size check keeps the last target of the previous row from being taken for a
        // duplicate in this one.
        if (newTargets.size() > size_t(start) && newTargets.back() == c) continue;
        newTargets.push_back(c);
        newLengths.push_back(DistanceBetween(r, c));
      }
    }
    rowStart[size_t(r)] = start;
    rowCount[size_t(r)] = int32_t(newTargets.size()) - start;
  }
  targets.swap(newTargets);
  lengths.swap(newLengths);
}

// Carries out a removal worked out by the caller. newIndex must number the kept waypoints from 0
// in their old order, and kept must be their count.
void WaypointSet::KeepWaypoints(const std::vector<int>& newIndex, int kept) {
  const int n = NumberOfWaypoints();
  std::vector<Waypoint> keptWaypoints;
  keptWaypoints.reserve(size_t(kept));
  for (int i = 0; i < n; ++i)
    if (newIndex[size_t(i)] >= 0) keptWaypoints.push_back(waypoints[size_t(i)]);
  // The flags move down with their waypoints and the places freed at the
  // end are cleared, as RemoveWaypoint leaves them one at a time (the
  // disabled flags stay where they are, as there).
  for (WaypointBits* bits : {&selection, &allMonsters}) {
    // Going upwards is safe for the bits still to be read, since a waypoint never moves to a
    // higher index.
    for (int i = 0; i < n; ++i)
      if (newIndex[size_t(i)] >= 0 && newIndex[size_t(i)] != i)
        bits->Set(newIndex[size_t(i)], bits->Test(i));
    for (int i = kept; i < n; ++i) bits->Set(i, false);
  }
  waypoints.swap(keptWaypoints);
  // Only packed rows are renumbered here, so callers turn a matrix into rows with PackDistances
  // first.
  if (form == kPackedTable) KeepRows(newIndex);
}

void WaypointSet::RemoveWaypointsNotConnectedToAnything() {
  if (form == kNoTable) return;
  PackDistances();
  // Removed in index order, each with the connections leading to it: a
  // waypoint goes when, at its turn, none of its connections leads to a
  // waypoint still there (one that led only to removed ones goes too, as
  // long as it comes after them).
  const int n = NumberOfWaypoints();
  std::vector<int> newIndex(static_cast<size_t>(n), -1);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    bool leads = false;
    for (int p = rowStart[size_t(i)]; p < rowStart[size_t(i)] + rowCount[size_t(i)] && !leads; ++p) {
      const int t = targets[size_t(p)];
      // A target at or after i has not had its turn and counts as present; an earlier one counts
      // only if it was kept. If 0 leads to 1 and 1 leads nowhere, 0 stays and 1 goes. If 1 leads
      // to 0 and 0 leads nowhere, both go.
      leads = t >= i || newIndex[size_t(t)] >= 0;
    }
    if (leads) newIndex[size_t(i)] = kept++;
  }
  if (kept < n) KeepWaypoints(newIndex, kept);
}

// Adds to the current selection without clearing it. Only outgoing connections count, so a
// waypoint that others lead to is still selected if its own row is empty. Without a table, every
// waypoint is selected. A matrix table is left packed.
void WaypointSet::SelectWaypointsNotConnectedToAnything() {
  PackDistances();
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (form == kNoTable || rowCount[size_t(i)] == 0) selection.Set(i, true);
}

void WaypointSet::MergeWaypointsAtSamePosition(float distance) {
  PackDistances();
  const int n = NumberOfWaypoints();
  // Waypoint by waypoint in index order, each remaining one takes over the
  // later ones closer than distance that remain. So a waypoint goes into
  // the first remaining one before it that is closer than distance, and
  // remains when there is none. (Found among the waypoints near it, not
  // among all.)
  std::vector<int> into(static_cast<size_t>(n));
  bool merged = false;
  if (distance > 0.0f) {
    const PointCells near(waypoints, distance * 1.001f);
    for (int j = 0; j < n; ++j) {
      int first = j;
      near.ForEachNear(waypoints[size_t(j)], [&](int i) {
        // Every i below j has had its turn, so into[i] == i means that it remains. With waypoints
        // at 0, 3 and 5 on a line and distance 4, the second goes into the first; the third is
        // near only the second, which no longer remains, so it stays.
        if (i < first && into[size_t(i)] == i && DistanceBetween(i, j) < distance) first = i;
      });
      into[size_t(j)] = first;
      merged = merged || first != j;
    }
  }
  if (!merged) return;
  // The remaining one takes over the connections of each it took over, to
  // and from third waypoints (those it has keep their lengths); the
  // connections between waypoints that end in one are gone.
  std::vector<int> newIndex(static_cast<size_t>(n), -1);
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (into[size_t(i)] == i) newIndex[size_t(i)] = kept++;
  if (form == kPackedTable) {
    // Collected first and added afterwards, because AddConnections replaces the arrays this loop
    // walks.
    std::vector<std::pair<int, int>> moved;
    for (int r = 0; r < n; ++r)
      for (int p = rowStart[size_t(r)]; p < rowStart[size_t(r)] + rowCount[size_t(r)]; ++p) {
        const int c = targets[size_t(p)];
        if (into[size_t(r)] == r && into[size_t(c)] == c) continue;
        if (into[size_t(r)] != into[size_t(c)]) moved.push_back({into[size_t(r)], into[size_t(c)]});
      }
    // Runs while the old indices still hold; KeepWaypoints then renumbers everything and drops the
    // rows of the merged waypoints.
    AddConnections(moved);
  }
  KeepWaypoints(newIndex, kept);
}

// A waypoint must be strictly closer than maxDistance to count, and the lowest index wins a tie.
// Returns -1 when none is close enough.
int WaypointSet::GetIndexOfWaypointClosestTo(const Vector& p, float maxDistance) const {
  int best = -1;
  float bestDistance = maxDistance;
  for (int i = 0; i < NumberOfWaypoints(); ++i) {
    const float d = (waypoints[size_t(i)] - p).Length();
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Appends to out without clearing it, so results of several boxes can be gathered in one list.
void WaypointSet::GetWaypointIndicesInBox(const BoundingBox& box, std::vector<int>& out) const {
  for (int i = 0; i < NumberOfWaypoints(); ++i)
    if (box.Contains(waypoints[size_t(i)])) out.push_back(i);
}

void WaypointSet::ScaleContents(float f) {
  for (Waypoint& w : waypoints) w = w * f;
  if (form == kNoTable) return;
  // Packing first leaves only real lengths to scale. In a matrix, a factor of 2 would turn the -1
  // marks into -2, which Connected would read as connections.
  PackDistances();
  for (float& length : lengths) length *= f;
}

// Mirroring leaves the distances between waypoints unchanged, so the stored lengths still hold.
void WaypointSet::FlipZ() {
  for (Waypoint& w : waypoints) w.z = -w.z;
}

void WaypointSet::CopyTo(WaypointSet& target) const {
  // Copying onto itself would otherwise clear the source before it is read.
  if (&target == this) return;
  // Also drops the target's floors. They are not copied below, so the target ends without any.
  target.ClearContents();
  target.waypoints = waypoints;
  target.form = form;
  target.lengths = lengths;
  target.targets = targets;
  target.rowStart = rowStart;
  target.rowCount = rowCount;
  target.selection = selection;
  target.allMonsters = allMonsters;
  target.passability = passability;
  target.disabled = disabled;
  target.portals = portals;
  target.portalMatrix = portalMatrix;
}

bool WaypointSet::GenerateFloors(const World& world, int zone) {
  FloorBuilder builder;
  // Returns false only when the builder refuses a mesh, which ends the whole build; null entities
  // and those that are not meshes are passed over.
  const auto add = [&](const Entity* entity) {
    const WorldMesh* mesh = entity ? entity->AsMesh() : nullptr;
    if (!mesh || builder.AddMesh(*mesh, FloorBuilder::kWalkableAngle)) return true;
    GEngineLog.Print("floors: not built: a level mesh has an index past its %d vertices",
                     mesh->vertices.Size());
    return false;
  };
  // A world without normal zones gives all its meshes and zone is ignored. Otherwise only the
  // entities of the given zone are used, and a zone out of range adds nothing.
  if (world.NormalZoneCount() == 0) {
    const DynamicArray<Entity*>* meshes = world.KindTable(kEntityMesh);
    for (int i = 0; meshes && i < meshes->Size(); ++i)
      if (!add((*meshes)[i])) return false;
  } else if (zone >= 0 && zone < world.NormalZoneCount()) {
    const Zone* z = world.NormalZoneAt(zone);
    for (Entity* e = z->FirstEntity(); e; e = z->NextEntity(e))
      if (!add(e)) return false;
  }
  // Built aside and moved in at the end, so a failure leaves the present floors in place.
  auto built = std::make_unique<Pathfinder2FloorSet>();
  if (!builder.BuildFloors(*built)) {
    GEngineLog.Print("floors: not built: %s", builder.Error());
    return false;
  }
  floors = std::move(built);
  return true;
}
