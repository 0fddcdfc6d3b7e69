// Pathfinder: zone sets, portal nodes and the queries on them.
#include "pathfinding/graph/Pathfinder.h"

#include "world/World.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {
// A side whose zone cannot be told (no such portal or side).
constexpr int kUnknownZone = -2;
}  // namespace

WaypointSet* Pathfinder::GetWaypointsInZone(int zone) {
  if (zone == -1) return &defaultSet;
  return zone >= 0 && zone < ZoneSetCount() ? &zoneSets[size_t(zone)] : nullptr;
}

const WaypointSet* Pathfinder::GetWaypointsInZone(int zone) const {
  return const_cast<Pathfinder*>(this)->GetWaypointsInZone(zone);
}

const Portal* Pathfinder::PortalOf(const PathfinderPortalNode& node) const {
  if (!world || node.portal < 0 || node.portal >= world->portals.Size()) return nullptr;
  return world->portals[node.portal];
}

int Pathfinder::ZoneOfSide(const PathfinderPortalNode& node, int side) const {
  const Portal* portal = PortalOf(node);
  // Unknown gives -2 and not -1, because -1 is a real answer that names the default set.
  // GetWaypointsInZone turns -2 into null, so TestStructuresCorectness refuses such a side instead
  // of checking it against the default set.
  if (!portal || side < 0 || side >= portal->zoneIndices.Size()) return kUnknownZone;
  return portal->zoneIndices[side];
}

int Pathfinder::SideOfZone(const PathfinderPortalNode& node, int zone) const {
  const Portal* portal = PortalOf(node);
  return portal ? portal->zoneIndices.Find(zone) : -1;
}

Vector Pathfinder::PortalCentre(const PathfinderPortalNode& node) const {
  const Portal* portal = PortalOf(node);
  return portal ? portal->box.GetCenter() : Vector(0, 0, 0);
}

Vector Pathfinder::PortalNormal(const World& world, const Portal& portal) {
  if (portal.planeIndex >= 0 && portal.planeIndex < world.planes.Size())
    return world.planes[portal.planeIndex].normal;
  if (portal.polygon.count >= 3)
    return Plane(portal.polygon.points[0], portal.polygon.points[1], portal.polygon.points[2]).normal;
  return Vector(0, 0, 0);
}

BoundingBox Pathfinder::PortalReachBox(const Portal& portal, const Vector& normal, float reach) {
  BoundingBox box = portal.box;
  const Vector centre = portal.box.GetCenter();
  // The box grows only along axes where the normal has a part: with the centre at x = 5, the
  // normal (1, 0, 0) and reach 2, it comes to hold x from 3 to 7 while y and z keep their extent.
  // A zero normal leaves it unchanged.
  box.AddPoint(centre + normal * reach);
  box.AddPoint(centre - normal * reach);
  return box;
}

int Pathfinder::FindZone(const Vector& point) const { return world ? world->FindZone(point) : -1; }

// ---- clearing and building

void Pathfinder::ClearWaypointSets() {
  // The node tables hold indices into these sets and are not touched here, so a caller must clear
  // the nodes as well, as ClearContents does.
  defaultSet.ClearContents();
  zoneSets.clear();
}

void Pathfinder::ClearPortalNodes() { nodes.clear(); }

void Pathfinder::CreateZoneSets() {
  // Sets that already exist are kept with their waypoints, so the build steps can call this each
  // time without losing work.
  if (zoneSets.empty() && world && world->NormalZoneCount() > 0)
    zoneSets.resize(size_t(world->NormalZoneCount()));
}

bool Pathfinder::PrepareFloors() {
  if (!world) return false;
  CreateZoneSets();
  if (zoneSets.empty()) return defaultSet.GenerateFloors(*world, -1);
  bool all = true;
  // GenerateFloors stands to the left of && so that it runs for every zone even after an earlier
  // one failed; the other order would skip the remaining zones.
  for (int z = 0; z < ZoneSetCount(); ++z)
    all = zoneSets[size_t(z)].GenerateFloors(*world, z) && all;
  return all;
}

void Pathfinder::CleanStructures() {
  UnselectAllWaypointsInPathfinder();
  defaultSet.RemoveWaypointsNotConnectedToAnything();
  defaultSet.MergeWaypointsAtSamePosition(0.1f);
  for (WaypointSet& set : zoneSets) {
    set.RemoveWaypointsNotConnectedToAnything();
    set.MergeWaypointsAtSamePosition(0.1f);
  }
}

void Pathfinder::FillPortalNode(int i, float distance, int& added) {
  PathfinderPortalNode& node = nodes[size_t(i)];
  node.portal = i;
  const Portal* portal = PortalOf(node);
  node.sideCount = portal ? portal->zoneIndices.Size() : 0;
  if (!portal) return;

  // The portal's box, reaching distance (1% of it for a horizontal
  // opening) to either side of its plane.
  const Vector normal = PortalNormal(*world, *portal);
  const float reach = normal.x == 0 && normal.z == 0 ? distance * 0.01f : distance;
  const BoundingBox box = PortalReachBox(*portal, normal, reach);

  const int sides = node.sideCount;
  std::vector<Vector> positions;
  // Each side's list keeps one slot per position, with -1 for a waypoint the side lacks. If side 0
  // finds A and B and side 1 finds only B, side 1 holds -1 and its B; the later loop, run once all
  // sides are searched, then adds A to side 1.
  std::vector<std::vector<int32_t>> entries(static_cast<size_t>(sides));
  for (int s = 0; s < sides; ++s) {
    const WaypointSet* set = GetWaypointsInZone(portal->zoneIndices[s]);
    // No set has been changed yet, and a node fresh from PreparePortalNodes still has n = 0 and an
    // empty table, which TestStructuresCorectness accepts.
    if (!set) return;
    std::vector<int> found;
    set->GetWaypointIndicesInBox(box, found);
    for (int w : found) {
      const Vector& p = (*set)[w];
      size_t j = 0;
      // Coordinates must match exactly: two waypoints a hair apart count as two positions, and
      // each gets its own partner on the other sides.
      while (j < positions.size() &&
             !(positions[j].x == p.x && positions[j].y == p.y && positions[j].z == p.z))
        ++j;
      if (j == positions.size()) {
        positions.push_back(p);
        for (auto& side : entries) side.push_back(-1);
      }
      entries[size_t(s)][j] = w;
    }
  }
  for (int s = 0; s < sides; ++s) {
    WaypointSet* set = GetWaypointsInZone(portal->zoneIndices[s]);
    for (size_t j = 0; j < positions.size(); ++j)
      if (entries[size_t(s)][j] == -1) {
        entries[size_t(s)][j] = set->AddWaypoint(positions[j]);
        set->SelectUnique(entries[size_t(s)][j]);
        ++added;
      }
  }
  node.n = int32_t(positions.size());
  node.table.clear();
  if (node.n > 0)
    for (const auto& side : entries) node.table.insert(node.table.end(), side.begin(), side.end());
}

int Pathfinder::PreparePortalNodes(float distance) {
  // The nodes go first because CleanStructures removes and merges waypoints, after which indices
  // kept in old tables could name the wrong ones.
  ClearPortalNodes();
  CleanStructures();
  CreateZoneSets();
  if (!world) return 0;
  nodes.resize(size_t(world->portals.Size()));
  int added = 0;
  for (int i = 0; i < HowMany(); ++i) FillPortalNode(i, distance, added);
  // This waits until every node is filled, since a zone can touch several portals and each may add
  // waypoints to its set. sides[k] is the zone's place in the portal of node touching[k], so the
  // two lists must grow together.
  for (int z = 0; z < ZoneSetCount(); ++z) {
    std::vector<int> touching, sides;
    for (int i = 0; i < HowMany(); ++i) {
      const int side = SideOfZone(nodes[size_t(i)], z);
      if (side < 0) continue;
      touching.push_back(i);
      sides.push_back(side);
    }
    zoneSets[size_t(z)].GeneratePortalConnections(*this, touching, sides);
  }
  // Drops the marks FillPortalNode set on added waypoints, so that the selection left at the end
  // depends only on which waypoints lack connections.
  UnselectAllWaypointsInPathfinder();
  SelectWaypointsNotConnectedToAnything();
  DeterminePortalNodesWideness();
  return added;
}

void Pathfinder::DeterminePortalNodesWideness() {
  for (PathfinderPortalNode& node : nodes) {
    node.wide = 0;
    const Portal* portal = PortalOf(node);
    if (!portal) continue;
    const float dx = portal->box.max.x - portal->box.min.x;
    const float dz = portal->box.max.z - portal->box.min.z;
    if (!(dx > dz)) continue;
    for (int s = 0; s < portal->zoneIndices.Size(); ++s) {
      const int zone = portal->zoneIndices[s];
      if (zone < 0 || zone >= world->NormalZoneCount()) continue;
      const BoundingBox& zoneBox = world->NormalZoneAt(zone)->Box();
      // One zone is enough to set the flag: a portal 7 long in x against a zone 10 long gives 0.7,
      // which is above 0.6.
      if (dx / (zoneBox.max.x - zoneBox.min.x) > 0.6f || dz / (zoneBox.max.z - zoneBox.min.z) > 0.6f)
        node.wide = 1;
    }
  }
}

int Pathfinder::TestStructuresCorectness() const {
  for (const PathfinderPortalNode& node : nodes) {
    // The size test comes first because Entry checks side and j against sideCount and n, not
    // against the table's real size. A node with n = 0 must have an empty table and then skips the
    // side loop.
    if (node.n < 0 || node.table.size() != size_t(node.n) * size_t(node.sideCount)) return 0;
    for (int s = 0; s < node.sideCount && node.n > 0; ++s) {
      const WaypointSet* set = GetWaypointsInZone(ZoneOfSide(node, s));
      if (!set) return 0;
      for (int j = 0; j < node.n; ++j)
        if (!set->Valid(node.Entry(s, j))) return 0;
    }
  }
  return 1;
}

void Pathfinder::UnselectAllWaypointsInPathfinder() {
  defaultSet.SelectedSetClearAll(0);
  for (WaypointSet& set : zoneSets) set.SelectedSetClearAll(0);
}

void Pathfinder::SelectWaypointsNotConnectedToAnything() {
  defaultSet.SelectWaypointsNotConnectedToAnything();
  for (WaypointSet& set : zoneSets) set.SelectWaypointsNotConnectedToAnything();
}

void Pathfinder::ScaleContents(float f) {
  const auto scale = [f](WaypointSet& set) {
    set.ScaleContents(f);
    if (set.HasFloors()) set.GetFloorSet()->Scale(f);
  };
  scale(defaultSet);
  for (WaypointSet& set : zoneSets) scale(set);
}

void Pathfinder::FlipZ() {
  const auto flip = [](WaypointSet& set) {
    set.FlipZ();
    if (set.HasFloors()) set.GetFloorSet()->FlipZ();
  };
  flip(defaultSet);
  for (WaypointSet& set : zoneSets) flip(set);
}

// ---- queries

void Pathfinder::GetClosestWaypoint(const Vector& position, int& zone, int& index,
                                    float& distance) const {
  zone = FindZone(position);
  // Outside every zone, index and distance keep whatever the caller had in them, so zone must be
  // read first. The default set is not searched in that case.
  if (zone == -1) return;
  const WaypointSet* set = GetWaypointsInZone(zone);
  index = set ? set->GetIndexOfWaypointClosestTo(position, FLT_MAX) : -1;
  distance = index >= 0 ? ((*set)[index] - position).Length() : FLT_MAX;
}

int Pathfinder::GetWaypointPaths(int zone, int waypoint) const {
  const WaypointSet* set = GetWaypointsInZone(zone);
  if (!set) return 0;
  int count = 0, cursor = 0;
  float length;
  while (set->GetNextAvailableFrom(waypoint, cursor, length) >= 0) ++count;
  return count;
}

void Pathfinder::GetWaypointPath(int zone, int waypoint, int k, int& index, float& length) const {
  index = -1;
  length = -1;
  const WaypointSet* set = GetWaypointsInZone(zone);
  if (!set) return;
  int cursor = 0;
  // A k below 1 counts as 1. Neighbours are reached only in order through the cursor, so k = 3
  // makes three calls and keeps the last one's result.
  for (int step = 0; step < (k > 1 ? k : 1); ++step)
    if ((index = set->GetNextAvailableFrom(waypoint, cursor, length)) < 0) return;
}

Vector Pathfinder::GetWaypointPosition(int zone, int waypoint) const {
  const WaypointSet* set = GetWaypointsInZone(zone);
  return set && set->Valid(waypoint) ? (*set)[waypoint] : Vector(0, 0, 0);
}
