/*
 * Keeps one pointer to the pathfinding link in use, starting at a do-nothing absent link, so the
 * getter can dereference it unchecked.
 */
#include "world/registry/WorldPathfinderLink.h"

namespace {

WorldPathfinderLink& AbsentPathfinderLink() {
  static WorldPathfinderLink absent;
  return absent;
}

WorldPathfinderLink*& InstalledPathfinderLink() {
  static WorldPathfinderLink* link = &AbsentPathfinderLink();
  return link;
}

}  // namespace

WorldPathfinderLink& GetWorldPathfinderLink() { return *InstalledPathfinderLink(); }

WorldPathfinderLink* SetWorldPathfinderLink(WorldPathfinderLink* link) {
  WorldPathfinderLink* previous = InstalledPathfinderLink();
  // Null is swapped for the absent link, keeping the pointer non-null.
  InstalledPathfinderLink() = link ? link : &AbsentPathfinderLink();
  return previous;
}
