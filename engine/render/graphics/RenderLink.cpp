/*
 * Keeps the one RenderLink slot, constructed at the first call.
 */
#include "render/graphics/RenderLink.h"

LinkSlot<RenderLink>& RenderLinkSlot() {
  static LinkSlot<RenderLink> slot;
  return slot;
}
