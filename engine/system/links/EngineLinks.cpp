/*
 * Gathers the seven subsystem slots into one table, so that all links can be read, swapped or
 * given defaults in a single call.
 */
#include "system/links/EngineLinks.h"

EngineLinks GetEngineLinks() {
  return {&GetPhysicsLink(), &GetSoundLink(),  &GetInputLink(),    &GetNetworkLink(),
          &GetWorldLink(),   &GetRenderLink(), &GetInterfaceLink()};
}

EngineLinks SetEngineLinks(const EngineLinks& links) {
  // Install hands back the link it replaced, so the braces collect the old table, in the member
  // order of EngineLinks, while the new one goes in.
  return {PhysicsLinkSlot().Install(links.physics), SoundLinkSlot().Install(links.sound),
          InputLinkSlot().Install(links.input),     NetworkLinkSlot().Install(links.network),
          WorldLinkSlot().Install(links.world),     RenderLinkSlot().Install(links.render),
          InterfaceLinkSlot().Install(links.ui)};
}

void SetDefaultEngineLinks(const EngineLinks& links) {
  PhysicsLinkSlot().SetDefault(links.physics);
  SoundLinkSlot().SetDefault(links.sound);
  InputLinkSlot().SetDefault(links.input);
  NetworkLinkSlot().SetDefault(links.network);
  WorldLinkSlot().SetDefault(links.world);
  RenderLinkSlot().SetDefault(links.render);
  InterfaceLinkSlot().SetDefault(links.ui);
}
