// The level's zones, portals and anti-portals as the world releases them.
// Their classes bring their own destruction; until they exist no zone,
// portal or anti-portal can be made, and the lists are only emptied.
#include "world/World.h"

void World::ReleaseZonesAndPortals() {
  portals.Clear();
  portals2.Clear();
  antiPortals.Clear();
  zones.Clear();
  switchZones.Clear();
  deathZones.Clear();
  iceZones.Clear();
  ladderZones.Clear();
}
