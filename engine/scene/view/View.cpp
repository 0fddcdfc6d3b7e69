// The view and its frame (View.h). The world pass draws the categories in
// this order (first: Entity::Draw with kPassFirst, second: kPassSecond):
//
//   category  drawn
//   0         collected, never drawn
//   1         first pass in visible order, the sky, second pass in order
//   2, 3      projection depth scaled by 1.01: first pass in order, second
//             pass in reverse
//   4         second pass in reverse
//   5         fog volumes in reverse, with the entities inside them
//   6         second pass in reverse, after the fog volumes
//   7         view models, depth range 0 to 0.3: first pass, second pass
//   8         warp entities: second pass in reverse after the screen copy
#include "scene/view/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "core/system/window/Window.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/FrameLinks.h"
#include "scene/visibility/VisibilityLines.h"
#include "world/World.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

constexpr float kNearPlane = 0.1f;
// The listed entities lie in distance order, scattered in memory, and the
// picture's clear between the visibility pass and the drawing has pushed
// them out of the cache: the entity this many ahead in a list is fetched
// while this one is handled, so that the misses overlap.
constexpr int kListAhead = 8;

// The listing and the draws fetch what they read of an entity's record
// (its first line, flags, pass, world matrix and light slots) this many
// ahead; a draw's kind's part of the record, when the first line has come
// in; what the draw reads outside the record, when that part has.
constexpr int kKindAhead = kListAhead * 2 / 3;
constexpr int kOutsideAhead = kListAhead / 3;

void PrefetchDrawn(const std::vector<Entity*>& entities, int count, int i, int step) {
  const int ahead[3] = {kListAhead, kKindAhead, kOutsideAhead};
  for (int k = 0; k < 3; ++k) {
    const int at = i + step * ahead[k];
    if (at < 0 || at >= count) continue;
    if (k == 0)
      entities[at]->PrefetchFrameLines();
    else
      entities[at]->PrefetchDrawData(k == 2);
  }
}

constexpr float kFarPlaneWithoutWorld = 4096.0f;
constexpr float kCategoryDepthScale = 1.01f;
constexpr float kViewModelMaxZ = 0.3f;
constexpr uint32_t kStatisticsColour = 0xFF00FF00;

// The scripts' frame functions run once the game has run "Game:Init()".
bool ScriptsActive() {
  return Engine() && Engine()->Game() && Engine()->Game()->scriptsActive && GScript.GetState();
}

FogSettings InitialReflectionFog() {
  FogSettings fog;
  fog.mode = kFogByShader;
  fog.start = 0.0f;
  fog.end = 50.0f;
  fog.density = 0.0f;
  fog.color = 0x00FFFFFF;
  fog.carried20 = 0.0f;
  fog.divisor = 50.0f;
  fog.carried28 = 0x00FFFFFF;
  return fog;
}

// The narrowest fog span the register takes: a fog whose start and end
// meet (a script may set them so) becomes a wall at its end instead of a
// division by zero that would put infinities into every fogged vertex.
constexpr float kNarrowestFogSpan = 1e-3f;

// Vertex register 9: (end / (end - start), -1 / (end - start), 0,
// 1 / divisor); a zero divisor gives 0 there.
void FogRegister(const FogSettings& fog, float out[4]) {
  float span = fog.end - fog.start;
  if (!(std::fabs(span) >= kNarrowestFogSpan)) span = kNarrowestFogSpan;
  out[0] = fog.end / span;
  out[1] = -1.0f / span;
  out[2] = 0.0f;
  out[3] = fog.divisor != 0.0f ? 1.0f / fog.divisor : 0.0f;
}

}  // namespace

DeviceView* MakeView() { return new View; }

FogSettings View::reflectionFog = InitialReflectionFog();
bool View::reflectionFogOn = false;
bool View::menuDrawn = false;

View::View() {
  flags = kConstructedFlags;
  cameraRotation = render_detail::kIdentity;
}

View::~View() {
  if (ownWindow) ownWindow->Destroy();
  delete ownWindow;
  ownWindow = nullptr;
}

GraphicsDevice* View::Graphics() const {
  if (owner) return owner;
  return EngineGraphics();
}

WindowHandle View::GetActiveWindow() {
  // A windowed base view without a window of its own draws into the render
  // window too: it is the only window the engine shows.
  if (ownWindow) {
    const GraphicsDevice* graphics = Graphics();
    if (graphics && !graphics->fullScreen) return ownWindow->GetWindow();
  }
  const GraphicsDevice* graphics = Graphics();
  return graphics ? graphics->FullScreenHWND() : 0;
}

WindowHandle View::GetTopmostWindow() { return GetActiveWindow(); }

void View::Init() {
  camera.SetFOV(90.0f);
  flags = kInitFlags;
  displayOptions = 0;
  std::fill(std::begin(bloomState), std::end(bloomState), 0.0f);
  bloomState[0] = bloomState[1] = 1.0f;
  bloomStateMade = true;
  reflectionFog = InitialReflectionFog();
  reflectionFog.mode = kFogLinear;
  reflectionFog.start = 0.0f;
  reflectionFog.end = 90.0f;
  reflectionFog.color = 0;
  reflectionFogOn = false;
}

void View::PlayMovie(String& fileName) {
  queuedMovie = fileName;
  fileName = "";
}

bool View::SetupViewport() {
  viewport.clearMask = kClearColor | kClearDepth | kClearStencil;
  viewport.clearColor = world && world->fogOn ? world->fog.color : 0;
  viewport.nearPlane = kNearPlane;
  viewport.farPlane = world ? world->farClip : kFarPlaneWithoutWorld;
  if (const WindowHandle window = GetActiveWindow()) {
    viewport.Resize(window);
  } else if (RenderDevice* device = Graphics() ? Graphics()->device : nullptr) {
    // No window at all (no display to open one on): the frame is drawn
    // into the device's own picture, at its size, so a headless run goes
    // through the same frames, menus included, as a windowed one.
    int width = 0, height = 0;
    device->GetBackBufferSize(&width, &height);
    viewport.width = viewport.deviceWidth = width;
    viewport.height = viewport.deviceHeight = height;
    viewport.x = viewport.y = 0;
  }
  scene.world = world;
  // A window without area (minimised, not yet sized) has no aspect: the
  // frame is skipped instead of projecting through a division by zero.
  if (viewport.width <= 0 || viewport.height <= 0) return false;
  RecalcWindowAspect();
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f, false);
  viewport.Update(camera);
  return true;
}

void View::SetScreenConstants(RenderDevice& device, const Viewport& screen) {
  const Matrix worldToScreen = screen.worldToScreen.GetTransposed();
  device.SetVertexShaderConstants(4, &worldToScreen.m[0][0], 4);
  const float constants8[4] = {27.5f, 765.0f, 1.0f, 0.5f};
  device.SetVertexShaderConstants(8, constants8, 1);
}

void View::RecalcWindowAspect() {
  const GraphicsDevice* graphics = Graphics();
  if (!graphics || !graphics->device || graphics->device->hwClass < kHwClassNV20 || !world)
    return;
  const Texture* reflection = world->renderTargets.reflection;
  if (!reflection || reflection->imageWidth <= 0 || reflection->imageHeight <= 0) return;
  const Window* window = Window::FromHandle(GetActiveWindow());
  if (!window) return;
  int width = 0, height = 0;
  window->GetSizes(width, height);
  if (width == lastWindowWidth && height == lastWindowHeight) return;
  lastWindowWidth = width;
  lastWindowHeight = height;
  float w = float(width), h = float(height);
  while (w > float(reflection->imageWidth) || h > float(reflection->imageHeight)) {
    w *= 0.95f;
    h *= 0.95f;
  }
  reflectionWidth = int(w);
  reflectionHeight = int(h);
  reflectionScaleX = float(reflectionWidth) / float(reflection->imageWidth);
  reflectionScaleY = float(reflectionHeight) / float(reflection->imageHeight);
}

void View::Render(float seconds) {
  GraphicsDevice* graphics = Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!device) return;
  const FrameLinks& links = GetFrameLinks();
  const bool hidden = (flags & kViewWorldHidden) != 0;

  if (!hidden) links.effects->RenderCubemap(*this);
  if (!SetupViewport()) return;

  if (world && !(flags & (kViewWorldHidden | kViewKeepZone))) {
    world->TestSwitchZones(camera.GetPosition());
    links.visibility->Occlude(*this, scene, (flags & kViewOcclude) != 0,
                              (flags & kViewSkipAntiPortals) != 0);
    if (links.visibility->FoundReflections(*this) && device->hwClass > kHwClassFixedFunction) {
      links.effects->RenderReflections(*this);
      SetupViewport();
    }
  }

  if (!hidden) {
    viewport.clearMask = kClearColor;
    if (world && device->BeginFrame(&viewport)) DrawWorldFrame(device, seconds);
  }

  if (queuedMovie.Len() > 0) {
    links.effects->PlayMovieModal(queuedMovie, -1);
    queuedMovie = "";
  }

  DrawScreenFrame(device);
}

void View::DrawWorldFrame(RenderDevice* device, float seconds) {
  GraphicsDevice& graphics = *Graphics();
  const FrameLinks& links = GetFrameLinks();
  if (graphics.shadows) links.effects->RenderShadowMaps(*this);

  device->SetWorldMatrix(&render_detail::kIdentity);
  device->SetViewMatrix(&viewport.view);
  device->SetProjectionMatrix(&viewport.projection);
  device->RestoreBackBuffer();
  device->ClearDepth(1.0f);

  bool bloomWanted = false;
  if (device->hwClass == kHwClassFixedFunction) {
    if (world->demonEffect)
      links.effects->DemonEffect(*this, false, false);
    else if (world->ghostEffect)
      links.effects->GhostEffect(*this, false);
    else
      RenderWorld(0);
  } else if (world->demonEffect) {
    links.effects->DemonEffect(*this, world->superDemonEffect, true);
  } else if (world->ghostEffect) {
    links.effects->GhostEffect(*this, true);
  } else if (!(renderTarget && IsDeviceHandle(renderTarget->handle) &&
               links.effects->RenderToTextureAndCompose(*this))) {
    RenderWorld(0);
    bloomWanted = graphics.bloom && world->bloomParams[1] > 0.0f;
  }
  device->EnableFog(false);

  Texture* screen = world->renderTargets.view;
  const bool bloomRan = bloomWanted && screen &&
                        device->CopyBackBufferToTexture(screen, GetActiveWindow());
  if (bloomRan) links.effects->Bloom(*this);

  RenderPathfinder();
  if (flags & kViewDrawBoxes) RenderBoxes();
  if (flags & kViewDrawZones) RenderZones();
  // script calls Game_PostRender(seconds), required: Each frame after the view's effects, before
  //   the overlays and the console.
  if (ScriptsActive()) GScript.Call("Game_PostRender", 0, "%f", double(seconds));
  DrawOverlays(device);
  if (bloomRan) links.effects->BloomComposite(*this, lastWindowWidth, lastWindowHeight);
  // script calls Hud._mpStatsDrawFunc(): Each frame while the network game's scoreboard is shown
  //   (the Tab key).
  if (links.ui->ScoreboardShown(graphics)) GScript.DoString("Hud._mpStatsDrawFunc()");
  links.ui->DrawConsole(graphics);
  device->EndFrame();
  device->Present(GetActiveWindow());
}

void View::RenderPathfinder() {
  GetFrameLinks().visibility->RenderPathfinder(*this, (flags & kViewSecondWalkMap) != 0,
                                               (flags & kViewPathOption1) != 0,
                                               (flags & kViewPathOption2) != 0);
}

void View::DrawOverlays(RenderDevice*) {
  GraphicsDevice& graphics = *Graphics();
  const FrameLinks& links = GetFrameLinks();
  if (displayOptions & kDisplayStatistics) {
    RenderHUD();
    if (GScript.GetState()) {
      char line[96];
      std::snprintf(line, sizeof(line), "LUA: %d/%d/%d", GScript.GetGCCount(),
                    GScript.GetGCThreshold(), GScript.GetTop());
      links.ui->Print(graphics, "", 0, 3.0f, 32.0f, kStatisticsColour, line);
    }
  }
  if (displayOptions & kDisplayNetworkStatistics) PrintNetworkStatistics();
}

void View::PrintNetworkStatistics() {
  GraphicsDevice& graphics = *Graphics();
  const FrameLinks& links = GetFrameLinks();
  String text;
  if (links.ui->HasHud(graphics) && links.info->NetworkStats(text))
    links.ui->Print(graphics, "timesbd", 21, 30.0f, 30.0f, kStatisticsColour, text.AsChar());
}

bool View::DrawScreenFrame(RenderDevice* device) {
  GraphicsDevice& graphics = *Graphics();
  const FrameLinks& links = GetFrameLinks();
  const FrameScreen screen = links.ui->ActiveScreen(graphics);
  if (screen == FrameScreen::None) return false;
  if (screen == FrameScreen::Menu) {
    links.ui->UpdateMenu(graphics);
    if (!menuDrawn) {
      menuDrawn = true;
      // script calls VexMenu:Draw(), required: Each frame the main menu is shown, before the engine
      //   draws its items.
      if (GScript.GetState()) GScript.DoString("VexMenu:Draw()");
    }
    if (!device->BeginFrame(&viewport)) return false;
    links.ui->DrawScreen(graphics, screen);
    if (displayOptions & kDisplayStatistics) RenderHUD();
    if (displayOptions & kDisplayNetworkStatistics) PrintNetworkStatistics();
    links.ui->DrawConsole(graphics);
    links.ui->EndScreen(graphics);
  } else {
    if (!device->BeginFrame(&viewport)) return false;
    links.ui->DrawScreen(graphics, screen);
    if (displayOptions & kDisplayStatistics) RenderHUD();
    links.ui->DrawConsole(graphics);
  }
  device->EndFrame();
  device->Present(GetActiveWindow());
  return true;
}

void View::DrawForward(RenderDevice* device, const CategoryList& list, uint32_t pass) {
  const int passFlags = int(flags | pass);
  for (int i = 0; i < list.count; ++i) {
    PrefetchDrawn(list.entities, list.count, i, 1);
    list.entities[i]->Draw(device, passFlags);
  }
}

void View::DrawBackward(RenderDevice* device, const CategoryList& list, uint32_t pass) {
  const int passFlags = int(flags | pass);
  for (int i = list.count - 1; i >= 0; --i) {
    PrefetchDrawn(list.entities, list.count, i, -1);
    list.entities[i]->Draw(device, passFlags);
  }
}

void View::RenderWorld(int renderFlags) { RenderWorld(scene, renderFlags); }

void View::RenderWorld(const ViewScene& from, int renderFlags) {
  GraphicsDevice& graphics = *Graphics();
  RenderDevice* device = graphics.device;
  const FrameLinks& links = GetFrameLinks();
  const bool reflectionPass = (renderFlags & kRenderReflectionPass) != 0;

  cameraRotation = viewport.view;
  for (int r = 0; r < 3; ++r)
    for (int c = r + 1; c < 3; ++c) std::swap(cameraRotation.m[r][c], cameraRotation.m[c][r]);
  flags &= ~uint32_t(kViewPassMark);
  for (CategoryList& list : categories) list.count = 0;

  const int visibleCount = from.VisibleCount();
  for (int i = 0; i < visibleCount; ++i) {
    if (i + kListAhead < visibleCount) from.VisibleAt(i + kListAhead).entity->PrefetchFrameLines();
    Entity* entity = from.VisibleAt(i).entity;
    if (entity->flags & kEntityHidden) continue;
    // A reflecting or refracting surface stays out of its own pictures: it
    // would sample the textures being drawn.
    if (reflectionPass && entity->kind == kEntityMesh && entity->aux3 != 0) continue;
    entity->UpdateVolEntity();
    world->LightForFrame(*entity);
    if (entity->kind == kEntityVolume) {
      CategoryList& volumes = categories[5];
      if (links.effects->ListFogVolume(*this, *entity)) volumes.Add(entity);
      continue;
    }
    const int category = entity->gunPass;
    if (category < 0 || category >= kCategories) continue;
    CategoryList& list = categories[category];
    list.Add(entity);
  }

  const FogSettings* fog = &reflectionFog;
  if (reflectionPass) {
    device->EnableFog(false);
  } else {
    fog = &world->fog;
    device->EnableFog(world->fogOn && !(flags & kViewWireframe));
    if (world->fogOn) device->SetFog(world->fog.WithoutFog());
  }

  SetScreenConstants(*device, viewport);
  float fog9[4];
  FogRegister(*fog, fog9);
  device->SetVertexShaderConstants(9, fog9, 1);

  DrawForward(device, categories[1], kPassFirst);
  if ((flags & kViewSky) && !(renderFlags & kRenderNoSky)) links.effects->DrawSky(*this);
  DrawForward(device, categories[1], kPassSecond);

  viewport.SetCameraToScreen(kCategoryDepthScale, false);
  device->SetProjectionMatrix(&viewport.projection);
  for (int category = 2; category <= 3; ++category) {
    DrawForward(device, categories[category], kPassFirst);
    DrawBackward(device, categories[category], kPassSecond);
  }
  viewport.SetCameraToScreen(1.0f, false);
  device->SetProjectionMatrix(&viewport.projection);

  if (graphics.shadows && !(renderFlags & kRenderNoShadows)) links.effects->DrawShadows(*this);

  if (!(renderFlags & kRenderNoScreenCopy) && graphics.warpEffects && categories[8].count > 0 &&
      world->renderTargets.view &&
      device->CopyBackBufferToTexture(world->renderTargets.view, GetActiveWindow()))
    DrawBackward(device, categories[8], kPassSecond);

  DrawBackward(device, categories[4], kPassSecond);

  if (flags & kViewFogVolumes) {
    device->EnableFog(false);
    const CategoryList& volumes = categories[5];
    for (int i = volumes.count - 1; i >= 0; --i) {
      Entity& volume = *volumes.entities[i];
      const float distance =
          std::min(world->farClip - 1.0f, links.effects->FogVolumeDistance(volume));
      const float volume9[4] = {fog9[0], fog9[1], 0.0f, distance > 0.0f ? 1.0f / distance : 0.0f};
      device->SetVertexShaderConstants(9, volume9, 1);
      const uint32_t argb = links.effects->FogVolumeColour(volume);
      float colour[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                         float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
      if (world->bloomParams[1] > 0.0f)
        for (int c = 0; c < 3; ++c) colour[c] *= world->bloomParams[3];
      device->SetVertexShaderConstants(10, colour, 1);
      links.effects->DrawFogVolume(*this, volume, int(flags | kPassInFogVolume));
    }
    links.effects->ClearFogVolumes(*this);
  }

  DrawBackward(device, categories[6], kPassSecond);

  if (!(renderFlags & kRenderNoViewModels)) {
    device->SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, 0.0f, kViewModelMaxZ);
    DrawForward(device, categories[7], kPassFirst);
    DrawForward(device, categories[7], kPassSecond);
    device->SetViewport(0, 0, viewport.deviceWidth, viewport.deviceHeight, viewport.minZ,
                        viewport.maxZ);
  }

  // script calls Game_Render(seconds), required: Each frame the view draws, after the world
  //   (seconds: the last step's length); lines and HUD drawing belong here.
  if (ScriptsActive()) GScript.Call("Game_Render", 0, "%f", double(Engine()->lastStep));
}

void View::RenderHUD() {
  GraphicsDevice& graphics = *Graphics();
  const RenderDevice* device = graphics.device;
  const FrameLinks& links = GetFrameLinks();
  char line[256];
  statisticsText = "";
  std::snprintf(line, sizeof(line), "FPS: %d\n", Engine() ? int(Engine()->framesPerSecond) : 0);
  statisticsText += line;
  std::snprintf(line, sizeof(line), "ZPEDTC: %d %d %d %d %d %d\n", scene.counters[0],
                scene.counters[1], scene.counters[2], device->stats.drawCalls,
                device->stats.primitives, scene.counters[3]);
  statisticsText += line;
  float sum = 0.0f;
  for (float figure : device->stats.memory) sum += figure;
  std::snprintf(line, sizeof(line), "VMem (%.1f-%.1f)", double(sum),
                double(device->stats.memoryTotal));
  statisticsText += line;
  static const char* const kLabels[10] = {"U:", "D:", "H:", "I:", "L:",
                                          "M:", "P:", "S:", "S:", "W:"};
  for (int i = 0; i < 10; ++i) {
    std::snprintf(line, sizeof(line), " %s %.1f", kLabels[i], double(device->stats.memory[i]));
    statisticsText += line;
  }
  std::snprintf(line, sizeof(line), " IBs: %.1f VBs: %.1f",
                double(device->stats.indexBufferMemory), double(device->stats.vertexBufferMemory));
  statisticsText += line;
  if (!(displayOptions & kDisplayNoCameraText)) {
    const Vector eye = camera.GetPosition();
    std::snprintf(line, sizeof(line), "\n\n\nCAM: %.2f %.2f %.2f", double(eye.x), double(eye.y),
                  double(eye.z));
    statisticsText += line;
    if (world) {
      const int zone = world->FindZone(viewport.eye);
      if (zone >= 0)
        std::snprintf(line, sizeof(line), ", eye zone: %d, ", zone);
      else
        std::snprintf(line, sizeof(line), ", eye zone: out of zones, ");
      statisticsText += line;
      statisticsText += "switch zone: ";
      statisticsText += world->currentSwitchName;
      statisticsText += "\n";
    }
    statisticsText += "\n";
  }
  int sent = 0, received = 0;
  if (links.info->ByteCounts(sent, received)) {
    std::snprintf(line, sizeof(line), "Bytes sent: %d ", sent);
    statisticsText += line;
    for (int i = 0; i < sent / 1000; ++i) statisticsText += "O";
    std::snprintf(line, sizeof(line), "\nBytes received: %d ", received);
    statisticsText += line;
    for (int i = 0; i < received / 1000; ++i) statisticsText += "O";
    statisticsText += "\n";
  }
  int sounds[6];
  if (links.info->SoundCounts(sounds)) {
    std::snprintf(line, sizeof(line),
                  "Sounds 2D: %d, 3D: %d, streams: %d, playing 2D: %d, 3D: %d, streams: %d\n",
                  sounds[0], sounds[1], sounds[2], sounds[3], sounds[4], sounds[5]);
    statisticsText += line;
  }
  links.ui->Print(graphics, "", 0, 2.0f, 2.0f, kStatisticsColour, statisticsText.AsChar());
}

void View::RenderBoxes() {
  GraphicsDevice& graphics = *Graphics();
  RenderDevice* device = graphics.device;
  device->SetWorldMatrix(&render_detail::kIdentity);
  device->SetViewMatrix(&viewport.view);
  device->SetProjectionMatrix(&viewport.projection);
  RenderStateBlock states;
  states.testFlags = kStateDepthWrite | kStateColorWrite;
  device->SetRenderStates(&states);
  const int eyeZone = world->FindZone(viewport.eye);
  Zone* zone = eyeZone >= 0 ? world->NormalZoneAt(eyeZone) : nullptr;
  for (int i = 0; i < scene.VisibleCount(); ++i) {
    const Entity& entity = *scene.VisibleAt(i).entity;
    const bool inEyeZone = zone && entity.ZoneAt(eyeZone) == zone;
    graphics.lines.DrawBox(entity.worldBox, inEyeZone ? 0xFFA1A1 : 0xFF0000);
  }
}

void View::RenderZones() {
  GraphicsDevice& graphics = *Graphics();
  graphics.device->SetWorldMatrix(&render_detail::kIdentity);
  LineRender& lines = graphics.lines;
  const DynamicArray<Zone*>& zones = world->NormalZones();
  for (int i = 0; i < zones.Size(); ++i)
    lines.DrawBox(zones[i]->Box(), zones[i]->zoneFlags & Zone::kZoneHighlighted ? 255 : 128);
  const int eyeZone = world->FindZone(viewport.eye);
  for (int i = 0; i < world->portals.Size(); ++i) {
    const Portal& portal = *world->portals[i];
    uint32_t colour = portal.portalFlags & Portal::kPortalPassed ? 0x00FF00 : 0x008000;
    if (eyeZone >= 0 && portal.zoneIndices.Find(eyeZone) >= 0) colour = 0xFF00AA;
    lines.DrawPoly(portal.polygon, colour);
  }
  DrawTranslucentZones(lines, zones, 16);
  DrawAntiPortals(lines, world->antiPortals, 0x101000);
}
