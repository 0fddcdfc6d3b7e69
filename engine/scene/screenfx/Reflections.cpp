/*
 * Draws the refraction and mirrored pictures of the nearest listed surface into two textures of
 * the world. RenderReflections gathers the surface's plane, values and culling volumes into one
 * Pictures record, from which the passes work. A full pass sizes the viewport and binds its
 * texture, derives a clip matrix from the projection, runs its own occlusion into the view's
 * effect scene and then draws. That order matters: the clip matrix depends on the near and far
 * planes set before it, and occlusion is given the finished viewport. Camera, viewport and effect
 * scene are shared state that the passes overwrite.
 */
#include "scene/screenfx/Reflections.h"

#include <cmath>
#include <cstring>

#include "render/graphics/GraphicsDevice.h"
#include "scene/screenfx/ScreenQuads.h"
#include "scene/view/View.h"
#include "scene/visibility/SceneRender.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Environment.h"

namespace {

constexpr float kReflectionNearPlane = 0.1f;
constexpr float kRefractionFar = 90.0f;
constexpr float kFakeReflectionFar = 1.0f;
// The refraction culling box reaches this many normals below the surface.
constexpr float kRefractionDepth = 4.0f;
constexpr int kReflectionKindReflects = 0x1;
constexpr int kReflectionKindRefracts = 0x4;
// Render flags of the two pictures: no screen copy, shadows or view models;
// refraction no sky either.
constexpr int kReflectionRenderFlags = kRenderReflectionPass | kRenderNoScreenCopy |
                                       kRenderNoShadows | kRenderNoViewModels;
constexpr int kRefractionRenderFlags = kReflectionRenderFlags | kRenderNoSky;
// Water record words (numbered from 1) of a reflecting surface's values.
constexpr int kWordClipOffset = 19;
constexpr int kWordBoxExtension = 20;
constexpr int kWordReflectionDistance = 21;
constexpr int kWordSkyInReflection = 22;

// The words are integers that hold float bit patterns, so the bits are copied; a cast would turn
// the pattern of 1.0f, 0x3F800000, into 1065353216.0. Word numbers start at 1, so word 19 is read
// from words[18].
float WordAsFloat(const WaterSettings& water, int word) {
  float value;
  std::memcpy(&value, &water.words[word - 1], sizeof(value));
  return value;
}

// The plane with its distance moved away from the origin by offset
// (toward it for a negative offset).
Plane Offset(const Plane& plane, float offset) {
  // With an offset of 2, a d of 10 becomes 12 and a d of -10 becomes -12. A d of exactly 0 counts
  // as positive and moves along the normal.
  return Plane(plane.normal, plane.d >= 0.0f ? plane.d + offset : plane.d - offset);
}

// Row vector v times m.
void RowTimes(const float v[4], const Matrix& m, float out[4]) {
  for (int c = 0; c < 4; ++c)
    out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

// What the reflection step needs of the frame: the device and its world.
struct Pictures {
  View& view;
  World& world;
  RenderDevice& device;
  const WorldMesh& surface;
  Plane plane;
  ReflectionValues values;
  // A cube around the surface's centre. Despite its name it is the mirrored pass that uses it, for
  // OccludeReflection; refraction culls by refractionPlanes.
  BoundingBox refractionBox;
  // These face into the culling box, so a point inside is on the positive side of all six.
  Plane refractionPlanes[6];
};

// Size of the window-sized passes: the view's reflection size, else the
// whole texture (a view without a window never computed one).
void SizeToReflection(View& view, const Texture& texture) {
  Viewport& viewport = view.GetViewport();
  int width = view.reflectionWidth, height = view.reflectionHeight;
  // One missing dimension replaces both, so a width from the view is never paired with a height
  // from the texture.
  if (width <= 0 || height <= 0) {
    width = texture.surfaceWidth;
    height = texture.surfaceHeight;
  }
  viewport.width = width;
  viewport.height = height;
  viewport.Resize(width, height);
}

void SetMatrices(RenderDevice& device, const Viewport& viewport) {
  device.SetWorldMatrix(&render_detail::kIdentity);
  device.SetViewMatrix(&viewport.view);
  device.SetProjectionMatrix(&viewport.projection);
}

// Projection at scale 1, the clip plane's matrix, the projection again.
void ClipTo(View& view, const Plane& clipPlane) {
  Viewport& viewport = view.GetViewport();
  // A clip matrix left from an earlier pass must go first, because ObliqueClipMatrix needs the
  // plain projection. The second rebuild below then works the new clip into it.
  viewport.clip = render_detail::kIdentity;
  viewport.SetCameraToScreen(1.0f, false);
  viewport.Update(view.GetCamera());
  viewport.clip = ObliqueClipMatrix(clipPlane, viewport.projection, viewport.view);
  viewport.SetCameraToScreen(1.0f, false);
  viewport.Update(view.GetCamera());
}

// The viewport of a window-sized picture (clear colour 0, near 0.1), the
// texture as the target, cleared.
void StartPicture(Pictures& p, Texture& texture, int clearMask, float farPlane) {
  Viewport& viewport = p.view.GetViewport();
  viewport.clearMask = clearMask;
  viewport.clearColor = 0;
  viewport.nearPlane = kReflectionNearPlane;
  viewport.farPlane = farPlane;
  SizeToReflection(p.view, texture);
  p.device.SetRenderTarget(&texture, p.world.renderTargets.waterPass, 0);
  p.device.SetViewport(0, 0, texture.surfaceWidth, texture.surfaceHeight, 0.0f, 1.0f);
  // The colour is cleared before the frame begins, so the texture is blank even when
  // BeginTargetFrame fails. The mirrored pass depends on this, as its clear mask has no colour
  // bit.
  p.device.ClearColor(0);
}

void DrawPicture(Pictures& p, Texture* texture, int renderFlags) {
  if (!BeginTargetFrame(p.device, p.view.GetViewport(), texture, p.world.renderTargets.waterPass, 0))
    return;
  p.view.RenderWorld(p.view.effectScene, renderFlags);
  p.device.EndFrame();
}

void RenderReflection(Pictures& p, int renderFlags) {
  Texture* texture = p.world.renderTargets.reflection;
  if (!texture) return;
  Viewport& viewport = p.view.GetViewport();
  Camera& camera = p.view.GetCamera();
  const Camera saved = camera;
  Matrix flipY;
  flipY.Scaling(Vector(1.0f, -1.0f, 1.0f));
  // With row vectors this mirrors the world first, then applies the view, then flips y. The mirror
  // alone reverses the winding of triangles; the flip reverses it again, so face culling works as
  // in the normal view, and the picture is stored upside down.
  camera.SetViewMatrix(ReflectionMatrix(p.plane) * saved.GetViewMatrix() * flipY);
  StartPicture(p, *texture, kClearDepth | kClearStencil, View::reflectionFog.end);
  ClipTo(p.view, Offset(p.plane, p.values.clipOffset));
  SetMatrices(p.device, viewport);

  // The eye as the mirror sees it, for the switch zones.
  const Vector eye = saved.GetPosition();
  p.world.TestSwitchZones(eye - p.plane.normal * (2.0f * p.plane.Distance(eye)));
  ViewScene& scene = p.view.effectScene;
  scene.world = &p.world;
  SceneRender& pass = scene.Renderer(viewport);
  pass.world = &p.world;
  const Environment* environment = p.surface.environment;
  DynamicArray<WorldMesh*> mirrored;
  // The environment lists entity indices. Those that no longer give an entity, or give one that is
  // not a mesh, are skipped; if none remain, the pass falls back to ordinary occlusion.
  if (environment)
    for (int i = 0; i < environment->reflectMeshes.Size(); ++i)
      if (Entity* mesh = p.world.GetEntityByIndex(environment->reflectMeshes[i]))
        if (WorldMesh* asMesh = mesh->AsMesh()) mirrored.Add(asMesh);
  if (mirrored.Size() > 0)
    pass.OccludeReflection(mirrored, p.plane, p.refractionBox);
  else
    pass.Occlude(false, false);
  scene.TakePass(pass);
  DrawPicture(p, texture, renderFlags | kReflectionRenderFlags);

  p.device.RestoreBackBuffer();
  // The mirrored view matrix must not outlive the pass, and a clip matrix left in the viewport
  // would enter the next projection built from it.
  camera = saved;
  viewport.clip = render_detail::kIdentity;
}

void RenderRefraction(Pictures& p) {
  Texture* texture = p.world.renderTargets.refraction;
  if (!texture) return;
  Viewport& viewport = p.view.GetViewport();
  StartPicture(p, *texture, kClearColor | kClearDepth | kClearStencil, kRefractionFar);
  // The negative offset moves the clip plane the opposite way from the mirrored pass: with d 10
  // and clipOffset 2, refraction clips at 8 and reflection at 12.
  const Plane toward = Offset(p.plane, -p.values.clipOffset);
  ClipTo(p.view, Plane(-toward.normal, -toward.d));
  SetMatrices(p.device, viewport);
  // The box planes replace the view's own frustum planes. They are negated to face outward: the
  // plane x = 5 with normal (1, 0, 0) becomes (-1, 0, 0) with d -5, positive for x below 5.
  viewport.frustum.count = 0;
  for (const Plane& plane : p.refractionPlanes) viewport.frustum.Add(Plane(-plane.normal, -plane.d));

  ViewScene& scene = p.view.effectScene;
  scene.world = &p.world;
  SceneRender& pass = scene.Renderer(viewport);
  pass.world = &p.world;
  pass.Occlude(false, false);
  scene.TakePass(pass);
  DrawPicture(p, texture, kRefractionRenderFlags);
  p.device.RestoreBackBuffer();
  viewport.clip = render_detail::kIdentity;
}

void RenderFakeReflection(Pictures& p) {
  Texture* texture = p.world.renderTargets.reflection;
  if (!texture) return;
  Viewport& viewport = p.view.GetViewport();
  viewport.clearMask = kClearColor | kClearDepth | kClearStencil;
  viewport.clearColor = 0;
  viewport.nearPlane = kReflectionNearPlane;
  viewport.farPlane = kFakeReflectionFar;
  viewport.width = viewport.deviceWidth = texture->surfaceWidth;
  viewport.height = viewport.deviceHeight = texture->surfaceHeight;
  viewport.x = viewport.y = 0;
  // Beginning the frame does the clearing; nothing is drawn before it ends.
  if (BeginTargetFrame(p.device, viewport, texture, p.world.renderTargets.waterPass, 0))
    p.device.EndFrame();
  p.device.RestoreBackBuffer();
}

}  // namespace

// A point p goes to p - 2(n . p - d)n. For n = (0, 0, 1) and d = 10 the z terms are -1 and 20, so
// z = 3 becomes 17, as far above the plane as it was below. A normal that is not of unit length
// would scale the picture as well.
Matrix ReflectionMatrix(const Plane& plane) {
  const Vector& n = plane.normal;
  const float d = plane.d;
  Matrix m;
  m.m[0][0] = 1.0f - 2.0f * n.x * n.x;
  m.m[0][1] = -2.0f * n.x * n.y;
  m.m[0][2] = -2.0f * n.x * n.z;
  m.m[0][3] = 0.0f;
  m.m[1][0] = -2.0f * n.x * n.y;
  m.m[1][1] = 1.0f - 2.0f * n.y * n.y;
  m.m[1][2] = -2.0f * n.y * n.z;
  m.m[1][3] = 0.0f;
  m.m[2][0] = -2.0f * n.x * n.z;
  m.m[2][1] = -2.0f * n.y * n.z;
  m.m[2][2] = 1.0f - 2.0f * n.z * n.z;
  m.m[2][3] = 0.0f;
  m.m[3][0] = 2.0f * d * n.x;
  m.m[3][1] = 2.0f * d * n.y;
  m.m[3][2] = 2.0f * d * n.z;
  m.m[3][3] = 1.0f;
  return m;
}

Matrix ObliqueClipMatrix(const Plane& plane, const Matrix& projection, const Matrix& view) {
  Matrix result = render_detail::kIdentity;
  const float length = plane.normal.Length();
  // Written as a negated test so that a NaN length also returns the identity.
  if (!(length > 0.0f)) return result;
  float v[4] = {plane.normal.x / length, plane.normal.y / length, plane.normal.z / length,
                -plane.d / length};
  // Planes go into clip space by the transposed inverse (as row vectors):
  // then q . (p x view x projection) = v . p for every point p.
  const Matrix toClip = (view * projection).Inverse().GetTransposed();
  float q[4];
  RowTimes(v, toClip, q);
  if (q[3] == 0.0f) return result;
  // Only the sign of w decides the facing, so a plane and its negation give the same matrix.
  if (q[3] > 0.0f) {
    for (float& c : v) c = -c;
    RowTimes(v, toClip, q);
  }
  const float scale = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  if (!(scale > 0.0f)) return result;
  // Only the z column changes, so screen positions and w stay as they were and the new z is 0 on
  // the plane. With identity view and projection, n = (0, 0, 1) and d = 0.5, the column is (0, 0,
  // 1, -0.5), and a point at z = 0.5 gets depth 0.
  for (int r = 0; r < 4; ++r) result.m[r][2] = q[r] / scale;
  return result;
}

ReflectionValues ReflectionValuesOf(const WorldMesh& mesh) {
  ReflectionValues values;
  const Environment* environment = mesh.environment;
  if (!environment) return values;
  const WaterSettings& water = environment->water;
  values.clipOffset = WordAsFloat(water, kWordClipOffset);
  values.boxExtension = WordAsFloat(water, kWordBoxExtension);
  values.reflectionDistance = WordAsFloat(water, kWordReflectionDistance);
  // Only the low byte counts: 0x100 reads as false, 0x101 as true.
  values.skyInReflection = (water.words[kWordSkyInReflection - 1] & 0xFFu) != 0;
  values.fogStart = environment->fog.start;
  values.fogEnd = environment->fog.end;
  return values;
}

void RenderReflections(View& view) {
  World* world = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!world || !device || device->hwClass < kHwClassNV20) return;
  const SceneRender& found = view.GetScene().Renderer(view.GetViewport());
  const WorldMesh* nearest = nullptr;
  int kinds = 0;
  for (int i = 0; i < found.ReflectingCount(); ++i) {
    const WorldMesh* mesh = found.ReflectingAt(i);
    if (!mesh) continue;
    // The kinds of all listed meshes are merged, while the plane comes from the nearest alone. A
    // nearest mesh of kind 0x1 and a farther one of kind 0x4 thus give both pictures, each made
    // with the nearest one's plane.
    kinds |= mesh->aux3;
    if (!nearest || mesh->eyeDistanceSquared < nearest->eyeDistanceSquared) nearest = mesh;
  }
  if (!nearest) return;

  Pictures p{view, *world, *device, *nearest, nearest->GetReflectionPlane(),
             ReflectionValuesOf(*nearest), BoundingBox(), {}};
  // Set before the passes run, since the mirrored pass takes its far plane from this shared fog.
  View::reflectionFog.start = p.values.fogStart;
  View::reflectionFog.end = p.values.fogEnd;
  const BoundingBox& box = nearest->worldBox;
  const Vector centre = box.GetCenter();
  const Vector reach(p.values.boxExtension, p.values.boxExtension, p.values.boxExtension);
  p.refractionBox = BoundingBox(centre - reach, centre + reach);
  BoundingBox cull = box;
  // Stretches the box below the surface: flat water at z = 10 with an upward normal gets a box
  // from z = 6 to 10.
  cull.AddPoint(box.min - p.plane.normal * kRefractionDepth);
  p.refractionPlanes[0] = Plane(1.0f, 0.0f, 0.0f, cull.min.x);
  p.refractionPlanes[1] = Plane(-1.0f, 0.0f, 0.0f, -cull.max.x);
  p.refractionPlanes[2] = Plane(0.0f, 1.0f, 0.0f, cull.min.y);
  p.refractionPlanes[3] = Plane(0.0f, -1.0f, 0.0f, -cull.max.y);
  p.refractionPlanes[4] = Plane(0.0f, 0.0f, 1.0f, cull.min.z);
  p.refractionPlanes[5] = Plane(0.0f, 0.0f, -1.0f, -cull.max.z);

  if (kinds & kReflectionKindRefracts) RenderRefraction(p);
  if (kinds & kReflectionKindReflects) {
    // The stored distance is squared, hence the root. With a reflectionDistance of 1024, a squared
    // distance of 1000000 gives 1000 and the full picture, while 1048576 gives exactly 1024 and
    // only the cleared one.
    if (std::sqrt(nearest->eyeDistanceSquared) < p.values.reflectionDistance)
      RenderReflection(p, p.values.skyInReflection ? 0 : kRenderNoSky);
    else
      RenderFakeReflection(p);
  }
}
