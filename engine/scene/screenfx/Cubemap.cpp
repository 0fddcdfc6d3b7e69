/*
 * Redraws the world's cube map by pointing the view's own camera and viewport at each face in turn
 * and rendering the world into it. The camera is saved first and put back at the end, while the
 * viewport keeps the cube's settings. The pass flag is set around the whole face loop, and the
 * request is cleared last.
 */
#include "scene/screenfx/Cubemap.h"

#include <cmath>
#include <numbers>

#include "render/graphics/GraphicsDevice.h"
#include "scene/screenfx/ScreenQuads.h"
#include "scene/view/View.h"
#include "scene/visibility/SceneRender.h"
#include "world/World.h"

namespace {

constexpr int kFaces = 6;
constexpr float kFacePitchYaw[kFaces][2] = {{0, 270}, {0, 90}, {90, 0}, {-90, 0}, {0, 0}, {0, 180}};
constexpr float kCubeFieldOfView = 90.0f;
constexpr float kCubeNearPlane = 0.1f;
constexpr uint32_t kFaceClear = 0xFF000000u;

Matrix RotX(float degrees) {
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  Matrix m = render_detail::kIdentity;
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

Matrix RotY(float degrees) {
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  Matrix m = render_detail::kIdentity;
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

}  // namespace

Matrix CubeFaceOrientation(int face, const Vector& eye) {
  Matrix scale, translate;
  scale.Scaling(Vector(1.0f, 1.0f, -1.0f));
  // The z offset is positive because the scale has already negated z. For an eye at (1, 2, 3), the
  // eye point itself becomes (1, 2, -3) and then (0, 0, 0), so the turns that follow pivot on the
  // eye.
  translate.Translation(Vector(-eye.x, -eye.y, eye.z));
  return scale * translate * RotY(kFacePitchYaw[face][1]) * RotX(kFacePitchYaw[face][0]);
}

void RenderCubemap(View& view) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  Texture* cube = world ? world->renderTargets.cubeMap : nullptr;
  Texture* depth = world ? world->renderTargets.cubeMapDepth : nullptr;
  // Leaving here keeps the request pending for a later frame. Past this point it is used up, even
  // when the hidden world means no face is drawn.
  if (!device || !cube || !depth || !world->cubeMapUpdateRequested || !(view.flags & kViewModels))
    return;
  world->cubeMapUpdatedFrame = world->frameCounter;

  Camera& camera = view.GetCamera();
  const Camera saved = camera;
  camera.SetFOV(kCubeFieldOfView);
  Vector eye = camera.GetPosition();
  const float h = world->cubeMapMirrorHeight;
  // Reflects the eye in the plane: with h = 10, an eye at y = 14 moves to y = 6.
  if (h != 0.0f) eye.y = 2.0f * h - eye.y;

  Viewport& viewport = view.GetViewport();
  viewport.clearColor = world->fogOn ? world->fog.color : 0;
  viewport.nearPlane = kCubeNearPlane;
  viewport.farPlane = world->farClip;
  const int size = cube->surfaceWidth;
  viewport.width = viewport.height = size;
  viewport.Resize(size, size);
  view.flags |= kViewCubemapPass;
  ViewScene& scene = view.effectScene;
  scene.world = world;

  if (!(view.flags & kViewWorldHidden)) {
    for (int face = 0; face < kFaces; ++face) {
      camera.SetViewMatrix(CubeFaceOrientation(face, eye));
      device->SetRenderTarget(cube, depth, face);
      device->ClearColor(kFaceClear);
      device->ClearDepth(1.0f);
      device->SetViewport(0, 0, size, size, 0.0f, 1.0f);
      viewport.Update(camera);
      viewport.SetCameraToScreen(1.0f, false);
      viewport.Update(camera);
      device->SetWorldMatrix(&render_detail::kIdentity);
      device->SetViewMatrix(&viewport.view);
      device->SetProjectionMatrix(&viewport.projection);
      if (!(view.flags & (kViewWorldHidden | kViewKeepZone))) {
        // Zone and visibility are worked out from the mirrored eye, not from the camera's saved
        // position.
        world->TestSwitchZones(eye);
        SceneRender& pass = scene.Renderer(viewport);
        pass.world = world;
        pass.Occlude((view.flags & kViewOcclude) != 0, (view.flags & kViewSkipAntiPortals) != 0);
        scene.TakePass(pass);
      }
      viewport.clearMask = 0;  // the face is cleared above
      // When the target frame cannot begin, the face keeps its clear colour and EndFrame is not
      // called.
      if (BeginTargetFrame(*device, viewport, cube, depth, face)) {
        view.RenderWorld(scene, 0);
        device->EndFrame();
      }
    }
    device->RestoreBackBuffer();
  }
  view.flags &= ~uint32_t(kViewCubemapPass);
  camera = saved;
  world->cubeMapUpdateRequested = false;
}
