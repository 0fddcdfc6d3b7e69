/*
 * Implements the fallbacks a frame uses when no other subsystem is installed, and keeps the
 * registry of the four seams. Calls reach the view's world or graphics device when these exist and
 * otherwise do nothing or answer with zero or false. GetFrameSeams builds the default set on first
 * use; SetFrameSeams swaps the whole set, and SetDefaultFrameUiSeam changes the ui fallback and,
 * where it was in use, the installed ui too.
 */
#include "scene/view/FrameSeams.h"

#include <algorithm>
#include <climits>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundSeam.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkSeam.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/screenfx/RendererEffects.h"
#include "scene/view/View.h"
#include "scene/view/ViewScene.h"
#include "scene/visibility/SceneVisibility.h"
#include "world/World.h"
#include "world/lighting/Volume.h"

// BeginPass runs even with no world, so the scene's pass is started in either case; the portal
// switches have no effect here.
void VisibilitySeam::Occlude(View& view, ViewScene& scene, bool, bool) {
  if (World* world = view.GetWorld())
    scene.ListInFrustum(*world, view.GetViewport());
  else
    scene.BeginPass();
}

// Needs a world, a graphics device for its line renderer, and at least one of the two options.
void VisibilitySeam::RenderPathfinder(View& view, bool second, bool option1, bool option2) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  if (!world || !graphics || !(option1 || option2)) return;
  world->RenderPathfinder(graphics->lines, second, option1, option2);
}

void FrameEffectsSeam::DrawSky(View& view) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  if (world && graphics) world->sky.Draw(view, graphics->device, world->fogOn);
}

// Finds the smallest camera depth of the world box by picking min or max per axis from the sign of
// n, then adds the view's translation. With n = (0, 0, 1), no translation and a box from z 120 to
// 180, the result is 120: a volume of depth 100 is left out, one of depth 120 is still listed.
bool FrameEffectsSeam::ListFogVolume(View& view, Entity& entity) {
  const Volume* volume = entity.AsVolume();
  if (!volume) return false;
  // The camera-space depth of the box's corner nearest to the eye.
  const Matrix& m = view.GetViewport().view;
  const Vector n(m.m[0][2], m.m[1][2], m.m[2][2]);
  const BoundingBox& box = volume->worldBox;
  const Vector corner(n.x >= 0.0f ? box.min.x : box.max.x, n.y >= 0.0f ? box.min.y : box.max.y,
                      n.z >= 0.0f ? box.min.z : box.max.z);
  return n.Dot(corner) + m.m[3][2] <= volume->depth;
}

// The same depth that ListFogVolume compares against, so the distance reported and the listing
// test agree; an entity that is no volume gives 0.
float FrameEffectsSeam::FogVolumeDistance(Entity& entity) {
  const Volume* volume = entity.AsVolume();
  return volume ? volume->depth : 0.0f;
}

uint32_t FrameEffectsSeam::FogVolumeColour(Entity& entity) {
  const Volume* volume = entity.AsVolume();
  return volume ? volume->colour : 0;
}

// Nothing is drawn, not even the back pass, unless both the volume and the device exist. The front
// pass comes last so that it lies over the entities drawn inside.
void FrameEffectsSeam::DrawFogVolume(View& view, Entity& entity, int passFlags) {
  Volume* volume = entity.AsVolume();
  GraphicsDevice* graphics = view.Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!volume || !device) return;
  volume->DrawBackPass(device);
  // Visible this frame: in the scene's list (whichever visibility pass
  // made it). Volumes list few entities.
  const ViewScene& scene = view.GetScene();
  for (int i = 0; i < volume->EntityCount(); ++i) {
    Entity* inside = volume->EntityAt(i);
    // Hidden entities and empty slots are dropped first, which spares the search through the
    // visible list.
    if (!inside || (inside->flags & kEntityHidden)) continue;
    for (int v = 0; v < scene.VisibleCount(); ++v)
      if (scene.VisibleAt(v).entity == inside) {
        inside->Draw(device, passFlags);
        break;
      }
  }
  volume->DrawFrontPass(device);
}

// A world may have no volume table, and a slot may be null or hold no volume; each case is passed
// over.
void FrameEffectsSeam::ClearFogVolumes(View& view) {
  const World* world = view.GetWorld();
  const DynamicArray<Entity*>* volumes = world ? world->KindTable(kEntityVolume) : nullptr;
  if (!volumes) return;
  for (int i = 0; i < volumes->Size(); ++i)
    if (Volume* volume = (*volumes)[i] ? (*volumes)[i]->AsVolume() : nullptr)
      volume->ClearEntities();
}

namespace {

ModalMoviePlayer& InstalledMoviePlayer() {
  static ModalMoviePlayer player = nullptr;
  return player;
}

}  // namespace

// The pointer is replaced outright, so the last player set is the one called, and null turns
// PlayMovieModal into a call that does nothing.
void SetModalMoviePlayer(ModalMoviePlayer player) { InstalledMoviePlayer() = player; }

void FrameEffectsSeam::PlayMovieModal(const String& file, int n) {
  if (ModalMoviePlayer player = InstalledMoviePlayer()) player(file, n);
}

namespace {

// The statistics overlay reads the engine's own network device and sound
// engine, through the engine's seams (each answers "no" while absent).
class EngineFrameInfo final : public FrameInfoSeam {
 public:
  // The device is tested first, so the network seam is never asked about a null one.
  bool NetworkStats(String& text) override {
    return EngineNetwork() &&
           GetNetworkSeam().GetNetstat(EngineNetwork(), text);
  }
  // Counts go through 64-bit locals, so the caller's ints are written only on success. The
  // comparison with INT_MAX is made in 64 bits; casting first could wrap a large total.
  bool ByteCounts(int& sent, int& received) override {
    uint64_t bytesSent = 0, bytesReceived = 0;
    if (!Engine() || !EngineNetwork() ||
        !GetNetworkSeam().GetByteCounts(EngineNetwork(), bytesSent, bytesReceived))
      return false;
    sent = int(std::min<uint64_t>(bytesSent, INT_MAX));
    received = int(std::min<uint64_t>(bytesReceived, INT_MAX));
    return true;
  }
  bool SoundCounts(int counts[6]) override {
    return EngineSound() && GetSoundSeam().GetSoundCounts(EngineSound(), counts);
  }
};

FrameUiSeam* AbsentUi() {
  static FrameUiSeam absent;
  return &absent;
}

// Returns the pointer itself by reference, so SetDefaultFrameUiSeam can replace it and later calls
// of DefaultSeams see the new one.
FrameUiSeam*& DefaultUi() {
  static FrameUiSeam* ui = AbsentUi();
  return ui;
}

FrameSeams DefaultSeams() {
  static RendererEffects effects;
  static SceneVisibility visibility;
  static EngineFrameInfo info;
  return {DefaultUi(), &effects, &visibility, &info};
}

// Built from the defaults on first use, which saves callers any set-up before their first frame.
FrameSeams& Installed() {
  static FrameSeams seams = DefaultSeams();
  return seams;
}

}  // namespace

const FrameSeams& GetFrameSeams() { return Installed(); }

// Returns a copy, not a reference, so the caller can hand the former set back later to undo the
// change. Each null member is filled in separately, which keeps null out of the installed set.
FrameSeams SetFrameSeams(const FrameSeams& seams) {
  const FrameSeams previous = Installed();
  const FrameSeams defaults = DefaultSeams();
  Installed() = {seams.ui ? seams.ui : defaults.ui,
                 seams.effects ? seams.effects : defaults.effects,
                 seams.visibility ? seams.visibility : defaults.visibility,
                 seams.info ? seams.info : defaults.info};
  return previous;
}

// A null seam falls back to the base object. If a test has installed its own ui, the comparison
// with the former default fails and only the default changes; that ui gives way once a set with a
// null ui member is installed.
void SetDefaultFrameUiSeam(FrameUiSeam* seam) {
  FrameUiSeam* const previous = DefaultUi();
  DefaultUi() = seam ? seam : AbsentUi();
  if (Installed().ui == previous) Installed().ui = DefaultUi();
}
