/*
 * Keeps two sets of links, the defaults and the installed ones. A set is completed before it is
 * stored, each null member taking the current default, so a caller can replace one part and leave
 * the rest.
 */
#include "net/device/NetworkLinks.h"

namespace {

// The parts' absences; the game has none (see NetworkGameLink).
NetworkLinks& Defaults() {
  static NetworkMenuLink menu;
  static NetworkChannelLink channels;
  static NetworkEntityLink entities;
  static NetworkQueryLink query;
  static NetworkLinks links = {&menu, &channels, &entities, &query, nullptr};
  return links;
}

NetworkLinks& Installed() {
  // A copy, so changing the defaults alone would not alter the installed links;
  // SetDefaultNetworkLinks therefore assigns both.
  static NetworkLinks links = Defaults();
  return links;
}

}  // namespace

const NetworkLinks& GetNetworkLinks() { return Installed(); }

NetworkLinks CompleteNetworkLinks(const NetworkLinks& links) {
  const NetworkLinks& defaults = Defaults();
  return {links.menu ? links.menu : defaults.menu,
          links.channels ? links.channels : defaults.channels,
          links.entities ? links.entities : defaults.entities,
          links.query ? links.query : defaults.query, links.game ? links.game : defaults.game};
}

NetworkLinks SetNetworkLinks(const NetworkLinks& links) {
  // Copied before the overwrite, so the caller can pass it back to restore it.
  const NetworkLinks previous = Installed();
  Installed() = CompleteNetworkLinks(links);
  return previous;
}

void SetDefaultNetworkLinks(const NetworkLinks& links) {
  Defaults() = CompleteNetworkLinks(links);
  Installed() = Defaults();
}
