#include "render/graphics/RenderLink.h"

SeamSlot<RenderSeam>& RenderSeamSlot() {
  static SeamSlot<RenderSeam> slot;
  return slot;
}
