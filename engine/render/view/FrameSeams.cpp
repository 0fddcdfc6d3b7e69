/*
 * Holds the set of four seams a frame goes through (interface, effects, visibility, statistics)
 * and the engine's defaults for them. The installed set is made from the defaults on first use,
 * and SetFrameSeams replaces it member by member.
 */
#include "render/view/FrameSeams.h"

#include <algorithm>
#include <climits>

#include "render/graphics/GraphicsDevice.h"
#include "render/view/View.h"
#include "render/view/ViewScene.h"
#include "render/visibility/SceneVisibility.h"
#include "system/EngineSeams.h"
#include "system/ORVSystem.h"
#include "ui/hud/HudLink.h"
#include "world/World.h"

// Plain frustum listing, which ignores both portal flags. Without a world the pass is still begun,
// so the list of an earlier pass does not linger.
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

// The statistics overlay reads the engine's own network device and sound
// engine, through the engine's seams (each answers "no" while absent).
class EngineFrameInfo final : public FrameInfoSeam {
 public:
  bool NetworkStats(String& text) override {
    return GEngine && GEngine->network &&
           GetEngineSeams().network->GetNetstat(GEngine->network, text);
  }
  bool ByteCounts(int& sent, int& received) override {
    uint64_t bytesSent = 0, bytesReceived = 0;
    if (!GEngine || !GEngine->network ||
        !GetEngineSeams().network->GetByteCounts(GEngine->network, bytesSent, bytesReceived))
      return false;
    // Clamped before narrowing: 3,000,000,000 bytes are reported as 2,147,483,647 instead of
    // turning negative.
    sent = int(std::min<uint64_t>(bytesSent, INT_MAX));
    received = int(std::min<uint64_t>(bytesReceived, INT_MAX));
    return true;
  }
  bool SoundCounts(int counts[6]) override {
    return GEngine && GEngine->sound && GetEngineSeams().sound->GetSoundCounts(GEngine->sound, counts);
  }
};

// The three local seams are statics, so the pointers handed out stay valid and are the same on
// every call.
FrameSeams DefaultSeams() {
  static FrameEffectsSeam effects;
  static SceneVisibility visibility;
  static EngineFrameInfo info;
  return {HudFrameUiSeam(), &effects, &visibility, &info};
}

FrameSeams& Installed() {
  static FrameSeams seams = DefaultSeams();
  return seams;
}

}  // namespace

const FrameSeams& GetFrameSeams() { return Installed(); }

// A null member selects the default for that seam, so four nulls restore the defaults. The set
// that was installed is returned, for a caller that wants to put it back.
FrameSeams SetFrameSeams(const FrameSeams& seams) {
  const FrameSeams previous = Installed();
  const FrameSeams defaults = DefaultSeams();
  Installed() = {seams.ui ? seams.ui : defaults.ui,
                 seams.effects ? seams.effects : defaults.effects,
                 seams.visibility ? seams.visibility : defaults.visibility,
                 seams.info ? seams.info : defaults.info};
  return previous;
}
