// The skeleton drawn for debugging (Model::DrawSkeleton, drawn instead of
// the mesh under draw flag 0x200): a narrow four-sided spike from each
// joint's parent to the joint and three small circles about every joint,
// in the pose of this frame, through the graphics device's line renderer;
// and the joints' names on the HUD (Model::DrawJointNames), through the
// frame's user-interface link, which the HUD's floor installs.

#include <algorithm>
#include <cmath>

#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"
#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "scene/view/FrameLinks.h"

namespace {

constexpr uint32_t kSkeletonColour = 0x3F003F;
constexpr uint32_t kRagdollJointColour = 0xFFFFFF00;
constexpr int kCircleSegments = 12;  // 30-degree steps

// Any unit vector across the direction.
Vector Across(const Vector& d) {
  const Vector axis = std::fabs(d.y) < 0.9f ? Vector(0, 1, 0) : Vector(1, 0, 0);
  Vector u = d.Cross(axis);
  const float length = u.Length();
  return length > 0 ? u / length : Vector(1, 0, 0);
}

}  // namespace

void Model::RenderJoint(uint32_t colour, const Vector& from, const Vector& to, float near,
                        float far) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->lines.Ready()) return;
  LineRender& lines = graphics->lines;
  const Vector d = to - from;
  const float length = d.Length();
  const Vector along = length > 0 ? d / length : Vector(0, 1, 0);
  const Vector u = Across(along);
  const Vector v = along.Cross(u);
  // Four corners a tenth of the way along, the two sizes across the two
  // sides; each joined to both ends: 8 segments.
  const Vector base = from + d * 0.1f;
  const Vector corners[4] = {base + u * near, base + v * far, base - u * near, base - v * far};
  Vector points[16];
  for (int i = 0; i < 4; ++i) {
    points[4 * i] = from;
    points[4 * i + 1] = corners[i];
    points[4 * i + 2] = corners[i];
    points[4 * i + 3] = to;
  }
  lines.SetState(lines.device);
  lines.device->SetWorldMatrix(&GIdentityMatrix);
  lines.ApplyStates(LineRender::kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  lines.DrawList(kLineList, 2, points, 16);
}

void Model::RenderSphere(uint32_t colour, const Matrix& placement, float radius) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->lines.Ready()) return;
  LineRender& lines = graphics->lines;
  // Three circles, one in each of the placement's coordinate planes.
  Vector points[3 * kCircleSegments * 2];
  int n = 0;
  for (int plane = 0; plane < 3; ++plane)
    for (int i = 0; i < kCircleSegments; ++i)
      for (int end = 0; end < 2; ++end) {
        const float a = float(i + end) * 6.2831853f / kCircleSegments;
        const float c = std::cos(a) * radius, s = std::sin(a) * radius;
        points[n++] = plane == 0 ? Vector(c, s, 0) : plane == 1 ? Vector(0, c, s) : Vector(s, 0, c);
      }
  Matrix world = placement;
  world.Orthonormalize();
  lines.SetState(lines.device);
  lines.device->SetWorldMatrix(&world);
  lines.ApplyStates(LineRender::kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  lines.DrawList(kLineList, 2, points, n);
}

void Model::DrawSkeleton(RenderDevice*) {
  if (!mesh) return;
  ComputeFrameMatrix(frameMatrices, worldMatrix);
  const BindSkeleton& skeleton = mesh->skeleton;
  const int count = std::min(skeleton.JointCount(), frameMatrices.Size());
  for (int j = 0; j < count; ++j) {
    const int parent = skeleton.joints[j].parent;
    if (parent >= 0 && parent < count)
      RenderJoint(kSkeletonColour, frameMatrices[parent].GetRow(3), frameMatrices[j].GetRow(3),
                  0.007f, 0.01f);
  }
  for (int j = 0; j < count; ++j) RenderSphere(kSkeletonColour, frameMatrices[j], 0.01f);
}

void Model::DrawJointNames(uint32_t colour) {
  GraphicsDevice* graphics = EngineGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  FrameUiLink& ui = *GetFrameLinks().ui;
  if (!mesh || !view || !ui.HasHud(*graphics)) return;
  ComputeFrameMatrix(frameMatrices, worldMatrix);
  const Viewport& viewport = view->GetViewport();
  const BindSkeleton& skeleton = mesh->skeleton;
  const int count = std::min(skeleton.JointCount(), frameMatrices.Size());
  for (int j = 0; j < count; ++j) {
    // -1 .. 1 across the viewport, y up; the HUD's pixels run down.
    const Vector s = viewport.worldToScreen.TransformCoord(frameMatrices[j].GetRow(3));
    const float x = std::round((s.x + 1) * float(viewport.width) * 0.5f);
    const float y = std::round((1 - s.y) * float(viewport.height) * 0.5f);
    const bool inRagdoll = j < joints.Size() && joints[j].inRagdoll;
    ui.Print(*graphics, "", 0, x, y, inRagdoll ? kRagdollJointColour : colour,
             skeleton.joints[j].name.AsChar());
  }
}
