/*
 * Draws the ghost, demon and composition effects by rendering into the world's effect targets and
 * showing the result as a screen quad. The first two list the effect entities from the visible
 * list, then fold the current picture into one kept from the previous frame, with the parity of
 * the world's frame counter choosing which texture is written and which is read. The steps reuse
 * the same few textures, so a picture must be consumed before its target is drawn again. Quads
 * leave identity matrices on the device, and off-screen passes may resize the viewport, so both
 * have to be set again before the next step that needs them.
 */
#include "scene/screenfx/ScreenEffects.h"

#include <algorithm>

#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/screenfx/ScreenQuads.h"
#include "scene/view/View.h"
#include "world/World.h"

namespace {

constexpr uint32_t kSuperDemonClear = 0x00FF0000u;
constexpr uint32_t kWarpTextureFlags = 14;

// The values index renderTargets.effects directly, so their order must match that array.
enum EffectTarget { kRT1, kRT2, kRT3, kT1, kT2 };

// The effect entities of categories 1 and 4, in the visible list's order.
struct EffectEntities {
  DynamicArray<Entity*> first;
  DynamicArray<Entity*> blended;
};

void ListEffectEntities(View& view, EffectEntities& out) {
  out.first.FastClear();
  out.blended.FastClear();
  const ViewScene& scene = view.GetScene();
  for (int i = 0; i < scene.VisibleCount(); ++i) {
    Entity* entity = scene.VisibleAt(i).entity;
    // Hidden entities and those without the demonic mark are left out, as is any gunPass other
    // than 1 or 4.
    if ((entity->flags & kEntityHidden) || !entity->demonic) continue;
    if (entity->gunPass == 1) out.first.Add(entity);
    if (entity->gunPass == 4) out.blended.Add(entity);
  }
}

// Category 1 in order with the pass bit, category 4 in reverse with it and
// the second-pass bit.
void DrawEffectEntities(View& view, RenderDevice* device, const EffectEntities& list,
                        uint32_t pass) {
  const int first = int(view.flags | pass);
  const int second = int(view.flags | pass | kPassSecond);
  for (int i = 0; i < list.first.Size(); ++i) list.first[i]->Draw(device, first);
  // The last listed blended entity is drawn first, so those listed earlier blend over it.
  for (int i = list.blended.Size() - 1; i >= 0; --i) list.blended[i]->Draw(device, second);
}

Texture* Target(World& world, EffectTarget which) { return world.renderTargets.effects[which]; }

// All five targets must exist; a single one missing sends both the ghost and the demon effect down
// the plain path.
bool HasTargets(World& world) {
  return std::all_of(std::begin(world.renderTargets.effects), std::end(world.renderTargets.effects),
                     [](const Texture* t) { return t && t->handle > 0; });
}

bool OddFrame(const World& world) { return (world.frameCounter & 1) != 0; }

// The depth texture the effect targets draw with (null: the device's own).
Texture* EffectDepth(World& world) { return world.renderTargets.world; }

void SetTarget(RenderDevice& device, World& world, Texture* target) {
  device.SetRenderTarget(target, EffectDepth(world), 0);
  device.SetViewport(0, 0, target->surfaceWidth, target->surfaceHeight, 0.0f, 1.0f);
}

// The projection and the camera update come after the new size, so that they are built for the
// target's shape and not the window's.
void SizeViewportTo(View& view, int width, int height) {
  Viewport& viewport = view.GetViewport();
  viewport.width = width;
  viewport.height = height;
  viewport.Resize(width, height);
  viewport.SetCameraToScreen(1.0f, false);
  viewport.Update(view.GetCamera());
}

// The viewport back at the window's size (the device's picture without a
// window).
void SizeViewportToWindow(View& view, RenderDevice& device) {
  Viewport& viewport = view.GetViewport();
  if (const WindowHandle window = view.GetActiveWindow()) {
    viewport.Resize(window);
  } else {
    int width = 0, height = 0;
    device.GetBackBufferSize(&width, &height);
    viewport.width = viewport.deviceWidth = width;
    viewport.height = viewport.deviceHeight = height;
  }
  viewport.SetCameraToScreen(1.0f, false);
  viewport.Update(view.GetCamera());
}

// A material quad over the whole current viewport, released afterwards.
void ViewQuad(View& view, ScreenTools& tools, const char* name, Texture* a, Texture* b = nullptr,
              Texture* c = nullptr) {
  // The material is taken and released within the call, so each use is balanced. Inputs left null
  // are filled with the notex texture by MaterialQuad.
  Material* material = tools.materials->CreateMaterial(name);
  const Viewport& viewport = view.GetViewport();
  Texture* const inputs[3] = {a, b, c};
  MaterialQuad(tools, material, 0.0f, 0.0f, float(viewport.width), float(viewport.height),
               viewport.width, viewport.height, inputs);
  tools.materials->ReleaseMaterial(material);
}

void Broadcast(float value, float out[4]) { std::fill(out, out + 4, value); }

void DrawPlainWithEffects(View& view, RenderDevice* device, uint32_t pass) {
  view.RenderWorld(0);
  EffectEntities list;
  ListEffectEntities(view, list);
  DrawEffectEntities(view, device, list, pass);
}

}  // namespace

void RenderGhostEffect(View& view, bool screenParts) {
  World* world = view.GetWorld();
  ScreenTools tools = ScreenToolsOf(view);
  if (!world || !tools) return;
  RenderDevice& device = *tools.device;
  if (!screenParts || !HasTargets(*world)) {
    DrawPlainWithEffects(view, &device, kPassGhost);
    return;
  }
  EffectEntities list;
  ListEffectEntities(view, list);
  // In frame 7 RT1 is written and RT2 read; in frame 8 RT2 is written and RT1, holding frame 7's
  // result, is read. Neither is ever source and target at once.
  Texture* fresh = Target(*world, OddFrame(*world) ? kRT1 : kRT2);
  Texture* old = Target(*world, OddFrame(*world) ? kRT2 : kRT1);
  Texture* rt3 = Target(*world, kRT3);
  Texture* t1 = Target(*world, kT1);

  SetTarget(device, *world, rt3);
  device.ClearColor(0);
  device.ClearDepth(1.0f);
  const int pass = int(view.flags | kPassGhost);
  // Only category 1 is drawn here, last listed first; the blended list takes no part in the ghost
  // picture.
  for (int i = list.first.Size() - 1; i >= 0; --i) list.first[i]->Draw(&device, pass);
  device.EnableFog(false);

  Texture* const fading[2] = {rt3, old};
  // The weights add up to 1, so a still picture settles at its own brightness instead of growing.
  // An entity that disappears keeps 0.8 of its trace per frame, about 0.11 after ten frames.
  const float fadingWeights[2] = {0.2f, 0.8f};
  world->ComposeTextures(fresh, fading, fadingWeights, 2);
  Texture* const shown[2] = {fresh, rt3};
  // The weight of 0 leaves RT3 out, so T1 receives the accumulation alone.
  const float shownWeights[2] = {1.0f, 0.0f};
  world->ComposeTextures(t1, shown, shownWeights, 2);

  device.RestoreBackBuffer();
  // The world is drawn anew on the back buffer and needs fresh depth. The accumulation has to
  // follow it, since it is added to the colours already there.
  device.ClearDepth(1.0f);
  view.RenderWorld(0);
  ViewQuad(view, tools, "hud_add", t1);
}

void RenderDemonEffect(View& view, bool super, bool screenParts) {
  World* world = view.GetWorld();
  ScreenTools tools = ScreenToolsOf(view);
  if (!world || !tools) return;
  RenderDevice& device = *tools.device;
  if (!screenParts || !HasTargets(*world)) {
    DrawPlainWithEffects(view, &device, kPassDemon);
    return;
  }
  EffectEntities list;
  ListEffectEntities(view, list);
  const bool odd = OddFrame(*world);
  // The warp at the end draws its result into w, so otherW holds the previous frame's finished
  // picture. Feeding it back below lets the distortion build up from frame to frame.
  Texture* w = Target(*world, odd ? kRT2 : kRT1);
  Texture* otherW = Target(*world, odd ? kRT1 : kRT2);
  Texture* trail = Target(*world, odd ? kT2 : kT1);
  Texture* oldTrail = Target(*world, odd ? kT1 : kT2);
  Texture* rt3 = Target(*world, kRT3);
  Texture* depth = EffectDepth(*world);
  const float* p = world->demonParams;  // p1, p2, warp, p3, p4
  Viewport& viewport = view.GetViewport();

  SizeViewportTo(view, w->surfaceWidth, w->surfaceHeight);
  device.SetRenderTarget(w, depth, 0);
  device.ClearColor(viewport.clearColor);
  device.ClearDepth(1.0f);
  view.RenderWorld(kRenderNoScreenCopy);

  device.SetRenderTarget(rt3, depth, 0);
  device.EnableFog(false);
  // Register 0 holds luminance weights for red, green and blue; registers 1 and 2 hold k and the
  // remaining term in all four components. With p1 = 0.4 and p2 = 0.2, k is 0.1 and the other is
  // 0.25 - 0.05 - 0.1 = 0.1.
  const float k = 0.25f * p[0];
  float grey[3][4] = {{0.3f, 0.59f, 0.11f, 0.0f}};
  Broadcast(k, grey[1]);
  Broadcast(0.25f - 0.25f * p[1] - k, grey[2]);
  device.SetPixelShaderConstants(0, &grey[0][0], 3);
  ViewQuad(view, tools, "hud_grayscaleinv", w);

  // The world's picture in w has already been turned into the grey one in RT3, so w is free to
  // take the entities alone. Without super they go straight over the grey picture.
  if (super) {
    device.SetRenderTarget(w, depth, 0);
    device.ClearColor(kSuperDemonClear);
  }
  // The quad before this left identity matrices on the device; without these calls the entities
  // would not be placed by the camera.
  device.SetWorldMatrix(&render_detail::kIdentity);
  device.SetViewMatrix(&viewport.view);
  device.SetProjectionMatrix(&viewport.projection);
  DrawEffectEntities(view, &device, list, kPassDemon);
  device.EnableFog(false);

  if (super) {
    Texture* const trailSources[2] = {w, oldTrail};
    // The same scheme as the ghost's accumulation but shorter: after three frames a trace is down
    // to 0.7 x 0.7 x 0.7, about 0.34 of its first strength.
    const float trailWeights[2] = {0.3f, 0.7f};
    world->ComposeTextures(trail, trailSources, trailWeights, 2);
    device.SetRenderTarget(rt3, depth, 0);
    ViewQuad(view, tools, "hud_trans", trail);
  }

  // The warp's registers: the two weights, and the warp factor itself in
  // register 2 (the stage's bump matrix below carries it too, but a shader
  // program reads registers, not stage matrices).
  device.SetRenderTarget(w, depth, 0);
  float warp[3][4] = {};
  Broadcast(p[3], warp[0]);
  Broadcast(p[4], warp[1]);
  warp[2][0] = warp[2][1] = p[2];
  device.SetPixelShaderConstants(0, &warp[0][0], 3);
  const float zero[4][4] = {};
  device.SetVertexShaderConstants(10, &zero[0][0], 4);
  TextureStage stage;
  InitTextureStage(stage, 1, 0);
  // The warp factor scales x and y alike.
  stage.matrix.Scaling(Vector(p[2], p[2], 0.0f));
  device.SetTextureStages(&stage, 1);
  Texture* dudv = tools.materials->CreateTexture("special/warp_dudv", kWarpTextureFlags, 0);
  ViewQuad(view, tools, "hud_embm", rt3, otherW, dudv);
  if (dudv) tools.materials->ReleaseTexture(dudv, false);

  device.RestoreBackBuffer();
  device.ClearDepth(1.0f);
  // The final quad takes its size from the viewport, which must therefore be back at the window's
  // size first.
  SizeViewportToWindow(view, device);
  ViewQuad(view, tools, "hud", w);
}

bool RenderWorldToTextureAndCompose(View& view) {
  World* world = view.GetWorld();
  ScreenTools tools = ScreenToolsOf(view);
  Texture* target = view.renderTarget;
  Texture* t1 = world ? Target(*world, kT1) : nullptr;
  Texture* depth = world ? EffectDepth(*world) : nullptr;
  // All checks come before the first device call, so a false return leaves the frame untouched for
  // the caller's plain drawing.
  if (!tools || !target || target->handle <= 0 || !depth || depth->handle <= 0 || !t1 ||
      t1->handle <= 0)
    return false;
  RenderDevice& device = *tools.device;
  Viewport& viewport = view.GetViewport();
  device.SetRenderTarget(target, depth, 0);
  SizeViewportTo(view, target->surfaceWidth, target->surfaceHeight);
  device.ClearColor(viewport.clearColor);
  device.ClearDepth(1.0f);
  view.RenderWorld(kRenderNoScreenCopy);
  SizeViewportToWindow(view, device);

  device.EnableFog(false);
  // Only the view's listed textures are summed; the target just drawn is shown only if it is among
  // them. The count is held to 0 to 3, so 5 is taken as 3 and -1 as 0.
  world->ComposeTextures(t1, view.composeTextures, view.composeWeights,
                         std::clamp(view.composeCount, 0, 3));
  device.RestoreBackBuffer();
  device.ClearDepth(1.0f);
  ViewQuad(view, tools, "hud", t1);
  return true;
}
