// The visibility questions that need no view (SceneRender.h): whether an
// entity can be seen from a point through the zones and portals between
// them, and every zone's potentially-visible-zone list.
//
// Both follow volumes through portals. The entity question marks the zones
// it has visited (the world's first 64, which is all a world holds) and
// never goes back into one; the zone lists never enter a zone that is on
// the path they are following (a straight line crosses a convex zone
// once), so a loop of zones ends the search even where the volumes do not
// narrow it.
#include <cmath>
#include <cstdint>

#include "scene/visibility/PolygonClip.h"
#include "scene/visibility/SceneRender.h"
#include "world/World.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

constexpr int kMaxVisited = 64;

// The plane through three points; false (nothing written) when they lie on
// one line and give no plane.
bool PlaneThrough(const Vector& a, const Vector& b, const Vector& c, Plane& out) {
  const Vector normal = (b - a).Cross(c - a);
  if (!(normal.Dot(normal) > 1e-12f)) return false;
  out = Plane(a, b, c);
  return true;
}

bool ZonePortalPlane(const World& world, const Portal& portal, Plane& plane) {
  if (portal.planeIndex >= 0 && portal.planeIndex < world.planes.Size()) {
    plane = world.planes[portal.planeIndex];
    return true;
  }
  const ConvexPolygon& outline = portal.polygon;
  return outline.count >= 3 && PlaneThrough(outline.points[0], outline.points[1], outline.points[2], plane);
}

bool InZone(const World& world, const Entity& entity, int zone) {
  return entity.ZoneAt(zone) == world.NormalZoneAt(zone);
}

// Clips the polygon by every plane of the volume; false when nothing is
// left.
bool ClipByVolume(ConvexPolygon& polygon, const ConvexVolumeResizable& volume) {
  for (int i = 0; i < volume.Size(); ++i)
    if (ClipToInside(polygon, volume[i]) == ClipResult::Outside) return false;
  return polygon.count > 0;
}

// --- Can the entity be seen -------------------------------------------------------------

bool ThroughPortal(const World& world, const Vector& point, const ConvexVolumeResizable& volume,
                   const Portal& portal, ConvexVolumeResizable& out) {
  ConvexPolygon outline = portal.polygon;
  if (!ClipByVolume(outline, volume)) return false;
  out = volume;
  Plane plane;
  if (ZonePortalPlane(world, portal, plane) && plane.Distance(point) < 0.0f) outline.Reverse();
  for (int i = 0; i < outline.count; ++i) {
    Plane edge;
    if (PlaneThrough(point, outline.points[i], outline.points[(i + 1) % outline.count], edge))
      out.Add(edge);
  }
  return true;
}

bool VisibleFrom(const World& world, const Vector& point, const Entity& entity,
                 const ConvexVolumeResizable& volume, int zone, bool visited[kMaxVisited]) {
  visited[zone] = true;
  const Zone& here = *world.NormalZoneAt(zone);
  for (int p = 0; p < here.portals.Size(); ++p) {
    const Portal& portal = *here.portals[p];
    if (!portal.IsEnabled()) continue;
    int beyond = -1;
    bool seen = false;
    for (int i = 0; i < portal.zoneIndices.Size(); ++i) {
      const int other = portal.zoneIndices[i];
      if (other == zone) continue;
      if (other < 0 || other >= kMaxVisited || other >= world.NormalZoneCount() || visited[other]) {
        seen = true;
        break;
      }
      beyond = other;
    }
    if (seen || beyond < 0) continue;
    ConvexVolumeResizable next;
    if (!ThroughPortal(world, point, volume, portal, next)) continue;
    if (InZone(world, entity, beyond)) return true;
    return VisibleFrom(world, point, entity, next, beyond, visited);
  }
  return false;
}

// --- Potentially visible zones ----------------------------------------------------------

// The planes separating the source portal from the target polygon: for each
// edge of the polygon, the plane through the edge and the source's vertex
// farthest behind the plane through the source's centre and that edge.
void PortalToPortalVolume(const Portal& source, const ConvexPolygon& target,
                          ConvexVolumeResizable& out) {
  const Vector centre = source.box.GetCenter();
  const ConvexPolygon& from = source.polygon;
  for (int a = 0; a < target.count; ++a) {
    const Vector& p = target.points[a];
    const Vector& q = target.points[(a + 1) % target.count];
    Plane through;
    if (!PlaneThrough(centre, p, q, through)) continue;
    float least = 1e7f;
    int chosen = -1;
    for (int v = 0; v < from.count; ++v) {
      const float distance = through.Distance(from.points[v]);
      if (distance < least) {
        least = distance;
        chosen = v;
      }
    }
    Plane separating;
    if (chosen >= 0 && PlaneThrough(p, q, from.points[chosen], separating)) out.Add(separating);
  }
}

struct PvsSearch {
  const World& world;
  Zone& owner;
  const Portal& source;
  uint64_t onPath;
};

void AddVisibleZone(Zone& owner, Zone* zone) {
  if (owner.visibleZones.Find(zone) < 0) owner.visibleZones.Add(zone);
}

void FollowPortals(PvsSearch& search, const ConvexVolumeResizable& volume, int zone,
                   const Portal& entered) {
  const World& world = search.world;
  Zone& here = *world.NormalZoneAt(zone);
  AddVisibleZone(search.owner, &here);
  const uint64_t bit = uint64_t(1) << zone;
  search.onPath |= bit;
  const Vector sourceCentre = search.source.box.GetCenter();
  for (int t = 0; t < here.portals.Size(); ++t) {
    const Portal& portal = *here.portals[t];
    if (&portal == &entered || !portal.IsEnabled() || portal.planeIndex == entered.planeIndex)
      continue;
    int beyond = -1;
    for (int i = 0; i < portal.zoneIndices.Size(); ++i)
      if (portal.zoneIndices[i] != zone) beyond = portal.zoneIndices[i];
    if (beyond < 0 || beyond >= world.NormalZoneCount() || beyond >= kMaxVisited ||
        (search.onPath & (uint64_t(1) << beyond)))
      continue;
    ConvexPolygon outline = portal.polygon;
    if (!ClipByVolume(outline, volume)) continue;
    Plane plane;
    if (ZonePortalPlane(world, portal, plane) && plane.Distance(sourceCentre) < 0.0f)
      outline.Reverse();
    ConvexVolumeResizable next;
    PortalToPortalVolume(search.source, outline, next);
    FollowPortals(search, next, beyond, portal);
  }
  search.onPath &= ~bit;
}

void RecalculateZonePVS(const World& world, int zone) {
  Zone& owner = *world.NormalZoneAt(zone);
  // The list starts again, so a recalculation gives the same list.
  owner.visibleZones.FastClear();
  owner.visibleZones.Add(&owner);
  for (int s = 0; s < owner.portals.Size(); ++s) {
    const Portal& source = *owner.portals[s];
    int neighbour = -1;
    for (int i = 0; i < source.zoneIndices.Size() && neighbour < 0; ++i)
      if (source.zoneIndices[i] != zone) neighbour = source.zoneIndices[i];
    if (neighbour < 0 || neighbour >= world.NormalZoneCount() || neighbour >= kMaxVisited) continue;
    Zone& next = *world.NormalZoneAt(neighbour);
    AddVisibleZone(owner, &next);
    for (int t = 0; t < next.portals.Size(); ++t) {
      const Portal& target = *next.portals[t];
      if (target.planeIndex == source.planeIndex) continue;
      int beyond = -1;
      for (int i = 0; i < target.zoneIndices.Size() && beyond < 0; ++i)
        if (target.zoneIndices[i] != neighbour) beyond = target.zoneIndices[i];
      if (beyond < 0 || beyond == zone || beyond >= world.NormalZoneCount() ||
          beyond >= kMaxVisited)
        continue;
      // Turned towards the source like every later outline, so that the
      // planes face out whichever way the target was wound.
      ConvexPolygon outline = target.polygon;
      Plane plane;
      if (ZonePortalPlane(world, target, plane) && plane.Distance(source.box.GetCenter()) < 0.0f)
        outline.Reverse();
      ConvexVolumeResizable volume;
      PortalToPortalVolume(source, outline, volume);
      PvsSearch search{world, owner, source, (uint64_t(1) << zone) | (uint64_t(1) << neighbour)};
      FollowPortals(search, volume, beyond, target);
    }
  }
}

}  // namespace

void SceneRender::CreateBoxVolume(const BoundingBox& box, const Vector& point,
                                  ConvexVolumeResizable& out) {
  out.Clear();
  // Faces -x, +x, -y, +y, -z, +z: axis f / 2, the maximum side when f is
  // odd. A face faces the point unless the point is strictly inside its
  // half-space.
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  const float at[3] = {point.x, point.y, point.z};
  bool facing[6];
  for (int f = 0; f < 6; ++f) facing[f] = f % 2 ? at[f / 2] >= hi[f / 2] : at[f / 2] <= lo[f / 2];
  const auto corner = [&](int axis, float value, int axis2, float value2, bool upper) {
    float c[3];
    const int third = 3 - axis - axis2;
    c[axis] = value;
    c[axis2] = value2;
    c[third] = upper ? hi[third] : lo[third];
    return Vector(c[0], c[1], c[2]);
  };
  for (int f = 0; f < 6; ++f) {
    if (facing[f]) continue;
    Vector normal(0, 0, 0);
    float* n[3] = {&normal.x, &normal.y, &normal.z};
    *n[f / 2] = f % 2 ? 1.0f : -1.0f;
    out.Add(Plane(normal, f % 2 ? hi[f / 2] : -lo[f / 2]));
  }
  const Vector centre = box.GetCenter();
  for (int f = 0; f < 6; ++f) {
    if (!facing[f]) continue;
    for (int g = 0; g < 6; ++g) {
      if (g / 2 == f / 2 || facing[g]) continue;
      const float fv = f % 2 ? hi[f / 2] : lo[f / 2];
      const float gv = g % 2 ? hi[g / 2] : lo[g / 2];
      Plane edge;
      if (!PlaneThrough(point, corner(f / 2, fv, g / 2, gv, false),
                        corner(f / 2, fv, g / 2, gv, true), edge))
        continue;
      if (edge.Distance(centre) > 0.0f) edge = Plane(-edge.normal, -edge.d);
      out.Add(edge);
    }
  }
}

bool SceneRender::EntityVisible(World& world, const Entity* entity, const Vector& point) {
  const int zone = world.FindZone(point);
  if (zone < 0) return true;
  if (!entity) return false;
  if (InZone(world, *entity, zone)) return true;
  if (zone >= kMaxVisited) return false;
  bool visited[kMaxVisited] = {};
  ConvexVolumeResizable volume;
  CreateBoxVolume(entity->worldBox, point, volume);
  return VisibleFrom(world, point, *entity, volume, zone, visited);
}

void SceneRender::RecalculateWorldPVS(World& world) {
  for (int i = 0; i < world.NormalZoneCount() && i < kMaxVisited; ++i) RecalculateZonePVS(world, i);
}
