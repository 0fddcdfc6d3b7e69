// The default seam of each subsystem, installed when the engine library
// loads: its own where it exists, else the base class, which makes
// nothing. A subsystem that lands puts its seam here in place of the base
// class.

#include "core/system/engine/EngineSeams.h"
#include "netgame/demo/DemoLinks.h"
#include "netgame/demo/DemoBlocks.h"
#include "scene/visibility/SceneRender.h"
#include "system/seams/DIInputSeam.h"
#include "system/seams/GameWorldSeam.h"
#include "system/seams/GraphicsRenderSeam.h"
#include "system/seams/MilesSoundSeam.h"
#include "system/seams/NetworkDeviceSeam.h"
#include "system/seams/PhysicsEngineSeam.h"
#include "ui/hud/HudLink.h"

namespace {

// The demo recorder lists an entity's update only when the last
// visibility pass saw it.
class SceneVisibility : public DemoSceneLink {
 public:
  int32_t VisCounter() override { return SceneRender::VisCounter; }
};

bool InstallDefaultSeams() {
  SetDefaultEngineSeams({PhysicsEngineSeam(), MilesSoundSeam(), DIInputSeam(), NetworkDeviceSeam(),
                         GameWorldSeam(), GraphicsRenderSeam(), UserInterfaceSeam()});
  static SceneVisibility visibility;
  SetDemoSceneLink(&visibility);
  static DemoSoundBlocks sound;
  SetDemoSoundLink(&sound);
  static DemoBoardBlocks board;
  SetDemoBoardLink(&board);
  return true;
}

[[maybe_unused]] const bool kDefaultSeamsInstalled = InstallDefaultSeams();

}  // namespace
