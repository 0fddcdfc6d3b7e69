/*
 * Keeps the one RenderSeam slot, constructed at the first call.
 */
#include "render/graphics/RenderSeam.h"

SeamSlot<RenderSeam>& RenderSeamSlot() {
  static SeamSlot<RenderSeam> slot;
  return slot;
}
