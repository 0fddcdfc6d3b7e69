/*
 * Supplies the default behaviour behind a view's frame and holds the set of links the frame calls.
 * The base classes list by frustum and draw sky, pathfinders and fog volumes straight from the
 * view's world, while the statistics come from the engine's network device and sound engine. The
 * installed set, the default user interface and the movie player are function-local statics, made
 * on first use and changed through the setters at the end.
 */
#include "scene/view/FrameLinks.h"

#include <algorithm>
#include <climits>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundLink.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLink.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/screenfx/RendererEffects.h"
#include "scene/view/View.h"
#include "scene/view/ViewScene.h"
#include "scene/visibility/SceneVisibility.h"
#include "world/World.h"
#include "world/lighting/Volume.h"

// The two switches are ignored here: only the frustum decides. Without a world the pass is still
// begun, but no entity is offered to it.
void VisibilityLink::Occlude(View& view, ViewScene& scene, bool, bool) {
  if (World* world = view.GetWorld())
    scene.ListInFrustum(*world, view.GetViewport());
  else
    scene.BeginPass();
}

// With neither option on there is nothing to show, so the world is not asked at all.
void VisibilityLink::RenderPathfinder(View& view, bool second, bool option1, bool option2) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  if (!world || !graphics || !(option1 || option2)) return;
  world->RenderPathfinder(graphics->lines, second, option1, option2);
}

void FrameEffectsLink::DrawSky(View& view) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  if (world && graphics) world->sky.Draw(view, graphics->device, world->fogOn);
}

// The third column of the view matrix is the camera's depth axis in world space. On each axis the
// box side with the smaller product is taken, which gives the least depth of the box without
// transforming all eight corners. With n = (0, 0, -1), m[3][2] = 200 and a box from z 20 to 150, z
// 150 is chosen and the depth is 50, so a volume of depth 100 is listed.
bool FrameEffectsLink::ListFogVolume(View& view, Entity& entity) {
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

float FrameEffectsLink::FogVolumeDistance(Entity& entity) {
  const Volume* volume = entity.AsVolume();
  return volume ? volume->depth : 0.0f;
}

uint32_t FrameEffectsLink::FogVolumeColour(Entity& entity) {
  const Volume* volume = entity.AsVolume();
  return volume ? volume->colour : 0;
}

// The order matters: the entities inside are drawn between the volume's back and front passes.
// Both the volume's list and the scene's list must hold an entity for it to be drawn.
void FrameEffectsLink::DrawFogVolume(View& view, Entity& entity, int passFlags) {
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
    if (!inside || (inside->flags & kEntityHidden)) continue;
    for (int v = 0; v < scene.VisibleCount(); ++v)
      if (scene.VisibleAt(v).entity == inside) {
        // One match is enough; the break keeps an entity from being drawn again for the same entry
        // of the volume's list.
        inside->Draw(device, passFlags);
        break;
      }
  }
  volume->DrawFrontPass(device);
}

// Walks the world's whole table of volumes, not just those listed this frame, and skips null
// slots.
void FrameEffectsLink::ClearFogVolumes(View& view) {
  const World* world = view.GetWorld();
  const DynamicArray<Entity*>* volumes = world ? world->KindTable(kEntityVolume) : nullptr;
  if (!volumes) return;
  for (int i = 0; i < volumes->Size(); ++i)
    if (Volume* volume = (*volumes)[i] ? (*volumes)[i]->AsVolume() : nullptr)
      volume->ClearEntities();
}

namespace {

// Handing out a reference lets the setter and the player call share one static pointer, which is
// null until a player is set.
ModalMoviePlayer& InstalledMoviePlayer() {
  static ModalMoviePlayer player = nullptr;
  return player;
}

}  // namespace

void SetModalMoviePlayer(ModalMoviePlayer player) { InstalledMoviePlayer() = player; }

// The player's result is dropped, so the caller cannot tell whether a movie was shown.
void FrameEffectsLink::PlayMovieModal(const String& file, int n) {
  if (ModalMoviePlayer player = InstalledMoviePlayer()) player(file, n);
}

namespace {

// The statistics overlay reads the engine's own network device and sound
// engine, through the engine's links (each answers "no" while absent).
class EngineFrameInfo final : public FrameInfoLink {
 public:
  bool NetworkStats(String& text) override {
    return EngineNetwork() &&
           GetNetworkLink().GetNetstat(EngineNetwork(), text);
  }
  // On failure sent and received keep the caller's values. The 64-bit totals are capped before
  // narrowing, so 3000000000 bytes read as 2147483647 instead of a negative number.
  bool ByteCounts(int& sent, int& received) override {
    uint64_t bytesSent = 0, bytesReceived = 0;
    if (!Engine() || !EngineNetwork() ||
        !GetNetworkLink().GetByteCounts(EngineNetwork(), bytesSent, bytesReceived))
      return false;
    sent = int(std::min<uint64_t>(bytesSent, INT_MAX));
    received = int(std::min<uint64_t>(bytesReceived, INT_MAX));
    return true;
  }
  bool SoundCounts(int counts[6]) override {
    return EngineSound() && GetSoundLink().GetSoundCounts(EngineSound(), counts);
  }
};

// A plain base object stands in for a missing user interface, so the ui pointer need not be null.
FrameUiLink* AbsentUi() {
  static FrameUiLink absent;
  return &absent;
}

FrameUiLink*& DefaultUi() {
  static FrameUiLink* ui = AbsentUi();
  return ui;
}

// The three static objects are the same on each call; only the ui member can differ, as it is read
// from DefaultUi each time.
FrameLinks DefaultLinks() {
  static RendererEffects effects;
  static SceneVisibility visibility;
  static EngineFrameInfo info;
  return {DefaultUi(), &effects, &visibility, &info};
}

FrameLinks& InstalledLinks() {
  static FrameLinks links = DefaultLinks();
  return links;
}

}  // namespace

const FrameLinks& GetFrameLinks() { return InstalledLinks(); }

// The old set is copied before it is overwritten. A null member takes the default, not the link in
// use: passing only effects also resets ui, visibility and info to their defaults.
FrameLinks SetFrameLinks(const FrameLinks& links) {
  const FrameLinks previous = InstalledLinks();
  const FrameLinks defaults = DefaultLinks();
  InstalledLinks() = {links.ui ? links.ui : defaults.ui,
                 links.effects ? links.effects : defaults.effects,
                 links.visibility ? links.visibility : defaults.visibility,
                 links.info ? links.info : defaults.info};
  return previous;
}

// The old default is remembered before the change, because comparing against it tells whether the
// installed ui was merely the default. A ui set explicitly to something else stays in place.
void SetDefaultFrameUiLink(FrameUiLink* link) {
  FrameUiLink* const previous = DefaultUi();
  DefaultUi() = link ? link : AbsentUi();
  if (InstalledLinks().ui == previous) InstalledLinks().ui = DefaultUi();
}
