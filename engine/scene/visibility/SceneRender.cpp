// The visibility pass: the portal walk, the world pass, the visible list's
// heap and the reflection picture's list (SceneRender.h).
#include "scene/visibility/SceneRender.h"

#include <algorithm>
#include <cmath>

#include "render/device/RenderDevice.h"
#include "scene/visibility/PolygonClip.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

int32_t SceneRender::VisCounter = 0;

namespace {

constexpr int kNearPlaneIndex = 4;
constexpr int kFarPlane = 5;
// Portals are flat: their boxes get this much depth.
constexpr float kPortalMinHalfSize = 0.05f;
// An eye closer than this to a portal's plane walks on with its volume.
constexpr float kOnPortal = 0.1f;

float SquaredDistance(const Vector& a, const Vector& b) {
  const Vector d = a - b;
  return d.Dot(d);
}

bool Reaches(const ConvexVolume& volume, const BoundingBox& box) {
  return volume.BoxTest(box.GetCenter(), box.GetHalfSize()) != 0;
}

// The world pass fetches the entity this many ahead of the one it lists.
constexpr int kTakeAhead = 8;

// What listing an entity and taking its camera depth read and write: the
// visibility stamp, the reflection kind, the world box and the camera
// depth, all on the line of the flags (Entity.h). The kind, on the line
// before, is read only for an entity with a reflection kind.
void PrefetchTaken(const Entity* entity) { __builtin_prefetch(&entity->visibleStamp, 1); }

}  // namespace

void SceneRender::AdvanceVisCounter() {
  VisCounter = VisCounter >= MaxVisCounter ? 0 : VisCounter + 1;
}

SceneRender::SceneRender(Viewport& view) : viewport(&view) {}

bool SceneRender::IsVisible(const Entity* entity) {
  return entity && entity->visibleStamp == VisCounter;
}

Zone* SceneRender::GetEyeZone() const {
  if (!world) return nullptr;
  const int index = world->FindZone(viewport->eye);
  return index >= 0 ? world->NormalZoneAt(index) : nullptr;
}

// --- The visible list -----------------------------------------------------------------

void SceneRender::HeapInsert(Entity* entity, float key) {
  size_t i = visible.size();
  visible.emplace_back();
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!(visible[parent].key < key)) break;
    visible[i] = visible[parent];
    i = parent;
  }
  visible[i] = {entity, key};
}

void SceneRender::SortVisible() {
  std::sort(visible.begin(), visible.end(),
            [](const VisibleEntry& a, const VisibleEntry& b) { return a.key < b.key; });
}

void SceneRender::List(Entity* entity) {
  const float key = SquaredDistance(viewport->eye, entity->worldBox.GetCenter());
  if (entity->drawDistance > 0.0f && key > entity->drawDistance) return;
  Take(entity, key);
}

void SceneRender::Take(Entity* entity, float key) {
  entity->visibleStamp = VisCounter;
  visible.push_back({entity, key});
  if (entity->aux3 != 0 && entity->kind == kEntityMesh && reflectingCount < MaxReflecting) {
    WorldMesh* mesh = static_cast<WorldMesh*>(entity);
    mesh->eyeDistanceSquared = key;
    reflecting[reflectingCount++] = mesh;
  }
}

// --- The pass ---------------------------------------------------------------------------

void SceneRender::Occlude(bool usePortals, bool skipAntiPortals) {
  const Vector& eye = viewport->eye;
  if (eye.x != lastEye.x || eye.y != lastEye.y || eye.z != lastEye.z) DropOcclusionVolumes();
  lastEye = eye;
  AdvanceVisCounter();
  if (++passSerial == 0) {
    for (PortalRuns& runs : portalRuns) runs.pass = 0;
    passSerial = 1;
  }
  zonesVisited = portalsPassed = entitiesCounted = 0;
  coronaCount = reflectingCount = 0;
  visible.clear();
  pathOccluders.FastClear();
  zoneOccluders.FastClear();
  eyeZone = GetEyeZone();
  if (world) {
    const DynamicArray<Zone*>& zones = world->NormalZones();
    for (int i = 0; i < zones.Size(); ++i) zones[i]->zoneFlags &= uint8_t(~Zone::kZoneHighlighted);
    if (portalRuns.size() < size_t(zones.Size())) portalRuns.resize(size_t(zones.Size()));
    for (int i = 0; i < world->portals.Size(); ++i)
      world->portals[i]->portalFlags &= uint8_t(~Portal::kPortalPassed);
    if (eyeZone && usePortals)
      RecursiveWalkPortals(nullptr, eyeZone, viewport->frustum, skipAntiPortals);
    else
      WorldPass(skipAntiPortals);
  }
  SortVisible();
  UpdateDistanceFromCam();
}

void SceneRender::DropOcclusionVolumes() {
  if (!world) return;
  for (int i = 0; i < world->antiPortals.Size(); ++i) world->antiPortals[i]->SetOcclusionVolume(nullptr);
}

void SceneRender::WorldPass(bool skipAntiPortals) {
  const ConvexVolume& frustum = viewport->frustum;
  if (!skipAntiPortals) ChooseOccluders(world->antiPortals, frustum, false);
  // The list's order is the packed array's from its last element down.
  // Each entity is there once, so none was listed before in this pass.
  // The test reads the records beside the array in order and no entity;
  // only the entities in view are read, to list them (as List would).
  const DynamicArray<Entity*>& entities = world->PackedEntities();
  const EntityHot* hot = world->PackedHot().Elements();
  const Vector eye = viewport->eye;
  inView.FastClear();
  // Room for every entity, kept between frames.
  const int first = inView.Grow(entities.Size());
  InView* found = inView.Elements() + first;
  int count = 0;
  for (int i = entities.Size() - 1; i >= 0; --i) {
    const EntityHot& record = hot[i];
    const bool always = (record.flags & kEntityAlwaysVisible) != 0;
    if (!always) {
      if (record.flags & kEntityHidden) continue;
      const Vector centre = record.box.GetCenter();
      const Vector half = record.box.GetHalfSize();
      if (frustum.BoxTest(centre, half) == 0 ||
          (zoneOccluders.Size() > 0 && HiddenBy(zoneOccluders, 0, centre, half)))
        continue;
    }
    const float key = SquaredDistance(eye, record.box.GetCenter());
    const bool beyond = record.drawDistance > 0.0f && key > record.drawDistance;
    found[count++] = {i, key, always, beyond};
  }
  inView.Shrink(count);
  for (int k = 0; k < count; ++k) {
    if (k + kTakeAhead < count && !found[k + kTakeAhead].beyond)
      PrefetchTaken(entities[found[k + kTakeAhead].slot]);
    const InView& entry = found[k];
    if (!entry.beyond) Take(entities[entry.slot], entry.key);
    if (!entry.always) ++entitiesCounted;
  }
  zoneOccluders.FastClear();
}

bool SceneRender::HiddenBy(const DynamicArray<ConvexVolumeResizable*>& volumes, int from,
                           const Vector& centre, const Vector& halfSize) {
  for (int i = from; i < volumes.Size(); ++i)
    if (volumes[i]->BoxTest(centre, halfSize) == 2) return true;
  return false;
}

namespace {

// The portal's plane: its entry in the world's plane table, or (a portal
// whose index the table does not hold) the plane its outline winds with.
bool PortalPlane(const World& world, const Portal& portal, Plane& plane) {
  if (portal.planeIndex >= 0 && portal.planeIndex < world.planes.Size()) {
    plane = world.planes[portal.planeIndex];
    return true;
  }
  if (portal.polygon.count < 3) return false;
  plane = Plane(portal.polygon.points[0], portal.polygon.points[1], portal.polygon.points[2]);
  return true;
}

}  // namespace

bool SceneRender::LeadsOnlyIntoThePath(const Portal& portal, const Zone* zone) {
  for (int z = 0; z < portal.zones.Size(); ++z)
    if (portal.zones[z] != zone && !(portal.zones[z]->zoneFlags & Zone::kZoneWalked)) return false;
  return true;
}

const std::vector<int32_t>& SceneRender::PortalRunsOf(const Zone& zone) {
  static const std::vector<int32_t> none;
  // Sized before the walk (a run list handed out stays where it is).
  if (zone.index < 0 || size_t(zone.index) >= portalRuns.size()) return none;
  PortalRuns& runs = portalRuns[size_t(zone.index)];
  // Two zones claiming one index in a pass: the second goes without runs.
  if (runs.pass == passSerial) return runs.zone == &zone ? runs.ends : none;
  runs.pass = passSerial;
  runs.zone = &zone;
  // The one zone other than this a portal leads into; null when it leads
  // into none or several (a run of its own).
  const auto onlyOther = [&zone](const Portal& portal) -> const Zone* {
    const Zone* other = nullptr;
    for (int z = 0; z < portal.zones.Size(); ++z) {
      if (portal.zones[z] == &zone) continue;
      if (other && other != portal.zones[z]) return nullptr;
      other = portal.zones[z];
    }
    return other;
  };
  const int count = zone.portals.Size();
  runs.ends.resize(size_t(count));
  for (int end = count, p = count - 1; p >= 0; --p) {
    const Zone* other = onlyOther(*zone.portals[p]);
    if (!other || p + 1 == count || onlyOther(*zone.portals[p + 1]) != other) end = p + 1;
    runs.ends[size_t(p)] = end;
  }
  return runs.ends;
}

void SceneRender::RecursiveWalkPortals(const Portal* from, Zone* zone, const ConvexVolume& volume,
                                       bool skipAntiPortals) {
  ++zonesVisited;
  if (zone->zoneFlags & Zone::kZoneWalked) return;
  const ConvexVolume& frustum = viewport->frustum;
  zone->zoneFlags |= Zone::kZoneWalked | Zone::kZoneHighlighted;

  // This zone's occluders follow those of the zones above it on the path.
  const int ownOccluders = zoneOccluders.Size();
  if (!skipAntiPortals) ChooseOccluders(zone->antiPortals, volume, true);

  for (Entity* entity = zone->FirstEntity(); entity; entity = zone->NextEntity(entity)) {
    if (entity->flags & kEntityAlwaysVisible) {
      List(entity);
      continue;
    }
    if ((entity->flags & kEntityHidden) || entity->visibleStamp == VisCounter) continue;
    const Vector centre = entity->worldBox.GetCenter();
    const Vector half = entity->worldBox.GetHalfSize();
    // A box crossing a narrowed volume is tested against the frustum too:
    // plane by plane, a box near the eye can cross every plane of a thin
    // volume while lying outside it and outside the frustum.
    const int inView = volume.BoxTest(centre, half);
    if (inView == 0 ||
        (inView == 1 && &volume != &frustum && frustum.BoxTest(centre, half) == 0) ||
        HiddenBy(pathOccluders, 0, centre, half) ||
        HiddenBy(zoneOccluders, ownOccluders, centre, half))
      continue;
    List(entity);
    if (entity->kind == kEntityModel || entity->kind == kEntityMesh) ++entitiesCounted;
  }

  const Vector& eye = viewport->eye;
  const std::vector<int32_t>& runEnds = PortalRunsOf(*zone);
  for (int p = 0; p < zone->portals.Size(); ++p) {
    Portal* portal = zone->portals[p];
    // A portal leading only into zones on the walk's path shows nothing
    // new (the walk turns back there), and neither do the portals of its
    // run, which lead into the same zone: skipped without clipping, so
    // that many portals between two rooms are walked once each, not once
    // per path through one of them.
    if (LeadsOnlyIntoThePath(*portal, zone)) {
      if (!runEnds.empty()) p = runEnds[size_t(p)] - 1;
      continue;
    }
    if (portal == from || !portal->IsEnabled()) continue;
    const Vector centre = portal->box.GetCenter();
    Vector half = portal->box.GetHalfSize();
    half.x = std::fmax(half.x, kPortalMinHalfSize);
    half.y = std::fmax(half.y, kPortalMinHalfSize);
    half.z = std::fmax(half.z, kPortalMinHalfSize);
    if (volume.BoxTest(centre, half) == 0 || HiddenBy(pathOccluders, 0, centre, half)) continue;
    Plane plane;
    if (!PortalPlane(*world, *portal, plane)) continue;

    int pushed = 0;
    const auto popPushed = [this, &pushed] {
      while (pushed > 0) {
        pathOccluders.RemoveLast();
        --pushed;
      }
    };
    ConvexVolume beyond;
    if (std::fabs(plane.Distance(eye)) > kOnPortal) {
      ConvexPolygon clipped = portal->polygon;
      CutPortalPolygonWithFrustum(volume, clipped);
      bool hidden = false;
      for (int o = ownOccluders; o < zoneOccluders.Size() && !hidden; ++o) {
        const int test = zoneOccluders[o]->BoxTest(centre, half);
        if (test == 2) {
          hidden = true;
        } else if (test == 1) {
          pathOccluders.Add(zoneOccluders[o]);
          ++pushed;
        }
      }
      if (!hidden && pathOccluders.Size() > 0)
        hidden = !CutPortalPolygonWithAntiPortalVolumes(clipped, pathOccluders);
      if (!hidden) {
        CreatePortalVolume(volume, *portal, plane, beyond);
        hidden = beyond.count == 0;
      }
      if (hidden) {
        popPushed();
        continue;
      }
    } else {
      beyond = volume;
    }

    ++portalsPassed;
    portal->portalFlags |= Portal::kPortalPassed;
    for (int z = 0; z < portal->zones.Size(); ++z)
      if (portal->zones[z] != zone)
        RecursiveWalkPortals(portal, portal->zones[z], beyond, skipAntiPortals);
    popPushed();
  }

  zone->zoneFlags &= uint8_t(~Zone::kZoneWalked);
  zoneOccluders.Shrink(ownOccluders);
}

void SceneRender::CreatePortalVolume(const ConvexVolume& volume, const Portal& portal,
                                     const Plane& plane, ConvexVolume& out) const {
  out.count = 0;
  ConvexPolygon outline = portal.polygon;
  const bool frustum = &volume == &viewport->frustum;
  for (int i = 0; i < volume.count && outline.count > 0; ++i) {
    if (frustum && i == kNearPlaneIndex) continue;
    if (ClipToInside(outline, volume.planes[i]) == ClipResult::Outside) return;
  }
  if (outline.count < 3) return;
  const Vector& eye = viewport->eye;
  Plane opening = plane;
  if (plane.Distance(eye) < 0.0f) {
    opening = Plane(-plane.normal, -plane.d);
    outline.Reverse();
  }
  // A viewport never updated has no far plane: a zero plane keeps every
  // box (its distance is 0 everywhere).
  const ConvexVolume& view = viewport->frustum;
  const Plane far = view.count > kFarPlane ? view.planes[kFarPlane] : Plane(0, 0, 0, 0);
  out = ConvexVolume::ThroughOpening(eye, opening, outline.points, outline.count, far);
}

void SceneRender::CutPortalPolygonWithFrustum(const ConvexVolume& volume, ConvexPolygon& polygon) {
  for (int i = 0; i < volume.count && polygon.count > 0; ++i)
    if (ClipToInside(polygon, volume.planes[i]) == ClipResult::Outside) return;
}

// --- Camera depths ---------------------------------------------------------------------

void SceneRender::UpdateDistanceFromCam() {
  const Matrix& m = viewport->view;
  const Vector n(m.m[0][2], m.m[1][2], m.m[2][2]);
  for (const VisibleEntry& entry : visible) {
    Entity& entity = *entry.entity;
    const BoundingBox& box = entity.worldBox;
    const Vector corner(n.x >= 0.0f ? box.min.x : box.max.x, n.y >= 0.0f ? box.min.y : box.max.y,
                        n.z >= 0.0f ? box.min.z : box.max.z);
    entity.cameraDepth = n.Dot(corner) + m.m[3][2];
  }
}

// --- A reflection picture --------------------------------------------------------------

void SceneRender::OccludeReflection(const DynamicArray<WorldMesh*>& meshes, const Plane& plane,
                                    const BoundingBox& box) {
  AdvanceVisCounter();
  const ConvexVolume& frustum = viewport->frustum;
  const auto add = [this](Entity* entity) {
    HeapInsert(entity, SquaredDistance(viewport->eye, entity->worldBox.GetCenter()));
  };
  for (int i = 0; i < meshes.Size(); ++i)
    if (meshes[i] && Reaches(frustum, meshes[i]->worldBox)) add(meshes[i]);
  if (!world) return;
  // The flags and boxes from the records beside the array: an entity is
  // read only once its box meets the mirror's.
  const DynamicArray<Entity*>& entities = world->PackedEntities();
  const EntityHot* hot = world->PackedHot().Elements();
  for (int i = entities.Size() - 1; i >= 0; --i) {
    const EntityHot& record = hot[i];
    if (record.flags & kEntityAlwaysVisible) {
      add(entities[i]);
      continue;
    }
    if ((record.flags & kEntityHidden) || !box.Intersects(record.box)) continue;
    const Entity* entity = entities[i];
    if (entity->kind == kEntityMesh && !(record.flags & kMeshDynamic)) continue;
    if (entity->kind == kEntityModel && plane.Distance(record.box.GetCenter()) > 10.0f) continue;
    if (Reaches(frustum, record.box)) add(entities[i]);
  }
}
