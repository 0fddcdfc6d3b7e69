#include "world/registry/WorldPathfinderLink.h"

namespace {

WorldPathfinderLink& Absent() {
  static WorldPathfinderLink absent;
  return absent;
}

WorldPathfinderLink*& Installed() {
  static WorldPathfinderLink* link = &Absent();
  return link;
}

}  // namespace

WorldPathfinderLink& GetWorldPathfinderLink() { return *Installed(); }

WorldPathfinderLink* SetWorldPathfinderLink(WorldPathfinderLink* link) {
  WorldPathfinderLink* previous = Installed();
  Installed() = link ? link : &Absent();
  return previous;
}
