// Sets, portals and the automatic structures.
//
// The lists below are worked the way the route data was first built: an
// entry is taken from the front and the list's last entry moves into its
// place. The order that leaves decides which part of a split set keeps its
// number, which waypoints form a portal and in which order portals are
// made, so it is kept exactly; index maps only replace linear searches.
#include <algorithm>
#include <utility>
#include <vector>

#include "pathfinding/graph/Pathfinder2.h"

namespace {

using IndexList = DynamicArray<int32_t>;

// Takes entry k out of a list whose members know their place (where[]),
// moving the last entry into the hole.
void TakeOut(IndexList& list, int32_t* where, int k) {
  const int32_t gone = list[k];
  const int32_t last = list[list.Size() - 1];
  list[k] = last;
  where[last] = k;
  list.RemoveLast();
  where[gone] = -1;
}

// Drops the front of a work list: its last entry moves to the front.
void DropFront(std::vector<int32_t>& work) {
  work[0] = work.back();
  work.pop_back();
}

}  // namespace

// ---------------------------------------------------------------- sets

bool Pathfinder2::SplitSet(unsigned short s, IndexList& list, int32_t* where,
                           std::vector<IndexList>* newParts, bool& split) {
  for (int k = 0; k < list.Size(); ++k) where[list[k]] = k;
  bool firstPart = true;
  std::vector<int32_t> work;
  IndexList part;
  while (list.Size() > 0) {
    work.assign(1, list[0]);
    TakeOut(list, where, 0);
    part.FastClear();
    while (!work.empty()) {
      const int w = work[0];
      for (int c = waypoints[w].first; c < RangeEnd(w); ++c) {
        const int t = targets[c];
        if (waypoints[t].set != s || where[t] < 0) continue;
        work.push_back(t);
        TakeOut(list, where, where[t]);
      }
      part.Add(w);
      DropFront(work);
    }
    if (firstPart) {
      firstPart = false;
      continue;
    }
    if (setCount >= kMaxSets) {
      // No number is left for this part: it and the rest stay in s.
      while (list.Size() > 0) TakeOut(list, where, 0);
      return false;
    }
    for (int k = 0; k < part.Size(); ++k) waypoints[part[k]].set = setCount;
    if (newParts) {
      std::sort(part.Elements(), part.Elements() + part.Size());
      newParts->push_back(part);
    }
    ++setCount;
    enableFlags.Add(1);
    split = true;
  }
  return true;
}

bool Pathfinder2::ValidateSet(unsigned short s) {
  PadEnableFlags();
  IndexList list;
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].set == s) list.Add(i);
  std::vector<int32_t> where(waypoints.Size(), -1);
  bool split = false;
  const bool whole = SplitSet(s, list, where.data(), nullptr, split);
  if (split) {
    ClearAutomaticStructures();
    bordersValid = false;
  }
  return whole;
}

bool Pathfinder2::ValidateSets() {
  const int n = waypoints.Size();
  int highest = -1;
  for (int i = 0; i < n; ++i)
    if (waypoints[i].set > highest) highest = waypoints[i].set;
  setCount = uint16_t(highest + 1);
  PadEnableFlags();

  // Each set's waypoints in ascending order, gathered once; parts split off
  // become new sets at the end of the list and are validated in turn.
  std::vector<IndexList> members(setCount);
  for (int i = 0; i < n; ++i) members[waypoints[i].set].Add(i);
  std::vector<int32_t> where(n, -1);
  bool whole = true, split = false;
  for (int s = 0; s < setCount; ++s) {
    IndexList list = std::move(members[s]);
    whole = SplitSet(uint16_t(s), list, where.data(), &members, split) && whole;
  }
  if (split) {
    ClearAutomaticStructures();
    bordersValid = false;
  }
  if (setCount <= 1) return whole;

  // Renumbering: the highest set in use fills the lowest gap, one gap per
  // round. Worked on the counts; the waypoints are relabelled once at the
  // end (origin[c] is the set first numbered what now holds number c).
  std::vector<int> counts(setCount, 0), origin(setCount);
  for (int i = 0; i < n; ++i) ++counts[waypoints[i].set];
  for (int c = 0; c < setCount; ++c) origin[c] = c;
  bool moved = false;
  for (;;) {
    int h = setCount - 1;
    while (h >= 0 && counts[h] == 0) --h;
    while (enableFlags.Size() > h + 1) enableFlags.RemoveLast();
    setCount = uint16_t(h + 1);
    if (currentSet > setCount) currentSet = setCount;
    int j = 0;
    while (j < setCount && counts[j] > 0) ++j;
    if (j == setCount) {
      ClearAutomaticStructures();
      break;
    }
    counts[j] = counts[h];
    counts[h] = 0;
    origin[j] = origin[h];
    if (currentSet == h) currentSet = uint16_t(j);
    if (currentSet > setCount) currentSet = setCount;
    enableFlags[j] = enableFlags[h];
    enableFlags.RemoveLast();
    --setCount;
    moved = true;
  }
  if (moved) {
    std::vector<uint16_t> renumber(members.size());
    for (int c = 0; c < setCount; ++c) renumber[origin[c]] = uint16_t(c);
    for (int i = 0; i < n; ++i) waypoints[i].set = renumber[waypoints[i].set];
  }
  return whole;
}

// ---------------------------------------------------------------- portals

// Marks and lists reused across the portals of one generation.
struct Pathfinder2::PortalScratch {
  explicit PortalScratch(int n) : inSideA(n, 0), inSideB(n, 0), excludedA(n, 0), excludedB(n, 0) {}

  std::vector<int32_t> sideA, sideB, excluded, work;
  std::vector<uint8_t> inSideA, inSideB, excludedA, excludedB;
};

void Pathfinder2::GrowPortal(int a, int b, PortalScratch& scratch, IndexList& out) {
  const int setA = waypoints[a].set, setB = waypoints[b].set;
  // Floods one side from its seed along waypoints of its own set that touch
  // the other set, skipping those already taken or excluded.
  const auto flood = [&](int seed, int own, int other, std::vector<int32_t>& side,
                         std::vector<uint8_t>& inSide, const std::vector<uint8_t>& excluded) {
    std::vector<int32_t>& work = scratch.work;
    work.assign(1, seed);
    while (!work.empty()) {
      const int w = work[0];
      if (!LeadsIntoSet(w, other)) {
        DropFront(work);
        continue;
      }
      for (int c = waypoints[w].first; c < RangeEnd(w); ++c) {
        const int t = targets[c];
        if (waypoints[t].set == own && !inSide[t] && !excluded[t]) work.push_back(t);
      }
      side.push_back(w);
      inSide[w] = 1;
      DropFront(work);
    }
  };
  // Excludes the members of one side that lead to no member of the other.
  const auto exclude = [&](const std::vector<int32_t>& side, int other,
                           const std::vector<uint8_t>& inOther, std::vector<uint8_t>& excluded) {
    bool changed = false;
    for (const int32_t v : side) {
      if (excluded[v]) continue;
      bool touches = false;
      for (int c = waypoints[v].first; c < RangeEnd(v) && !touches; ++c) {
        const int t = targets[c];
        touches = waypoints[t].set == other && inOther[t];
      }
      if (touches) continue;
      excluded[v] = 1;
      scratch.excluded.push_back(v);
      changed = true;
    }
    return changed;
  };

  for (;;) {
    for (const int32_t v : scratch.sideA) scratch.inSideA[v] = 0;
    for (const int32_t v : scratch.sideB) scratch.inSideB[v] = 0;
    scratch.sideA.clear();
    scratch.sideB.clear();
    flood(a, setA, setB, scratch.sideA, scratch.inSideA, scratch.excludedA);
    flood(b, setB, setA, scratch.sideB, scratch.inSideB, scratch.excludedB);
    // A seed that is excluded stays a member; counting it again as a change
    // would repeat the same round for ever.
    const bool changedA = exclude(scratch.sideA, setB, scratch.inSideB, scratch.excludedA);
    const bool changedB = exclude(scratch.sideB, setA, scratch.inSideA, scratch.excludedB);
    if (!changedA && !changedB) break;
  }
  for (const int32_t v : scratch.sideA) out.Add(v);
  for (const int32_t v : scratch.sideB) out.Add(v);

  for (const int32_t v : scratch.sideA) scratch.inSideA[v] = 0;
  for (const int32_t v : scratch.sideB) scratch.inSideB[v] = 0;
  for (const int32_t v : scratch.excluded) scratch.excludedA[v] = scratch.excludedB[v] = 0;
  scratch.sideA.clear();
  scratch.sideB.clear();
  scratch.excluded.clear();
}

void Pathfinder2::GeneratePortal(int a, int b, DynamicArray<int>& out) {
  const int n = waypoints.Size();
  if (a < 0 || b < 0 || a >= n || b >= n) return;
  PortalScratch scratch(n);
  GrowPortal(a, b, scratch, out);
}

// ---------------------------------------------------------------- structures

void Pathfinder2::GenerateAutomaticStructures() {
  if (automaticPresent) return;
  SortWaypoints();
  RecalculateAllDistances();
  AssertTwoWayPaths();
  ValidateSets();

  const int n = waypoints.Size();
  sets.Clear();
  portals.Clear();
  sets.Resize(setCount);
  for (int i = 0; i < n; ++i) sets[waypoints[i].set].waypoints.Add(i);

  // The border pairs (v, w) of set s, grouped by w's set above s; within a
  // group in the order of s's waypoints and their connections.
  PortalScratch scratch(n);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> pairsTo(setCount);
  std::vector<int> touched;
  std::vector<uint8_t> inPortal(n, 0);
  for (int s = 0; s < setCount; ++s) {
    touched.clear();
    const IndexList& own = sets[s].waypoints;
    for (int k = 0; k < own.Size(); ++k) {
      const int v = own[k];
      for (int c = waypoints[v].first; c < RangeEnd(v); ++c) {
        const int w = targets[c];
        const int t = waypoints[w].set;
        if (t <= s) continue;
        if (pairsTo[t].empty()) touched.push_back(t);
        pairsTo[t].emplace_back(v, w);
      }
    }
    std::sort(touched.begin(), touched.end());
    for (const int t : touched) {
      std::vector<std::pair<int32_t, int32_t>>& pairs = pairsTo[t];
      while (!pairs.empty()) {
        const int k = portals.Add(Pathfinder2Portal());
        Pathfinder2Portal& portal = portals[k];
        portal.setA = s;
        portal.setB = t;
        GrowPortal(pairs[0].first, pairs[0].second, scratch, portal.waypoints);

        // The two members farthest apart (a strictly greater distance wins).
        const IndexList& members = portal.waypoints;
        float best = 0;
        portal.end1 = members[0];
        portal.end2 = members[members.Size() - 1];
        for (int i = 0; i < members.Size(); ++i)
          for (int j = i + 1; j < members.Size(); ++j) {
            const float d = waypoints[members[i]].DistSquared(waypoints[members[j]]);
            if (d > best) {
              best = d;
              portal.end1 = members[i];
              portal.end2 = members[j];
            }
          }
        const Vector& p1 = waypoints[portal.end1].pos;
        const Vector& p2 = waypoints[portal.end2].pos;
        portal.centre = (p1 + p2) * 0.5f;
        portal.width = (p1 - p2).Length();

        // The pairs this portal covers are done.
        for (int i = 0; i < members.Size(); ++i) inPortal[members[i]] = 1;
        pairs[0] = pairs.back();
        pairs.pop_back();
        for (size_t p = 0; p < pairs.size();) {
          if (inPortal[pairs[p].first] && inPortal[pairs[p].second]) {
            pairs[p] = pairs.back();
            pairs.pop_back();
          } else {
            ++p;
          }
        }
        for (int i = 0; i < members.Size(); ++i) inPortal[members[i]] = 0;
        sets[s].portals.Add(k);
        sets[t].portals.Add(k);
      }
    }
  }

  FindPortalAnchors();

  // Route costs through each set between its portals, from the waypoint of
  // the row's portal nearest its centre to any waypoint of the column's,
  // and on along the column's portal to its waypoint nearest its centre,
  // where the next set's row starts: the steps of a route over portals
  // join where they meet, and none is left out of its cost.
  for (int s = 0; s < setCount; ++s) {
    Pathfinder2Set& set = sets[s];
    const int count = set.portals.Size();
    set.matrix.Resize(count * count);
    for (int r = 0; r < count; ++r) {
      const Pathfinder2Portal& from = portals[set.portals[r]];
      const int start = from.anchor;
      for (int c = 0; c < count; ++c) {
        const Pathfinder2Portal& to = portals[set.portals[c]];
        float cost = kNoRoute;
        int reached = -1;
        if (r != c && start >= 0 && to.waypoints.Size() > 0)
          cost = GetShortestPath(start, to.waypoints.Elements(), to.waypoints.Size(), nullptr,
                                 false, &to.centre, kNoRoute, s, &reached);
        // A damaged file's positions can be too far apart for floats: its
        // cost and centre are then no number, and no waypoint is nearest.
        const int anchor = cost != kNoRoute ? to.anchor : -1;
        if (anchor >= 0 && reached >= 0)
          cost += (waypoints[anchor].pos - waypoints[reached].pos).Length();
        set.matrix[r * count + c] = cost;
      }
    }
  }
  automaticPresent = true;
}

void Pathfinder2::FindPortalAnchors() {
  for (int p = 0; p < portals.Size(); ++p) {
    Pathfinder2Portal& portal = portals[p];
    portal.anchor = GetClosestInPortal(portal, portal.centre, -1);
    portal.anchorPosition = portal.anchor >= 0 ? waypoints[portal.anchor].pos : Vector(0, 0, 0);
  }
}
