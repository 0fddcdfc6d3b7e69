// Anti-portal occlusion for the visibility pass (SceneRender.h): an
// anti-portal's occlusion volume for the eye, the choice of the occluders
// that apply to a zone or to the world, and whether any part of a portal's
// outline shows past a set of occlusion volumes.
#include <cmath>

#include "render/device/RenderDevice.h"
#include "scene/visibility/PolygonClip.h"
#include "scene/visibility/SceneRender.h"
#include "world/zones/AntiPortal.h"

namespace {

constexpr uint16_t kNoNeighbour = 0xFFFF;

}  // namespace

// The region behind the anti-portal seen from the eye: one plane for each
// eye-facing group of coplanar triangles, and one through the eye along
// every silhouette edge (an edge of a facing triangle whose neighbour does
// not face the eye). An eye inside the hull faces no triangle: the volume
// has no planes and holds everything. An edge without a known neighbour
// counts as silhouette, which narrows the volume (less is hidden).
void SceneRender::CreateAntiportalVolume(AntiPortal& antiPortal, ConvexVolumeResizable& out) const {
  out.Clear();
  const Vector& eye = viewport->eye;
  const DynamicArray<uint16_t>& corners = antiPortal.hullTriangles;
  const DynamicArray<Vector>& points = antiPortal.hullPoints;
  int triangles = corners.Size() / 3;
  if (antiPortal.planes.Size() < triangles) triangles = antiPortal.planes.Size();
  if (antiPortal.coplanar.Size() < triangles) triangles = antiPortal.coplanar.Size();
  DynamicArray<uint8_t>& facing = antiPortal.triangleMarks;
  if (facing.Size() < triangles) facing.Resize(triangles);

  for (int t = 0; t < triangles; ++t) {
    const int first = antiPortal.coplanar[t];
    if (first >= 0 && first < t) {
      facing[t] = facing[first];
      continue;
    }
    facing[t] = antiPortal.planes[t].Distance(eye) >= 0.0f ? 1 : 0;
    if (facing[t]) out.Add(antiPortal.planes[t]);
  }

  const bool adjacent = antiPortal.edgeNeighbours.Size() >= 3 * triangles;
  for (int t = 0; t < triangles; ++t) {
    if (!facing[t]) continue;
    for (int k = 0; k < 3; ++k) {
      const int neighbour = adjacent ? antiPortal.edgeNeighbours[3 * t + k] : kNoNeighbour;
      if (neighbour != kNoNeighbour && neighbour < triangles && facing[neighbour]) continue;
      const int a = corners[3 * t + (k + 1) % 3];
      const int b = corners[3 * t + k];
      if (a >= points.Size() || b >= points.Size()) continue;
      out.Add(Plane(eye, points[a], points[b]));
    }
  }
}

void SceneRender::ChooseOccluders(const DynamicArray<AntiPortal*>& antiPortals,
                                  const ConvexVolume& volume, bool inWalk) {
  const Vector& eye = viewport->eye;
  candidates.FastClear();
  for (int i = 0; i < antiPortals.Size(); ++i) {
    AntiPortal* antiPortal = antiPortals[i];
    if (antiPortal->disabled) continue;
    const Vector centre = antiPortal->box.GetCenter();
    const Vector half = antiPortal->box.GetHalfSize();
    if (volume.BoxTest(centre, half) == 0) continue;
    if (inWalk) {
      ConvexVolumeResizable* cached = antiPortal->GetOcclusionVolume();
      if (cached && pathOccluders.Find(cached) >= 0) continue;
      if (HiddenBy(pathOccluders, 0, centre, half)) continue;
    }
    const float distance = (centre - eye).Length();
    int at = candidates.Size();
    for (int c = 0; c < candidates.Size(); ++c)
      if (candidates[c].distance > distance) {
        at = c;
        break;
      }
    candidates.Insert({antiPortal, distance}, at);
  }

  for (int i = 0; i < candidates.Size(); ++i) {
    AntiPortal& antiPortal = *candidates[i].antiPortal;
    ConvexVolumeResizable* occlusion = antiPortal.GetOcclusionVolume();
    if (!occlusion) {
      occlusion = new ConvexVolumeResizable;
      CreateAntiportalVolume(antiPortal, *occlusion);
      antiPortal.SetOcclusionVolume(occlusion);
    }
    for (int j = i + 1; j < candidates.Size();) {
      const BoundingBox& box = candidates[j].antiPortal->box;
      if (occlusion->BoxTest(box.GetCenter(), box.GetHalfSize()) == 2)
        candidates.Remove(j);
      else
        ++j;
    }
    zoneOccluders.Add(occlusion);
  }
}

// Fragments of the outline are pushed and taken last first, each with the
// index of the next volume it must get past. A fragment wholly outside a
// volume goes on to the next; otherwise its part inside the volume is
// dropped and the parts outside each of the volume's planes go on. A
// fragment past every volume shows. A full work list counts as showing.
bool SceneRender::CutPortalPolygonWithAntiPortalVolumes(
    const ConvexPolygon& polygon, const DynamicArray<ConvexVolumeResizable*>& volumes) {
  if (volumes.Size() == 0) return true;
  int count = 0;
  fragments[count++] = {polygon, 0};
  while (count > 0) {
    --count;
    const ConvexPolygon fragment = fragments[count].polygon;
    int k = fragments[count].volume;
    for (;;) {
      if (k >= volumes.Size()) return true;
      const ConvexVolumeResizable& volume = *volumes[k];
      const int mark = count;
      bool outside = false;
      for (int p = 0; p < volume.Size() && !outside; ++p) {
        ConvexPolygon outer, inner;
        switch (fragment.Split(volume[p], outer, inner, kClipTolerance)) {
          case ConvexPolygon::SplitBack:
            break;
          case ConvexPolygon::SplitFront:
            outside = true;
            break;
          case ConvexPolygon::SplitInTwo:
            if (count >= MaxFragments) return true;
            fragments[count++] = {outer, k + 1};
            break;
          default:
            // A sliver outside the plane is nothing, a sliver inside it
            // leaves the fragment outside; a cut the polygon cannot hold
            // counts as showing rather than hide what may be seen.
            if (outer.count >= 3 && inner.count < 3)
              outside = true;
            else if (outer.count < 3 && inner.count < 3)
              return true;
            break;
        }
      }
      if (!outside) break;
      count = mark;
      ++k;
    }
  }
  return false;
}
