// The world's zone graph: the plane table, linking zones, portals,
// anti-portals and entities (BuildZones), placing a moved entity in its
// zones, the point and box queries of the special zones, switch zones, and
// switching portals and anti-portals by name.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

bool SameText(const String& text, const char* other) {
  // A text without characters compares as "", while a null name to look for matches nothing.
  return other && std::strcmp(text.AsChar() ? text.AsChar() : "", other) == 0;
}

bool Contains(const String& text, const String& part) {
  return text.AsChar() && part.AsChar() && std::strstr(text.AsChar(), part.AsChar()) != nullptr;
}

template <class Test>
const Zone* FirstZone(const DynamicArray<Zone*>& list, Test test) {
  // List order decides between overlapping zones: the earliest one that passes is the answer.
  for (int i = 0; i < list.Size(); ++i)
    if (test(*list[i])) return list[i];
  return nullptr;
}

}  // namespace

// --- Plane table ----------------------------------------------------------------------

int World::CreatePlane(const Vector& a, const Vector& b, const Vector& c) {
  Plane plane(a, b, c);
  // Exported levels put portals on whole units and axes; small errors of
  // the exporter are taken back to them, so that both sides of a portal
  // share one plane.
  float* const components[3] = {&plane.normal.x, &plane.normal.y, &plane.normal.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float value = *components[axis];
    if (std::fabs(value - 1.0f) < 0.0001f || std::fabs(value + 1.0f) < 0.0001f) {
      // This also clears the component that value was copied from, which is why the copy is taken
      // first. A normal of (0.99995, 0.005, 0) becomes exactly (1, 0, 0).
      plane.normal = Vector(0, 0, 0);
      *components[axis] = value > 0.0f ? 1.0f : -1.0f;
      break;
    }
  }
  const float whole = std::floor(plane.d + 0.5f);
  // A distance of 128.004 becomes 128, while 127.98 is 0.02 away from a whole number and stays as
  // it is.
  if (std::fabs(plane.d - whole) < 0.01f) plane.d = whole;

  // The first near match is reused, so portals lying on the same plane with the same facing get
  // the same index.
  for (int i = 0; i < planes.Size(); ++i) {
    const Plane& known = planes[i];
    if (std::fabs(known.normal.x - plane.normal.x) < 0.0001f &&
        std::fabs(known.normal.y - plane.normal.y) < 0.0001f &&
        std::fabs(known.normal.z - plane.normal.z) < 0.0001f && std::fabs(known.d - plane.d) < 0.01f)
      return i;
  }
  return planes.Add(plane);
}

// --- Linking ----------------------------------------------------------------------------

void World::BuildZones() {
  // Links are cleared on both sides before portals are deleted below; otherwise a zone could keep
  // a pointer to a freed portal.
  for (int p = 0; p < portals.Size(); ++p) {
    portals[p]->zones.Clear();
    portals[p]->zoneIndices.Clear();
  }
  for (int z = 0; z < zones.Size(); ++z) {
    Zone* zone = zones[z];
    zone->portals.Clear();
    zone->portalIndices.Clear();
    zone->antiPortals.Clear();
    zone->ClearEntityList();
  }

  for (int z = 0; z < zones.Size(); ++z)
    for (int a = 0; a < antiPortals.Size(); ++a)
      if (zones[z]->BoxTest(antiPortals[a]->box)) zones[z]->antiPortals.Add(antiPortals[a]);

  // A portal that does not join two zones leads nowhere: it goes, the last
  // portal moving into its place and being tested next.
  for (int p = 0; p < portals.Size();) {
    int holding = 0;
    // Two zones are enough to keep a portal, so counting stops there. The distance of 2.0 is
    // looser than the 0.1 used for linking below, so passing here does not by itself promise two
    // links.
    for (int z = 0; z < zones.Size() && holding < 2; ++z)
      if (zones[z]->PortalTest(*portals[p], 2.0f)) ++holding;
    if (holding >= 2) {
      ++p;
      continue;
    }
    delete portals[p];
    portals.FastRemove(p);
  }

  // Linking waits until the deletions are over, because FastRemove changes portal positions and
  // portalIndices records them.
  for (int z = 0; z < zones.Size(); ++z) {
    Zone* zone = zones[z];
    for (int p = 0; p < portals.Size(); ++p) {
      Portal* portal = portals[p];
      if (!zone->PortalTest(*portal, 0.1f)) continue;
      if (portal->zones.Find(zone) < 0) {
        // Both lists grow together, so zoneIndices[i] is the place of zones[i] in the world's
        // list; the zone's portals and portalIndices pair up the same way.
        portal->zones.Add(zone);
        portal->zoneIndices.Add(z);
      }
      if (zone->portals.Find(portal) < 0) {
        zone->portals.Add(portal);
        zone->portalIndices.Add(p);
      }
    }
    for (Entity* entity = entityList; entity; entity = entity->worldNext) {
      const Vector& least = entity->worldBox.Min();
      // A minimum at FLT_MAX marks a box that encloses nothing. The negated comparisons also skip
      // a minimum that is not a number.
      if (!(least.x < FLT_MAX) || !(least.y < FLT_MAX) || !(least.z < FLT_MAX)) continue;
      if (zone->BoxTest(entity->worldBox)) zone->AddEntity(entity);
    }
  }
}

// This adds links and removes none, so links to zones the entity has left must be undone by the
// caller. An entity wholly inside last is listed there alone, without testing zones that may
// overlap it. If it merely crosses last, nothing is added yet and the full loop decides.
void World::PlaceInZones(Entity* entity, Zone* last) {
  if (last && last->BoxTestExact(entity->worldBox) == 2) {
    last->AddEntity(entity);
    return;
  }
  for (int z = 0; z < zones.Size(); ++z) {
    Zone* zone = zones[z];
    // Zone 0 gets the exact test because being wholly inside it ends the search. An entity
    // crossing zones 0 and 3 gets 1 here, is added, and goes on to be added to zone 3 as well.
    if (z == 0) {
      const int inside = zone->BoxTestExact(entity->worldBox);
      if (inside) zone->AddEntity(entity);
      if (inside == 2) return;
    } else if (zone->BoxTest(entity->worldBox)) {
      zone->AddEntity(entity);
    }
  }
}

// --- Queries ------------------------------------------------------------------------------

int World::FindZone(const Vector& point) const { return zonePack.Find(point); }

const char* World::InDeathZone(const BoundingBox& box) const {
  const Zone* zone = FirstZone(deathZones, [&box](const Zone& z) {
    return (z.zoneFlags & Zone::kZoneEnabled) && z.BoxTest(box);
  });
  // Null means no zone was hit, so a hit on an unnamed zone returns "" to stay distinct. The text
  // belongs to the zone's name and must not be kept beyond it.
  return zone ? (zone->name.AsChar() ? zone->name.AsChar() : "") : nullptr;
}

const char* World::InDeathZone(const Vector& point) const {
  const Zone* zone = FirstZone(deathZones, [&point](const Zone& z) {
    return (z.zoneFlags & Zone::kZoneEnabled) && z.PointTest(point);
  });
  return zone ? (zone->name.AsChar() ? zone->name.AsChar() : "") : nullptr;
}

// Ladder and ice zones are tested without looking at kZoneEnabled, unlike death zones.
bool World::NearLadder(const BoundingBox& box) const {
  return FirstZone(ladderZones, [&box](const Zone& z) { return z.BoxTest(box); }) != nullptr;
}

bool World::NearLadder(const Vector& point) const {
  return FirstZone(ladderZones, [&point](const Zone& z) { return z.PointTest(point); }) != nullptr;
}

bool World::OnIce(const BoundingBox& box) const {
  return FirstZone(iceZones, [&box](const Zone& z) { return z.BoxTest(box); }) != nullptr;
}

bool World::OnIce(const Vector& point) const {
  return FirstZone(iceZones, [&point](const Zone& z) { return z.PointTest(point); }) != nullptr;
}

// --- Switch zones -----------------------------------------------------------------------

void World::TestSwitchZones(const Vector& point) {
  // With switch zones disabled next stays -1, so the zone currently active is left and its
  // anti-portals are turned off.
  int next = -1;
  if (!switchZonesDisabled)
    for (int z = 0; z < switchZones.Size(); ++z)
      if (switchZones[z]->PointTest(point)) {
        next = z;
        break;
      }
  // Anti-portals are touched on a change of zone alone, so a state set by EnableAntiPortal lasts
  // while the point stays in the same zone.
  if (next == currentSwitchZone) return;

  const auto switchAntiPortals = [this](const String& switchName, bool enable) {
    // An empty switch name would name every switch anti-portal.
    if (switchName.Len() == 0) return;
    for (int a = 0; a < antiPortals.Size(); ++a) {
      const String& antiName = antiPortals[a]->name;
      // The switch name may stand anywhere in the anti-portal's name: "lift2" matches
      // "antypswitch_lift2" and also "antypswitch_lift20".
      if (Contains(antiName, switchName) && Contains(antiName, "antypswitch"))
        antiPortals[a]->disabled = enable ? 0 : 1;
    }
  };
  // The old zone is switched off before the new one is switched on. When both carry the same
  // switch name, their anti-portals end up enabled; the other order would leave them disabled.
  if (currentSwitchZone >= 0 && currentSwitchZone < switchZones.Size())
    switchAntiPortals(switchZones[currentSwitchZone]->GetSwitchZoneName(), false);
  if (next < 0) {
    currentSwitchName = "(none)";
  } else {
    const String switchName = switchZones[next]->GetSwitchZoneName();
    switchAntiPortals(switchName, true);
    currentSwitchName = switchName;
  }
  currentSwitchZone = next;
}

// --- Portals and anti-portals by name -----------------------------------------------

void World::EnablePortal(const char* portalName, bool enable) {
  // The loop does not stop at a match, so portals sharing a name are switched together.
  for (int p = 0; p < portals.Size(); ++p)
    if (SameText(portals[p]->name, portalName)) {
      if (enable)
        portals[p]->portalFlags &= uint8_t(~Portal::kPortalDisabled);
      else
        portals[p]->portalFlags |= Portal::kPortalDisabled;
    }
}

bool World::IsPortalEnabled(const char* portalName) const {
  // The first portal with the name answers for all of them, and an unknown name counts as enabled.
  for (int p = 0; p < portals.Size(); ++p)
    if (SameText(portals[p]->name, portalName)) return portals[p]->IsEnabled();
  return true;
}

// TestSwitchZones writes the same field, so for a switch anti-portal a later change of zone can
// override what is set here.
void World::EnableAntiPortal(const char* antiPortalName, bool enable) {
  for (int a = 0; a < antiPortals.Size(); ++a)
    if (SameText(antiPortals[a]->name, antiPortalName)) antiPortals[a]->disabled = enable ? 0 : 1;
}

bool World::IsAntiPortalEnabled(const char* antiPortalName) const {
  for (int a = 0; a < antiPortals.Size(); ++a)
    if (SameText(antiPortals[a]->name, antiPortalName)) return antiPortals[a]->disabled == 0;
  return true;
}

void World::DeleteAntiPortal(const char* antiPortalName) {
  int found = -1;
  // Only the first anti-portal with the name is deleted.
  for (int a = 0; a < antiPortals.Size() && found < 0; ++a)
    if (SameText(antiPortals[a]->name, antiPortalName)) found = a;
  if (found < 0) return;
  AntiPortal* antiPortal = antiPortals[found];
  // Zones hold plain pointers to the anti-portal, so these are taken out before it is freed. They
  // store no anti-portal indices, so moving the last one into the gap needs no renumbering.
  for (int z = 0; z < zones.Size(); ++z) {
    DynamicArray<AntiPortal*>& list = zones[z]->antiPortals;
    const int at = list.Find(antiPortal);
    if (at >= 0) list.FastRemove(at);
  }
  antiPortals.FastRemove(found);
  delete antiPortal;
}
