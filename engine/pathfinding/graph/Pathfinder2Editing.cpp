// Pathfinder2: the walk-map editor's operations: picking and selecting,
// sets, edits of the selection, undo of displacements and the colours the
// scripts choose.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/RaySegment.h"
#include "pathfinding/graph/WaypointSet.h"
#include "render/device/RenderDevice.h"
#include "world/World.h"

// ---------------------------------------------------------------- selection

void Pathfinder2::Select(int i, bool sel) {
  // The undo list belongs to one selection, so it is emptied even when the index turns out to be
  // out of range or the set is disabled.
  undo.Clear();
  if (i < 0 || i >= waypoints.Size()) return;
  // Only selecting is refused in a disabled set; deselecting must still work there, because
  // SwitchSetEnabling and EnableSets rely on it.
  if (sel && !SetEnabled(waypoints[i].set)) return;
  waypoints[i].SetFlag(kWaypointSelected, sel);
}

void Pathfinder2::Select_All(bool sel) {
  undo.Clear();
  for (int i = 0; i < waypoints.Size(); ++i)
    if (!sel || SetEnabled(waypoints[i].set)) waypoints[i].SetFlag(kWaypointSelected, sel);
}

void Pathfinder2::Select_AllInSet(bool sel, unsigned short s) {
  if (sel && !SetEnabled(s)) return;
  undo.Clear();
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].set == s) waypoints[i].SetFlag(kWaypointSelected, sel);
}

void Pathfinder2::Select_Invert() {
  undo.Clear();
  for (int i = 0; i < waypoints.Size(); ++i) {
    Waypoint2& w = waypoints[i];
    // Waypoints of disabled sets end up deselected whatever their flag was, which keeps hidden
    // sets out of the selection.
    w.SetFlag(kWaypointSelected, SetEnabled(w.set) && !w.Has(kWaypointSelected));
  }
}

void Pathfinder2::Select_NotConnectedToAnything() {
  if (targets.Size() == 0) {
    Select_All(true);
    return;
  }
  bool any = false;
  for (int i = 0; i < waypoints.Size(); ++i) {
    Waypoint2& w = waypoints[i];
    if (w.count != 0) continue;
    any = true;
    if (SetEnabled(w.set)) w.SetFlag(kWaypointSelected, true);
  }
  // Undo survives when no unconnected waypoint was found, since the selection is then unchanged.
  if (any) undo.Clear();
}

void Pathfinder2::Select_OnSelectedFloors(bool sel) {
  bool any = false;
  for (const int32_t f : floors.selection) {
    if (f < 0 || f >= floors.Count()) break;
    const Pathfinder2Floor& floor = floors.floors[size_t(f)];
    for (int i = 0; i < waypoints.Size(); ++i) {
      Waypoint2& w = waypoints[i];
      // Tests every waypoint against the floor, so the cost is selected floors times waypoints.
      // Selection is added to or taken from what is already there; waypoints off the floors keep
      // their flag.
      if (!floor.ContainsPoint(w.pos)) continue;
      any = true;
      if (!sel || SetEnabled(w.set)) w.SetFlag(kWaypointSelected, sel);
    }
  }
  if (any) undo.Clear();
}

// Returns the index of the waypoint nearest to the ray through the pixel, or -1. With all set,
// waypoints of disabled sets can be hit too.
int Pathfinder2::PickWaypoint(const Viewport& viewport, int x, int y, float maxDist,
                              bool all) const {
  Vector origin, direction;
  if (!raysegment::PixelRay(viewport, x, y, origin, direction)) return -1;
  int best = -1;
  float bestDistance = maxDist;
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (!all && !SetEnabled(waypoints[i].set)) continue;
    const float d = DistanceFromRay(origin, direction, waypoints[i].pos);
    // The comparison is strict: a waypoint at exactly maxDist is not picked, and of two equally
    // near ones the lower index wins.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Three cases: no rectangle means every waypoint, a rectangle without extent is a click that picks
// the nearest waypoint, and otherwise those whose pixel lies inside are taken. Deselecting returns
// -1 in all three.
int Pathfinder2::Selection(const Viewport& viewport, float maxDist, const PixelRect* rect,
                           bool sel) {
  if (!rect) {
    Select_All(sel);
    return sel ? 0 : -1;
  }
  if (rect->left == rect->right && rect->top == rect->bottom) {
    const int picked = PickWaypoint(viewport, rect->left, rect->top, maxDist, false);
    if (picked >= 0) Select(picked, sel);
    return sel ? picked : -1;
  }
  int last = -1;
  for (int i = 0; i < waypoints.Size(); ++i) {
    int sx, sy;
    if (!raysegment::PointPixel(viewport, waypoints[i].pos, sx, sy)) continue;
    // Left and top edges are inside, right and bottom are outside, so rectangles that share an
    // edge never both claim a waypoint.
    if (sx < rect->left || sx >= rect->right || sy < rect->top || sy >= rect->bottom) continue;
    Select(i, sel);
    last = i;
  }
  return sel ? last : -1;
}

// ---------------------------------------------------------------- sets

void Pathfinder2::SetsChanged() {
  // Which waypoint is in which set has changed, so the automatic structures are dropped and the
  // borders are marked for recalculation.
  ClearAutomaticStructures();
  bordersValid = false;
}

// Shared last step of the set edits. The vector needs one entry per waypoint; a negative entry
// leaves that waypoint in its set. Callers fill it completely before anything moves, so their
// decisions all rest on the old sets.
void Pathfinder2::MoveToSets(const std::vector<int>& to) {
  for (int i = 0; i < waypoints.Size(); ++i)
    if (to[size_t(i)] >= 0) waypoints[i].set = uint16_t(to[size_t(i)] & Waypoint2::kSetMask);
  SetsChanged();
}

void Pathfinder2::EnableSets(bool on) {
  for (int s = 0; s < enableFlags.Size(); ++s) enableFlags[s] = on ? 1 : 0;
  if (on) return;
  Select_All(false);
  // A currentSet equal to setCount means that no set is current; GetValidCurrentSet creates one
  // when it is next needed.
  currentSet = setCount;
}

void Pathfinder2::SwitchSetEnabling(const Viewport& viewport, int x, int y, float maxDist) {
  // Picks among disabled sets too, otherwise a set that was switched off could not be switched on
  // again by clicking it.
  const int picked = PickWaypoint(viewport, x, y, maxDist, true);
  if (picked < 0) return;
  const unsigned short s = waypoints[picked].set;
  if (!SetEnabled(s)) {
    EnableSet(s, true);
    return;
  }
  // Deselects before disabling, so later edits of the selection cannot touch waypoints of a
  // disabled set.
  Select_AllInSet(false, s);
  if (currentSet == s) currentSet = setCount;
  EnableSet(s, false);
}

void Pathfinder2::FastPickCurrentSet(const Viewport& viewport, int x, int y, float maxDist) {
  const int picked = PickWaypoint(viewport, x, y, maxDist, false);
  currentSet = picked >= 0 ? waypoints[picked].set : setCount;
}

unsigned short Pathfinder2::GetValidCurrentSet() {
  if (currentSet < setCount) return currentSet;
  // Set numbers are 12 bits: past the last one, the last set takes the
  // waypoints rather than a number that would wrap to set 0.
  if (setCount >= kMaxSets) {
    currentSet = uint16_t(kMaxSets - 1);
    return currentSet;
  }
  // With setCount 4 and no current set, the new set is number 4 and setCount becomes 5. The flags
  // are padded before the new one is written, so that its entry exists.
  currentSet = setCount++;
  PadEnableFlags();
  enableFlags[currentSet] = 1;
  return currentSet;
}

// Makes the set shared by all selected waypoints the current one. A mixed or empty selection
// leaves no set current.
void Pathfinder2::GetCurrentSetFromSelected() {
  int shared = -1;
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (!waypoints[i].Has(kWaypointSelected)) continue;
    if (shared >= 0 && shared != waypoints[i].set) {
      currentSet = setCount;
      return;
    }
    shared = waypoints[i].set;
  }
  currentSet = shared >= 0 ? uint16_t(shared) : setCount;
}

// Uses up a set number even if nothing is selected, and does nothing once kMaxSets is reached. If
// no set was current, currentSet already holds the number handed out here, so the new set becomes
// current.
void Pathfinder2::MakeNewSetFromSelected() {
  if (setCount >= kMaxSets) return;
  const int s = setCount++;
  PadEnableFlags();
  enableFlags[s] = 1;
  MoveSelectedToSet(s);
}

void Pathfinder2::Selected_MoveToCurrentSet() { MoveSelectedToSet(GetValidCurrentSet()); }

void Pathfinder2::MoveSelectedToSet(int s) {
  std::vector<int> to(size_t(waypoints.Size()), -1);
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].Has(kWaypointSelected)) to[size_t(i)] = s;
  MoveToSets(to);
}

void Pathfinder2::MergeSetsFromSelected() {
  std::vector<int> named;
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].Has(kWaypointSelected)) named.push_back(waypoints[i].set);
  if (named.size() < 2) return;
  std::vector<bool> merged(size_t(kMaxSets), false);
  // Whole sets are merged, not just the selected waypoints. With selected waypoints in sets 3, 5
  // and 3, sets 5 and 3 are marked and all their waypoints go to 3, the set of the lowest selected
  // index.
  for (size_t k = 1; k < named.size(); ++k) merged[size_t(named[k])] = true;
  std::vector<int> to(size_t(waypoints.Size()), -1);
  for (int i = 0; i < waypoints.Size(); ++i)
    if (merged[waypoints[i].set]) to[size_t(i)] = named[0];
  MoveToSets(to);
}

void Pathfinder2::ExpandCurrentSet() {
  const int c = currentSet;
  std::vector<int> to(size_t(waypoints.Size()), -1);
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (waypoints[i].set != c) continue;
    // Grows the set by one connection: targets are only noted here, so a waypoint gained in this
    // pass does not pull in its own neighbours.
    for (int k = waypoints[i].first; k < RangeEnd(i); ++k)
      if (waypoints[targets[k]].set != c) to[size_t(targets[k])] = c;
  }
  MoveToSets(to);
  ValidateSets();
}

void Pathfinder2::ContractCurrentSet() {
  const int c = currentSet;
  std::vector<int> to(size_t(waypoints.Size()), -1);
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (waypoints[i].set != c) continue;
    // A member with a connection out of the set goes to the set of the first such target. Noting
    // the moves first peels off one layer; moving at once would make further members look like
    // border ones.
    for (int k = waypoints[i].first; k < RangeEnd(i); ++k)
      if (waypoints[targets[k]].set != c) {
        to[size_t(i)] = waypoints[targets[k]].set;
        break;
      }
  }
  MoveToSets(to);
  ValidateSets();
}

void Pathfinder2::RandomizeSets() {
  ClearAutomaticStructures();
  int count = 0;
  // Counts up to the highest set number in use, so empty sets beyond it are dropped when setCount
  // is assigned below.
  for (int i = 0; i < waypoints.Size(); ++i) count = std::max(count, int(waypoints[i].set) + 1);
  if (count <= 1) return;
  std::vector<int> list(static_cast<size_t>(count)), perm(static_cast<size_t>(count));
  for (int s = 0; s < count; ++s) list[size_t(s)] = s;
  for (int k = 0, left = count; k < count; ++k, --left) {
    // Draws without repetition: the last unused number fills the gap. From {0, 1, 2} a draw at
    // position 0 gives 0 and leaves {2, 1}, so perm holds each number once and no two sets merge.
    const int at = EngineRand() % left;
    perm[size_t(k)] = list[size_t(at)];
    list[size_t(at)] = list[size_t(left - 1)];
  }
  setCount = uint16_t(count);
  PadEnableFlags();
  // Flags follow their sets to the new numbers. The copy is needed because writing in place would
  // overwrite flags not yet read.
  const DynamicArray<uint8_t> before = enableFlags;
  for (int s = 0; s < count; ++s) enableFlags[perm[size_t(s)]] = before[s];
  for (int i = 0; i < waypoints.Size(); ++i)
    waypoints[i].set = uint16_t(perm[waypoints[i].set]);
  if (currentSet < count) currentSet = uint16_t(perm[currentSet]);
  bordersValid = false;
}

// ---------------------------------------------------------------- edits

void Pathfinder2::Selected_Displace(const Vector& v) {
  bool moved = false;
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (!waypoints[i].Has(kWaypointSelected)) continue;
    // The position must be recorded before it changes. Repeated moves keep the first record: from
    // x 0 by 5 and then by 3, undo returns to 0.
    MakeUndo(i, waypoints[i].pos);
    waypoints[i].pos = waypoints[i].pos + v;
    moved = true;
  }
  if (!moved) return;
  sorted = false;
  ClearAutomaticStructures();
}

void Pathfinder2::Selected_Scale(const Vector& c, float f) {
  // Undo covers displacements only, so positions recorded earlier are discarded rather than
  // restored over the scaled ones.
  undo.Clear();
  bool moved = false;
  for (int i = 0; i < waypoints.Size(); ++i) {
    if (!waypoints[i].Has(kWaypointSelected)) continue;
    // Scales the offset from c: with c at 10, a position of 14 and f 0.5, the result is 12. A
    // factor of 0 collapses the selection onto c.
    waypoints[i].pos = c + (waypoints[i].pos - c) * f;
    moved = true;
  }
  if (!moved) return;
  sorted = false;
  ClearAutomaticStructures();
}

void Pathfinder2::Selected_Recalculate() {
  for (int i = 0; i < waypoints.Size(); ++i)
    if (waypoints[i].Has(kWaypointSelected)) RecalculateDistances(i);
}

void Pathfinder2::Selected_Remove() {
  // Runs from the end so that removing a waypoint does not disturb the lower indices still to be
  // checked.
  for (int i = waypoints.Size() - 1; i >= 0; --i)
    if (waypoints[i].Has(kWaypointSelected)) RemoveWaypoint(i);
}

void Pathfinder2::Selected_Copy(const Vector& offset) {
  const int before = waypoints.Size();
  bool any = false;
  // Looks for a selected waypoint first, because GetValidCurrentSet may create a set and an empty
  // selection should not cost one.
  for (int i = 0; i < before && !any; ++i) any = waypoints[i].Has(kWaypointSelected);
  if (any) {
    const int s = GetValidCurrentSet();
    for (int i = 0; i < before; ++i)
      if (waypoints[i].Has(kWaypointSelected))
        AddWaypoint(Waypoint2(waypoints[i].pos + offset, s, 0));
  }
  // The selection passes from the originals to the copies, so a following displacement moves only
  // the copies. Their indices start at before.
  for (int i = 0; i < waypoints.Size(); ++i) waypoints[i].SetFlag(kWaypointSelected, false);
  undo.Clear();
  for (int i = before; i < waypoints.Size(); ++i)
    if (SetEnabled(waypoints[i].set)) waypoints[i].SetFlag(kWaypointSelected, true);
}

// Packs the rows into the flat arrays. Both arguments need one row per waypoint, with equal
// lengths. Rows {1, 2}, {} and {0} give first 0, 2, 2, count 2, 0, 1 and targets 1, 2, 0.
void Pathfinder2::ReplaceConnections(const std::vector<std::vector<int32_t>>& newTargets,
                                     const std::vector<std::vector<float>>& newLengths) {
  size_t total = 0;
  for (const auto& row : newTargets) total += row.size();
  DynamicArray<int32_t> t(static_cast<int>(total));
  DynamicArray<float> l(static_cast<int>(total));
  int running = 0;
  for (int i = 0; i < waypoints.Size(); ++i) {
    waypoints[i].first = running;
    waypoints[i].count = int32_t(newTargets[size_t(i)].size());
    for (size_t k = 0; k < newTargets[size_t(i)].size(); ++k) {
      t[running] = newTargets[size_t(i)][k];
      l[running++] = newLengths[size_t(i)][k];
    }
  }
  targets = std::move(t);
  lengths = std::move(l);
  FreeConnectionsIfEmpty();
  bordersValid = false;
  ClearAutomaticStructures();
}

void Pathfinder2::Selected_ConnectDisconnect(float min, float max, int connect, int keep) {
  const int n = waypoints.Size();
  if (n == 0) return;
  // Who leads to whom before the change: incoming[f] lists every j with a
  // connection j -> f.
  std::vector<std::vector<int32_t>> incoming(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j)
    for (int k = waypoints[j].first; k < RangeEnd(j); ++k)
      incoming[size_t(targets[k])].push_back(j);
  std::vector<std::vector<int32_t>> rowsT(static_cast<size_t>(n));
  std::vector<std::vector<float>> rowsL(static_cast<size_t>(n));
  std::vector<int> leadsToF(size_t(n), -1);
  for (int f = 0; f < n; ++f) {
    const Waypoint2& from = waypoints[f];
    if (!from.Has(kWaypointSelected)) {
      for (int k = from.first; k < RangeEnd(f); ++k) {
        rowsT[size_t(f)].push_back(targets[k]);
        rowsL[size_t(f)].push_back(lengths[k]);
      }
      continue;
    }
    // Marks with f itself, so the array needs no reset between rows: older marks simply do not
    // equal the current f.
    for (const int32_t j : incoming[size_t(f)]) leadsToF[size_t(j)] = f;
    for (int j = 0; j < n; ++j) {
      const bool linked = leadsToF[size_t(j)] == f;
      const float d = from.Dist(waypoints[j]);
      bool join;
      if (!waypoints[j].Has(kWaypointSelected))
        join = linked;
      else
        join = (connect || linked) && (keep || !linked) && min <= d && d <= max;
      if (!join) continue;
      rowsT[size_t(f)].push_back(j);
      rowsL[size_t(f)].push_back(d);
    }
  }
  // Swaps in the new rows only now, since the loop still reads the old targets and lengths.
  ReplaceConnections(rowsT, rowsL);
}

void Pathfinder2::SelectedFloors_AddGrid(float spacing) {
  std::vector<Vector> points;
  floors.AddGridOnSelected(spacing, points);
  if (!points.empty()) {
    // Asked for only when the grid produced points, so an empty grid creates no set.
    const int s = GetValidCurrentSet();
    for (const Vector& p : points) AddWaypoint(Waypoint2(p, s, kWaypointSelected));
  }
  undo.Clear();
}

void Pathfinder2::Select_FloorsOfAreaLowerHigherThan(bool select, bool lower, float limit) {
  floors.SelectByArea(select, lower, limit);
}

void Pathfinder2::SelectedFloors_Remove() { floors.RemoveSelected(); }

void Pathfinder2::FloorSelection(const Viewport& viewport, const PixelRect* rect, bool select) {
  if (!rect) {
    floors.SelectAll(select);
    return;
  }
  // Only the left and top corner of the rectangle counts; floors are selected at a point, not by
  // area.
  const int pixel[2] = {rect->left, rect->top};
  floors.SelectAtPoint(viewport, pixel, select);
}

bool Pathfinder2::PrepareFloors() { return world && PrepareFloors(*world); }

// ---------------------------------------------------------------- undo

void Pathfinder2::MakeUndo(int i, const Vector& p) {
  for (int k = 0; k < undo.Size(); ++k)
    if (undo[k].index == i) return;
  undo.Add(UndoEntry{i, p});
}

void Pathfinder2::ClearUndo(int i) {
  for (int k = 0; k < undo.Size(); ++k)
    if (undo[k].index == i) {
      undo.FastRemove(k);
      return;
    }
}

void Pathfinder2::ApplyUndo() {
  // Operations that renumber the waypoints empty the list; an entry past
  // the list is skipped all the same.
  for (int k = 0; k < undo.Size(); ++k) {
    const UndoEntry e = undo[k];
    if (e.index < 0 || e.index >= waypoints.Size()) continue;
    waypoints[e.index].pos = e.position;
    // Needs the restored position, so it follows the assignment above.
    RecalculateDistances(e.index);
    sorted = false;
    ClearAutomaticStructures();
  }
  undo.Clear();
}

// ---------------------------------------------------------------- colours

void Pathfinder2::GetColorsFromScript() {
  // Without a script state the colours keep their present values, as they do when the table is
  // absent.
  if (!GScript.GetState()) return;
  const ScriptObject globals = GScript.Globals();
  const ScriptObject tweak = globals["Tweak"];
  const ScriptObject table = tweak["PathfinderColors"];
  if (!table.IsTable()) return;
  // The order must match the indices of colours. Each name gets a channel letter appended, such as
  // SelectedR, and the longest key still fits in the 16 bytes.
  static const char* const kNames[kColourCount] = {
      "Selected",  "ChosenSet", "Disabled",  "Border",    "SetColor1",
      "SetColor2", "SetColor3", "SetColor4", "SetColor5", "SetColor6"};
  for (int c = 0; c < kColourCount; ++c) {
    uint32_t colour = 0;
    bool complete = true;
    for (const char channel : {'R', 'G', 'B'}) {
      char key[16];
      std::snprintf(key, sizeof key, "%s%c", kNames[c], channel);
      const ScriptObject value = table[key];
      if (!value.IsNumber()) {
        complete = false;
        break;
      }
      const int v = value.GetInt();
      // Packs red highest: 255, 128, 0 becomes 0xFF8000. A value outside 0 to 255, negative ones
      // included, counts as 255, so it cannot spill into another channel.
      colour = colour * 256 + uint32_t(v < 0 || v > 255 ? 255 : v);
    }
    // A colour lacking one numeric channel is left as it was, never half replaced.
    if (complete) colours[c] = colour;
  }
}
