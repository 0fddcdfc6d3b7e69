// The sprites' drawing through the particle system's ring (Sprites.h).
#include "render/sprites/Sprites.h"

#include "core/math/Matrix.h"
#include "core/math/VertexTypes.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/particles/ParticleSystem.h"

namespace {

constexpr float kSpriteMaxZ = 0.3f;

}  // namespace

// Sets all the state a sprite's draw needs except the shader stages, which SpriteStages sets
// before the ring is locked. The identity world matrix is right because the corners are already
// written in world space.
void ParticleSystem::SpriteStates(RenderDevice& device, int32_t blendMode, int32_t texture,
                                  const FogSettings& fog) const {
  RenderStateBlock states;
  states.testFlags = kStateDepthTest | kStateColorWrite;
  states.extraFlags = kStateExtraAlways;
  states.blend = uint8_t(blendMode & 0xFF);
  states.cull = kCullNone;
  device.SetRenderStates(&states);
  const Matrix identity = render_detail::kIdentity;
  device.SetWorldMatrix(&identity);
  TextureStage stage;
  InitTextureStage(stage, 0, texture);
  device.SetTextureStages(&stage, 1);
  const int buffer = ring.Buffer();
  device.SetStreams(&buffer, 1, -1, 0);
  SelectShaders(device);
  device.SetFog(fog);
}

void ParticleSystem::RenderSprites(const Camera& camera, const Sprite& sprite,
                                   bool worldOriented, const SpriteFrame& frame) {
  RenderDevice* device = ring.Device();
  if (!device) return;
  const Viewport* viewport = frame.viewport;
  if (viewport)
    device->SetViewport(0, 0, viewport->deviceWidth, viewport->deviceHeight, 0.0f, kSpriteMaxZ);
  SpriteStages(*device);
  Vector right, up;
  Matrix turn;
  if (worldOriented) {
    // Axes of an unturned sprite; the orientation turns them below.
    right = Vector(sprite.size, 0, 0);
    up = Vector(0, sprite.size, 0);
    turn = sprite.orientation.ToMatrix();
  } else {
    right = camera.GetRightVector() * sprite.size;
    up = camera.GetUpVector() * sprite.size;
    // The cross product stands at right angles to both half-axes, so turning about it keeps the
    // quad in the plane that faces the camera.
    const Vector axis = right.Cross(up);
    turn.SetRotationAxis(sprite.rotation, axis.x, axis.y, axis.z);
  }
  right = turn.TransformCoord(right);
  up = turn.TransformCoord(up);
  const Vector& p = sprite.position;
  // With p at the origin, right (2, 0, 0) and up (0, 2, 0), the four corners are (-2, 2), (2, 2),
  // (-2, -2) and (2, -2); the strip's two triangles share the middle two.
  SimpleVertex* out = ring.Take(4);
  if (out) {
    // Strip order c0, c1, c3, c2.
    out[0] = SimpleVertex(p - right + up, sprite.colour, TexCoord{0, 1});
    out[1] = SimpleVertex(p + right + up, sprite.colour, TexCoord{1, 1});
    out[2] = SimpleVertex(p - right - up, sprite.colour, TexCoord{0, 0});
    out[3] = SimpleVertex(p + right - up, sprite.colour, TexCoord{1, 0});
    SpriteStates(*device, sprite.blendMode, sprite.texture, frame.fog);
    ring.Unlock();
    device->Draw(kTriangleStrip, ring.Start(), 2, -1, -1, 0);
    device->SetFog(frame.fog.WithoutFog());
  }
  // Outside the test of the lock, so the viewport is put back even when nothing could be drawn.
  if (viewport)
    device->SetViewport(0, 0, viewport->deviceWidth, viewport->deviceHeight, viewport->minZ,
                        viewport->maxZ);
}

void ParticleSystem::RenderSprites(const Camera& camera, const Sprite1DOF& sprite,
                                   const SpriteFrame& frame) {
  RenderDevice* device = ring.Device();
  const int n = sprite.points.Size();
  if (!device || n < 2 || 2 * n > ring.Capacity()) return;
  SpriteStages(*device);
  SimpleVertex* out = ring.Take(2 * n);
  if (!out) return;
  const int mode = sprite.mode >= 10 ? sprite.mode - 10 : sprite.mode;
  const Vector eye = camera.GetPosition();
  const float half = sprite.width * 0.5f;
  Vector d(0, 0, 0);
  for (int i = 0; i < n; ++i) {
    const Vector& point = sprite.points[i];
    // The last point has no successor and keeps the direction of the segment before it.
    if (i < n - 1) d = sprite.points[i + 1] - point;
    Vector side;
    if (mode == 0) {
      // At right angles to both the line of sight and the path; made unit length first, so a width
      // of 4 puts the two edges 2 to either side.
      side = (point - eye).Cross(d);
      side.Normalize();
      side *= half;
    } else if (mode == 1) {
      side = camera.GetRightVector() * half;
    } else {
      side = camera.GetUpVector() * half;
    }
    // Five points give 0, 0.25, 0.5, 0.75 and 1. The divisor is at least 1 because fewer than two
    // points returned above.
    const float t = sprite.mode < 10 ? float(i) / float(n - 1) : float(i % 2);
    *out++ = SimpleVertex(point + side, sprite.colour, TexCoord{t, 0});
    *out++ = SimpleVertex(point - side, sprite.colour, TexCoord{t, 1});
  }
  SpriteStates(*device, sprite.blendMode, sprite.texture, frame.fog);
  ring.Unlock();
  // A strip has two triangles fewer than vertices: 5 points make 10 vertices and 8 triangles.
  device->Draw(kTriangleStrip, ring.Start(), 2 * n - 2, -1, -1, 0);
  device->SetFog(frame.fog.WithoutFog());
  ring.AlignToQuads();
}
