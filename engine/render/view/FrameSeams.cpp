#include "render/view/FrameSeams.h"

#include "render/graphics/GraphicsDevice.h"
#include "render/view/View.h"
#include "render/view/ViewScene.h"
#include "render/visibility/SceneVisibility.h"
#include "ui/hud/HudLink.h"
#include "world/World.h"

void VisibilitySeam::Occlude(View& view, ViewScene& scene, bool, bool) {
  if (World* world = view.GetWorld())
    scene.ListInFrustum(*world, view.GetViewport());
  else
    scene.BeginPass();
}

void FrameEffectsSeam::DrawSky(View& view) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  if (world && graphics) world->sky.Draw(view, graphics->device, world->fogOn);
}

namespace {

FrameSeams DefaultSeams() {
  static FrameEffectsSeam effects;
  static SceneVisibility visibility;
  static FrameInfoSeam info;
  return {HudFrameUiSeam(), &effects, &visibility, &info};
}

FrameSeams& Installed() {
  static FrameSeams seams = DefaultSeams();
  return seams;
}

}  // namespace

const FrameSeams& GetFrameSeams() { return Installed(); }

FrameSeams SetFrameSeams(const FrameSeams& seams) {
  const FrameSeams previous = Installed();
  const FrameSeams defaults = DefaultSeams();
  Installed() = {seams.ui ? seams.ui : defaults.ui,
                 seams.effects ? seams.effects : defaults.effects,
                 seams.visibility ? seams.visibility : defaults.visibility,
                 seams.info ? seams.info : defaults.info};
  return previous;
}
