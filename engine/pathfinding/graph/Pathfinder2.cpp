/*
 * Sets up, empties and checks the waypoint graph, whose connections lie packed in two parallel
 * arrays that waypoints address by first and count. ClearContents empties the lists and then drops
 * the automatic structures, which hold waypoint indices; ResetToEmptyGraph builds on it and
 * restores the single enabled set the constructor starts with. CheckStructure changes nothing and
 * tests the stored sizes, ranges and indices against each other.
 */
#include "pathfinding/graph/Pathfinder2.h"

Pathfinder2::Pathfinder2()
    : colours{0x00FF00, 0xFF0000, 0x404040, 0xFFFF00, 0xFFFFFF,
              0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x0000FF} {
  enableFlags.Add(1);
}

void Pathfinder2::EnableSet(unsigned short s, bool on) {
  if (s < enableFlags.Size()) enableFlags[s] = on ? 1 : 0;
}

bool Pathfinder2::SetEnabled(int s) const {
  return s >= 0 && s < enableFlags.Size() && enableFlags[s] != 0;
}

void Pathfinder2::ClearContents() {
  waypoints.Clear();
  lengths.Clear();
  targets.Clear();
  sorted = true;
  // Structures describing waypoints that are gone would send a route search
  // outside the list.
  ClearAutomaticStructures();
}

void Pathfinder2::ClearAutomaticStructures() {
  // The flag alone does not decide: sets or portals may still be filled while it is off, a state
  // CheckStructure refuses, so they are cleared then too.
  if (!automaticPresent && sets.Size() == 0 && portals.Size() == 0) return;
  automaticPresent = false;
  sets.Clear();
  portals.Clear();
}

void Pathfinder2::ResetToEmptyGraph() {
  ClearContents();
  bordersValid = false;
  undo.Clear();
  setCount = 1;
  enableFlags.Clear();
  enableFlags.Add(1);
}

void Pathfinder2::PadEnableFlags() {
  while (enableFlags.Size() < setCount) enableFlags.Add(1);
}

void Pathfinder2::FreeConnectionsIfEmpty() {
  // CheckStructure accepts a graph without connections only when neither array has storage, so a
  // size of 0 is not enough and both are cleared.
  if (targets.Size() != 0) return;
  targets.Clear();
  lengths.Clear();
}

bool Pathfinder2::LeadsIntoSet(int i, int set) const {
  for (int c = waypoints[i].first; c < RangeEnd(i); ++c)
    if (waypoints[targets[c]].set == set) return true;
  return false;
}

bool Pathfinder2::CheckStructure() const {
  const int n = waypoints.Size(), m = targets.Size();
  if (lengths.Size() != m || (m == 0 && (targets.Elements() || lengths.Elements()))) return false;
  if (setCount > kMaxSets || enableFlags.Size() < setCount) return false;
  int running = 0;
  for (int i = 0; i < n; ++i) {
    const Waypoint2& w = waypoints[i];
    // Ranges must follow one another without gaps: counts 2, 0 and 3 need first values 0, 2 and 2,
    // and 5 targets in all. The 64-bit sum keeps a huge count from wrapping past the test.
    if (w.count < 0 || w.first != running || int64_t(w.first) + w.count > m) return false;
    if (w.set >= setCount) return false;
    running += w.count;
  }
  if (running != m) return false;
  for (int c = 0; c < m; ++c)
    if (targets[c] < 0 || targets[c] >= n) return false;

  if (!automaticPresent) return sets.Size() == 0 && portals.Size() == 0;
  if (sets.Size() != setCount) return false;
  const auto inList = [n](int32_t i) { return i >= 0 && i < n; };
  for (int s = 0; s < sets.Size(); ++s) {
    const Pathfinder2Set& set = sets[s];
    for (int k = 0; k < set.waypoints.Size(); ++k)
      if (!inList(set.waypoints[k])) return false;
    for (int k = 0; k < set.portals.Size(); ++k)
      if (set.portals[k] < 0 || set.portals[k] >= portals.Size()) return false;
    if (set.matrix.Size() != int64_t(set.portals.Size()) * set.portals.Size()) return false;
  }
  for (int p = 0; p < portals.Size(); ++p) {
    const Pathfinder2Portal& portal = portals[p];
    for (int k = 0; k < portal.waypoints.Size(); ++k)
      if (!inList(portal.waypoints[k])) return false;
    if (portal.setA < 0 || portal.setA >= setCount || portal.setB < 0 || portal.setB >= setCount ||
        !inList(portal.end1) || !inList(portal.end2))
      return false;
  }
  return true;
}
