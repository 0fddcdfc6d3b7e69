#include "system/EngineSeams.h"

#include "audio/engine/MilesSoundSeam.h"
#include "input/device/DIInputSeam.h"
#include "net/device/NetworkDeviceSeam.h"
#include "physics/engine/PhysicsEngineSeam.h"
#include "render/graphics/GraphicsRenderSeam.h"
#include "ui/hud/HudLink.h"
#include "world/registry/GameWorldSeam.h"

namespace {

// The default seam of each subsystem: its own where it exists, else the
// base class, which makes nothing. A subsystem that lands puts its seam
// here in place of the base class.
EngineSeams DefaultSeams() {
  return {PhysicsEngineSeam(),
          MilesSoundSeam(),
          DIInputSeam(),
          NetworkDeviceSeam(),
          GameWorldSeam(),
          GraphicsRenderSeam(),
          UserInterfaceSeam()};
}

EngineSeams& Installed() {
  static EngineSeams seams = DefaultSeams();
  return seams;
}

template <class Seam>
Seam* OrDefault(Seam* seam, Seam* fallback) {
  return seam ? seam : fallback;
}

}  // namespace

const EngineSeams& GetEngineSeams() { return Installed(); }

EngineSeams SetEngineSeams(const EngineSeams& seams) {
  const EngineSeams previous = Installed();
  const EngineSeams defaults = DefaultSeams();
  Installed() = {OrDefault(seams.physics, defaults.physics),
                 OrDefault(seams.sound, defaults.sound),
                 OrDefault(seams.input, defaults.input),
                 OrDefault(seams.network, defaults.network),
                 OrDefault(seams.world, defaults.world),
                 OrDefault(seams.render, defaults.render),
                 OrDefault(seams.ui, defaults.ui)};
  return previous;
}
