// The viewport's operations (declared with the record in RenderDevice.h):
// sizes, the projection and the per-frame update from a camera.
#include "core/math/Degrees.h"
#include "core/math/VertexTypes.h"
#include "core/system/window/Window.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"

void Viewport::Resize(WindowHandle window) {
  const Window* owner = Window::FromHandle(window);
  if (!owner) return;
  int w = 0, h = 0;
  owner->GetSizes(w, h);
  width = deviceWidth = w;
  height = deviceHeight = h;
  x = y = 0;
}

void Viewport::Resize(int newWidth, int newHeight) {
  deviceWidth = newWidth;
  deviceHeight = newHeight;
  x = y = 0;
}

void Viewport::SetCameraToScreen(float depthScale, bool) {
  // A viewport not sized yet projects square rather than dividing by zero.
  const bool sized = width > 0 && height > 0;
  Matrix perspective;
  perspective.SetPerspectiveFov(fieldOfView * 0.5f * kRadiansPerDegree, sized ? float(width) : 1.0f,
                                sized ? float(height) : 1.0f, depthScale * nearPlane,
                                depthScale * farPlane);
  projection = perspective * clip;
  worldToScreen = view * projection;
}

void Viewport::Update(const Camera& camera) {
  ScreenVertex::FX = float(width);
  ScreenVertex::FY = float(height);
  fieldOfView = camera.GetFOV();
  eye = camera.GetPosition();
  view = camera.GetViewMatrix();
  worldToScreen = view * projection;
  frustum = ConvexVolume::FromClipMatrix(worldToScreen);
}
