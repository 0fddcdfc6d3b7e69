/*
 * A dying view takes itself off its owner's list, if it has an owner.
 */
#include "render/graphics/DeviceView.h"

#include "render/graphics/GraphicsDevice.h"

DeviceView::~DeviceView() {
  if (owner) owner->RemoveView(this);
}
